#pragma once

// Scripted stand-ins of the removal's machine, screens and report, for the sequence's tests.

#include <deque>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "removal/RemovalRecords.h"

namespace qscrub::testing {

// Product code and display name derive from version and architecture, so both builds of one
// version stay distinct: "1.7.0_80-b15" with 64 gives "{code-1.7.0_80-b15-64}" and "Quill
// 1.7.0_80-b15 (64-bit)".
inline InstalledRecord runtime(const std::string& version, int architecture = 32, int mode = 10) {
    InstalledRecord record;
    record.kind = 0;
    record.architecture = architecture;
    record.version = QuillVersionDetails(version);
    record.mode = mode;
    record.productCode = "{code-" + version + "-" + std::to_string(architecture) + "}";
    record.displayName = "Quill " + version + (architecture == 64 ? " (64-bit)" : "");
    return record;
}

// The architecture is not part of the text, so the 32-bit and 64-bit runtimes of one version look
// alike here. An empty list gives "".
inline std::string names(const std::vector<InstalledRecord>& records) {
    std::string text;
    for (const auto& record : records) text += (text.empty() ? "" : ",") + record.version.text();
    return text;
}

// The machine: a list of installed runtimes from which successful uninstalls disappear.
class FakeEnvironment : public RemovalEnvironment {
  public:
    std::vector<InstalledRecord> installed;
    std::vector<std::string> failingUninstalls;  // versions whose removal fails
    bool ruleSet = false;
    bool baselinesFail = false;
    SecurityBaselines baselines;
    std::vector<std::string> uninstalled;  // versions asked, in order
    std::vector<unsigned> filters;

    SecurityBaselines loadBaselines() override {
        if (baselinesFail) throw std::runtime_error("baseline document unreachable");
        return baselines;
    }
    // The filter is recorded but not applied; the list is returned as it stands, without what
    // earlier uninstalls erased.
    std::vector<InstalledRecord> detect(unsigned filter) override {
        filters.push_back(filter);
        return installed;
    }
    bool hasDeploymentRuleSet() override { return ruleSet; }
    bool uninstall(const InstalledRecord& record) override {
        // Recorded before the failure check, so that failed attempts appear too.
        uninstalled.push_back(record.version.text());
        for (const auto& failing : failingUninstalls) {
            // Matched by version text alone: one entry makes the removal fail for both
            // architectures.
            if (failing == record.version.text()) return false;
        }
        for (auto it = installed.begin(); it != installed.end(); ++it) {
            if (sameRuntime(*it, record)) {
                installed.erase(it);
                // erase() invalidates the iterator, so the loop must end here; one record goes per
                // call.
                break;
            }
        }
        // Also reached when no installed record matched.
        return true;
    }
};

// The screens: each modal screen takes its answer from the script, in order; every call is recorded.
class ScriptedScreens : public RemovalScreens {
  public:
    struct Answer {
        int result;
        std::string checkboxStates;  // for the versions screen: the "checkbox_clicked" value, if any
    };
    std::deque<Answer> script;
    std::vector<std::string> calls;

    int showScrub() override { return answer("scrub").result; }
    // Records the ticks as the run passed them in, then writes the scripted ones back into
    // entries, whatever the result is. Positions beyond the text keep their ticks, so an empty
    // text changes nothing.
    int showVersions(std::vector<VersionEntry>& entries) override {
        std::string shown;
        for (const auto& entry : entries) shown += entry.selected ? '1' : '0';
        const Answer reply = answer("versions[" + shown + "]");
        for (std::size_t i = 0; i < reply.checkboxStates.size() && i < entries.size(); ++i) {
            entries[i].selected = reply.checkboxStates[i] == '1';
        }
        return reply.result;
    }
    // Progress calls are not modal: they are recorded and use up no answer.
    void displayProgress() override { calls.push_back("progress"); }
    void setProgressStatus(const std::string& displayName, int position, int total) override {
        calls.push_back("status " + displayName + " " + std::to_string(position) + "/" +
                        std::to_string(total));
    }
    void hideProgress() override { calls.push_back("hide"); }
    int showProgressFinished() override { return answer("finished").result; }
    void showComplete(const std::vector<InstalledRecord>& uninstalled,
                      const std::vector<InstalledRecord>& remaining) override {
        calls.push_back("complete uninstalled=" + names(uninstalled) + " remaining=" + names(remaining));
    }
    void showDeploymentRuleSet(const std::vector<InstalledRecord>& candidates) override {
        calls.push_back("drs " + names(candidates));
    }

  private:
    Answer answer(const std::string& screen) {
        // Recorded first, so a screen beyond the script still appears in calls.
        calls.push_back(screen);
        if (script.empty()) throw std::logic_error("screen " + screen + " shown beyond the script");
        // Copied, because pop_front() destroys the front element.
        const Answer reply = script.front();
        script.pop_front();
        return reply;
    }
};

class RecordingReport : public RemovalReport {
  public:
    std::string considered;
    // Differs from the "" that an empty list leaves, so a test can tell whether setRemaining was
    // called.
    std::string remaining = "(unset)";
    std::vector<std::string> results;  // "<version>=<result>"
    bool drs = false;
    bool drsSet = false;
    bool ignored = false;

    void setConsidered(const std::vector<InstalledRecord>& records) override { considered = names(records); }
    void setRemaining(const std::vector<InstalledRecord>& records) override { remaining = names(records); }
    void addUninstalledVersion(const InstalledRecord& record, std::int32_t result) override {
        results.push_back(record.version.text() + "=" + std::to_string(result));
    }
    void setIsDRS(bool present) override {
        drs = present;
        drsSet = true;
    }
    void setIsIgnoredByUser() override { ignored = true; }
};

}  // namespace qscrub::testing
