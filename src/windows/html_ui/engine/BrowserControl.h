#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "BrowserEngine.h"
#include "BrowserExternal.h"
#include "UIThread.h"
#include "Variant.h"

namespace ui {

class BrowserWindow;
class WindowHandler;

// The browser control inside a browser window: opens pages, evaluates script in them, reports their
// events to a WindowHandler and offers window.external. Its logic sits above one engine (the
// BrowserEngine seam). Reference-counted: the window holds the first reference. Every operation
// except execJScript runs on the UI thread.
class BrowserControl : private BrowserEngineEvents, private BrowserExternal::Owner {
  public:
    // Makes a control over the window's client area. On failure logs
    // "BrowserControl::createControl failed", destroys the control and throws
    // MrxError<std::runtime_error> with the same text. On success the window owns the control.
    static BrowserControl* create(BrowserWindow& window);

    // Places a new engine over `rectangle` of `owner`; false (logged) when it cannot be made.
    bool createControl(const RECT& rectangle, BrowserWindow& owner);

    // Stores `handler` as the receiver of page events and starts loading `address`. When the load
    // cannot start, clears the handler and throws MrxError<std::runtime_error>
    // "webBrowser->Navigate failed".
    void openUrl(const std::wstring& address, WindowHandler* handler);

    // Evaluates `script` (UTF-8) in the page and returns its value; from any thread (other threads are
    // marshalled to the UI thread). Throws as execJScriptUnsafe does, or "action failed" from a worker.
    Variant execJScript(const std::string& script);
    // The same, on the UI thread only. MrxError<std::logic_error> "object is not created" without a
    // browser, MrxError<std::runtime_error> "JScript execution error" when the evaluation failed.
    Variant execJScriptUnsafe(const std::string& script);

    void setRect(const RECT& rectangle);
    void setFocus();
    bool translateAccelerator(MSG& message);
    HWND getObjectWnd();

    // Detaches handler and owner and releases the browser; then gives up the first reference.
    void destroy();

    WindowHandler* handler() const noexcept { return handler_; }
    // window.external of this control (no reference added).
    IDispatch* external() noexcept { return external_; }

    void addRef() noexcept;
    void release() noexcept;

  private:
    BrowserControl();
    ~BrowserControl() override;

    bool onBeforeNavigate(const std::string& address) override;
    bool onNewWindow(const std::string& address) override;
    void onDocumentComplete(const std::string& address) override;
    void onNavigateError(const std::string& address, std::int32_t status,
                         const std::string& parameters) override;
    void onScriptError(const std::string& parameters) override;
    IDispatch* hostObject() override { return external_; }
    WindowHandler* windowHandler() override { return handler_; }
    void recordEventThread() noexcept;

    BrowserWindow* owner_ = nullptr;
    RECT rectangle_ = {0, 0, 0, 0};
    volatile LONG eventThread_ = 0;
    std::unique_ptr<BrowserEngine> engine_;
    BrowserExternal* external_;
    WindowHandler* handler_ = nullptr;
    volatile LONG references_ = 1;
    UIThread uiThread_;
};

}  // namespace ui
