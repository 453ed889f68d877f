// The host side of the system browser control, called the way the browser calls it: the event sink
// with VARIANT arguments, the document host UI handler and the interface table. No browser object is
// made (this Wine has no engine for it).
#include <gtest/gtest.h>

#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>

#include <string>
#include <vector>

#include "html_ui/engine/BrowserEngine.h"
#include "html_ui/engine/IeEngine.h"
#include "TestSupport.h"
#include "html_ui/engine/Variant.h"

namespace {

// Fires browser events at the engine's site and checks what comes back through the by-reference
// Cancel arguments and what the engine passes on. A test builds VARIANTs in declaration order,
// fire() reverses them and calls Invoke on sink_, and the engine reports to RecordingEvents, which
// keeps one line per call and decides whether to cancel. The last two tests query the site for its
// interfaces instead. events_ must outlive engine_, and sink_ is a counted reference the fixture
// has to release.
struct RecordingEvents : ui::BrowserEngineEvents {
    bool onBeforeNavigate(const std::string& address) override {
        calls.push_back("before:" + address);
        return address.back() == '#';
    }
    bool onNewWindow(const std::string& address) override {
        calls.push_back("window:" + address);
        return true;
    }
    void onDocumentComplete(const std::string& address) override { calls.push_back("complete:" + address); }
    void onNavigateError(const std::string& address, std::int32_t status,
                         const std::string& parameters) override {
        calls.push_back("error:" + address + ":" + std::to_string(status) + ":" + parameters);
    }
    void onScriptError(const std::string& parameters) override { calls.push_back("script:" + parameters); }
    IDispatch* hostObject() override { return host; }
    std::vector<std::string> calls;
    IDispatch* host = nullptr;
};

// Member order matters: engine_ is built on events_ and so is declared after it, which also
// destroys it first. sink_ is released in the destructor body, while the engine still exists.
class IeSiteTest : public ::testing::Test {
  protected:
    IeSiteTest() : engine_(events_) {
        engine_.site()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink_));
    }
    ~IeSiteTest() override { sink_->Release(); }

    // Arguments in declaration order; stored reversed as the browser stores them.
    HRESULT fire(DISPID id, std::vector<VARIANT> declared) {
        // The copies are bitwise and own nothing. Strings and by-reference targets belong to the
        // calling test and must live until Invoke returns.
        std::vector<VARIANT> stored(declared.rbegin(), declared.rend());
        DISPPARAMS parameters = {stored.empty() ? nullptr : stored.data(), nullptr,
                                 static_cast<UINT>(stored.size()), 0};
        return sink_->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
    }

    // The result only points at `value`, so it must not be cleared as if it owned it, nor outlive
    // it.
    static VARIANT byRef(VARIANT& value) {
        VARIANT reference;
        VariantInit(&reference);
        reference.vt = VT_BYREF | VT_VARIANT;
        reference.pvarVal = &value;
        return reference;
    }
    // The sink writes its answer through this pointer, which is how a test sees Cancel change in
    // its own local variable.
    static VARIANT boolRef(VARIANT_BOOL& value) {
        VARIANT reference;
        VariantInit(&reference);
        reference.vt = VT_BYREF | VT_BOOL;
        reference.pboolVal = &value;
        return reference;
    }
    static VARIANT empty() {
        VARIANT value;
        VariantInit(&value);
        return value;
    }

    RecordingEvents events_;
    ui::IeEngine engine_;
    IDispatch* sink_ = nullptr;
};

