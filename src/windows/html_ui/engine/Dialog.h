#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BrowserWindow.h"
#include "DialogContext.h"
#include "WindowHandler.h"
#include "ipc/Conditional.h"

namespace ui {

// One HTML page as one screen: shown modally (show blocks until the page reports a button) or left
// up while work goes on (display), with page functions called by evaluating script text. Page events,
// notifications and property changes arrive on the UI thread; show and display run on the
// installer's own threads, never on the UI thread.
class Dialog : public WindowHandler {
  public:
    // Consulted on the UI thread before a close request cancels the dialog.
    class CancelHandler {
      public:
        virtual ~CancelHandler() = default;
        // True when the cancel may go ahead.
        virtual bool confirmCancel() = 0;
    };

    enum ResultCode : std::int32_t { kCancelled = 1, kNext = 2, kBack = 3, kLinkAction = 4 };

    // A page of this executable ("welcome.html") in the context's locale; nothing starts until the
    // first display.
    Dialog(const std::string& pageFileName, const DialogContext& context);
    // Destroys the window on the UI thread.
    ~Dialog() override;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Displays the page and waits for a result code (kCancelled, kNext, kBack, kLinkAction); hides
    // the window before returning. A page that could not be loaded gives kCancelled at once (logged).
    // May be called again on the same dialog.
    std::int32_t show();
    // Opens the page (again), waits until it has loaded or failed, and shows the window.
    void display();
    void hide();
    // Stores `code` as the result and wakes the thread blocked in show.
    void close(std::int32_t code);

    // Set by the owner before show; not owned.
    void setCancelHandler(CancelHandler* handler) noexcept { cancelHandler_ = handler; }

    // Forgets that the page has loaded, so that the next display waits for it again.
    virtual void resetLoadState();

    std::string getLocale() override;
    void onClose() override;
    void onDocumentComplete() override;
    void onNavigateError(std::int32_t status) override;
    void notify(const std::string& name, const std::vector<std::string>& values) override;
    void setWindowProp(const std::string& property, const std::vector<std::string>& values) override;

    const std::string& pageAddress() const noexcept { return pageAddress_; }
    // 0 not loaded (or failed), 1 loading, 2 loaded.
    std::int32_t loadState();
    // Why the last display left the page unloaded ("" while it loads or has loaded): the reason the
    // installer names when a screen could not be shown.
    std::string loadFailure();

    // Bounds the wait for a page's load: a page that neither loads nor fails in this time counts as
    // failed (logged), so no broken browser can hold the installer.
    static constexpr std::uint32_t kLoadTimeoutMilliseconds = 60000;

  protected:
    // Evaluates a page-function call; the value is dropped. Text arguments go through
    // quoteScriptText. Throws as BrowserWindow::execJScript does.
    void callPageFunction(const std::string& script);
    BrowserWindow& window() noexcept { return window_; }

  private:
    void applyCloseButton();

    std::string pageAddress_;
    std::string locale_;
    ipc::Conditional result_;
    std::int32_t resultCode_ = 0;
    ipc::Conditional load_;
    std::int32_t loadState_ = 0;
    std::string loadFailure_;  // under load_
    CancelHandler* cancelHandler_ = nullptr;
    std::uint32_t flags_ = 1;  // bit 0: close button enabled
    // Last, so that it goes first: no page event may reach a half-destroyed dialog.
    BrowserWindow window_;
};

}  // namespace ui
