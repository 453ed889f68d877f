// window.external through its real dispatch: names to ids, VARIANT arguments, the five methods and
// the dispatch errors, as a browser would call them.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "html_ui/engine/BrowserExternal.h"
#include "TestSupport.h"
#include "html_ui/engine/Variant.h"
#include "html_ui/engine/WindowHandler.h"

namespace {

// Drives a BrowserExternal through GetIDsOfNames and Invoke, then checks the HRESULT, the result
// slot, the log and what reached the handler. A call runs from the fixture's call() through idOf()
// into Invoke, which finds its handler through Owner and ends in RecordingHandler as one line of
// text, such as "notify:next|3". Handler, owner and external object are shared by the helpers and
// the test bodies, so a test can take the handler away between two calls. The fixture detaches the
// external object while its owner still exists.
struct RecordingHandler : ui::WindowHandler {
    std::string getLocale() override { return "pt_BR"; }
    void notify(const std::string& name, const std::vector<std::string>& values) override {
        calls.push_back("notify:" + name + join(values));
    }
    void setWindowProp(const std::string& property, const std::vector<std::string>& values) override {
        calls.push_back("setWindowProp:" + property + join(values));
    }
    static std::string join(const std::vector<std::string>& values) {
        std::string text;
        for (const std::string& value : values) text += "|" + value;
        return text;
    }
    std::vector<std::string> calls;
};

// The handler may be null: the locale test clears it to play a window that has none.
struct Owner : ui::BrowserExternal::Owner {
    ui::WindowHandler* windowHandler() override { return handler; }
    ui::WindowHandler* handler = nullptr;
};

class BrowserExternalTest : public ::testing::Test {
  protected:
    BrowserExternalTest() : external_(new ui::BrowserExternal(&owner_)) { owner_.handler = &handler_; }
    // This body runs before the members are destroyed, so owner_ and handler_ still exist during
    // detach. The object is reference counted: Release gives up the fixture's reference, and a
    // plain delete would bypass the count.
    ~BrowserExternalTest() override {
        external_->detach();
        external_->Release();
    }

    // GetIDsOfNames takes non-const strings, hence the copy. Its HRESULT is dropped, so a misspelt
    // name shows only in the id left behind, DISPID_UNKNOWN, with which Invoke then fails as
    // DISP_E_MEMBERNOTFOUND.
    DISPID idOf(const wchar_t* name) {
        std::wstring copy(name);
        LPOLESTR names[] = {&copy[0]};
        DISPID id = 0;
        external_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        return id;
    }

    // Calls `method` with `arguments` in script order (stored last first, as a browser does).
    HRESULT call(const wchar_t* method, std::vector<ui::Variant> arguments, ui::Variant* result = nullptr,
                 WORD flags = DISPATCH_METHOD, UINT* argumentError = nullptr) {
        std::vector<VARIANT> stored;
        // These are bitwise copies of the VARIANTs. Ownership stays with `arguments`, which lives
        // until Invoke has returned; clearing the copies as well would free their strings twice.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) stored.push_back(*it->get());
        DISPPARAMS parameters = {stored.empty() ? nullptr : stored.data(), nullptr,
                                 static_cast<UINT>(stored.size()), 0};
        return external_->Invoke(idOf(method), IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                                 result ? result->get() : nullptr, nullptr, argumentError);
    }

    static ui::Variant text(const char* value) { return ui::Variant::fromText(value); }

