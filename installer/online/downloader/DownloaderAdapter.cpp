#include "DownloaderAdapter.h"

#include "log/Logger.h"

namespace online {

DownloaderAdapter::DownloaderAdapter(DownloadTransport& transport, ConfigParser parser,
                                     DownloadProgressUi* progressUi)
    : transport_(transport), parser_(std::move(parser)), progressUi_(progressUi) {}

DownloaderAdapter::~DownloaderAdapter() = default;

void DownloaderAdapter::start(const std::string& configUrl, const UiLocale& locale, bool withProgress,
                              const std::vector<DownloadRequest>& requests) {
    // With a progress callback the downloader also probes the sizes first.
    InstallerDownloader::ProgressCallback* callback =
        withProgress && progressUi_ ? progressUi_->prepare(locale) : nullptr;
    requests_ = requests;
    downloader_ = std::make_unique<InstallerDownloader>(configUrl, locale, callback, transport_, parser_);
    downloader_->setCleanupList(&finished_);
    std::vector<FileRequest> files;
    for (const auto& request : requests) {
        FileRequest file(request.name, request.localPath);
        file.vital = request.vital;
        file.decodeWhileArriving = request.decodeWhileArriving;
        if (request.partnerResolver) file.resolver = &FileRequest::partnerResolver;
        files.push_back(std::move(file));
    }
    downloader_->downloadFiles(files);
}

bool DownloaderAdapter::hasPendingJobs() { return downloader_ && downloader_->hasPendingJobs(); }

void DownloaderAdapter::showDownloadDialog() {
    if (progressUi_) {
        progressUi_->show();
    } else {
        LOG_INFO("Download dialog not available; waiting for the download");
    }
}

DownloadOutcome DownloaderAdapter::waitForCompletion() {
    DownloadOutcome outcome;
    if (!downloader_) {
        outcome.kind = DownloadOutcome::Kind::Cancelled;
        return outcome;
    }
    const auto nameOf = [&](const std::string& localPath) {
        for (const auto& request : requests_) {
            if (request.localPath == localPath) return request.name;
        }
        return std::string();
    };
    try {
        const auto response = downloader_->waitForCompletion();
        outcome.config = response.config;
        for (const auto& file : response.files) {
            if (file.status == InstallerDownloader::kDone && !file.localPath.empty()) {
                outcome.doneFiles.push_back(nameOf(file.localPath));
            }
        }
    } catch (const InstallerDownloader::DownloadingError& error) {
        outcome.kind = DownloadOutcome::Kind::DownloadingError;
        outcome.failedUrl = error.file().address;
        outcome.failedPath = error.file().localPath;
        outcome.errorId = error.errorId();
        outcome.errorDetail = error.detail();
    } catch (const InstallerDownloader::ConfigParsingError&) {
        outcome.kind = DownloadOutcome::Kind::ConfigParsingError;
    } catch (const InstallerDownloader::CancelledError&) {
        outcome.kind = DownloadOutcome::Kind::Cancelled;
    }
    // Also after a failure: whatever arrived held is let go by the run, not kept here.
    outcome.arrived = downloader_->takeArrivals();
    // A document that parsed before the packages failed or were cancelled still gives the address
    // the failure ping goes to.
    if (outcome.kind != DownloadOutcome::Kind::Completed) {
        if (auto config = downloader_->configuration()) outcome.config = std::move(*config);
    }
    return outcome;
}

void DownloaderAdapter::destroy() {
    // The downloader reports to the dialog's controller until it is gone.
    downloader_.reset();
    if (progressUi_) progressUi_->destroy();
}

std::vector<std::string> DownloaderAdapter::takeFinishedFiles() {
    // Only once the downloader is gone does nothing add to the list any more.
    if (downloader_) return {};
    std::vector<std::string> finished;
    finished.swap(finished_);
    return finished;
}

}  // namespace online
