#pragma once

// The completion flow's screens and deployment library as the installer has them: the HTML dialogs
// and the installed runtime's deploy.dll.

#include "completion/CompletionFlow.h"
#include "html_ui/engine/DialogContext.h"

namespace online {

class HtmlCompletionScreens : public completion::CompletionScreens {
  public:
    // Every page shows in `pages`' locale.
    explicit HtmlCompletionScreens(ui::DialogContext pages) : pages_(std::move(pages)) {}

    completion::PaneResult showPluginDisabled() override;
    completion::PaneResult showRestoreSecurity(completion::RestoreSecurityPane& pane) override;
    completion::PaneResult showComplete(completion::CompletePane& pane) override;

  private:
    ui::DialogContext pages_;
};

// One DeployLibLoader per call, freed before the next step.
class RuntimeDeploymentLibrary : public completion::DeploymentLibrary {
  public:
    Answers ask(const std::string& quillHome) override;
    void actOnDecisions(const std::string& quillHome, bool clear) override;
};

}  // namespace online