TEST_F(IeSiteTest, BeforeNavigateCancelsWhatTheControlRefuses) {
    // RecordingEvents refuses addresses ending in '#', so the two runs cover both answers of
    // onBeforeNavigate.
    for (const char* address : {"res://x.exe/welcome.html", "res://x.exe/welcome.html#"}) {
        ui::Variant url = ui::Variant::fromText(address);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        VARIANT nothing = empty();
        // Cancel is declared last and therefore stored at index 0; the address, declared second of
        // seven, ends up at index 5.
        EXPECT_EQ(fire(DISPID_BEFORENAVIGATE2, {empty(), byRef(*url.get()), byRef(nothing), byRef(nothing),
                                                byRef(nothing), byRef(nothing), boolRef(cancel)}),
                  S_OK);
        const bool hash = std::string(address).back() == '#';
        EXPECT_EQ(cancel, hash ? VARIANT_TRUE : VARIANT_FALSE) << address;
    }
    ASSERT_EQ(events_.calls.size(), 2u);
    EXPECT_EQ(events_.calls[0], "before:res://x.exe/welcome.html");
}

TEST_F(IeSiteTest, NavigateErrorIsCancelledAndReportedWithItsParameters) {
    ui::Variant url = ui::Variant::fromText("res://x.exe/missing.html");
    ui::Variant frame = ui::Variant::fromText("");
    // Read as a signed 32-bit number, 0x800C0005 is 2148270085 - 4294967296 = -2146697211, the
    // value expected in the texts below.
    ui::Variant status = ui::Variant::fromInt(static_cast<long>(0x800C0005u));
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT unconvertible = empty();
    // Declared first of five, this argument is stored at index 4. It has no text form, so it
    // appears as <unknown> and causes the one warning, which names that index.
    unconvertible.vt = VT_UNKNOWN;
    unconvertible.punkVal = nullptr;
    testsupport::LogWatch watch;
    EXPECT_EQ(fire(DISPID_NAVIGATEERROR, {unconvertible, byRef(*url.get()), byRef(*frame.get()),
                                          byRef(*status.get()), boolRef(cancel)}),
              S_OK);
    // onNavigateError returns nothing, so this cancel is the sink's own decision and not an answer
    // from the events object.
    EXPECT_EQ(cancel, VARIANT_TRUE);
    ASSERT_EQ(events_.calls.size(), 1u);
    // After address and status come the parameters in stored order, last declared first, with
    // texts in quotes and numbers bare. Cancel reads False because it was turned into text before
    // the sink set it to true.
    EXPECT_EQ(events_.calls[0],
              "error:res://x.exe/missing.html:-2146697211:False,-2146697211,\"\","
              "\"res://x.exe/missing.html\",<unknown>");
    const std::vector<std::string> warnings = watch.messages("WARNING");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("(extractParam[4]) COM Error: 0x", 0), 0u) << warnings[0];
}

TEST_F(IeSiteTest, NewWindowsAreCancelled) {
    VARIANT_BOOL cancel = VARIANT_FALSE;
    ui::Variant context = ui::Variant::fromText("res://x.exe/welcome.html");
    ui::Variant url = ui::Variant::fromText("http://elsewhere.example/");
    ui::Variant flags = ui::Variant::fromInt(0);
    // The context address comes just before the target address. They differ here so that a mix-up
    // of the two would show in the recorded call.
    EXPECT_EQ(fire(DISPID_NEWWINDOW3, {empty(), boolRef(cancel), *flags.get(), *context.get(), *url.get()}),
              S_OK);
    EXPECT_EQ(cancel, VARIANT_TRUE);
    VARIANT_BOOL cancel2 = VARIANT_FALSE;
    // This older event carries no address, only the object slot and Cancel, and must be cancelled
    // all the same.
    EXPECT_EQ(fire(DISPID_NEWWINDOW2, {empty(), boolRef(cancel2)}), S_OK);
    EXPECT_EQ(cancel2, VARIANT_TRUE);
    ASSERT_EQ(events_.calls.size(), 2u);
    EXPECT_EQ(events_.calls[0], "window:http://elsewhere.example/");
}

