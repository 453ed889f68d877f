#pragma once

// The removal of out-of-date runtimes after a successful installation: the runtimes the security
// baselines call out of date are removed silently, or offered through the removal screens, or on a
// machine with a deployment rule set only listed.

#include <vector>

#include "RemovalRecords.h"

namespace qscrub {

// The runtime this installer installs, which is never removed.
struct OwnRuntime {
    std::int32_t architecture = 32;
    QuillVersionDetails version;
};

// Installed records minus the exclusions, in version order (equal versions keep their order).
std::vector<InstalledRecord> consideredRecords(const RemovalContext& context);

// The out-of-date records among `considered`, in their order: those the baselines do not call current,
// without runtimes installed in mode "S" (they belong to another product's installation). Logs
// "Out-of-date Quill versions detected: <count>".
std::vector<InstalledRecord> outOfDateRecords(const std::vector<InstalledRecord>& considered,
                                              const SecurityBaselines& baselines);

class QuillScrubSequence {
  public:
    // All three must outlive the sequence.
    QuillScrubSequence(RemovalEnvironment& environment, RemovalScreens& screens, OwnRuntime own)
        : environment_(environment), screens_(screens), own_(std::move(own)) {}

    // The whole removal, filling `report` as it goes. Silent: every out-of-date runtime is removed
    // without a screen. With a deployment rule set nothing is removed; only an interactive run lists
    // the candidates on its screen. Never throws: a failure (baselines, detection, a screen) is logged
    // and ends the run with the report gathered so far.
    void run(bool silent, RemovalReport& report) noexcept;

  private:
    void runSteps(bool silent, RemovalReport& report);
    void removeInteractively(const std::vector<InstalledRecord>& candidates,
                             const SecurityBaselines& baselines, RemovalReport& report);
    InstalledRecord ownRecord() const;

    RemovalEnvironment& environment_;
    RemovalScreens& screens_;
    OwnRuntime own_;
};

}  // namespace qscrub
