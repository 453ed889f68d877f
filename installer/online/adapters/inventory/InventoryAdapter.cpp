#include "InventoryAdapter.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "settings/InstallConfigData.h"
#include "inventory/QuillEnvironment.h"
#include "inventory/ReinstallCase.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

namespace {

InstalledRuntime toRuntime(const InstalledQuill& record) {
    return InstalledRuntime{record.kind, record.architecture, versionTextOrEmpty(record.version),
                            record.home};
}

InstalledQuill toRecord(const InstalledRuntime& runtime) {
    InstalledQuill record;
    record.kind = runtime.productType;
    record.architecture = runtime.architecture;
    record.version = QuillVersionDetails().truncate(0);
    if (!runtime.version.empty()) record.version = QuillVersionDetails(runtime.version);
    record.home = runtime.homeDirectory;
    return record;
}

}  // namespace

InventoryAdapter::InventoryAdapter(Bundle own, std::function<const InstallConfigData*()> options)
    : own_(std::move(own)), options_(std::move(options)) {}

std::vector<InstalledRuntime> InventoryAdapter::detect(unsigned filter) {
    std::vector<InstalledRuntime> runtimes;
    for (const auto& record : QuillEnvironment::detect(filter)) runtimes.push_back(toRuntime(record));
    return runtimes;
}

bool InventoryAdapter::isThisAFamilyUpgrade(const std::vector<InstalledRuntime>& installed) {
    // A runtime whose version could not be told is no reason to refuse the installation.
    return loggedOr<std::exception>(MRX_SITE, false, [&] {
        std::vector<InstalledQuill> records;
        for (const auto& runtime : installed) records.push_back(toRecord(runtime));
        return IsThisAFamilyUpgrade(own_, records);
    });
}

ReinstallAnswer InventoryAdapter::checkForReinstallCase(const UiLocale& locale) {
    const InstallConfigData* options = options_ ? options_() : nullptr;
    if (!options) MRX_THROW(std::logic_error, "the reinstall check needs the loaded options");
    const int answer = CheckForReinstallCase(*options, own_, locale.languageId, pendingRemovals_);
    if (answer == 0) return ReinstallAnswer::StopWithoutError;
    return answer < 0 ? ReinstallAnswer::Refuse : ReinstallAnswer::GoOn;
}

void InventoryAdapter::removeSameReleaseBuilds() {
    const std::vector<InstalledQuill> removals = std::exchange(pendingRemovals_, {});
    ::removeSameReleaseBuilds(removals);
}

std::string InventoryAdapter::defaultInstallFolder() { return getDefaultInstallDir(own_); }

std::string InventoryAdapter::installDirProperty(const std::string& folder, const std::string& commandLine) {
    std::string line = commandLine;
    if (appendInstallDirPropertyLogged(folder, line) != InstallDirOutcome::Appended) return std::string();
    return line.substr(commandLine.size());
}

std::optional<InstalledRuntime> InventoryAdapter::fromMsi(const std::string& packagePath) {
    return toRuntime(QuillEnvironment::fromMsi(packagePath));
}

}  // namespace online
