// The completion flow against scripted screens, deployment library and browsers: which panes show
// with which switches, the walk, and what follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "completion/CompletionFlow.h"
#include "LogText.h"

namespace completion {
namespace {

// Runs the completion flow against one fake object that plays the screens, the deployment library
// and the browsers, and records the calls it gets as strings in a single list. Because the three
// roles share that list, a test can check the order across them: library question, panes,
// decisions, restart flags, launch. The table rows set up the fake's answers and switches, and one
// parameterised test compares the whole list. The tests after it cover an empty home, the security
// note, the log line and the screen test entry point.
struct World : CompletionScreens, DeploymentLibrary, BrowserActions {
    std::vector<std::string> events;
    // Screens: the answers in order, and what the user does to the check boxes.
    std::deque<PaneResult> answers;
    // These two play the user clearing a check box while the pane is open.
    bool untickRestore = false;
    bool untickRestart = false;
    // Deployment library.
    Answers deploy;
    // Makes both library methods throw, as when the library cannot be loaded.
    bool loadFails = false;
    // Browsers.
    bool ieFlag = false;
    bool firefoxFlag = false;
    bool connected = true;
    bool is64 = false;
    std::vector<std::string> missingBrowsers;  // "chrome", "firefox", "ie": their launch finds nothing

