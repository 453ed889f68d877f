#include "removal/RemovalPageScript.h"

#include <gtest/gtest.h>

#include "RemovalFakes.h"

namespace qscrub {
namespace {

using testing::runtime;

TEST(RemovalPageScript, BuildsEachPagesCalls) {
    auto evil = runtime("1.6.0_45");
    // The quotes in this name would end the script's string literal early, so each page function
    // has to put a backslash before them.
    evil.displayName = "Quill'); alert('x";
    std::vector<VersionEntry> entries{{true, runtime("1.8.0_51")}, {false, evil}};
    EXPECT_EQ(
        page::versionsOnLoad(entries),
        (std::vector<std::string>{"addListItem('0', 'Quill 1.8.0_51')",
                                  "addListItem('1', 'Quill\\'); alert(\\'x')", "updateListItems('10');"}));
    // Without entries even the closing updateListItems call is left out.
    EXPECT_TRUE(page::versionsOnLoad({}).empty());
    EXPECT_EQ(page::progressView(false), "showProgressView(1)");
    EXPECT_EQ(page::progressView(true), "showProgressView(0)");
    EXPECT_EQ(page::progressStatus(evil.displayName, 2, 3), "setStatus('Quill\\'); alert(\\'x','2','3')");
    EXPECT_EQ(page::completeOnLoad({runtime("1.8.0_51")}, {evil}),
              (std::vector<std::string>{"addListItem('uninstalledList', 'Quill 1.8.0_51');",
                                        "addListItem('remainingList', 'Quill\\'); alert(\\'x');"}));
    EXPECT_EQ(page::ruleSetOnLoad({runtime("1.8.0_51"), runtime("1.6.0_45", 64)}),
              (std::vector<std::string>{"addListItem('Quill 1.8.0_51');",
                                        "addListItem('Quill 1.6.0_45 (64-bit)');"}));
}

TEST(RemovalPageScript, CheckboxStatesSetTheEntriesTheyReach) {
    struct Case {
        const char* states;
        const char* expected;  // selection after the click, starting from all selected
    };
    // Each digit sets the entry at its position. "0" leaves the last two ticked, surplus digits
    // are ignored, and a character other than '1' unticks, so "1x0" gives "100".
    const Case cases[] = {{"010", "010"}, {"0", "011"}, {"00000", "000"}, {"", "111"}, {"1x0", "100"}};
    for (const auto& c : cases) {
        std::vector<VersionEntry> entries{
            {true, runtime("1.6.0_45")}, {true, runtime("1.7.0_10")}, {true, runtime("1.8.0_51")}};
        page::applyCheckboxStates(entries, c.states);
        std::string selection;
        for (const auto& entry : entries) selection += entry.selected ? '1' : '0';
        EXPECT_EQ(selection, c.expected) << c.states;
    }
}

}  // namespace
}  // namespace qscrub
