#pragma once

#include <string>
#include <vector>

namespace settings {

// One row of the install option table.
struct OptionInfo {
    std::string name;
    bool exported = false;        // belongs to the runtime; kept in the runtime settings file
    bool forwarded = false;       // handed to the runtime package inside CMDLINE
    bool msiArgument = false;     // a Windows Installer argument, collected into MSI_CMDLINE
    bool prefixMatch = false;     // an argument starting with the name matches; the name is stored
    bool readableFile = false;    // the value names a file that must open for reading
    bool plainTextFile = false;   // the value names a file expected to be plain text
    bool enterpriseOnly = false;  // accepted by an enterprise installer only
};

// The 48 rows in table order: the 42 key options, then the six switches ("/s" to "/l").
const std::vector<OptionInfo>& optionTable();

// The row an argument of the command line matches (rows in table order, the first match wins), or
// null. Before its first "=" or ":" an argument names a key option; without either it names a switch.
// Names compare without regard to ASCII case; prefix rows match the start of the name.
const OptionInfo* findOption(const std::string& argument);

// True for rows 1 to 25, whose values are "Enable", "Disable", "1" or "0".
bool isEnableTypeOption(const std::string& name);

}  // namespace settings
