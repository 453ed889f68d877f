#include "AutoUpdateInstall.h"

#include "Config.h"
#include "InstalledState.h"
#include "msi/Msi.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace au::msi {

namespace {

SourceLocation at(const char* function, int line) {
    return SourceLocation(srcloc::withoutExtension(__FILE__), function, line);
}

// Takes the caller's function and line so that the record points there and not at this helper.
void record(const std::string& text, LogLevel level, const char* function, int line) {
    Logger::instance().writeRecord(text, level, at(function, line));
}

}  // namespace

void uninstall::operator()() const {
    constexpr const char* kFunction = "au::msi::uninstall::operator ()";
    runLogged(at(kFunction, __LINE__), [&] {
        const InstalledState installed = InstalledState::detect();
        if (installed.state == InstalledState::kNone || installed.version.item(0) < 2) return;
        ::msi::removeProduct(::msi::ActionData::removalRequest(kProductCode));
    });
}

void install::doInstall(const InstallRequest& request) {
    constexpr const char* kFunction = "au::msi::install::doInstall";
    ::msi::ActionData action = ::msi::ActionData::installRequest(request.packagePath);
    action.uiLevel = ::msi::ActionData::kUiLevelNone;
    if (request.enable) {
        record("Auto Update is enabled", LogLevel::Trace, kFunction, __LINE__);
    } else {
        record("Auto Update is disabled via configuration settings", LogLevel::Trace, kFunction, __LINE__);
        // The package is still installed when updates are disabled; this property carries the
        // choice to it.
        action.properties["DISABLE"] = "1";
    }
    ::msi::installProduct(action);
}

std::int32_t install::operator()(const InstallRequest& request) const {
    constexpr const char* kFunction = "au::msi::install::operator ()";
    std::int32_t result = kFailed;
    // Hand-written: a Windows Installer failure's status becomes the result.
    try {
        const InstalledState installed = InstalledState::detect();
        const VersionDetails::FourPartVersion bundled(kBundledVersion);
        if (installed.state == InstalledState::kComplete && installed.version >= bundled) {
            record("AU is not upgradeable - Installed version (" + installed.version.text() + ")" +
                       " >= the bundled version (" + kBundledVersion + ").",
                   LogLevel::Info, kFunction, __LINE__);
            return kNotUpgradeable;
        }
        Schedule schedule = makeRandomSchedule();
        bool carrySchedule = false;
        int notifyType = 0;
        if (installed.state == InstalledState::kComplete) {
            const bool current =
                installed.version >= VersionDetails::FourPartVersion(kFirstCurrentLayoutVersion);
            Config old(current ? Layout::Current : Layout::Legacy);
            schedule = old.getSchedule(carrySchedule);
            if (!carrySchedule) {
                record("Failed to get existing AU schedule setting.", LogLevel::Warning, kFunction, __LINE__);
            }
            notifyType = old.getNotifyType();
        }
        if (installed.state != InstalledState::kNone) {
            // The old component goes only for a package the Windows Installer can open: one that is
            // missing or is no package leaves it installed, with the failure's status as the result.
            const ::msi::Database replacement(request.packagePath);
            uninstall()();
        }
        doInstall(request);
        Config settings(Layout::Current);
        if (carrySchedule) settings.setSchedule(schedule);
        settings.setNotifyType(notifyType);
        result = 0;
    } catch (const ::msi::Error& error) {
        logCaughtException(error, at(kFunction, __LINE__));
        if (error.status() != 0) result = static_cast<std::int32_t>(error.status());
    } catch (const std::exception& error) {
        logCaughtException(error, at(kFunction, __LINE__));
    } catch (...) {
        logUnknownException(at(kFunction, __LINE__));
    }
    return result;
}

}  // namespace au::msi
