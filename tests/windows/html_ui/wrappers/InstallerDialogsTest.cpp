// The installer's screens on the real pages, rendered by headless Chromium through the page host,
// which plays the user from scenario.json (its steps follow the order of the tests below).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "html_ui/wrappers/InstallerDialogs.h"
#include "text/MessageBoxRequest.h"
#include "PageProbe.h"
#include "TestSupport.h"
#include "tstrings/tstrings.h"

namespace {

// Drives each installer screen through a probe: a test sets the screen's fields, shows it, and
// checks the button result together with the fields and page elements left behind. Fields carry
// data both ways, filling the page before it shows and holding the user's choices once show
// returns. Message boxes raised on the way are answered from an environment variable that
// ScriptedBoxes sets for the length of a test.
template <class Screen>
using Probe = testsupport::PageProbe<Screen>;

// The variable belongs to the whole process, so the object must exist before the screen is shown,
// and its destructor removes the variable lest later tests inherit the answers.
struct ScriptedBoxes {
    explicit ScriptedBoxes(const char* answers) {
        SetEnvironmentVariableA(MessageBoxRequest::kScriptVariable, answers);
    }
    // A null value deletes the variable instead of leaving it empty.
    ~ScriptedBoxes() { SetEnvironmentVariableA(MessageBoxRequest::kScriptVariable, nullptr); }
};

TEST(InstallerDialogs, WelcomeTakesTheCheckBoxAndInstall) {
    Probe<ui::WelcomeDialog> welcome;
    EXPECT_EQ(welcome.show(), ui::Dialog::kNext);
    EXPECT_TRUE(welcome.changeFolder);
}

TEST(InstallerDialogs, CancelOnTheWelcomePageIsConfirmedFirst) {
    testsupport::LogWatch log;
    // 7 is IDNO and 6 is IDYES. The refusal keeps the welcome page open and the second question
    // ends it, hence two logged boxes for one show.
    ScriptedBoxes boxes("7,6");  // No, then Yes
    ui::CancelConfirmation confirmation("1.8.0_65-b17");
    Probe<ui::WelcomeDialog> welcome;
    welcome.setCancelHandler(&confirmation);
    EXPECT_EQ(welcome.show(), ui::Dialog::kCancelled);
    std::size_t asked = 0;
    bool named = false;
    for (const std::string& message : log.messages("INFO")) {
        if (message.rfind("Message box answered by script", 0) != 0) continue;
        ++asked;
        named = named || message.find("Are you sure you want to cancel Quill 1.8.0_65-b17 installation?") !=
                             std::string::npos;
    }
    EXPECT_EQ(asked, 2u);
    EXPECT_TRUE(named);
}

TEST(InstallerDialogs, TheFolderReachesThePageWhateverItHolds) {
    Probe<ui::ChangeFolderDialog> folder;
    // The folder is held in the ANSI code page, as the shell's picker answers it.
    folder.folder = tstrings::toAnsi(L"C:\\Bob's \"Apps\"\\Gr\u00fc\u00dfe\\Quill\\");
    folder.showBackButton = true;
    EXPECT_EQ(folder.show(), ui::Dialog::kBack);
    // The field went in as ANSI bytes and the page text comes back as UTF-8, so the umlaut and
    // sharp s check the conversion. The apostrophe, quotes and final backslash check the escaping:
    // unescaped, that backslash would swallow a closing quote.
    EXPECT_EQ(folder.text("document.getElementById('installToFolder').textContent"),
              u8"C:\\Bob's \"Apps\"\\Gr\u00fc\u00dfe\\Quill\\");
    EXPECT_EQ(folder.text("typeof window.injected"), "undefined");
}

TEST(InstallerDialogs, TheErrorPageShowsItsCode) {
    Probe<ui::ErrorDialog> error;
    error.errorCode = 1603;
    EXPECT_EQ(error.show(), ui::Dialog::kNext);
    EXPECT_NE(error.text("document.getElementById('errorCode').textContent").find("1603"), std::string::npos);
    EXPECT_TRUE(error.visible("headerInstall"));
    EXPECT_FALSE(error.visible("headerUpdate"));
}

TEST(InstallerDialogs, CloseWithoutTheRestartTickedAsksForTheRestart) {
    ScriptedBoxes boxes("1");  // OK: restart after all
    Probe<ui::CompleteDialog> complete;
    complete.showRestartChoice = true;
    // Goes in unticked and must come out true, because the OK answer to the box overrides the
    // check box.
    complete.restartBrowser = false;
    complete.showBackButton = false;
    complete.partnerId = "SP12";
    EXPECT_EQ(complete.show(), ui::Dialog::kNext);
    EXPECT_TRUE(complete.restartBrowser);
    EXPECT_TRUE(complete.visible("sponsorAsk"));
    EXPECT_FALSE(complete.visible("backBtn"));
    EXPECT_TRUE(complete.visible("restartBrowserArea"));
}

TEST(InstallerDialogs, TheRestoreBoxComesBackUnticked) {
    Probe<ui::RestoreSecurityDialog> restore;
    restore.showBackButton = true;
    // Goes in ticked; the false after show comes from the user's untick on the page.
    restore.restorePrompts = true;
    EXPECT_EQ(restore.show(), ui::Dialog::kNext);
    EXPECT_FALSE(restore.restorePrompts);
}

TEST(InstallerDialogs, PluginDisabledGoesOn) {
    Probe<ui::PluginDisabledDialog> disabled;
    EXPECT_EQ(disabled.show(), ui::Dialog::kNext);
}

TEST(InstallerDialogs, TheProgressBarFollowsSetProgress) {
    Probe<ui::ProgressDialog> progress;
    // display returns with the page still open, whereas show would wait for a button, so the test
    // can move the bar itself.
    progress.display();
    progress.setProgress(42.5);
    const std::string width = progress.text("document.getElementById('progressFg').style.width");
    // The exact width is left open; it must merely be set and not zero. At progress 0 the bar is
    // hidden altogether.
    EXPECT_NE(width, "");
    EXPECT_NE(width, "0px");
    progress.setProgress(0);
    EXPECT_FALSE(progress.visible("progressFg"));
    progress.hide();
}

}  // namespace
