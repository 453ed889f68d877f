// The dialog framework over the system browser control as this Wine has it (no HTML engine: every
// page fails to load, the window and the control exist). What the page would ask for is called the
// way the script bridge calls it, on the UI thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "html_ui/engine/BrowserControl.h"
#include "html_ui/engine/Dialog.h"
#include "html_ui/engine/LinkLauncher.h"
#include "TestSupport.h"

namespace {

class OpenDialog : public ui::Dialog {
  public:
    OpenDialog() : ui::Dialog("welcome.html", ui::DialogContext{"sv"}) {}
    void onNavigateError(std::int32_t status) override {
        InterlockedIncrement(&navigateErrors);
        ui::Dialog::onNavigateError(status);
    }
    HWND handle() { return window().handle(); }
    ui::BrowserWindow& browserWindow() { return window(); }
    // As a page's call arrives: on the UI thread.
    void fromPage(const std::string& method, const std::string& name,
                  const std::vector<std::string>& values) {
        ui::runOnUIThread(window().uiThread(), [&] {
            if (method == "notify") {
                notify(name, values);
            } else {
                setWindowProp(name, values);
            }
        });
    }
    volatile LONG navigateErrors = 0;
};

struct CountingCancel : ui::Dialog::CancelHandler {
    bool confirmCancel() override {
        ++asked;
        return allow;
    }
    bool allow = false;
    int asked = 0;
};

TEST(DialogTest, ThisWinesControlIsSitedAndReportsTheFailedLoad) {
    testsupport::LogWatch watch;
    OpenDialog dialog;
    dialog.display();  // returns once the load has failed
    EXPECT_EQ(dialog.navigateErrors, 1);
    EXPECT_EQ(dialog.loadState(), 0);
    ASSERT_NE(dialog.handle(), nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog.handle()));  // shown without content
    ASSERT_NE(dialog.browserWindow().control(), nullptr);
    bool logged = false;
    for (const std::string& message : watch.messages("ERROR")) {
        logged = logged || message.rfind("DISPID_NAVIGATEERROR: ", 0) == 0;
    }
    EXPECT_TRUE(logged);
    EXPECT_THROW(dialog.browserWindow().execJScript("1"), std::runtime_error);
    dialog.hide();
    EXPECT_FALSE(IsWindowVisible(dialog.handle()));
}

// A page that never loads has no button to press: show must not wait for one.
TEST(DialogTest, APageThatCannotBeShownCountsAsCancelled) {
    testsupport::LogWatch watch;
    OpenDialog dialog;
    EXPECT_EQ(dialog.show(), ui::Dialog::kCancelled);
    EXPECT_FALSE(IsWindowVisible(dialog.handle()));
    bool logged = false;
    for (const std::string& message : watch.messages("ERROR")) {
        logged =
            logged || message.find("could not be shown; the screen counts as cancelled") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST(DialogTest, WindowPropertiesFromThePage) {
    OpenDialog dialog;
    dialog.display();
    const HWND window = dialog.handle();
    ASSERT_NE(window, nullptr);
    testsupport::LogWatch watch;

    dialog.fromPage("setWindowProp", "Title", {"Installation de Quill \xE2\x80\x94 \xC3\xA9t\xC3\xA9"});
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), L"Installation de Quill \u2014 \u00e9t\u00e9");

    dialog.fromPage("setWindowProp", "size", {"640", "480"});
    RECT outer = {};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 640);
    EXPECT_EQ(outer.bottom - outer.top, 480);

    const HMENU menu = GetSystemMenu(window, FALSE);
    dialog.fromPage("setWindowProp", "closeButton", {"0"});
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    dialog.display();  // the flag survives a later display
    EXPECT_TRUE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    dialog.fromPage("setWindowProp", "CLOSEBUTTON", {"1"});
    EXPECT_FALSE(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);

    dialog.fromPage("setWindowProp", "title", {});
    dialog.fromPage("setWindowProp", "size", {"1"});
    dialog.fromPage("setWindowProp", "closeButton", {"1", "2"});
    dialog.fromPage("setWindowProp", "colour", {"red"});
    EXPECT_EQ(watch.messages("INFO"),
              (std::vector<std::string>{
                  "setWindowProp(Title): Installation de Quill \xE2\x80\x94 \xC3\xA9t\xC3\xA9",
                  "setWindowProp(Size): 640 x 480", "setWindowProp(closeButton): 0",
                  "setWindowProp(closeButton): 1"}));
    // The second display's failed load logs too; only the property records count here.
    std::vector<std::string> propertyErrors;
    for (const std::string& message : watch.messages("ERROR")) {
        if (message.rfind("setWindowProp", 0) == 0) propertyErrors.push_back(message);
    }
    EXPECT_EQ(propertyErrors, (std::vector<std::string>{"setWindowProp(Title): requires 1 params",
                                                        "setWindowProp(Size): requires 2 params",
                                                        "setWindowProp(closeButton): requires 1 params",
                                                        "setWindowProp: unexpected prop: 'colour'"}));
    dialog.hide();
}

TEST(DialogTest, CloseRequestsGoThroughTheCancelHandler) {
    OpenDialog dialog;
    CountingCancel cancel;
    dialog.setCancelHandler(&cancel);
    dialog.display();
    const HWND window = dialog.handle();
    ASSERT_NE(window, nullptr);

    // The caption button and Alt+F4 arrive as WM_CLOSE, the page's "cancel" sends one: the handler
    // refuses, the window stays.
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    dialog.fromPage("notify", "cancel", {});
    EXPECT_EQ(cancel.asked, 2);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));

    cancel.allow = true;
    dialog.fromPage("notify", "cancel", {});
    EXPECT_EQ(cancel.asked, 3);
    EXPECT_TRUE(IsWindow(window));  // closing is the dialog's result, not the window's end
    dialog.hide();
}

TEST(DialogTest, LinkNotificationsOpenOnlyWebAddresses) {
    static std::vector<std::string> launched;
    launched.clear();
    ui::setLinkLauncher([](const std::string& address) { launched.push_back(address); });
    OpenDialog dialog;
    dialog.display();
    testsupport::LogWatch watch;
    dialog.fromPage("notify", "a", {"https://www.quill.example/privacy"});
    dialog.fromPage("notify", "a", {"file:///C:/Windows/win.ini"});
    dialog.fromPage("notify", "unknown", {"x"});
    EXPECT_THROW(dialog.fromPage("notify", "a", {}), std::runtime_error);  // the bridge logs it
    EXPECT_EQ(launched, (std::vector<std::string>{"https://www.quill.example/privacy"}));
    EXPECT_TRUE(watch.contains("WARNING", "Link refused: file:///C:/Windows/win.ini"));
    ui::setLinkLauncher(nullptr);
    dialog.hide();
}

}  // namespace
