#pragma once

// The classic download dialog (template 105): a bar and an estimated time left that a 500 ms window
// timer refreshes from what the controller stored, a link to the product site, and Cancel through the
// close box or Escape. The dialog runs modally on the run sequence's thread; the controller writes its
// state from the downloader's threads under the dialog's lock.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "DialogFont.h"
#include "ipc/Mutex.h"

namespace dialogs {

class CDownloadDialog {
  public:
    // Asked when the user cancels; true lets the dialog close.
    class CancelHandler {
      public:
        virtual ~CancelHandler() = default;
        virtual bool confirmCancel() = 0;
    };

    static constexpr int kFinished = 1;
    static constexpr int kCancelled = 2;
    static constexpr UINT_PTR kTimerId = 1000;
    static constexpr UINT kTimerPeriodMs = 500;

    // `languageId` chooses the template and the time-left texts; `siteAddress` is the link's target.
    CDownloadDialog(std::uint16_t languageId, std::string siteAddress);
    ~CDownloadDialog();
    CDownloadDialog(const CDownloadDialog&) = delete;
    CDownloadDialog& operator=(const CDownloadDialog&) = delete;

    // Set before show; the handler must outlive the dialog's window.
    void setCancelHandler(CancelHandler* handler) noexcept { cancelHandler_ = handler; }

    // Shows the dialog modally with `owner` and returns kFinished or kCancelled, or -1 when the window
    // could not be made (logged). Run sequence's thread only.
    int show(HWND owner);

    // The controller's side, from any thread; the dialog's lock is taken inside (after the
    // controller's own, never before it).
    // The download sequence ended: the dialog closes with kFinished at once, or when it opens.
    void markFinished();
    // Seconds since the first progress report and the share of bytes received.
    void storeProgress(double elapsedSeconds, double percent);

    // What the controller stored, as the next tick will read it.
    struct State {
        bool finished = false;
        double elapsedSeconds = 0.0;
        double percent = 0.0;
    };
    State state();

  private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND window);
    void OnTimer(HWND window);
    HBRUSH linkBrush();
    void close(HWND window, int result);
    std::string loadString(int id) const;

    const std::uint16_t languageId_;
    const std::string siteAddress_;
    CancelHandler* cancelHandler_ = nullptr;
    GdiObject<HFONT> font_;
    GdiObject<HBRUSH> background_;
    HBRUSH linkBrush_ = nullptr;  // the link control's background (see linkBrush)
    HFONT linkFont_ = nullptr;    // the link control's font, for the same reason

    ipc::Mutex lock_;
    // Guarded by lock_.
    HWND window_ = nullptr;
    bool finished_ = false;
    double elapsed_ = 0.0;
    double percent_ = 0.0;
};

}  // namespace dialogs
