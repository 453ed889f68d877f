#include "RemovalPageScript.h"

#include "html_ui/engine/ScriptText.h"

namespace qscrub::page {

std::vector<std::string> versionsOnLoad(const std::vector<VersionEntry>& entries) {
    std::vector<std::string> calls;
    std::string states;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        calls.push_back("addListItem('" + std::to_string(index) + "', " +
                        ui::quoteScriptText(entries[index].record.displayName) + ")");
        // Ticked, unticked, ticked becomes '101'.
        states += entries[index].selected ? '1' : '0';
    }
    if (!entries.empty()) calls.push_back("updateListItems('" + states + "');");
    return calls;
}

void applyCheckboxStates(std::vector<VersionEntry>& entries, const std::string& states) {
    // Stops at the shorter of the two. With three entries, "01" unticks the first, ticks the
    // second and leaves the third as it was.
    for (std::size_t index = 0; index < states.size() && index < entries.size(); ++index) {
        entries[index].selected = states[index] == '1';
    }
}

std::string progressView(bool finished) { return finished ? "showProgressView(0)" : "showProgressView(1)"; }

// The numbers can sit between plain quotes because their text is only digits and perhaps a sign;
// the name needs the escaper.
std::string progressStatus(const std::string& displayName, int position, int total) {
    return "setStatus(" + ui::quoteScriptText(displayName) + ",'" + std::to_string(position) + "','" +
           std::to_string(total) + "')";
}

std::vector<std::string> completeOnLoad(const std::vector<InstalledRecord>& uninstalled,
                                        const std::vector<InstalledRecord>& remaining) {
    std::vector<std::string> calls;
    for (const auto& record : uninstalled) {
        calls.push_back("addListItem('uninstalledList', " + ui::quoteScriptText(record.displayName) + ");");
    }
    for (const auto& record : remaining) {
        calls.push_back("addListItem('remainingList', " + ui::quoteScriptText(record.displayName) + ");");
    }
    return calls;
}

std::vector<std::string> ruleSetOnLoad(const std::vector<InstalledRecord>& candidates) {
    std::vector<std::string> calls;
    for (const auto& record : candidates) {
        calls.push_back("addListItem(" + ui::quoteScriptText(record.displayName) + ");");
    }
    return calls;
}

}  // namespace qscrub::page
