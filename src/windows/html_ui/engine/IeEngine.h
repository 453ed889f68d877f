#pragma once

#include <windows.h>
#include <ole2.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <oleidl.h>

#include "BrowserEngine.h"

namespace ui {

class IeSite;

// The system's WebBrowser control hosted as an in-place OLE object. The host side (client site,
// in-place site and frame, advise sink, event sink, document host UI handler) is one COM object that
// reports to the control above through BrowserEngineEvents.
class IeEngine : public BrowserEngine {
  public:
    explicit IeEngine(BrowserEngineEvents& events);
    ~IeEngine() override;

    bool create(HWND owner, const RECT& rectangle) override;
    void navigate(const std::wstring& address) override;
    Variant evaluate(const std::string& script) override;
    void setRect(const RECT& rectangle) override;
    void setFocus() override;
    bool translateAccelerator(MSG& message) override;
    HWND objectWindow() override;
    void destroy() override;

    // The host-side object the browser calls (no reference added): for the browser, and for tests
    // that call its interfaces the way the browser does.
    IUnknown* site();

    // Connects (true) or disconnects the browser event sink.
    HRESULT adviseBrowser(bool advise);

  private:
    IeSite* site_;
    IWebBrowser2* browser_ = nullptr;
    DWORD cookie_ = 0;
};

}  // namespace ui