TEST_F(IeSiteTest, DocumentCompleteScriptErrorsAndTheRestOfTheEvents) {
    ui::Variant url = ui::Variant::fromText("res://x.exe/welcome.html");
    EXPECT_EQ(fire(DISPID_DOCUMENTCOMPLETE, {empty(), byRef(*url.get())}), S_OK);
    ui::Variant message = ui::Variant::fromText("'x' is undefined");
    ui::Variant line = ui::Variant::fromInt(12);
    // The message is declared before the line number, so the stored order puts 12 first in the
    // recorded text.
    EXPECT_EQ(fire(1002, {*message.get(), *line.get()}), S_OK);
    // These events are accepted without a report, even with no arguments. The unknown id 4242 is
    // refused instead, and the count of two below shows that none of them reached the events
    // object.
    for (DISPID ignored : {DISPID_NAVIGATECOMPLETE2, DISPID_TITLECHANGE, DISPID_WINDOWCLOSING, -609}) {
        EXPECT_EQ(fire(ignored, {}), S_OK) << ignored;
    }
    EXPECT_EQ(fire(4242, {}), DISP_E_MEMBERNOTFOUND);
    ASSERT_EQ(events_.calls.size(), 2u);
    EXPECT_EQ(events_.calls[0], "complete:res://x.exe/welcome.html");
    EXPECT_EQ(events_.calls[1], "script:12,\"'x' is undefined\"");
}

TEST_F(IeSiteTest, TheDocumentHostAsksForADialogWithoutBorderAndHandsOutTheHostObject) {
    IDocHostUIHandler* handler = nullptr;
    ASSERT_EQ(engine_.site()->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler)),
              S_OK);
    DOCHOSTUIINFO info = {};
    EXPECT_EQ(handler->GetHostInfo(&info), S_OK);
    // The structure was zeroed above, so the size comes from the handler. 20 is three 4-byte
    // fields plus two 4-byte pointers, the size in a 32-bit build; with 8-byte pointers it would
    // differ.
    EXPECT_EQ(info.cbSize, 20u);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER |
                                               DOCHOSTUIFLAG_THEME | DOCHOSTUIFLAG_DPI_AWARE));
    EXPECT_EQ(handler->GetHostInfo(nullptr), E_INVALIDARG);
    EXPECT_EQ(handler->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);  // suppressed

    IDispatch* external = nullptr;
    EXPECT_EQ(handler->GetExternal(&external), S_FALSE);  // no host object yet
    // The sink stands in as the host object because it is an IDispatch already at hand; the test
    // compares only the pointer.
    events_.host = sink_;
    EXPECT_EQ(handler->GetExternal(&external), S_OK);
    EXPECT_EQ(external, sink_);
    // Gives back the reference GetExternal handed out. The fixture's own reference to the same
    // object is released separately in its destructor.
    external->Release();
    handler->Release();
}

TEST_F(IeSiteTest, AnswersTheSiteInterfacesAndNoOther) {
    const IID answered[] = {IID_IUnknown,         IID_IOleClientSite,   IID_IOleInPlaceSite,
                            IID_IOleWindow,       IID_IOleInPlaceFrame, IID_IOleInPlaceUIWindow,
                            IID_IAdviseSink,      IID_IDispatch,        DIID_DWebBrowserEvents2,
                            IID_IDocHostUIHandler};
    for (const IID& iid : answered) {
        IUnknown* object = nullptr;
        EXPECT_EQ(engine_.site()->QueryInterface(iid, reinterpret_cast<void**>(&object)), S_OK);
        // A successful QueryInterface adds a reference that must be returned. The null check keeps
        // one failed expectation from crashing the rest of the loop.
        if (object) object->Release();
    }
    for (const IID& iid : {IID_IOleObject, IID_IWebBrowser2, IID_IOleContainer}) {
        // The value 1 is a marker and never dereferenced: a refused query must overwrite it with
        // null, which a pointer that started as null could not show.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(engine_.site()->QueryInterface(iid, reinterpret_cast<void**>(&object)), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
    }
}

}  // namespace
