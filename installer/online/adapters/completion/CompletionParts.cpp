#include "CompletionParts.h"

#include "deploy/DeployLibLoader.h"
#include "html_ui/wrappers/InstallerDialogs.h"

namespace online {

namespace {

completion::PaneResult toPaneResult(std::int32_t code) {
    switch (code) {
        case ui::Dialog::kNext:
            return completion::PaneResult::Next;
        case ui::Dialog::kBack:
            return completion::PaneResult::Back;
        default:
            return completion::PaneResult::Cancelled;
    }
}

}  // namespace

completion::PaneResult HtmlCompletionScreens::showPluginDisabled() {
    ui::PluginDisabledDialog dialog(pages_);
    return toPaneResult(dialog.show());
}

completion::PaneResult HtmlCompletionScreens::showRestoreSecurity(completion::RestoreSecurityPane& pane) {
    ui::RestoreSecurityDialog dialog(pages_);
    dialog.showBackButton = pane.showBack;
    dialog.restorePrompts = pane.restorePrompts;
    const auto result = toPaneResult(dialog.show());
    pane.restorePrompts = dialog.restorePrompts;
    return result;
}

completion::PaneResult HtmlCompletionScreens::showComplete(completion::CompletePane& pane) {
    ui::CompleteDialog dialog(pages_);
    dialog.showBackButton = pane.showBack;
    dialog.showSecurityNote = pane.showSecurityNote;
    dialog.showRestartChoice = pane.showRestartChoice;
    dialog.restartBrowser = pane.restartBrowser;
    dialog.showVerifyNote = pane.showVerifyNote ? 1 : 0;
    dialog.partnerId = pane.partnerId;
    const auto result = toPaneResult(dialog.show());
    pane.restartBrowser = dialog.restartBrowser;
    return result;
}

completion::DeploymentLibrary::Answers RuntimeDeploymentLibrary::ask(const std::string& quillHome) {
    DeployLibLoader loader(quillHome);
    Answers answers;
    answers.pluginDisabled = loader.isQuillPluginDisabled();
    answers.decisionsExist = loader.isPreviousSecurityDecisionsExist();
    return answers;
}

void RuntimeDeploymentLibrary::actOnDecisions(const std::string& quillHome, bool clear) {
    DeployLibLoader loader(quillHome);
    if (clear) {
        loader.doClearUserPreviousDecisions();
    } else {
        loader.doResetUserPreviousDecisions();
    }
}

}  // namespace online
