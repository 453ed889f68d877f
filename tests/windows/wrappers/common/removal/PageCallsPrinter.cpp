// Prints, as one JSON object, the calls the removal screens make in their pages for a set of awkward
// product names, so that the page tests can run them in the real pages.
#include <cstdio>
#include <string>
#include <vector>

#include "RemovalFakes.h"
#include "removal/RemovalPageScript.h"

namespace {

std::string json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes of UTF-8 sequences are negative and would count as control
        // characters without this cast.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + json(texts[i]);
    return out + "]";
}

}  // namespace

int main() {
    // The names hold what could end a script string, a script element or a line early, up to the
    // line separator U+2028 in UTF-8, as well as "$&" and "%NUM%", which a text replacement could
    // take for its own.
    const std::vector<std::string> names = {
        "Quill 8 Update 51 (64-bit)",
        "Quill'); window.injected = 1; ('",
        "</script><b id=\"bold\">bold</b>",
        "a\\b \"q\" & <i>x</i> $& %NUM%",
        "two\nlines",
        "line\xe2\x80\xa8"
        "separator",
    };
    std::vector<qscrub::VersionEntry> entries;
    std::vector<qscrub::InstalledRecord> records;
    for (const auto& name : names) {
        qscrub::InstalledRecord record = qscrub::testing::runtime("1.6.0_45");
        record.displayName = name;
        records.push_back(record);
        entries.push_back({true, record});
    }
    // One entry is left unselected so that the versions page gets both states.
    entries[1].selected = false;
    std::vector<std::string> status;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Progress counts from 1, so the last name is reported as 6 of 6.
        status.push_back(
            qscrub::page::progressStatus(names[i], static_cast<int>(i) + 1, static_cast<int>(names.size())));
    }
    // The temporary strings behind the c_str() calls live until printf returns.
    std::printf("{\"names\":%s,\"versions\":%s,\"status\":%s,\"complete\":%s,\"drs\":%s}\n",
                jsonList(names).c_str(), jsonList(qscrub::page::versionsOnLoad(entries)).c_str(),
                jsonList(status).c_str(),
                jsonList(qscrub::page::completeOnLoad({records[0], records[2]},
                                                      {records[1], records[3], records[4], records[5]}))
                    .c_str(),
                jsonList(qscrub::page::ruleSetOnLoad(records)).c_str());
    return 0;
}
