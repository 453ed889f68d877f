#include <gtest/gtest.h>

#include <string>

#include "settings/OptionInfo.h"
#include "RowName.h"

namespace {

struct MatchCase {
    std::string argument;
    std::string row;  // "" for no match
};

class FindOption : public testing::TestWithParam<MatchCase> {};

TEST_P(FindOption, MatchesTheRow) {
    const settings::OptionInfo* row = settings::findOption(GetParam().argument);
    EXPECT_EQ(row ? row->name : std::string(), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, FindOption,
    testing::Values(MatchCase{"install_silent=Enable", "INSTALL_SILENT"},
                    MatchCase{"INSTALLDIR:C:\\x", "INSTALLDIR"}, MatchCase{"INSTALLDIR", ""},
                    MatchCase{"/s", "/s"}, MatchCase{"/S", "/s"}, MatchCase{"/s=1", ""},
                    MatchCase{"/qn", "/q"}, MatchCase{"/QB!", "/q"}, MatchCase{"/l*v", "/l"},
                    MatchCase{"/lang=1031", "/lang"}, MatchCase{"/lang", "/l"},
                    MatchCase{"-DOWNLOAD", "-download"}, MatchCase{"productcode={X}", "ProductCode"},
                    MatchCase{"/installurl=https://x", "/installurl"}, MatchCase{"INSTALL", ""},
                    MatchCase{"INSTALL_SILENTX=1", ""}, MatchCase{"=1", ""}, MatchCase{"bogus", ""}),
    [](const auto& info) { return rowname::of(info.param.argument); });

TEST(OptionTable, RowsAndFlags) {
    const auto& table = settings::optionTable();
    // Later checks use fixed indexes, so a row inserted in the middle shifts them and they have to
    // be adjusted with it.
    ASSERT_EQ(table.size(), 48u);
    EXPECT_EQ(table.front().name, "INSTALL_SILENT");
    EXPECT_EQ(table[24].name, "NOSTARTMENU");
    EXPECT_EQ(table[42].name, "/s");
    EXPECT_EQ(table.back().name, "/l");
    std::string exported;
    std::string forwarded;
    for (const auto& row : table) {
        if (row.exported) exported += row.name + " ";
        if (row.forwarded) forwarded += row.name + " ";
    }
    EXPECT_EQ(exported, "INSTALL_SILENT AUTO_UPDATE SPONSORS WEB_ANALYTICS EULA NOSTARTMENU ");
    EXPECT_EQ(
        forwarded,
        "INSTALL_SILENT STATIC AUTO_UPDATE SPONSORS WEB_QUILL WEB_ANALYTICS EULA OEMUPDATE REPAIRMODE PIP "
        "REINSTALL_NO_PROMPT NOSTARTMENU INSTALLDIR /INSTALLDIRPUBQVM INSTALLCFG ProductCode /installmethod "
        "USAGETRACKER_CFG DEPLOYMENT_RULE_SET WEB_QUILL_SECURITY_LEVEL ");
    // Rows 35 and 36 differ in plainTextFile alone among these three flags.
    EXPECT_TRUE(table[35].readableFile && table[35].plainTextFile && table[35].enterpriseOnly);
    EXPECT_TRUE(table[36].readableFile && !table[36].plainTextFile && table[36].enterpriseOnly);
    EXPECT_TRUE(table[33].msiArgument && table[34].msiArgument && !table[33].prefixMatch);
    EXPECT_TRUE(table[46].msiArgument && table[46].prefixMatch && table[47].msiArgument &&
                table[47].prefixMatch);
    EXPECT_TRUE(settings::isEnableTypeOption("TEST_RETRYSPLASH_DIALOG"));
    EXPECT_FALSE(settings::isEnableTypeOption("INSTALLDIR"));
}

}  // namespace
