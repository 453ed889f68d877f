#pragma once

#include <string>

namespace settings {

// Whether an elevated installer may take options from the file at `utf8Path`: the file, and the two
// folders above it, must be owned by the built-in Administrators, SYSTEM, TrustedInstaller or the
// process's own user, and no other account may be allowed to change the file (write, append, delete,
// re-permission, take ownership) or to remove or replace entries of those folders. A file that does not exist
// is safe. Answers false when the security cannot be read.
bool isWritableOnlyByAdministrators(const std::string& utf8Path);

// True when the process runs with the built-in Administrators group enabled in its token.
bool isProcessElevated();

}  // namespace settings
