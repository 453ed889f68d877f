/*
 * Runs the closing screens of an installation and carries out what the user chose on them. The
 * deployment library's answers decide which panes come before the Complete pane, and
 * InitCompleteDialog settles what that last pane offers. ShowDialogs then walks the list in both
 * directions, with the pane values kept outside the walk. Afterwards the security prompt choice
 * goes to the deployment library, and the browsers are restarted or sent to the verification page.
 */
#include "CompletionFlow.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "errors/MrxError.h"
#include "log/Logger.h"

namespace completion {

namespace {

enum class Pane { PluginDisabled, RestoreSecurity, Complete };

// Lives as long as the whole walk, so a pane reached again through Back or Next is given the same
// record as before. The PluginDisabled pane has no values to keep.
struct Panes {
    RestoreSecurityPane restore;
    CompletePane complete;
};

// The verification note survives only if it was wanted, the process is not 64-bit, no browser
// restart flag is set and there is a connection. A restart choice therefore rules out the note,
// and ProcessCompleteDialog never does both. An offerResult of 3 gives partnerId "SP3"; zero or
// less leaves it untouched.
void InitCompleteDialog(bool showBack, CompletePane& dialog, bool verifyWanted, bool showSecurityNote,
                        int offerResult, BrowserActions& browsers) {
    dialog.showBack = showBack;
    if (!browsers.is64BitProcess()) {
        const bool firefox = browsers.restartFlagSet("FIREFOXRESTART");
        if (firefox) LOG_INFO("The Firefox browser restart flag is set");
        const bool ie = browsers.restartFlagSet("IERESTART");
        if (ie) LOG_INFO("The IE browser restart flag is set");
        if (firefox || ie) {
            LOG_INFO("The browser restart flag is set for the final dialog");
            dialog.showRestartChoice = true;
            verifyWanted = false;
        }
    } else {
        LOG_INFO("The installer is 64 bit online, set bShowVerifyPage = FALSE");
        verifyWanted = false;
    }
    if (!browsers.isConnected()) {
        LOG_INFO("Internet Connection not available");
        verifyWanted = false;
    }
    if (verifyWanted) LOG_INFO("Verify page will be displayed, so show text");
    dialog.showVerifyNote = verifyWanted;
    dialog.showSecurityNote = showSecurityNote;
    if (offerResult > 0) {
        LOG_INFO("The sponsors install flag is set");
        dialog.partnerId = "SP" + std::to_string(offerResult);
    }
}

// Next moves on, Back one pane back (from the first pane that leaves the list, as Next from the last
// does), anything else ends the walk.
void ShowDialogs(const std::vector<Pane>& panes, Panes& values, CompletionScreens& screens) {
    std::size_t index = 0;
    while (index < panes.size()) {
        LOG_INFO("ShowDialogs: pane index is " << index);
        // Starts as Cancelled, so a pane without a case below would end the walk instead of
        // repeating forever.
        PaneResult result = PaneResult::Cancelled;
        switch (panes[index]) {
            case Pane::PluginDisabled:
                result = screens.showPluginDisabled();
                break;
            case Pane::RestoreSecurity:
                result = screens.showRestoreSecurity(values.restore);
                break;
            case Pane::Complete:
                result = screens.showComplete(values.complete);
                break;
        }
        if (result == PaneResult::Next) {
            ++index;
        } else if (result == PaneResult::Back) {
            --index;  // unsigned: Back from the first pane wraps past the end and ends the walk
        } else {
            LOG_INFO("Cancel is pushed, exit ShowDialogs");
            return;
        }
    }
}

// The library is called for a ticked and an unticked box alike, with the flag telling it which
// action to take. A standard exception is logged and goes no further, so the Complete pane's
// choices are still processed.
void ProcessRestoreSecurityDialog(const std::string& quillHome, const RestoreSecurityPane& dialog,
                                  DeploymentLibrary& deployment) {
    MRX_TRACE_SCOPE();
    try {
        if (dialog.restorePrompts) {
            LOG_INFO(
                "Checkbox for restoreSecurityPrompts is selected. Calling deploy to "
                "doClearUserPreviousDecisions...");
        } else {
            LOG_INFO(
                "Checkbox for restoreSecurityPrompts is NOT selected. Calling deploy to "
                "doResetUserPreviousDecisions...");
        }
        deployment.actOnDecisions(quillHome, dialog.restorePrompts);
    } catch (const std::exception& error) {
        LOG_ERROR("DeployLibLoaderError in DeployLibLoader constructor " << error.what());
    }
}

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Restart flags are dealt with first: unless the user agreed to a restart that was offered, both
// are deleted, even if the choice was never shown. The verification page follows only if its note
// was on the pane. The install method is compared without regard to case, so "QChrome" selects
// Chrome.
void ProcessCompleteDialog(const CompletePane& dialog, const std::string& installMethod,
                           BrowserActions& browsers) {
    MRX_TRACE_SCOPE();
    if (dialog.showRestartChoice && dialog.restartBrowser) {
        LOG_INFO("The installer will restart browser");
        browsers.browserRestart();
    } else {
        browsers.deleteRestartFlag("IERESTART");
        browsers.deleteRestartFlag("FIREFOXRESTART");
    }
    if (!dialog.showVerifyNote) return;
    const std::string method = lowerCase(installMethod);
    bool opened = false;
    if (method == "qchrome") {
        opened = browsers.launchChrome();
    } else if (method == "qxpi") {
        opened = browsers.launchFirefox();
    } else if (method == "qcab") {
        opened = browsers.launchIE();
    } else {
        // An empty or unknown method has no browser of its own and goes straight to the default
        // one; returning here keeps the fallback below from opening the page twice.
        browsers.launchDefaultOnVerificationPage();
        return;
    }
    // The page said the browser opens on Close: without the install method's browser, the user's
    // default one shows the verification page.
    if (!opened) {
        LOG_INFO("The browser of the install method " << installMethod
                                                      << " is missing; the verification page opens in the "
                                                         "default browser");
        browsers.launchDefaultOnVerificationPage();
    }
}

}  // namespace

// Throws on an empty home before any screen appears. If the library can't be asked, default
// answers take the place of its own and the Complete pane is still shown.
void FinishUIInstallationWithSecurityPrompts(const std::string& quillHome, bool showVerify,
                                             bool showSecurityNote, const std::string& installMethod,
                                             int offerResult, CompletionServices services) {
    MRX_TRACE_SCOPE();
    if (quillHome.empty()) MRX_THROW(std::runtime_error, "Empty Quill home");
    DeploymentLibrary::Answers answers;
    try {
        answers = services.deployment.ask(quillHome);
    } catch (const std::exception& error) {
        LOG_ERROR("DeployLibLoaderError in DeployLibLoader constructor " << error.what());
        answers = DeploymentLibrary::Answers();
    }
    Panes values;
    // Back makes sense on this pane only when the PluginDisabled pane comes before it.
    values.restore.showBack = answers.pluginDisabled;
    values.restore.restorePrompts = true;
    bool verifyWanted = false;
    bool showBack = false;
    // Both branches show Back on the Complete pane exactly when another pane precedes it; in the
    // second, pluginDisabled is already known to be false. A disabled plugin also turns
    // verification off. With showVerify set and only decisionsExist true, both verifyWanted and
    // showBack become true.
    if (!showVerify || answers.pluginDisabled) {
        showBack = answers.pluginDisabled || answers.decisionsExist;
    } else {
        verifyWanted = true;
        showBack = answers.decisionsExist;
    }
    InitCompleteDialog(showBack, values.complete, verifyWanted, showSecurityNote, offerResult,
                       services.browsers);

    // The order of the pushes is the order on screen, and Complete is added unconditionally, so
    // the list is never empty.
    std::vector<Pane> panes;
    if (answers.pluginDisabled) {
        LOG_INFO("Adding QuillPlugin pane. It will be shown.");
        panes.push_back(Pane::PluginDisabled);
    }
    if (answers.decisionsExist) {
        // Two blanks after "Adding": the record is matched as it stands.
        LOG_INFO("Adding  RestoreSecurity pane. It will be shown.");
        panes.push_back(Pane::RestoreSecurity);
    }
    panes.push_back(Pane::Complete);
    LOG_INFO("The installer will display the Setup Complete dialog");
    ShowDialogs(panes, values, services.screens);
    LOG_INFO("The Setup Complete dialog is closed");
    // The choices on the screens count however the walk ended, Cancel included.
    if (answers.decisionsExist) ProcessRestoreSecurityDialog(quillHome, values.restore, services.deployment);
    ProcessCompleteDialog(values.complete, installMethod, services.browsers);
}

// Shows the Complete pane alone, with Back and the security note on and no offer, and ignores how
// it was closed. The browser actions afterwards are carried out as in the full flow; the empty
// install method leads to the default browser if the verification note was shown.
void ShowCompletionScreenTest(bool showVerify, CompletionServices services) {
    CompletePane dialog;
    InitCompleteDialog(true, dialog, showVerify, true, 0, services.browsers);
    services.screens.showComplete(dialog);
    ProcessCompleteDialog(dialog, std::string(), services.browsers);
}

}  // namespace completion
