#pragma once

// The out-of-date runtime removal as the run sequence reaches it (Services.h).

#include "removalreport/QuillScrubPingData.h"
#include "removal/QuillScrubSequence.h"
#include "online/Services.h"

namespace online {

// What the removal found and did: kept for the install ping's removal report, and logged as one record
// "Removal report: ..." for the log's reader.
class RemovalFacts : public qscrub::RemovalReport {
  public:
    void setConsidered(const std::vector<qscrub::InstalledRecord>& considered) override;
    void setRemaining(const std::vector<qscrub::InstalledRecord>& remaining) override;
    void addUninstalledVersion(const qscrub::InstalledRecord& record, std::int32_t result) override;
    void setIsDRS(bool present) override;
    void setIsIgnoredByUser() override;

    // "considered=<versions>; uninstalled=<version>:<result>,...; remaining=...; drs=0|1; ignored=0|1".
    std::string summary() const;
    // The ping's removal report; empty when nothing was considered.
    std::string report() const { return ping_.createUninstallPing(); }

  private:
    std::vector<qscrub::InstalledRecord> considered_;
    std::vector<qscrub::InstalledRecord> remaining_;
    std::vector<std::pair<qscrub::InstalledRecord, std::int32_t>> results_;
    bool ruleSet_ = false;
    bool ignoredByUser_ = false;
    qscrub::QuillScrubPingData ping_;
};

class RemovalAdapter : public Removal {
  public:
    // All must outlive the adapter; `own` is the runtime this installer installs.
    RemovalAdapter(qscrub::RemovalEnvironment& environment, qscrub::RemovalScreens& screens,
                   qscrub::OwnRuntime own)
        : environment_(environment), screens_(screens), own_(std::move(own)) {}

    // One removal run with its report for the final ping; never throws.
    RemovalData run(bool silent) override;

  private:
    qscrub::RemovalEnvironment& environment_;
    qscrub::RemovalScreens& screens_;
    qscrub::OwnRuntime own_;
};

}  // namespace online
