#include "BrowserControl.h"

#include <stdexcept>

#include "BrowserWindow.h"
#include "LinkLauncher.h"
#include "NavigationPolicy.h"
#include "ResourceAddress.h"
#include "WindowHandler.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ui {

BrowserControl::BrowserControl() : external_(new BrowserExternal(this)) {}

BrowserControl::~BrowserControl() {
    // A page may still hold its own reference to the external object, so it is cut off from this
    // control before the reference here is given up.
    external_->detach();
    external_->Release();
}

BrowserControl* BrowserControl::create(BrowserWindow& window) {
    BrowserControl* control = new BrowserControl();
    RECT client = {0, 0, 0, 0};
    GetClientRect(window.handle(), &client);
    bool created = false;
    runLogged<std::exception>(MRX_SITE, [&] { created = control->createControl(client, window); });
    if (!created) {
        LOG_ERROR("BrowserControl::createControl failed");
        control->destroy();
        MRX_THROW(std::runtime_error, "BrowserControl::createControl failed");
    }
    return control;
}

bool BrowserControl::createControl(const RECT& rectangle, BrowserWindow& owner) {
    owner_ = &owner;
    rectangle_ = rectangle;
    // A repeated call replaces the engine; the old one is shut down before the new one is made.
    if (engine_) {
        engine_->destroy();
        engine_.reset();
    }
    engine_ = makeBrowserEngine(*this);
    return engine_->create(owner.handle(), rectangle);
}

void BrowserControl::openUrl(const std::wstring& address, WindowHandler* handler) {
    // Set before navigating so that events raised while the load starts already reach it.
    handler_ = handler;
    try {
        if (!engine_) MRX_THROW(std::runtime_error, "no engine");
        engine_->navigate(address);
    } catch (const std::exception& error) {
        handler_ = nullptr;
        LOG_ERROR("Navigate failed with " << error.what());
        MRX_THROW(std::runtime_error, "webBrowser->Navigate failed");
    }
}

Variant BrowserControl::execJScript(const std::string& script) {
    const DWORD current = GetCurrentThreadId();
    const DWORD ownerThread =
        owner_ && owner_->handle() ? GetWindowThreadProcessId(owner_->handle(), nullptr) : 0;
    // Exchanging 0 for 0 changes nothing and serves as an atomic read. Before the first event it
    // gives 0, which no running thread has as its id.
    const DWORD eventThread = static_cast<DWORD>(InterlockedCompareExchange(&eventThread_, 0, 0));
    // A caller already on one of these threads runs the script in place instead of marshalling to
    // itself.
    if (current == ownerThread || current == eventThread) return execJScriptUnsafe(script);
    Variant value;
    runOnUIThread(uiThread_, [&] { value = execJScriptUnsafe(script); });
    return value;
}

Variant BrowserControl::execJScriptUnsafe(const std::string& script) {
    if (!engine_) MRX_THROW(std::logic_error, "object is not created");
    return engine_->evaluate(script);
}

void BrowserControl::setRect(const RECT& rectangle) {
    rectangle_ = rectangle;
    if (engine_) engine_->setRect(rectangle);
}

void BrowserControl::setFocus() {
    if (engine_) engine_->setFocus();
}

bool BrowserControl::translateAccelerator(MSG& message) {
    return engine_ && engine_->translateAccelerator(message);
}

HWND BrowserControl::getObjectWnd() { return engine_ ? engine_->objectWindow() : nullptr; }

void BrowserControl::destroy() {
    // Cleared first so that events raised during the engine's shutdown find no handler; release
    // comes last because it may delete this object.
    handler_ = nullptr;
    owner_ = nullptr;
    if (engine_) {
        engine_->destroy();
        engine_.reset();
    }
    release();
}

void BrowserControl::addRef() noexcept { InterlockedIncrement(&references_); }

void BrowserControl::release() noexcept {
    if (InterlockedDecrement(&references_) == 0) delete this;
}

void BrowserControl::recordEventThread() noexcept {
    InterlockedExchange(&eventThread_, static_cast<LONG>(GetCurrentThreadId()));
}

bool BrowserControl::onBeforeNavigate(const std::string& address) {
    recordEventThread();
    return loggedOr(MRX_SITE, true, [&] {
        switch (judgeNavigation(address, ownModulePathUtf8())) {
            case NavigationVerdict::Allow:
                return false;
            case NavigationVerdict::OpenInBrowser:
                LOG_INFO("Opening in the default browser: " << address);
                openInDefaultBrowser(address);
                return true;
            case NavigationVerdict::Cancel:
                if (address.empty() || address.back() != '#') LOG_WARNING("Navigation refused: " << address);
                return true;
        }
        return true;
    });
}

bool BrowserControl::onNewWindow(const std::string& address) {
    recordEventThread();
    LOG_WARNING("New window refused: " << address);
    return true;
}

void BrowserControl::onDocumentComplete(const std::string&) {
    recordEventThread();
    runLogged(MRX_SITE, [&] {
        if (handler_) handler_->onDocumentComplete();
    });
}

void BrowserControl::onNavigateError(const std::string&, std::int32_t status, const std::string& parameters) {
    recordEventThread();
    runLogged(MRX_SITE, [&] {
        LOG_ERROR("DISPID_NAVIGATEERROR: " << parameters);
        if (handler_) handler_->onNavigateError(status);
    });
}

void BrowserControl::onScriptError(const std::string& parameters) {
    recordEventThread();
    LOG_ERROR("DISPID_HTMLWINDOWEVENTS_ONERROR: " << parameters);
}

}  // namespace ui
