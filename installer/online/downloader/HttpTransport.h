#pragma once

// The downloader's transfers over HttpConnection; its failures become TransferError with the
// connection's error id and, as detail, the HTTP status or the Windows error code.

#include "DownloadTransport.h"
#include "SegmentedFetch.h"
#include "online/Services.h"

class HttpTransport : public DownloadTransport {
  public:
    // Files at least `segmenting.threshold` bytes long whose server answers ranges come over
    // `segmenting.connections` connections at once, in pieces.
    explicit HttpTransport(Segmenting segmenting = Segmenting{}) : segmenting_(segmenting) {}

    // The configuration document: HTTPS only, and a redirect is followed only to an HTTPS address of
    // the maker's domains; any other fails as the document's download (error id 701).
    std::string fetchText(const std::string& url) override;
    void probeSize(const std::string& url, TransferListener& listener) override;
    // Packages follow redirects; the address they came from is logged without credentials.
    void fetchFile(const std::string& url, const std::string& localPath, TransferListener& listener,
                   PartialFile& partial) override;
    void discardPartial(PartialFile& partial) noexcept override;

  private:
    Segmenting segmenting_;
    // One attempt. `firstPiece`: a new file may be asked for in a first piece of closed range (cleared
    // when it was not).
    void fetchInto(const std::string& url, const std::string& localPath, TransferListener& listener,
                   PartialFile& partial, bool& firstPiece);
};

// The configuration document's values for the run, for the locale's document tag. Throws as
// InstallerConfigXml does.
online::InstallerConfig parseInstallerConfig(const std::string& text, const online::UiLocale& locale);
