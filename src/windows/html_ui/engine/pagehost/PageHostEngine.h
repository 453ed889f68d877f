#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "html_ui/engine/BrowserEngine.h"

namespace ui {

namespace pagehost {
class PageHostChannel;
}

// Test builds only: the browser is a headless one on the build machine, driven by the page host
// (testworld/pagehost) over a loopback connection. It asks this executable for every res:// address,
// so what it renders is what the executable carries; window.external calls come back through the real
// dispatch of the control's host object, and the events arrive as they would from the system browser.
class PageHostEngine : public BrowserEngine {
  public:
    static constexpr const char* kPortVariable = "QUILL_PAGEHOST_PORT";
    static constexpr std::uint32_t kScriptTimeoutMilliseconds = 30000;

    // The port named by QUILL_PAGEHOST_PORT (1 to 65535), or 0 when it is unset or not a port.
    static int configuredPort();

    PageHostEngine(BrowserEngineEvents& events, int port);
    ~PageHostEngine() override;

    bool create(HWND owner, const RECT& rectangle) override;
    void navigate(const std::wstring& address) override;
    Variant evaluate(const std::string& script) override;
    void setRect(const RECT& rectangle) override;
    void setFocus() override;
    bool translateAccelerator(MSG& message) override;
    HWND objectWindow() override { return nullptr; }
    void destroy() override;

  private:
    static LRESULT CALLBACK wakeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void drain();
    void dispatch(const std::vector<std::string>& event);
    void callExternal(const std::vector<std::string>& event);
    void invokeExternal(IDispatch* host, const std::vector<std::string>& event);
    std::string locale();

    BrowserEngineEvents& events_;
    int port_;
    std::unique_ptr<pagehost::PageHostChannel> channel_;
    HWND wakeWindow_ = nullptr;
    std::string pendingNavigation_;
    // window.external calls that came before the host object was there, oldest first.
    std::deque<std::vector<std::string>> pendingExternal_;
    unsigned nextId_ = 1;
};

}  // namespace ui
