#pragma once

// The completion flow's screens and deployment library as the installer has them: the HTML dialogs
// and the installed runtime's deploy.dll.

#include "CompletionFlow.h"

namespace online {

class HtmlCompletionScreens : public completion::CompletionScreens {
  public:
    completion::PaneResult showPluginDisabled() override;
    completion::PaneResult showRestoreSecurity(completion::RestoreSecurityPane& pane) override;
    completion::PaneResult showComplete(completion::CompletePane& pane) override;
};

// One DeployLibLoader per call, freed before the next step.
class RuntimeDeploymentLibrary : public completion::DeploymentLibrary {
  public:
    Answers ask(const std::string& quillHome) override;
    void actOnDecisions(const std::string& quillHome, bool clear) override;
};

}  // namespace online
