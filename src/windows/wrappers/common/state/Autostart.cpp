/*
 * Makes sure the update scheduler is registered to start from the machine-wide Run key. The
 * overload without arguments looks up the common program files folder and passes it to the other,
 * which writes the value if it is missing. Failures are logged and not passed on, so the caller
 * cannot tell whether the value was written.
 */
#include "Autostart.h"

#include <exception>

#include "Registry.h"
#include "StateKeys.h"
#include "SysInfo.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

std::string updateSchedulerCommand(const std::string& commonProgramFilesDir) {
    std::string folder = commonProgramFilesDir;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // Trailing separators are gone by now, so exactly one is put between folder and file.
    const std::string path =
        folder.empty() ? state::kSchedulerRelativePath : folder + "\\" + state::kSchedulerRelativePath;
    // Quoted: the path has blanks, and an unquoted one would let "C:\Program.exe" run in its place.
    return "\"" + path + "\"";
}

void EnsureUpdateSchedulerAutostart(const std::string& commonProgramFilesDir) {
    try {
        // An existing value is kept whatever command it holds.
        if (registryHKLM32.hasValue(std::string(state::kRunKey) + "\\" + state::kSchedulerValue)) return;
        registryHKLM32.open(state::kRunKey, Registry::Mode::Create)
            .setString(state::kSchedulerValue, updateSchedulerCommand(commonProgramFilesDir));
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
}

void EnsureUpdateSchedulerAutostart() {
    std::string folder;
    try {
        folder = SysInfo::getCommonProgramFilesDir();
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
        // Without the folder there is no full path to register, so nothing is written.
        return;
    } catch (...) {
        logUnknownException(MRX_HERE);
        return;
    }
    EnsureUpdateSchedulerAutostart(folder);
}
