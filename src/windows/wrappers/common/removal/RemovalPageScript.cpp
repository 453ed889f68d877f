#include "RemovalPageScript.h"

#include <cstdio>

namespace qscrub::page {

std::string pageText(const std::string& text) {
    // Kept here alone so that the dialog framework's own escaper can take its place in one edit.
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        // U+2028 and U+2029 end a line inside a script string as a line feed does.
        if (byte == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xa8 ||
             static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
            escaped += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        const bool special = c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' ||
                             byte < 0x20 || byte == 0x7f;
        if (special) {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::vector<std::string> versionsOnLoad(const std::vector<VersionEntry>& entries) {
    std::vector<std::string> calls;
    std::string states;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        calls.push_back("addListItem('" + std::to_string(index) + "', '" +
                        pageText(entries[index].record.displayName) + "')");
        states += entries[index].selected ? '1' : '0';
    }
    if (!entries.empty()) calls.push_back("updateListItems('" + states + "');");
    return calls;
}

void applyCheckboxStates(std::vector<VersionEntry>& entries, const std::string& states) {
    for (std::size_t index = 0; index < states.size() && index < entries.size(); ++index) {
        entries[index].selected = states[index] == '1';
    }
}

std::string progressView(bool finished) { return finished ? "showProgressView(0)" : "showProgressView(1)"; }

std::string progressStatus(const std::string& displayName, int position, int total) {
    return "setStatus('" + pageText(displayName) + "','" + std::to_string(position) + "','" +
           std::to_string(total) + "')";
}

std::vector<std::string> completeOnLoad(const std::vector<InstalledRecord>& uninstalled,
                                        const std::vector<InstalledRecord>& remaining) {
    std::vector<std::string> calls;
    for (const auto& record : uninstalled) {
        calls.push_back("addListItem('uninstalledList', '" + pageText(record.displayName) + "');");
    }
    for (const auto& record : remaining) {
        calls.push_back("addListItem('remainingList', '" + pageText(record.displayName) + "');");
    }
    return calls;
}

std::vector<std::string> ruleSetOnLoad(const std::vector<InstalledRecord>& candidates) {
    std::vector<std::string> calls;
    for (const auto& record : candidates)
        calls.push_back("addListItem('" + pageText(record.displayName) + "');");
    return calls;
}

}  // namespace qscrub::page
