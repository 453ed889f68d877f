/*
 * Checks how an install folder is added to a command line as a quoted INSTALLDIR property. The
 * outcome tells whether the text was appended, and in each refused case the tests compare, the
 * line must be left exactly as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "inventory/InstallDirProperty.h"

namespace {

TEST(AppendInstallDirProperty, QuotesOnceAndRefusesWhatCouldEndTheValue) {
    struct Row {
        std::optional<std::string> folder;
        InstallDirOutcome outcome;
        const char* line;  // after " REBOOT=ReallySuppress"
    };
    // One surrounding pair of quotes is taken off before new ones are put on, so a bare and a
    // quoted folder give the same line. A quote that remains would close the value early and let
    // the rest be read as further properties, such as REBOOT=Force. An empty folder is still
    // appended, unlike an absent one.
    const Row rows[] = {
        {std::nullopt, InstallDirOutcome::NoFolder, " REBOOT=ReallySuppress"},
        {std::string("C:\\P Q\\x"), InstallDirOutcome::Appended,
         " REBOOT=ReallySuppress INSTALLDIR=\"C:\\P Q\\x\" "},
        {std::string("\"C:\\P Q\\x\""), InstallDirOutcome::Appended,
         " REBOOT=ReallySuppress INSTALLDIR=\"C:\\P Q\\x\" "},
        {std::string(""), InstallDirOutcome::Appended, " REBOOT=ReallySuppress INSTALLDIR=\"\" "},
        {std::string("C:\\a\" REBOOT=Force \"x"), InstallDirOutcome::InnerQuote, " REBOOT=ReallySuppress"},
        {std::string("\"C:\\a\" \"b\""), InstallDirOutcome::InnerQuote, " REBOOT=ReallySuppress"},
        {std::string("\"C:\\a"), InstallDirOutcome::InnerQuote, " REBOOT=ReallySuppress"},
        {std::string("\""), InstallDirOutcome::InnerQuote, " REBOOT=ReallySuppress"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder.value_or("(none)"));
        std::string line = " REBOOT=ReallySuppress";
        EXPECT_EQ(appendInstallDirProperty(row.folder, line), row.outcome);
        EXPECT_EQ(line, row.line);
    }
}

TEST(AppendInstallDirProperty, RefusesRatherThanCuts) {
    const std::string start(100, 'x');
    // " INSTALLDIR=\"" + folder + "\" " is 15 characters around the folder.
    const std::string fits(2047 - 100 - 15, 'f');
    std::string line = start;
    EXPECT_EQ(appendInstallDirProperty(fits, line), InstallDirOutcome::Appended);
    EXPECT_EQ(line.size(), 2047u);
    EXPECT_EQ(line.back(), ' ');
    line = start;
    // One more character would make 2048; the folder is refused whole, since a shortened path
    // would name a different folder.
    EXPECT_EQ(appendInstallDirProperty(fits + "f", line), InstallDirOutcome::DoesNotFit);
    EXPECT_EQ(line, start);
    line.clear();
    // The property needs 15 + 4 = 19 characters, more than the limit of 10 given here.
    EXPECT_EQ(appendInstallDirProperty(std::string("C:\\a"), line, 10), InstallDirOutcome::DoesNotFit);
}

}  // namespace