    PaneResult next() {
        // Once the scripted answers run out the user presses Next, so a row lists answers just as
        // far as its case needs and an empty list walks straight through.
        const PaneResult result = answers.empty() ? PaneResult::Next : answers.front();
        if (!answers.empty()) answers.pop_front();
        return result;
    }
    PaneResult showPluginDisabled() override {
        events.push_back("pane:plugin-disabled");
        return next();
    }
    PaneResult showRestoreSecurity(RestoreSecurityPane& pane) override {
        // Recorded before the box is unticked below, so " ticked" shows the state the flow passed
        // in, not the user's choice.
        events.push_back(std::string("pane:restore") + (pane.showBack ? " back" : "") +
                         (pane.restorePrompts ? " ticked" : ""));
        // The pane is taken by reference, and this change is how the choice gets back to the flow.
        if (untickRestore) pane.restorePrompts = false;
        return next();
    }
    PaneResult showComplete(CompletePane& pane) override {
        // The suffixes are added in a fixed order (back, verify, note, restart-choice, partner
        // id), and expected strings must follow it.
        events.push_back(std::string("pane:complete") + (pane.showBack ? " back" : "") +
                         (pane.showVerifyNote ? " verify" : "") + (pane.showSecurityNote ? " note" : "") +
                         (pane.showRestartChoice ? " restart-choice" : "") +
                         (pane.partnerId.empty() ? "" : " " + pane.partnerId));
        if (untickRestart) pane.restartBrowser = false;
        return next();
    }
    Answers ask(const std::string& home) override {
        // Recorded before the throw, so a failed load still leaves this event in the list;
        // actOnDecisions throws first and leaves none.
        events.push_back("deploy-ask:" + home);
        if (loadFails) throw std::runtime_error("Failed to load Deploy library");
        return deploy;
    }
    void actOnDecisions(const std::string&, bool clear) override {
        if (loadFails) throw std::runtime_error("Failed to load Deploy library");
        events.push_back(clear ? "decisions-cleared" : "decisions-reset");
    }
    // Leaves no event, so a read of the flags shows up just through its effects, such as the
    // restart choice on the final pane.
    bool restartFlagSet(const std::string& name) override {
        return (name == "IERESTART" && ieFlag) || (name == "FIREFOXRESTART" && firefoxFlag);
    }
    void browserRestart() override { events.push_back("browser-restart"); }
    void deleteRestartFlag(const std::string& name) override { events.push_back("flag-deleted:" + name); }
    // Records the attempt even when the browser is missing, which is why the fallback rows expect
    // "launch:chrome" followed by "launch:default".
    bool launch(const std::string& browser) {
        events.push_back("launch:" + browser);
        return std::find(missingBrowsers.begin(), missingBrowsers.end(), browser) == missingBrowsers.end();
    }
    bool launchChrome() override { return launch("chrome"); }
    bool launchFirefox() override { return launch("firefox"); }
    bool launchIE() override { return launch("ie"); }
    // Returns nothing, unlike the named launches: there is no further browser to fall back to.
    void launchDefaultOnVerificationPage() override { events.push_back("launch:default"); }
    bool isConnected() override { return connected; }
    bool is64BitProcess() override { return is64; }
};

struct Case {
    const char* name;
    // May be null, for a row that runs in the default world: connected, 32-bit, no flags, no
    // decisions.
    std::function<void(World&)> setup;
    bool showVerify;
    const char* installMethod;
    // A positive result puts the partner id on the final pane, as 12 gives "SP12"; the rows with 0
    // and -1 show none.
    int offerResult;
    std::vector<std::string> events;  // exactly these, in this order
};

// The first row is the baseline: no extra panes, the verification note shown, both flags deleted,
// and qchrome opening Chrome. The other rows change a few inputs and differ from it accordingly.
const Case kCases[] = {
    {"final screen alone",
     nullptr,
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete verify", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART",
      "launch:chrome"}},
    {"content disabled and decisions: three panes, no verification after the disabled screen",
     [](World& w) {
         // The first value stands for disabled content, the second for stored decisions. Both add
         // a pane before the final one, and the disabled pane also suppresses the verification
         // note and with it the launch.
         w.deploy = {true, true};
     },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:plugin-disabled", "pane:restore back ticked", "pane:complete back",
      "decisions-cleared", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART"}},
    {"only decisions: the restore screen has no Back, the final one has",
     [](World& w) {
         // Back appears from the second pane on, so the restore pane gains it just when the
         // disabled pane comes before it.
         w.deploy = {false, true};
     },
     true,
     "qxpi",
     0,
     {"deploy-ask:C:\\qvm", "pane:restore ticked", "pane:complete back verify", "decisions-cleared",
      "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART", "launch:firefox"}},
    {"Back walks one pane back",
     [](World& w) {
         w.deploy = {false, true};
         // Traced: Next leaves the restore pane, Back on the final pane returns to it, and two
         // more Nexts finish. Four panes show, yet the decisions are acted on once, after the
         // walk.
         w.answers = {PaneResult::Next, PaneResult::Back, PaneResult::Next, PaneResult::Next};
     },
     true,
     "qcab",
     0,
     {"deploy-ask:C:\\qvm", "pane:restore ticked", "pane:complete back verify", "pane:restore ticked",
      "pane:complete back verify", "decisions-cleared", "flag-deleted:IERESTART",
      "flag-deleted:FIREFOXRESTART", "launch:ie"}},
    {"Back from the first pane ends the walk",
     [](World& w) {
         w.deploy = {false, true};
         // With no pane before it, Back ends the walk and the final pane never shows, but the
         // decisions and flags are still handled.
         w.answers = {PaneResult::Back};
     },
     false,
     "",
     0,
     {"deploy-ask:C:\\qvm", "pane:restore ticked", "decisions-cleared", "flag-deleted:IERESTART",
      "flag-deleted:FIREFOXRESTART"}},
    {"cancel on the restore screen still acts on its box and the flags",
     [](World& w) {
         w.deploy = {false, true};
         // With a flag set, the cancelled walk restarts the browsers, and neither the deletion of
         // the flags nor the verification launch follows.
         w.ieFlag = true;
         w.answers = {PaneResult::Cancelled};
     },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:restore ticked", "decisions-cleared", "browser-restart"}},
    {"cancel without a restart flag deletes both flags",
     [](World& w) {
         w.deploy = {false, true};
         // The verification page still opens although the final pane with its note was never
         // reached: the launch depends on the conditions for the note, not on the pane having been
         // shown.
         w.answers = {PaneResult::Cancelled};
     },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:restore ticked", "decisions-cleared", "flag-deleted:IERESTART",
      "flag-deleted:FIREFOXRESTART", "launch:chrome"}},
    {"an unticked restore box resets the decisions",
     [](World& w) {
         w.deploy = {false, true};
         // The box goes in ticked and comes back clear, which turns "decisions-cleared" into
         // "decisions-reset".
         w.untickRestore = true;
     },
     false,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:restore ticked", "pane:complete back", "decisions-reset",
      "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART"}},
    {"a restart flag offers the restart and hides the verification",
     [](World& w) { w.ieFlag = true; },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete restart-choice", "browser-restart"}},
    {"the restart box unticked deletes both flags and restarts nothing",
     [](World& w) {
         // Either flag is enough to offer the restart. Declining it does not bring the
         // verification back, so no launch follows.
         w.firefoxFlag = true;
         w.untickRestart = true;
     },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete restart-choice", "flag-deleted:IERESTART",
      "flag-deleted:FIREFOXRESTART"}},
    {"a 64-bit process never looks at the flags and never verifies",
     [](World& w) {
         w.is64 = true;
         // Set on purpose: in a 32-bit process this flag would add the restart choice and end in a
         // browser restart.
         w.ieFlag = true;
     },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART"}},
    {"no connection, no verification",
     [](World& w) { w.connected = false; },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART"}},
    {"a partner offer names its id; the method in capitals still opens Chrome",
     nullptr,
     true,
     "QCHROME",
     12,
     {"deploy-ask:C:\\qvm", "pane:complete verify SP12", "flag-deleted:IERESTART",
      "flag-deleted:FIREFOXRESTART", "launch:chrome"}},
    {"a negative offer names none; another method opens the default browser",
     nullptr,
     true,
     "qau",
     -1,
     {"deploy-ask:C:\\qvm", "pane:complete verify", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART",
      "launch:default"}},
    {"without Chrome the default browser opens the verification page",
     [](World& w) { w.missingBrowsers = {"chrome"}; },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete verify", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART",
      "launch:chrome", "launch:default"}},
    {"without Firefox the default browser opens the verification page",
     [](World& w) { w.missingBrowsers = {"firefox"}; },
     true,
     "qxpi",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete verify", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART",
      "launch:firefox", "launch:default"}},
    {"without Internet Explorer the default browser opens the verification page",
     [](World& w) { w.missingBrowsers = {"ie"}; },
     true,
     "qcab",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete verify", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART",
      "launch:ie", "launch:default"}},
    {"a missing browser the method does not name changes nothing",
     [](World& w) {
         // Chrome is still present, so the launch succeeds and no default browser follows.
         w.missingBrowsers = {"firefox", "ie"};
     },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete verify", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART",
      "launch:chrome"}},
    {"no verification note, no launch even without the browser",
     [](World& w) {
         w.missingBrowsers = {"chrome"};
         // Without a connection the launch is not even attempted, so the missing Chrome never
         // matters.
         w.connected = false;
     },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART"}},
    {"a library that does not load shows the final screen alone",
     [](World& w) {
         // These answers would give three panes if they arrived. The throw from ask discards them,
         // so neither extra pane shows and no decisions event follows.
         w.deploy = {true, true};
         w.loadFails = true;
     },
     true,
     "qchrome",
     0,
     {"deploy-ask:C:\\qvm", "pane:complete verify", "flag-deleted:IERESTART", "flag-deleted:FIREFOXRESTART",
      "launch:chrome"}},
};

