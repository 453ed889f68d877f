#pragma once

// The run sequence's background download over InstallerDownloader: its requests become file
// requests, and the downloader's result or exception becomes a DownloadOutcome.

#include <memory>

#include "InstallerDownloader.h"
#include "online/Services.h"
#include "online/adapters/screens/DownloadProgressUi.h"

namespace online {

class DownloaderAdapter : public Downloader {
  public:
    // `transport` must outlive the adapter; `parser` reads the configuration document. `progressUi`, when
    // given (and outliving the adapter), shows interactive downloads; without it they run unseen.
    DownloaderAdapter(DownloadTransport& transport, ConfigParser parser,
                      DownloadProgressUi* progressUi = nullptr);
    ~DownloaderAdapter() override;

    void start(const std::string& configUrl, const UiLocale& locale, bool withProgress,
               const std::vector<DownloadRequest>& requests) override;
    bool hasPendingJobs() override;
    void showDownloadDialog() override;
    DownloadOutcome waitForCompletion() override;
    void destroy() override;
    std::vector<std::string> takeFinishedFiles() override;

  private:
    DownloadTransport& transport_;
    ConfigParser parser_;
    DownloadProgressUi* progressUi_;
    std::vector<DownloadRequest> requests_;
    std::vector<std::string> finished_;
    std::unique_ptr<InstallerDownloader> downloader_;
};

}  // namespace online
