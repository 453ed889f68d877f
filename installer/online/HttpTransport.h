#pragma once

// The downloader's transfers over HttpConnection; its failures become TransferError with the
// connection's error id and, as detail, the HTTP status or the Windows error code.

#include "DownloadTransport.h"
#include "Services.h"

class HttpTransport : public DownloadTransport {
  public:
    std::string fetchText(const std::string& url) override;
    void probeSize(const std::string& url, TransferListener& listener) override;
    void fetchFile(const std::string& url, const std::string& localPath, TransferListener& listener) override;
};

// The configuration document's values for the run, for the locale's document tag. Throws as
// InstallerConfigXml does.
online::InstallerConfig parseInstallerConfig(const std::string& text, const online::UiLocale& locale);
