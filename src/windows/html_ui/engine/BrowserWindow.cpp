#include "BrowserWindow.h"

#include <stdexcept>

#include "BrowserControl.h"
#include "ResourceAddress.h"
#include "errors/SysError.h"
#include "WindowHandler.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ui {

BrowserWindow::BrowserWindow() = default;

BrowserWindow::~BrowserWindow() {
    if (!window_) return;
    runLogged(MRX_SITE, [&] { runOnUIThread(uiThread_, [this] { destroy(); }); });
}

void BrowserWindow::create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // The class is registered once and found again by later calls. A failed registration is only
    // logged here, since CreateWindowExW then fails and throws below.
    if (!GetClassInfoExW(instance, kClassName, &existing)) {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &BrowserWindow::staticWndProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = kClassName;
        if (!RegisterClassExW(&windowClass)) {
            LOG_ERROR("RegisterClass failed with " << describeSystemError(GetLastError()));
        }
    }
    const SIZE client = scale2systemDPI(kClientWidth, kClientHeight);
    const SIZE outer = clientSize2windowSize(client.cx, client.cy);
    // `this` travels to WM_CREATE, where staticWndProc stores the handle, so window_ is set before
    // this call returns.
    const HWND window = CreateWindowExW(extendedStyle(), kClassName, L"", style(), 100, 100, outer.cx,
                                        outer.cy, nullptr, nullptr, instance, this);
    if (!window) {
        LOG_ERROR("CreateWindow failed with " << describeSystemError(GetLastError()));
        // WM_CREATE may already have stored the handle of the window that failed.
        window_ = nullptr;
        MRX_THROW(std::runtime_error, "CreateWindow failed");
    }
}

void BrowserWindow::destroy() {
    if (window_) ShowWindow(window_, SW_HIDE);
    destroyControl();
    if (window_) {
        const HWND window = window_;
        // Both links are cut before DestroyWindow, so the messages it sends get default handling
        // and do not reach this object.
        window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

void BrowserWindow::destroyControl() {
    BrowserControl* control = control_;
    // Cleared before the teardown, so messages arriving during it see no control and a second call
    // does nothing.
    control_ = nullptr;
    if (control) control->destroy();
}

SIZE BrowserWindow::scale2systemDPI(int width, int height) {
    int dpiX = 96;
    int dpiY = 96;
    if (HDC screen = GetDC(nullptr)) {
        dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    // At 144 DPI a width of 400 becomes 400 * 144 / 96 = 600; without a screen context, 96 leaves
    // sizes unchanged.
    const SIZE scaled = {MulDiv(width, dpiX, 96), MulDiv(height, dpiY, 96)};
    LOG_TRACE("systemDPI: [" << dpiX << ", " << dpiY << "]"
                             << " scaled [" << width << ", " << height << "]"
                             << " to [" << scaled.cx << ", " << scaled.cy << "]");
    return scaled;
}

SIZE BrowserWindow::clientSize2windowSize(int width, int height) {
    RECT rectangle = {0, 0, width, height};
    if (!AdjustWindowRectEx(&rectangle, style(), FALSE, extendedStyle())) {
        LOG_ERROR("AdjustWindowRectEx failed with " << describeSystemError(GetLastError()));
        MRX_THROW(std::runtime_error, "AdjustWindowRectEx error");
    }
    // The frame grows outwards from 0, so left and top can turn negative: -8 to 408 around a
    // client width of 400 makes 416.
    return SIZE{rectangle.right - rectangle.left, rectangle.bottom - rectangle.top};
}

void BrowserWindow::center() {
    const HWND window = window_;
    if (!window) return;
    HWND parent = GetParent(window);
    if (!parent) parent = GetDesktopWindow();
    RECT outer = {};
    RECT parentRectangle = {};
    if (!GetWindowRect(window, &outer) || !GetWindowRect(parent, &parentRectangle)) return;
    // Half of the spare space goes on each side: an 800 wide window in a parent from 0 to 1920
    // starts at 560.
    const int x = parentRectangle.left +
                  ((parentRectangle.right - parentRectangle.left) - (outer.right - outer.left)) / 2;
    const int y = parentRectangle.top +
                  ((parentRectangle.bottom - parentRectangle.top) - (outer.bottom - outer.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

void BrowserWindow::setCloseButton(bool enabled) {
    const HWND window = window_;
    if (!window) return;
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        // Graying the system menu entry also disables the caption's close button.
        EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}

Variant BrowserWindow::execJScript(const std::string& script) {
    BrowserControl* control = control_;
    if (!control) MRX_THROW(std::logic_error, "browser control does not exist");
    return control->execJScript(script);
}

LRESULT CALLBACK BrowserWindow::staticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* self =
            static_cast<BrowserWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<BrowserWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return loggedOr(MRX_SITE, LRESULT(0), [&] { return self->wndProc(message, wParam, lParam); });
}

LRESULT BrowserWindow::wndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            try {
                control_ = BrowserControl::create(*this);
            } catch (const std::exception&) {
                return -1;  // makes CreateWindowEx fail; the control has logged why
            }
            return 0;
        case WM_DESTROY:
            destroyControl();
            return 0;
        case WM_SIZE:
            // A minimised window reports another code, so the page keeps its last rectangle.
            if (wParam == SIZE_RESTORED && control_) {
                const RECT rectangle = {0, 0, LOWORD(lParam), HIWORD(lParam)};
                control_->setRect(rectangle);
            }
            return 0;
        case WM_SETFOCUS:
            if (control_) control_->setFocus();
            return 0;
        case WM_CLOSE:
            // Closing is the dialog's decision; the window stays.
            if (control_ && control_->handler()) control_->handler()->onClose();
            return 0;
        case UIThread::kPretranslateMessage:
            // lParam must point to a MSG that stays valid until this returns; 1 tells the sender
            // that the page consumed it.
            return control_ && control_->translateAccelerator(*reinterpret_cast<MSG*>(lParam)) ? 1 : 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void NavigateAction::run() {
    // An existing window is reused; a failed create throws, so the navigation is not attempted.
    if (!window_.handle()) window_.create();
    BrowserControl* control = window_.control();
    if (!control) MRX_THROW(std::logic_error, "browser control does not exist");
    control->openUrl(ansiToWide(address_), handler_);
}

}  // namespace ui
