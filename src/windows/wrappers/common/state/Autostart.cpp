#include "Autostart.h"

#include <exception>

#include "registry/Registry.h"
#include "StateKeys.h"
#include "sysinfo/SysInfo.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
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
    runLogged(MRX_SITE, [&] {
        if (registryHKLM32.hasValue(std::string(state::kRunKey) + "\\" + state::kSchedulerValue)) return;
        registryHKLM32.open(state::kRunKey, Registry::Mode::Create)
            .setString(state::kSchedulerValue, updateSchedulerCommand(commonProgramFilesDir));
    });
}

void EnsureUpdateSchedulerAutostart() {
    std::string folder;
    if (!runLogged(MRX_SITE, [&] { folder = SysInfo::getCommonProgramFilesDir(); })) return;
    EnsureUpdateSchedulerAutostart(folder);
}
