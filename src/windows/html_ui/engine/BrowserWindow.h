#pragma once

#include <windows.h>

#include <string>

#include "UIThread.h"
#include "Variant.h"
#include "ipc/Runnable.h"

namespace ui {

class BrowserControl;
class WindowHandler;

// The top-level window of one screen, hosting a browser control. Created, driven and destroyed on the
// UI thread; only center, setCloseButton, showing and hiding are called from other threads.
class BrowserWindow {
  public:
    static constexpr const wchar_t* kClassName = L"HelionWispDialog";
    static constexpr int kClientWidth = 500;   // at 96 DPI
    static constexpr int kClientHeight = 354;  // at 96 DPI

    // Takes a UI thread handle; starts nothing.
    BrowserWindow();
    // Destroys the window on the UI thread when it still exists.
    virtual ~BrowserWindow();
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    // UI thread. Registers the class when needed and creates the hidden window with its control.
    // Throws MrxError<std::runtime_error> "CreateWindow failed" (also when the control failed).
    void create();
    // UI thread. Hides the window, destroys the control and the window.
    void destroy();

    // `width` x `height` at 96 DPI scaled to the screen's DPI.
    static SIZE scale2systemDPI(int width, int height);
    // The outer size of a browser window whose client area is `width` x `height`. Throws
    // MrxError<std::runtime_error> "AdjustWindowRectEx error".
    static SIZE clientSize2windowSize(int width, int height);

    // Centres the window on its parent or the desktop, keeping size and Z order; nothing without window.
    void center();
    // Enables or greys the Close item of the system menu (and so the caption's close button).
    void setCloseButton(bool enabled);

    // Forwards to the control. Throws MrxError<std::logic_error> "browser control does not exist".
    Variant execJScript(const std::string& script);

    HWND handle() const noexcept { return window_; }
    BrowserControl* control() const noexcept { return control_; }
    UIThread& uiThread() noexcept { return uiThread_; }

    static DWORD style() noexcept { return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; }
    static DWORD extendedStyle() noexcept { return WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME; }

  private:
    static LRESULT CALLBACK staticWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT wndProc(UINT message, WPARAM wParam, LPARAM lParam);
    void destroyControl();

    HWND window_ = nullptr;
    BrowserControl* control_ = nullptr;
    UIThread uiThread_;
};

// Opens `address` in the window, creating the window first when it does not exist yet, with
// `handler` receiving the page's events. Run it on the UI thread (UIThread::run).
class NavigateAction : public ipc::Runnable {
  public:
    NavigateAction(BrowserWindow& window, std::string address, WindowHandler* handler)
        : window_(window), address_(std::move(address)), handler_(handler) {}
    void run() override;

  private:
    BrowserWindow& window_;
    std::string address_;
    WindowHandler* handler_;
};

}  // namespace ui
