#include "OptionsAdapter.h"

#include "settings/InstallConfigData.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

namespace {

// These go to the Windows Installer, which takes them in the ANSI code page; the installation folder
// also goes to the folder screen, which takes that code page too (as the shell's picker answers it).
bool isInstallerText(const std::string& name) {
    return name == "CMDLINE" || name == "MSI_CMDLINE" || name == "INSTALLDIR";
}

}  // namespace

OptionsAdapter::OptionsAdapter(HMODULE module) : module_(module) {}

OptionsAdapter::~OptionsAdapter() = default;

int OptionsAdapter::load(const std::wstring& commandLine) {
    int status = 1;
    const bool loaded = runLogged(MRX_SITE, [&] {
        options_ = std::make_unique<InstallConfigData>(module_);
        status = options_->LoadConfigSettings(commandLine);
    });
    if (loaded) return status;
    options_.reset();
    return 1;
}

bool OptionsAdapter::isSet(const std::string& name) {
    return loggedOr<std::exception>(MRX_SITE, false, [&] { return options_ && options_->IsOptionSet(name); });
}

bool OptionsAdapter::boolValue(const std::string& name) {
    return loggedOr<std::exception>(MRX_SITE, false,
                                    [&] { return options_ && options_->IsOptionEnabled(name); });
}

std::string OptionsAdapter::textValue(const std::string& name) {
    return loggedOr<std::exception>(MRX_SITE, std::string(), [&]() -> std::string {
        if (!options_ || !options_->IsOptionSet(name)) return std::string();
        return isInstallerText(name) ? options_->GetOptionAnsi(name) : options_->GetOptionText(name);
    });
}

int OptionsAdapter::intValue(const std::string& name) {
    return loggedOr<std::exception>(MRX_SITE, 0, [&]() -> int {
        return options_ && options_->IsOptionSet(name) ? options_->GetOptionInt(name) : 0;
    });
}

int OptionsAdapter::exportConfigSettings() { return options_ ? options_->ExportConfigSettings() : 1; }

void OptionsAdapter::restoreConfigSettings() {
    if (options_) options_->RestoreConfigSettings();
}

void OptionsAdapter::showConfigFileError(int code, const std::string& fileName) {
    if (options_) options_->ReportSettingsCode(code, fileName, options_->IsSilent());
}

std::string OptionsAdapter::msiLogPath() const {
    return options_ ? options_->GetMsiLogPath() : std::string();
}

}  // namespace online
