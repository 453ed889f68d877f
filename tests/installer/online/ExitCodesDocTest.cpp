// docs/exit-codes.md against online::ExitCode: administrators read the codes in the one and scripts
// compare the values of the other, so they must not drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "online/ExitCodes.h"

namespace online {
namespace {

constexpr const char* kPassedThrough = "other";

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The first cell of every row of the table headed "| Code | Meaning |", with how often it appears.
std::map<std::string, int> codeCells(const std::string& document) {
    std::map<std::string, int> cells;
    std::istringstream lines(document);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (!inTable) {
            inTable = line.rfind("| Code |", 0) == 0;
            continue;
        }
        if (line.rfind("|", 0) != 0) break;
        if (line.rfind("|---", 0) == 0) continue;
        ++cells[trimmed(line.substr(1, line.find('|', 1) - 1))];
    }
    return cells;
}

const ExitCode* namedCode(const std::string& cell) {
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(cell, &used);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (used != cell.size()) return nullptr;
    const auto found = std::find_if(std::begin(kExitCodes), std::end(kExitCodes),
                                    [&](ExitCode code) { return exitCodeValue(code) == value; });
    return found == std::end(kExitCodes) ? nullptr : found;
}

// Where the document's table and the type disagree, one line each. Retired codes are not listed: no
// run ends with them.
std::vector<std::string> disagreements(const std::string& document) {
    std::vector<std::string> found;
    const std::map<std::string, int> cells = codeCells(document);
    const auto rows = [&](const std::string& cell) {
        const auto at = cells.find(cell);
        return at == cells.end() ? 0 : at->second;
    };
    for (const ExitCode code : kExitCodes) {
        const std::string cell = std::to_string(exitCodeValue(code));
        const int count = rows(cell);
        const std::string named = cell + " (" + exitCodeName(code) + ")";
        if (isRetired(code) && count != 0) found.push_back(named + " is retired but has a row");
        if (!isRetired(code) && count != 1)
            found.push_back(named + " has " + std::to_string(count) + " rows");
    }
    for (const auto& [cell, count] : cells) {
        if (cell != kPassedThrough && !namedCode(cell)) found.push_back("row " + cell + " is no ExitCode");
    }
    if (rows(kPassedThrough) != 1) found.push_back("the passed-through row \"other\" is not there once");
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "  " + line + "\n";
    return text;
}

TEST(ExitCodesDocument, ListsEveryCodeOnceAndNothingElse) {
    std::ifstream in(QUILL_EXIT_CODES_DOCUMENT, std::ios::binary);
    ASSERT_TRUE(in.good()) << QUILL_EXIT_CODES_DOCUMENT;
    std::ostringstream document;
    document << in.rdbuf();
    ASSERT_FALSE(codeCells(document.str()).empty()) << "no table headed \"| Code | Meaning |\"";
    const auto found = disagreements(document.str());
    EXPECT_TRUE(found.empty()) << QUILL_EXIT_CODES_DOCUMENT << " and online::ExitCode disagree:\n"
                               << joined(found);
}

// The comparison itself, on small tables that each disagree in one way.
TEST(ExitCodesDocument, EachKindOfDisagreementIsFound) {
    std::string rows = "| Code | Meaning |\n|---|---|\n";
    for (const ExitCode code : kExitCodes) {
        if (!isRetired(code)) rows += "| " + std::to_string(exitCodeValue(code)) + " | meaning |\n";
    }
    const std::string other = "| other | passed through |\n";
    ASSERT_TRUE(disagreements(rows + other).empty()) << joined(disagreements(rows + other));

    std::string withoutLowDisk = rows;
    withoutLowDisk.erase(withoutLowDisk.find("| -3 | meaning |\n"), std::string("| -3 | meaning |\n").size());
    struct Case {
        const char* name;
        std::string document;
        std::string expected;
    };
    const Case cases[] = {
        {"a code without a row", withoutLowDisk + other, "-3 (LowDiskSpace) has 0 rows"},
        {"a code with two rows", rows + "| 0 | again |\n" + other, "0 (Success) has 2 rows"},
        {"a row that is no code", rows + "| -7 | made up |\n" + other, "row -7 is no ExitCode"},
        {"a row for a retired code", rows + "| -69 | old |\n" + other,
         "-69 (RetiredDownloadFailure69) is retired but has a row"},
        {"no passed-through row", rows, "the passed-through row \"other\" is not there once"},
        {"text after the table is not a row", rows + other + "\n| -7 | another table |\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = disagreements(c.document);
        if (c.expected.empty()) {
            EXPECT_TRUE(found.empty()) << joined(found);
        } else {
            EXPECT_EQ(found, std::vector<std::string>{c.expected});
        }
    }
}

}  // namespace
}  // namespace online
