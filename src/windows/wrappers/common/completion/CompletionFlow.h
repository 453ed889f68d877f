#pragma once

// The closing screens after a successful interactive installation: which of the three screens show
// and in which order, the final screen's switches, the walk with Next and Back, and what follows
// the walk (the remembered security decisions cleared or reset, browsers restarted or their restart
// flags deleted, the verification page opened). Platform-neutral: the screens, the runtime's
// deployment library and the browsers are reached through the interfaces below. Runs on the run
// sequence's thread.

#include <string>

namespace completion {

enum class PaneResult { Next, Back, Cancelled };

struct RestoreSecurityPane {
    bool showBack = false;
    bool restorePrompts = true;  // the check box, in and out
};

struct CompletePane {
    bool showBack = false;
    bool showSecurityNote = false;
    bool showRestartChoice = false;
    bool restartBrowser = true;  // the check box, in and out
    bool showVerifyNote = false;
    std::string partnerId;
};

// The three screens, each shown modally.
class CompletionScreens {
  public:
    virtual ~CompletionScreens() = default;
    virtual PaneResult showPluginDisabled() = 0;
    virtual PaneResult showRestoreSecurity(RestoreSecurityPane& pane) = 0;
    virtual PaneResult showComplete(CompletePane& pane) = 0;
};

// The installed runtime's deployment library; each call loads it anew and frees it. A library that
// cannot be loaded throws (its text is logged by the flow).
class DeploymentLibrary {
  public:
    virtual ~DeploymentLibrary() = default;
    struct Answers {
        bool pluginDisabled = false;
        bool decisionsExist = false;
    };
    virtual Answers ask(const std::string& quillHome) = 0;
    // Clears the remembered decisions (restore the prompts) or resets them.
    virtual void actOnDecisions(const std::string& quillHome, bool clear) = 0;
};

// Browsers, restart flags and the machine facts the final screen depends on.
class BrowserActions {
  public:
    virtual ~BrowserActions() = default;
    // Whether the string value `name` ("FIREFOXRESTART", "IERESTART") exists under the maker's key.
    virtual bool restartFlagSet(const std::string& name) = 0;
    virtual void browserRestart() = 0;
    virtual void deleteRestartFlag(const std::string& name) = 0;
    // Each opens the verification page in its browser: false when that browser is not installed (or
    // could not be started), so that the page can open elsewhere.
    virtual bool launchChrome() = 0;
    virtual bool launchFirefox() = 0;
    virtual bool launchIE() = 0;
    virtual void launchDefaultOnVerificationPage() = 0;
    virtual bool isConnected() = 0;
    virtual bool is64BitProcess() = 0;
};

struct CompletionServices {
    CompletionScreens& screens;
    DeploymentLibrary& deployment;
    BrowserActions& browsers;
};

// The whole completion flow for the runtime at `quillHome`. `offerResult` is the partner library's
// first answer. Throws MrxError<std::runtime_error> "Empty Quill home" for an empty home; nothing
// else escapes.
void FinishUIInstallationWithSecurityPrompts(const std::string& quillHome, bool showVerify,
                                             bool showSecurityNote, const std::string& installMethod,
                                             int offerResult, CompletionServices services);

// The test switch's run of the final screen, with the real follow-up (restart flags, verification).
void ShowCompletionScreenTest(bool showVerify, CompletionServices services);

}  // namespace completion