class CompletionTable : public ::testing::TestWithParam<Case> {};

TEST_P(CompletionTable, ShowsAndActs) {
    const Case& c = GetParam();
    World world;
    // Calling an empty std::function would throw std::bad_function_call.
    if (c.setup) c.setup(world);
    // The same object is passed for all three services, which is what puts their calls into one
    // list.
    FinishUIInstallationWithSecurityPrompts("C:\\qvm", c.showVerify, false, c.installMethod, c.offerResult,
                                            CompletionServices{world, world, world});
    // Compares the whole list, so an extra, missing or reordered call fails the row.
    EXPECT_EQ(world.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(Runs, CompletionTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts just letters, digits and underscores in these
                             // names, so "Back walks one pane back" becomes
                             // "Back_walks_one_pane_back". Row names must stay distinct after this
                             // replacement, since duplicate test names are refused.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(Completion, AnEmptyHomeThrowsAndShowsNothing) {
    World world;
    // The home is checked before anything else happens: not even the library question is recorded.
    EXPECT_THROW(FinishUIInstallationWithSecurityPrompts("", true, false, "qchrome", 0,
                                                         CompletionServices{world, world, world}),
                 std::runtime_error);
    EXPECT_TRUE(world.events.empty());
}

TEST(Completion, TheSecurityNoteReachesTheFinalScreen) {
    World world;
    FinishUIInstallationWithSecurityPrompts("C:\\qvm", false, true, "", 0,
                                            CompletionServices{world, world, world});
    // Event 0 is the library question, so the final pane is event 1.
    EXPECT_EQ(world.events.at(1), "pane:complete note");
}

TEST(Completion, AMissingBrowserIsLoggedBeforeTheDefaultOneOpens) {
    World world;
    world.missingBrowsers = {"chrome"};
    // Created before the flow runs, so that the line written during the run falls within what it
    // watches.
    testlog::Watch watch;
    // The mixed case shows that the log repeats the method as given, while the choice of browser
    // ignores case.
    FinishUIInstallationWithSecurityPrompts("C:\\qvm", true, false, "qChrome", 0,
                                            CompletionServices{world, world, world});
    const std::string log = watch.appended();
    EXPECT_NE(log.find("\tINFO: The browser of the install method qChrome is missing; the verification page "
                       "opens in the default browser"),
              std::string::npos)
        << log;
    EXPECT_EQ(world.events.back(), "launch:default");
}

TEST(Completion, TheScreenTestHandlesTheFlagsAsARealCompletion) {
    World world;
    world.ieFlag = true;
    ShowCompletionScreenTest(true, CompletionServices{world, world, world});
    // No library question comes first, and the pane has Back although it is the only one shown.
    // The restart flag is still honoured.
    EXPECT_EQ(world.events,
              (std::vector<std::string>{"pane:complete back note restart-choice", "browser-restart"}));
}

}  // namespace
}  // namespace completion
