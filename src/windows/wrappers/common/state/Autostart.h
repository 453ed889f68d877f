#pragma once

#include <string>

// Makes the update scheduler start at logon: when the 32-bit Run key has no "HelionQuillUpdateSched"
// value, sets it to the quoted path of "qusched.exe" under `commonProgramFilesDir`. An existing value
// (quoted, unquoted or anything else) is left as it is. Failures are logged.
void EnsureUpdateSchedulerAutostart(const std::string& commonProgramFilesDir);
// The same with the system's 32-bit common program files folder.
void EnsureUpdateSchedulerAutostart();

// The command line stored for the scheduler: the joined path in double quotes.
std::string updateSchedulerCommand(const std::string& commonProgramFilesDir);
