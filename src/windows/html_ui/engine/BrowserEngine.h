#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Variant.h"

namespace ui {

// What an engine reports to the control above it. Called on the UI thread.
class BrowserEngineEvents {
  public:
    virtual ~BrowserEngineEvents() = default;
    // A navigation is about to start; true cancels it.
    virtual bool onBeforeNavigate(const std::string& address) = 0;
    // The page asked for a new window; true cancels it.
    virtual bool onNewWindow(const std::string& address) = 0;
    virtual void onDocumentComplete(const std::string& address) = 0;
    // `parameters` is the event's arguments as text, for the log. The engine has cancelled the
    // browser's own error page.
    virtual void onNavigateError(const std::string& address, std::int32_t status,
                                 const std::string& parameters) = 0;
    virtual void onScriptError(const std::string& parameters) = 0;
    // window.external; the engine takes its own reference when it keeps it.
    virtual IDispatch* hostObject() = 0;
};

// The seam below ui::BrowserControl: one realisation of the platform browser. Every operation runs on
// the UI thread.
class BrowserEngine {
  public:
    virtual ~BrowserEngine() = default;
    // A live page view filling `rectangle` of `owner`, without menus, bars, drop target or context
    // menu. False (with the failing step logged) when it cannot be made.
    virtual bool create(HWND owner, const RECT& rectangle) = 0;
    // Starts loading `address`; its outcome arrives as events. Throws MrxError<std::runtime_error>
    // "webBrowser->Navigate failed" when the navigation cannot start.
    virtual void navigate(const std::wstring& address) = 0;
    // Evaluates `script` in the page's global scope and returns its value. Throws
    // MrxError<std::logic_error> "object is not created" before create, and
    // MrxError<std::runtime_error> "JScript execution error" when the evaluation fails.
    virtual Variant evaluate(const std::string& script) = 0;
    virtual void setRect(const RECT& rectangle) = 0;
    virtual void setFocus() = 0;
    // Whether the page consumed the keyboard or mouse message.
    virtual bool translateAccelerator(MSG& message) = 0;
    // The engine's own window, null when it has none.
    virtual HWND objectWindow() = 0;
    // Releases the browser; no event arrives afterwards.
    virtual void destroy() = 0;
};

// The engine of this build: the page-host engine where the build has it and QUILL_PAGEHOST_PORT names
// a port, otherwise the system's WebBrowser control.
std::unique_ptr<BrowserEngine> makeBrowserEngine(BrowserEngineEvents& events);

}  // namespace ui
