#pragma once

// Connects the downloader to the download dialog: byte progress from the pool threads becomes the
// dialog's share and elapsed time, the end of the download closes the dialog, and the dialog's Cancel
// cancels the downloader. Lock order: this controller's lock, then the dialog's; never the reverse.

#include <cstdint>
#include <functional>
#include <memory>

#include "DownloadDialog.h"
#include "online/downloader/InstallerDownloader.h"
#include "ipc/Mutex.h"

namespace dialogs {

class DownloadDialogController : public InstallerDownloader::ProgressCallback,
                                 public CDownloadDialog::CancelHandler {
  public:
    // Milliseconds of a monotonic clock; the default reads a high-resolution timer.
    using Clock = std::function<std::uint64_t()>;

    // `dialog` must outlive the controller.
    explicit DownloadDialogController(CDownloadDialog& dialog, Clock clock = Clock());
    ~DownloadDialogController() override;

    // Downloader's thread (its constructor): remembers the downloader, which must outlive the
    // controller's use of it (the run sequence destroys the downloader first and then the controller).
    void attached(InstallerDownloader& downloader) override;
    // Pool threads. Every report with a positive total gives the dialog the share done; the first starts
    // the stopwatch, and once more than two seconds have passed the reports give the elapsed time too
    // (until then 0, which leaves the dialog without an estimate).
    void progress(std::int32_t done, std::int32_t total) override;
    // The download sequence ended: the dialog closes.
    void finished() override;
    // Dialog's thread: cancels the downloader (no question is asked) and answers true.
    bool confirmCancel() override;

    bool active();

  private:
    CDownloadDialog& dialog_;
    Clock clock_;
    ipc::Mutex lock_;
    // Guarded by lock_.
    InstallerDownloader* downloader_ = nullptr;
    bool active_ = false;
    bool started_ = false;
    std::uint64_t startMs_ = 0;
};

}  // namespace dialogs
