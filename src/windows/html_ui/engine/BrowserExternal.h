#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

namespace ui {

class WindowHandler;

// window.external: the five methods a page calls on its host. Runs on the UI thread inside the
// browser's call. Failures of a method are logged and never reach the page (the call returns S_OK);
// only malformed calls (unknown name or id, named arguments, a non-method call, an argument with no
// text form) fail with their dispatch error.
class BrowserExternal : public IDispatch {
  public:
    // Dispatch ids: the 1-based positions in this table.
    static constexpr const wchar_t* kMethodNames[] = {L"getLocale", L"notify", L"log", L"setWindowProp",
                                                      L"delay"};
    static constexpr DISPID kGetLocale = 1, kNotify = 2, kLog = 3, kSetWindowProp = 4, kDelay = 5;
    // "delay" sleeps the UI thread, which then processes nothing: negative times count as 0, and no
    // call sleeps longer than this.
    static constexpr long kMaxDelayMilliseconds = 1000;

    // Where the page's events go; the owner outlives its external object or detaches it first.
    class Owner {
      public:
        virtual ~Owner() = default;
        virtual WindowHandler* windowHandler() = 0;
    };

    // Starts with one reference, the creator's.
    explicit BrowserExternal(Owner* owner);
    // The owner is gone: calls from a page that still holds the object see no handler.
    void detach() noexcept { owner_ = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  private:
    virtual ~BrowserExternal() = default;

    void callMethod(DISPID id, const std::vector<std::string>& arguments, VARIANT* result);
    static void log(const std::vector<std::string>& arguments);
    static void delay(const std::vector<std::string>& arguments);
    WindowHandler* handler() const;

    volatile LONG references_ = 1;
    Owner* owner_;
};

}  // namespace ui
