#pragma once

// The removal's screens as the HTML removal dialogs. The progress screen stays up between
// displayProgress and hideProgress and is shown again, finished, by showProgressFinished; every other
// screen lives for one call.

#include <memory>
#include <string>
#include <vector>

#include "html_ui/wrappers/RemovalDialogs.h"
#include "removal/RemovalRecords.h"

namespace online {

class HtmlRemovalScreens : public qscrub::RemovalScreens {
  public:
    // Every page shows in `pages`' locale.
    explicit HtmlRemovalScreens(::ui::DialogContext pages);
    ~HtmlRemovalScreens() override;

    int showScrub() override;
    // `entries` takes the states the page reported only when the user pressed Next.
    int showVersions(std::vector<qscrub::VersionEntry>& entries) override;
    void displayProgress() override;
    void setProgressStatus(const std::string& displayName, int position, int total) override;
    void hideProgress() override;
    // The progress screen of the last displayProgress (a new one without it), then destroyed.
    int showProgressFinished() override;
    void showComplete(const std::vector<qscrub::InstalledRecord>& uninstalled,
                      const std::vector<qscrub::InstalledRecord>& remaining) override;
    void showDeploymentRuleSet(const std::vector<qscrub::InstalledRecord>& candidates) override;

  private:
    ::ui::DialogContext pages_;
    std::unique_ptr<qscrub::ui::QuillScrubProgressDialog> progress_;
};

}  // namespace online
