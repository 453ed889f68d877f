#include "InstalledState.h"

#include <optional>

#include "files/FileUtils.h"
#include "msi/Msi.h"
#include "registry/Registry.h"
#include "sysinfo/SysInfo.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace au {

namespace {

bool fileExists(const std::string& path) {
    if (FileUtils::exists(path)) return true;
    LOG_WARNING("Expected AU executable " << path << " not found.");
    return false;
}

}  // namespace

std::string InstalledState::folder() {
    std::string base = SysInfo::getCommonProgramFilesDir();
    // Adds the separator only when needed, so a base with or without a trailing backslash gives
    // the same path. An empty base leaves the result relative.
    if (!base.empty() && base.back() != '\\') base += '\\';
    return base + kFolderRelativePath;
}

InstalledState InstalledState::fromVersionText(const std::string& text, const std::string& folder) {
    InstalledState result;
    runLogged(MRX_SITE, [&] {
        result.version.init(text);
        result.state = kComplete;
        for (const char* program : {"qucheck.exe", "qusched.exe", "qaureg.exe"}) {
            if (!fileExists(folder + "\\" + program)) {
                result.state = kIncomplete;
                break;
            }
        }
    });
    if (result.state == kNone) result.version = VersionDetails::FourPartVersion();
    return result;
}

InstalledState InstalledState::detect() {
    const SourceLocation here(srcloc::withoutExtension(__FILE__), "au::InstalledState::detect", __LINE__);
    std::string programs;
    if (!runLogged<std::exception>(here, [&] { programs = folder(); })) return InstalledState();
    std::optional<::msi::Database> package;
    try {
        package.emplace(::msi::Database::fromProduct(kProductCode));
    } catch (const std::exception&) {
        Logger::instance().writeRecord("No Old AU Version found", LogLevel::Trace, here);
        return InstalledState();
    }
    const std::optional<InstalledState> fromPackage =
        loggedOr(here, std::optional<InstalledState>(), [&]() -> std::optional<InstalledState> {
            const std::string version = package->getProperty("ProductVersion");
            Logger::instance().writeRecord("Found AU version in MSI: <" + version + ">", LogLevel::Trace,
                                           here);
            const InstalledState found = fromVersionText(version, programs);
            if (found.state != kNone) return found;
            return std::nullopt;
        });
    if (fromPackage) return *fromPackage;
    const std::optional<InstalledState> fromRegistry =
        loggedOr(here, std::optional<InstalledState>(), [&]() -> std::optional<InstalledState> {
            const std::string version = registryHKLM32.getString(kVersionFallback);
            Logger::instance().writeRecord("Found AU version in Registry: <" + version + ">", LogLevel::Trace,
                                           here);
            return fromVersionText(version, programs);
        });
    if (fromRegistry) return *fromRegistry;
    Logger::instance().writeRecord("Error initializing AU state", LogLevel::Warning, here);
    return InstalledState();
}

}  // namespace au