    RecordingHandler handler_;
    Owner owner_;
    ui::BrowserExternal* external_;
};

TEST_F(BrowserExternalTest, NamesMapToTheirPositionsAndUnknownNamesFail) {
    EXPECT_EQ(idOf(L"getLocale"), 1);
    EXPECT_EQ(idOf(L"notify"), 2);
    EXPECT_EQ(idOf(L"log"), 3);
    EXPECT_EQ(idOf(L"setWindowProp"), 4);
    EXPECT_EQ(idOf(L"delay"), 5);

    // Lookup is case-sensitive. One unknown name fails the whole request, yet both slots are
    // filled: the known name keeps its id 2 and the other gets DISPID_UNKNOWN.
    std::wstring known(L"notify"), unknown(L"Notify");
    LPOLESTR names[] = {&known[0], &unknown[0]};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(external_->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST_F(BrowserExternalTest, MalformedCallsFailWithTheirDispatchErrors) {
    ui::Variant argument = text("next");
    VARIANT stored[] = {*argument.get()};
    DISPID named[] = {0};
    // One argument and one named id. Id 2 is a valid method and "next" a valid argument, so the
    // named id alone is what makes the call fail.
    DISPPARAMS withName = {stored, named, 1, 1};
    EXPECT_EQ(external_->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &withName, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // The known ids run from 1 to 5, so 9 lies above the range, and DISPID_UNKNOWN, which is -1,
    // lies below it.
    EXPECT_EQ(external_->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(
        external_->Invoke(DISPID_UNKNOWN, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
        DISP_E_MEMBERNOTFOUND);
    // The name is known here; the property-get flag is what gets refused.
    EXPECT_EQ(call(L"getLocale", {}, nullptr, DISPATCH_PROPERTYGET), E_FAIL);

    // An argument with no text form stops the call and names its stored position.
    ui::Variant object;
    // A null interface pointer gives the argument a type without text form while leaving no object
    // to release.
    object.get()->vt = VT_UNKNOWN;
    object.get()->punkVal = nullptr;
    // 99 is no possible position for two arguments, so the 0 below must have been written by
    // Invoke.
    UINT position = 99;
    EXPECT_EQ(call(L"notify", {text("next"), object}, nullptr, DISPATCH_METHOD, &position),
              DISP_E_TYPEMISMATCH);
    // The object is second in script order, but call() stores {next, object} as {object, next},
    // which puts it at index 0.
    EXPECT_EQ(position, 0u);
    // "next" alone would have converted, so an empty list shows that the handler is not called
    // with part of the arguments.
    EXPECT_TRUE(handler_.calls.empty());
}

TEST_F(BrowserExternalTest, NotifyAndSetWindowPropReachTheHandlerWithTextArguments) {
    // The first argument becomes the name and the other four the values, which join() puts behind
    // it with a bar before each. Booleans arrive as the words True and False, not as -1 and 0.
    EXPECT_EQ(call(L"notify", {text("next"), ui::Variant::fromInt(3), ui::Variant::fromBool(true),
                               ui::Variant::fromBool(false), ui::Variant::fromDouble(2.5)}),
              S_OK);
    // \xC3\xA0 is one accented letter in UTF-8; the same two bytes must come out at the handler.
    EXPECT_EQ(call(L"setWindowProp", {text("title"), text("Bienvenue \xC3\xA0 Quill")}), S_OK);
    ASSERT_EQ(handler_.calls.size(), 2u);
    EXPECT_EQ(handler_.calls[0], "notify:next|3|True|False|2.5");
    EXPECT_EQ(handler_.calls[1], "setWindowProp:title|Bienvenue \xC3\xA0 Quill");
}

TEST_F(BrowserExternalTest, CallsWithoutParametersAreLoggedAndStillSucceed) {
    testsupport::LogWatch watch;
    // The missing name is reported in the log only. S_OK keeps the page's script from seeing an
    // error.
    EXPECT_EQ(call(L"notify", {}), S_OK);
    EXPECT_EQ(call(L"setWindowProp", {}), S_OK);
    EXPECT_TRUE(handler_.calls.empty());
    const std::vector<std::string> errors = watch.messages("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("external.notify: no parameters specified"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("external.setWindowProp: no parameters specified"), std::string::npos)
        << errors[1];
}

TEST_F(BrowserExternalTest, LogTakesALeadingLevelWordAndConcatenatesTheRest) {
    struct Case {
        std::vector<std::string> arguments;
        const char* level;
        const char* message;
    };
    // A first word that is exactly a level is taken off and the rest is joined without separator:
    // INFO, a, b gives "ab" at INFO. Otherwise the level is ERROR and the first word stays in the
    // text. TRACE alone leaves an empty message, while no arguments at all give "empty message".
    const Case cases[] = {
        {{"INFO", "a", "b"}, "INFO", "ab"}, {{"hello"}, "ERROR", "hello"},     {{}, "ERROR", "empty message"},
        {{"WARNING", "x"}, "WARNING", "x"}, {{"info", "y"}, "ERROR", "infoy"},  // level words are exact
        {{"TRACE"}, "TRACE", ""},
    };
    for (const Case& c : cases) {
        // A new watch for each case keeps the records of earlier cases out of the count of one.
        testsupport::LogWatch watch;
        std::vector<ui::Variant> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(ui::Variant::fromText(argument));
        EXPECT_EQ(call(L"log", arguments), S_OK);
        const std::vector<testsupport::LogRecord> records = watch.records();
        ASSERT_EQ(records.size(), 1u) << c.message;
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(records[0].message, c.message);
    }
}

TEST_F(BrowserExternalTest, DelayReadsADecimalNumberAndLogsOneThatIsNot) {
    {
        testsupport::LogWatch watch;
        EXPECT_EQ(call(L"delay", {text("abc")}), S_OK);
        const std::vector<std::string> errors = watch.messages("ERROR");
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test; the reason
        // after the colon is left open.
        EXPECT_EQ(errors[0].rfind("cannot get parameter value (abc): ", 0), 0u) << errors[0];
    }
    // Zero and a negative number are accepted too. The test checks parsing and logging, not how
    // long a call waits.
    for (const char* good : {"10", "0", "-5"}) {
        testsupport::LogWatch watch;
        EXPECT_EQ(call(L"delay", {text(good)}), S_OK);
        EXPECT_TRUE(watch.messages("ERROR").empty()) << good;
    }
    testsupport::LogWatch watch;
    // A script may pass a number instead of text, or nothing at all; neither counts as an error.
    EXPECT_EQ(call(L"delay", {ui::Variant::fromInt(10)}), S_OK);
    EXPECT_EQ(call(L"delay", {}), S_OK);
    EXPECT_TRUE(watch.messages("ERROR").empty());
}

TEST_F(BrowserExternalTest, GetLocaleAnswersTheHandlersLocaleOrEnglishWithoutHandler) {
    ui::Variant result;
    EXPECT_EQ(call(L"getLocale", {}, &result), S_OK);
    EXPECT_EQ(result.type(), VT_BSTR);
    EXPECT_EQ(result.text(), "pt_BR");

    // Cleared after a successful call: the changed answer shows that the handler is asked for
    // again and not remembered from before.
    owner_.handler = nullptr;
    ui::Variant english;
    EXPECT_EQ(call(L"getLocale", {}, &english), S_OK);
    EXPECT_EQ(english.text(), "en");
    // Without a handler a notification goes nowhere and is no error.
    testsupport::LogWatch watch;
    EXPECT_EQ(call(L"notify", {text("next")}), S_OK);
    EXPECT_TRUE(watch.messages("ERROR").empty());
}

TEST_F(BrowserExternalTest, AResultSlotOfAMethodWithoutResultIsLeftEmpty) {
    // The slot starts with 7, so finding it empty proves that Invoke reset it and did not merely
    // leave it alone.
    ui::Variant result = ui::Variant::fromInt(7);
    EXPECT_EQ(call(L"notify", {text("back")}, &result), S_OK);
    EXPECT_TRUE(result.isEmpty());
}

}  // namespace
