#include "Dialog.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "LinkLauncher.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace ui {

Dialog::Dialog(const std::string& pageFileName, const DialogContext& context)
    : pageAddress_(pageBaseAddress() + pageFileName), locale_(context.locale) {}

Dialog::~Dialog() = default;

std::int32_t Dialog::show() {
    {
        ipc::Mutex::Lock lock(result_);
        resultCode_ = 0;
    }
    // Not under the result lock: display waits for the UI thread, which may itself be on its way into
    // close (a stale click of an earlier showing) and need that lock.
    display();
    if (loadState() != 2) {
        // A page that could not be shown has no buttons: waiting for one would hold the installer
        // for ever. The screen counts as left without a choice.
        LOG_ERROR("The page " << pageAddress_ << " could not be shown; the screen counts as cancelled ("
                              << loadFailure() << ")");
        hide();
        return kCancelled;
    }
    std::int32_t code = 0;
    {
        ipc::Mutex::Lock lock(result_);
        while (resultCode_ == 0) result_.wait(lock);
        code = resultCode_;
    }
    hide();
    return code;
}

void Dialog::display() {
    {
        ipc::Mutex::Lock lock(load_);
        if (loadState_ != 2) {
            applyCloseButton();
            loadState_ = 1;
            loadFailure_.clear();
        }
    }
    NavigateAction navigate(window_, pageAddress_, this);
    window_.uiThread().run(&navigate);
    // The window exists only now on the first display.
    applyCloseButton();
    {
        ipc::Mutex::Lock lock(load_);
        const DWORD deadline = GetTickCount() + kLoadTimeoutMilliseconds;
        while (loadState_ == 1) {
            const DWORD now = GetTickCount();
            const LONG left = static_cast<LONG>(deadline - now);
            if (left <= 0) {
                LOG_ERROR("Page did not load in time: " << pageAddress_);
                loadState_ = 0;
                loadFailure_ =
                    "it did not load within " + std::to_string(kLoadTimeoutMilliseconds / 1000) + " s";
                break;
            }
            try {
                load_.wait(lock, static_cast<std::uint32_t>(left));
            } catch (const MrxError<ipc::TimeoutExpiredError>&) {
            }
        }
    }
    if (const HWND window = window_.handle()) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        ShowWindow(window, SW_SHOW);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

void Dialog::hide() {
    if (const HWND window = window_.handle()) ShowWindow(window, SW_HIDE);
}

void Dialog::close(std::int32_t code) {
    ipc::Mutex::Lock lock(result_);
    // Stored under the lock show tests it with, so the wake-up can't be lost. Zero would leave
    // show waiting.
    resultCode_ = code;
    result_.notify(true);
}

void Dialog::resetLoadState() {
    ipc::Mutex::Lock lock(load_);
    loadState_ = 0;
}

std::int32_t Dialog::loadState() {
    ipc::Mutex::Lock lock(load_);
    return loadState_;
}

std::string Dialog::loadFailure() {
    ipc::Mutex::Lock lock(load_);
    if (loadState_ == 2) return std::string();
    return loadFailure_.empty() ? std::string("it did not load") : loadFailure_;
}

std::string Dialog::getLocale() { return locale_; }

void Dialog::onClose() {
    // A refusal leaves the result untouched and show blocked; without a handler the cancel goes
    // ahead.
    if (cancelHandler_ && !cancelHandler_->confirmCancel()) return;
    close(kCancelled);
}

void Dialog::onDocumentComplete() {
    {
        ipc::Mutex::Lock lock(load_);
        loadState_ = 2;
        load_.notify(false);
    }
    // Sizing by the page keeps the top left corner, so the window is centred again once the page
    // is complete.
    window_.center();
}

void Dialog::onNavigateError(std::int32_t status) {
    ipc::Mutex::Lock lock(load_);
    loadState_ = 0;
    loadFailure_ = "the browser control could not open it, status " + std::to_string(status);
    load_.notify(false);
}

void Dialog::notify(const std::string& name, const std::vector<std::string>& values) {
    if (name == "cancel") {
        // Sent as a window message, so that the page's cancel takes the same route as a WM_CLOSE
        // from elsewhere.
        if (const HWND window = window_.handle()) SendMessageW(window, WM_CLOSE, 0, 0);
    } else if (name == "next") {
        close(kNext);
    } else if (name == "back") {
        close(kBack);
    } else if (name == "a") {
        if (values.empty()) MRX_THROW(std::runtime_error, "no parameter at the given position");
        openInDefaultBrowser(values.front());
    }
}

void Dialog::setWindowProp(const std::string& property, const std::vector<std::string>& values) {
    const HWND window = window_.handle();
    if (tstrings::equals(property, "title", true)) {
        if (values.size() != 1) {
            LOG_ERROR("setWindowProp(Title): requires 1 params");
            return;
        }
        LOG_INFO("setWindowProp(Title): " << values[0]);
        if (window) SetWindowTextW(window, tstrings::toUtf16(values[0]).c_str());
    } else if (tstrings::equals(property, "size", true)) {
        if (values.size() != 2) {
            LOG_ERROR("setWindowProp(Size): requires 2 params");
            return;
        }
        const int width = std::atoi(values[0].c_str());
        const int height = std::atoi(values[1].c_str());
        LOG_INFO("setWindowProp(Size): " << width << " x " << height);
        // Outer size in pixels, with no DPI scaling applied here.
        if (window) SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    } else if (tstrings::equals(property, "closeButton", true)) {
        if (values.size() != 1) {
            LOG_ERROR("setWindowProp(closeButton): requires 1 params");
            return;
        }
        const int enabled = std::atoi(values[0].c_str());
        LOG_INFO("setWindowProp(closeButton): " << enabled);
        if (enabled) {
            flags_ |= 1u;
        } else {
            flags_ &= ~1u;
        }
        // Without a window the flag is still kept, and display applies it later.
        applyCloseButton();
    } else {
        LOG_ERROR("setWindowProp: unexpected prop: '" << property << "'");
    }
}

void Dialog::callPageFunction(const std::string& script) { window_.execJScript(script); }

void Dialog::applyCloseButton() { window_.setCloseButton((flags_ & 1u) != 0); }

}  // namespace ui
