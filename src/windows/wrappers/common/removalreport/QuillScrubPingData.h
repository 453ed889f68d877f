#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "version/QuillVersion.h"

namespace qscrub {

// An installed runtime as the removal sequence sees it. Two records are the same runtime when kind,
// architecture and version are equal; the display name only names it in the log.
struct RemovalRecord {
    int kind = 0;           // 0 runtime, 1 development kit, 2 companion toolkit
    int architecture = 32;  // 32 or 64
    QuillVersionDetails version;
    std::string displayName;

    bool sameRuntime(const RemovalRecord& other) const {
        return kind == other.kind && architecture == other.architecture && version == other.version;
    }
};

// The removal report: what the removal sequence found and did, turned into the compact text that the
// install ping sends as "list1". Filled on the run sequence's thread; platform-neutral.
class QuillScrubPingData {
  public:
    // The installed runtimes minus the exclusions.
    void setConsidered(std::vector<RemovalRecord> considered) { considered_ = std::move(considered); }
    // The candidates the user did not select (interactive runs).
    void setRemaining(std::vector<RemovalRecord> remaining) { remaining_ = std::move(remaining); }
    // Records one removal; `result` is 1 when it succeeded, 0 when it failed. Logs it.
    void addUninstalledVersion(const RemovalRecord& record, std::int32_t result);
    void setIsDRS(bool isDrs);
    void setIsIgnoredByUser();

    // The considered records that were neither removed nor left in place; each is logged.
    std::vector<RemovalRecord> calculateSecureVersions() const;
    // The report text; empty when nothing was considered.
    std::string createUninstallPing() const;

  private:
    std::vector<RemovalRecord> considered_;
    std::vector<RemovalRecord> remaining_;
    std::vector<std::pair<RemovalRecord, std::int32_t>> results_;
    bool isDrs_ = false;
    bool ignoredByUser_ = false;
};

}  // namespace qscrub
