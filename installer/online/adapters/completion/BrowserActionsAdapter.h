#pragma once

// The completion flow's browsers over the installer's browser handling: the restart flags under the
// maker's key, the restart, the launches on the verification page, the connectivity probe. Also sets
// the page engine's link launcher to the default browser, once, when the installer starts.

#include "completion/CompletionFlow.h"

namespace online {

class BrowserActionsAdapter : public completion::BrowserActions {
  public:
    bool restartFlagSet(const std::string& name) override;
    void browserRestart() override;
    void deleteRestartFlag(const std::string& name) override;
    bool launchChrome() override;
    bool launchFirefox() override;
    bool launchIE() override;
    void launchDefaultOnVerificationPage() override;
    bool isConnected() override;
    bool is64BitProcess() override;
};

// Links clicked on any page open in the user's default browser.
void useDefaultBrowserForLinks();

}  // namespace online
