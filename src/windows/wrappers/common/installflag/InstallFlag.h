#pragma once

#include <string>
#include <vector>

// The installation flag: a file that a running installer holds open (share mode 0, deleted on close)
// so that other installer processes see an installation in progress. Main thread only.
// `userShellFolder` is the folder GetUserShellFolder gives; the file lives in
// <folder>\Corvane\Quill\QUILL_INSTALL_FLAG.

// The flag's path with its directories created; "" (logged) when a directory cannot be made.
std::string installFlagPath(const std::string& userShellFolder);
// The directories installFlagPath created in this process, outermost first, so that the end of the
// run can remove them again when they are left empty (and leave alone those it found).
std::vector<std::string> installFlagCreatedFolders();
// The empty file installFlagPath puts in the product folder it creates: a run that is killed cannot
// remove the folder, and the file tells the next run that the folder is an installer's, not the
// user's, so that it goes once nothing else is left in it.
constexpr const char* kRunFolderMarker = "QUILL_RUN_FOLDER";
// True only when another holder keeps the file open (deleting it is refused). A stale file left by an
// installer that ended is deleted on the way.
bool isInstallFlagBusy(const std::string& userShellFolder);
// Creates and holds the file for this process; false (logged) when that fails, e.g. when it is held.
bool acquireInstallFlag(const std::string& userShellFolder);
// The same two in the folder GetUserShellFolder gives; without it, the path is missing (logged).
bool isInstallFlagBusy();
bool acquireInstallFlag();
// Closes the held file, which removes it. Does nothing when not held.
void releaseInstallFlag();
// Whether this process holds the flag.
bool holdsInstallFlag();
// Whether this process has held the flag at some time: then the work folders were its own.
bool tookInstallFlag();
