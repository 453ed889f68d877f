#pragma once

#include <cstdint>
#include <string>

// The shortcut hand-off behind Executor::ExecProcessAsDesktopUser, apart so that it can be driven
// with another shell program and work root.
namespace desktopshell {

// Writes a fresh shortcut <workRoot>\Corvane\tmpinstall\quilltmp.lnk to the application with the
// arguments, runs `shellProgram` with the shortcut's path and waits for it, then deletes the
// shortcut and the "tmpinstall" folder. Returns 0 once the shell ran, else a system error code:
// ERROR_PATH_NOT_FOUND for an empty work root; ERROR_ACCESS_DENIED when "Corvane" or "tmpinstall"
// is not a plain directory (a junction or link) or a leftover at the shortcut's name is not a plain
// file. The folders are held open while in use so that they cannot be swapped for a link. Never
// throws. Calls must not overlap.
std::uint32_t launchThroughShortcut(const std::string& shellProgram, const std::string& workRoot,
                                    const std::string& applicationPath, const std::string& arguments);

}  // namespace desktopshell
