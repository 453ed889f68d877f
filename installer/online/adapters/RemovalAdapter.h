#pragma once

// The out-of-date runtime removal as the run sequence reaches it (Services.h).

#include "QuillScrubSequence.h"
#include "Services.h"

namespace online {

// Interactive removal screens until the HTML removal dialogs land: logs
// "Stand-in qscrub::ui::QuillScrubDialog::show" and answers "remind me later", so nothing is removed.
class RemovalScreensStandIn : public qscrub::RemovalScreens {
  public:
    int showScrub() override;
    int showVersions(std::vector<qscrub::VersionEntry>& entries) override;
    void displayProgress() override {}
    void setProgressStatus(const std::string&, int, int) override {}
    void hideProgress() override {}
    int showProgressFinished() override { return 2; }
    void showComplete(const std::vector<qscrub::InstalledRecord>&,
                      const std::vector<qscrub::InstalledRecord>&) override {}
    void showDeploymentRuleSet(const std::vector<qscrub::InstalledRecord>& candidates) override;
};

// What the removal found and did, kept for the install ping. Until the ping's own removal report exists
// (it takes these same five facts), the gathered facts are logged as one record "Removal report: ...".
class RemovalFacts : public qscrub::RemovalReport {
  public:
    void setConsidered(const std::vector<qscrub::InstalledRecord>& considered) override {
        considered_ = considered;
    }
    void setRemaining(const std::vector<qscrub::InstalledRecord>& remaining) override {
        remaining_ = remaining;
    }
    void addUninstalledVersion(const qscrub::InstalledRecord& record, std::int32_t result) override;
    void setIsDRS(bool present) override { ruleSet_ = present; }
    void setIsIgnoredByUser() override { ignoredByUser_ = true; }

    // "considered=<versions>; uninstalled=<version>:<result>,...; remaining=...; drs=0|1; ignored=0|1".
    std::string summary() const;

  private:
    std::vector<qscrub::InstalledRecord> considered_;
    std::vector<qscrub::InstalledRecord> remaining_;
    std::vector<std::pair<qscrub::InstalledRecord, std::int32_t>> results_;
    bool ruleSet_ = false;
    bool ignoredByUser_ = false;
};

class RemovalAdapter : public Removal {
  public:
    // All must outlive the adapter; `own` is the runtime this installer installs.
    RemovalAdapter(qscrub::RemovalEnvironment& environment, qscrub::RemovalScreens& screens,
                   qscrub::OwnRuntime own)
        : environment_(environment), screens_(screens), own_(std::move(own)) {}

    // One removal run; never throws. The report text stays empty until the ping's removal report is
    // wired (see RemovalFacts).
    RemovalData run(bool silent) override;

  private:
    qscrub::RemovalEnvironment& environment_;
    qscrub::RemovalScreens& screens_;
    qscrub::OwnRuntime own_;
};

}  // namespace online
