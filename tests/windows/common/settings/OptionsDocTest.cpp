// docs/administrators.md's option table against the installer's own option table: administrators
// write their command lines and files from the one, the installer accepts only the other.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "settings/OptionInfo.h"

namespace {

constexpr std::size_t kFirstSwitchRow = 42;  // "/s": the rows from here on are switches

struct DocumentRow {
    std::string sources;
    int count = 0;
};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> found;
    std::size_t start = 1;
    for (std::size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
        found.push_back(trimmed(line.substr(start, bar - start)));
        start = bar + 1;
    }
    return found;
}

// The rows of the table headed "| Option | Sources |": the name in the first cell's backticks, with
// its second cell and how often the name appears.
std::map<std::string, DocumentRow> optionRows(const std::string& document) {
    std::map<std::string, DocumentRow> rows;
    std::istringstream lines(document);
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (!inTable) {
            inTable = line.rfind("| Option | Sources |", 0) == 0;
            continue;
        }
        if (line.rfind("|", 0) != 0) break;
        if (line.rfind("|---", 0) == 0) continue;
        const std::vector<std::string> row = cells(line);
        std::string name = row.empty() ? std::string() : row[0];
        if (name.size() >= 2 && name.front() == '`' && name.back() == '`')
            name = name.substr(1, name.size() - 2);
        DocumentRow& entry = rows[name];
        entry.sources = row.size() > 1 ? row[1] : std::string();
        ++entry.count;
    }
    return rows;
}

// Where the document and the option table disagree, one line each.
std::vector<std::string> disagreements(const std::string& document,
                                       const std::vector<settings::OptionInfo>& table) {
    std::vector<std::string> found;
    std::map<std::string, DocumentRow> rows = optionRows(document);
    for (std::size_t index = 0; index < table.size(); ++index) {
        const std::string& name = table[index].name;
        const auto at = rows.find(name);
        const int count = at == rows.end() ? 0 : at->second.count;
        if (count != 1) {
            found.push_back(name + " has " + std::to_string(count) + " rows");
        } else if (index >= kFirstSwitchRow && at->second.sources != "command line") {
            // A switch in a file is refused: the document must not offer one there.
            found.push_back(name + " is a switch, but its sources are \"" + at->second.sources + "\"");
        }
        if (at != rows.end()) rows.erase(at);
    }
    for (const auto& [name, row] : rows) found.push_back("row " + name + " is no option");
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "  " + line + "\n";
    return text;
}

TEST(OptionsDocument, ListsEveryOptionOnceAndNothingElse) {
    std::ifstream in(QUILL_ADMINISTRATORS_GUIDE, std::ios::binary);
    ASSERT_TRUE(in.good()) << QUILL_ADMINISTRATORS_GUIDE;
    std::ostringstream document;
    document << in.rdbuf();
    ASSERT_FALSE(optionRows(document.str()).empty()) << "no table headed \"| Option | Sources |\"";
    const auto found = disagreements(document.str(), settings::optionTable());
    EXPECT_TRUE(found.empty()) << QUILL_ADMINISTRATORS_GUIDE << " and settings::optionTable() disagree:\n"
                               << joined(found);
}

// The comparison itself, on small tables that each disagree in one way.
TEST(OptionsDocument, EachKindOfDisagreementIsFound) {
    const auto& table = settings::optionTable();
    const std::string head = "| Option | Sources | Meaning |\n|---|---|---|\n";
    std::string rows;
    for (std::size_t index = 0; index < table.size(); ++index) {
        rows += "| `" + table[index].name + "` | " +
                (index >= kFirstSwitchRow ? "command line" : "all three") + " | meaning |\n";
    }
    ASSERT_TRUE(disagreements(head + rows, table).empty()) << joined(disagreements(head + rows, table));

    const auto without = [&](const std::string& row) {
        std::string text = rows;
        text.erase(text.find(row), row.size());
        return text;
    };
    struct Case {
        const char* name;
        std::string document;
        std::string expected;
    };
    const Case cases[] = {
        {"an option without a row", head + without("| `EULA` | all three | meaning |\n"), "EULA has 0 rows"},
        {"an option with two rows", head + rows + "| `EULA` | all three | again |\n", "EULA has 2 rows"},
        {"a row that is no option", head + rows + "| `VERBOSE` | all three | made up |\n",
         "row VERBOSE is no option"},
        {"a name in another letter case",
         head + without("| `ProductCode` | all three | meaning |\n") +
             "| `PRODUCTCODE` | all three | meaning |\n",
         "ProductCode has 0 rows"},
        {"a switch offered in a file",
         head + without("| `/s` | command line | meaning |\n") + "| `/s` | all three | meaning |\n",
         "/s is a switch, but its sources are \"all three\""},
        {"text after the table is not a row", head + rows + "\n| `VERBOSE` | another table |\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = disagreements(c.document, table);
        if (c.expected.empty()) {
            EXPECT_TRUE(found.empty()) << joined(found);
        } else if (std::string(c.name) == "a name in another letter case") {
            EXPECT_EQ(found, (std::vector<std::string>{c.expected, "row PRODUCTCODE is no option"}));
        } else {
            EXPECT_EQ(found, std::vector<std::string>{c.expected});
        }
    }
}

}  // namespace
