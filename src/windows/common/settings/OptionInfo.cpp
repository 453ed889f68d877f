/*
 * Holds the fixed table of install options and answers two questions about it: which row a command
 * line argument matches, and whether a name takes an enable-type value. Both lookups depend on row
 * positions as well as names, so the row order and the two index constants must change together.
 * The table is built once on first use and is constant afterwards, so a row pointer handed out
 * stays valid while the program runs.
 */
#include "OptionInfo.h"

#include "tstrings/tstrings.h"

namespace settings {

namespace {

// Covers indexes 0 to 24, INSTALL_SILENT to NOSTARTMENU; inserting a row among them means raising
// this count and kFirstSwitchRow alike.
constexpr std::size_t kEnableTypeRows = 25;
constexpr std::size_t kFirstSwitchRow = 42;  // index of "/s"

// Each flag letter found sets one field, whatever its position; a letter left out leaves the field
// false.
OptionInfo row(const char* name, const char* flags = "") {
    OptionInfo info;
    info.name = name;
    const std::string set = flags;
    info.exported = set.find('E') != std::string::npos;
    info.forwarded = set.find('F') != std::string::npos;
    info.msiArgument = set.find('M') != std::string::npos;
    info.prefixMatch = set.find('P') != std::string::npos;
    info.readableFile = set.find('R') != std::string::npos;
    info.plainTextFile = set.find('T') != std::string::npos;
    info.enterpriseOnly = set.find('X') != std::string::npos;
    return info;
}

}  // namespace

const std::vector<OptionInfo>& optionTable() {
    // Flags: E exported, F forwarded, M msiArgument, P prefixMatch, R readableFile, T plainTextFile,
    // X enterpriseOnly.
    static const std::vector<OptionInfo> table = {
        row("INSTALL_SILENT", "EF"),
        row("STATIC", "F"),
        row("AUTO_UPDATE", "EF"),
        row("SPONSORS", "EF"),
        row("WEB_QUILL", "F"),
        row("WEB_ANALYTICS", "EF"),
        row("EULA", "EF"),
        row("OEMUPDATE", "F"),
        row("DYNAMICBASELINEOFF"),
        row("NO_VERIFY"),
        row("REPAIRMODE", "F"),
        row("LAUNCHEDFROMQPT"),
        row("REMOVEOUTOFDATEQVMS"),
        row("FAMILYUPGRADE"),
        row("RUNONCE"),
        row("PIP", "F"),
        row("REINSTALL_NO_PROMPT", "F"),
        row("TEST_FINAL_DIALOG"),
        row("TEST_PROGRESS_DIALOG"),
        row("TEST_WELCOME_DIALOG"),
        row("TEST_CHANGE_DIALOG"),
        row("TEST_SETUPERROR_DIALOG"),
        row("TEST_ERRORHELP_DIALOG"),
        row("TEST_RETRYSPLASH_DIALOG"),
        row("NOSTARTMENU", "EF"),
        row("INSTALLDIR", "F"),
        row("/INSTALLDIRPUBQVM", "F"),
        row("INSTALLCFG", "F"),
        row("ProductCode", "F"),
        row("COUNTRYOVERRIDE"),
        row("/installurl"),
        row("/installmethod", "F"),
        row("SPONSORPREF"),
        row("ADDLOCAL", "M"),
        row("REBOOT", "M"),
        row("USAGETRACKER_CFG", "FRTX"),
        row("DEPLOYMENT_RULE_SET", "FRX"),
        row("MSI_CMDLINE"),
        row("CMDLINE"),
        row("WEB_QUILL_SECURITY_LEVEL", "F"),
        row("/lang"),
        row("TEST_CONFIG_FILE_ERRORS"),
        row("/s"),
        row("/h"),
        row("-download"),
        row("-no_override"),
        row("/q", "MP"),
        row("/l", "MP"),
    };
    return table;
}

const OptionInfo* findOption(const std::string& argument) {
    const std::size_t separator = argument.find_first_of("=:");
    const bool keyOption = separator != std::string::npos;
    const std::string name = tstrings::toLower(keyOption ? argument.substr(0, separator) : argument);
    const auto& table = optionTable();
    for (std::size_t index = 0; index < table.size(); ++index) {
        // Skips the switch rows for an argument with a separator and the key rows for one without.
        // "/lang=1033" is therefore compared with indexes 0 to 41 only, where the "/l" prefix row
        // cannot catch it.
        if ((index >= kFirstSwitchRow) == keyOption) continue;
        const std::string rowName = tstrings::toLower(table[index].name);
        // For a prefix row only the first characters count: "/qn" matches "/q" on two characters,
        // while a name shorter than the row's cannot match.
        const bool matches =
            table[index].prefixMatch ? name.compare(0, rowName.size(), rowName) == 0 : name == rowName;
        if (matches) return &table[index];
    }
    return nullptr;
}

// Unlike findOption this compares case as well, so the name must have the table's spelling: "EULA"
// gives true, "eula" false.
bool isEnableTypeOption(const std::string& name) {
    const auto& table = optionTable();
    for (std::size_t index = 0; index < kEnableTypeRows; ++index) {
        if (table[index].name == name) return true;
    }
    return false;
}

}  // namespace settings
