/*
 * Answers the run's questions about its options from one InstallConfigData, which load creates and
 * fills. While there is none, the queries answer false, 0 or empty text, and the actions do
 * nothing or report failure. A std::exception thrown in load or in a query by option name is
 * logged and becomes the same kind of answer.
 */
#include "OptionsAdapter.h"

#include "InstallConfigData.h"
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
    try {
        options_ = std::make_unique<InstallConfigData>(module_);
        return options_->LoadConfigSettings(commandLine);
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    // Only a throw drops the object. When LoadConfigSettings returns a failure code instead, the
    // object stays, so showConfigFileError can still report that code.
    options_.reset();
    return 1;
}

bool OptionsAdapter::isSet(const std::string& name) {
    try {
        return options_ && options_->IsOptionSet(name);
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
        return false;
    }
}

bool OptionsAdapter::boolValue(const std::string& name) {
    try {
        return options_ && options_->IsOptionEnabled(name);
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
        return false;
    }
}

std::string OptionsAdapter::textValue(const std::string& name) {
    try {
        if (!options_ || !options_->IsOptionSet(name)) return std::string();
        return isInstallerText(name) ? options_->GetOptionAnsi(name) : options_->GetOptionText(name);
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
        return std::string();
    }
}

int OptionsAdapter::intValue(const std::string& name) {
    try {
        // 0 also stands for an option that is not set; isSet tells the two apart.
        return options_ && options_->IsOptionSet(name) ? options_->GetOptionInt(name) : 0;
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
        return 0;
    }
}

// Without loaded options this returns 1, which prepareInstallation takes as a failed export and
// ends the run before the Windows Installer starts.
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
