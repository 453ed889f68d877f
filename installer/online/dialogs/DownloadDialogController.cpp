#include "DownloadDialogController.h"

#include "ipc/HighResolutionTimer.h"

namespace dialogs {

namespace {

constexpr double kQuietSeconds = 2.0;

}  // namespace

DownloadDialogController::DownloadDialogController(CDownloadDialog& dialog, Clock clock)
    : dialog_(dialog), clock_(std::move(clock)) {
    if (!clock_) {
        auto timer = std::make_shared<ipc::HighResolutionTimer>();
        clock_ = [timer] { return timer->elapsed(); };
    }
}

DownloadDialogController::~DownloadDialogController() = default;

void DownloadDialogController::attached(InstallerDownloader& downloader) {
    ipc::Mutex::Lock lock(lock_);
    downloader_ = &downloader;
    active_ = true;
}

void DownloadDialogController::progress(std::int32_t done, std::int32_t total) {
    ipc::Mutex::Lock lock(lock_);
    if (total <= 0) return;
    const std::uint64_t now = clock_();
    const double percent = done * 100.0 / total;
    if (!started_) {
        started_ = true;
        startMs_ = now;
    }
    // The bar follows the bytes from the first report on: a slow package would otherwise hold it empty
    // while the others arrive. The estimate waits for two seconds of reports (an elapsed time of 0
    // leaves the dialog without one), as one made from the first bursts swings widely.
    const double elapsed = static_cast<std::uint32_t>(now - startMs_) / 1000.0;
    dialog_.storeProgress(elapsed > kQuietSeconds ? elapsed : 0.0, percent);
}

void DownloadDialogController::finished() {
    ipc::Mutex::Lock lock(lock_);
    active_ = false;
    // Takes the dialog's lock inside this one, the permitted order.
    dialog_.markFinished();
}

bool DownloadDialogController::confirmCancel() {
    ipc::Mutex::Lock lock(lock_);
    if (downloader_) downloader_->cancel();
    return true;
}

bool DownloadDialogController::active() {
    ipc::Mutex::Lock lock(lock_);
    return active_;
}

}  // namespace dialogs
