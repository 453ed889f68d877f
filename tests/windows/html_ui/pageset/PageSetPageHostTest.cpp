// The product's own page set, shown through the page-host engine from this executable's resources:
// the welcome page's buttons end show, and every page loads in every language without a script
// error, with a screenshot of each (the page host saves one per load).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "html_ui/engine/Dialog.h"
#include "html_ui/engine/LinkLauncher.h"
#include "text/Locale.h"
#include "TestSupport.h"

namespace {

class PageDialog : public ui::Dialog {
  public:
    PageDialog(const std::string& page, const std::string& locale)
        : ui::Dialog(page, ui::DialogContext{locale}) {}
    void notify(const std::string& name, const std::vector<std::string>& values) override {
        if (name == "pagehost-shot-taken") {
            InterlockedExchange(&shotTaken_, 1);
            return;
        }
        ui::Dialog::notify(name, values);
    }
    // Waits a bounded time for the page host to have taken this load's screenshot.
    bool waitForScreenshot() {
        for (int i = 0; i < 200 && !InterlockedCompareExchange(&shotTaken_, 0, 0); ++i) Sleep(50);
        return InterlockedCompareExchange(&shotTaken_, 0, 0) != 0;
    }
    std::wstring title() {
        wchar_t text[256] = {};
        GetWindowTextW(window().handle(), text, 256);
        return text;
    }

  private:
    volatile LONG shotTaken_ = 0;
};

struct ConfirmingCancel : ui::Dialog::CancelHandler {
    bool confirmCancel() override {
        ++asked;
        return true;
    }
    int asked = 0;
};

// Scenario order: these two showings are the first two loads of the welcome page; the first also
// clicks the page's personal-information link.
TEST(PageSetPageHostTest, WelcomeInstallGivesNextAndAConfirmedCancelGivesCancelled) {
    static std::vector<std::string> launched;
    ui::setLinkLauncher([](const std::string& address) { launched.push_back(address); });
    PageDialog welcome("welcome.html", "en");
    ConfirmingCancel cancel;
    welcome.setCancelHandler(&cancel);
    // The host follows the personal-information link first: the page's "#" link stays, its address
    // goes to the browser.
    EXPECT_EQ(welcome.show(), ui::Dialog::kNext);
    EXPECT_EQ(launched, (std::vector<std::string>{"https://www.quill.example/data/"}));
    ui::setLinkLauncher(nullptr);
    EXPECT_EQ(cancel.asked, 0);
    EXPECT_EQ(welcome.show(), ui::Dialog::kCancelled);
    EXPECT_EQ(cancel.asked, 1);
}

TEST(PageSetPageHostTest, EveryPageLoadsInEveryLanguageWithoutScriptErrors) {
    const char* pages[] = {"welcome.html",
                           "change_folder.html",
                           "progress.html",
                           "error.html",
                           "complete.html",
                           "restore_security.html",
                           "plugin_disabled.html",
                           "quillscrub.html",
                           "quillscrub_versions.html",
                           "quillscrub_progress.html",
                           "quillscrub_complete.html",
                           "quillscrub_drs.html"};
    for (const Locale& locale : Locale::supported()) {
        for (const char* page : pages) {
            testsupport::LogWatch watch;
            PageDialog dialog(page, locale.name());
            dialog.display();
            EXPECT_EQ(dialog.loadState(), 2) << page << " " << locale.name();
            EXPECT_TRUE(dialog.waitForScreenshot()) << page << " " << locale.name();
            EXPECT_FALSE(dialog.title().empty()) << page << " " << locale.name();
            for (const std::string& error : watch.messages("ERROR")) {
                ADD_FAILURE() << page << " " << locale.name() << ": " << error;
            }
            dialog.hide();
        }
    }
}

}  // namespace
