#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OptionInfo.h"
#include "SettingsConfig.h"
#include "settings/SettingsCodes.h"

// Every option that steers an installation, read from the command line, the install configuration
// file (INSTALLCFG) and the per-machine runtime settings file over the built-in defaults, checked and
// combined into the working set. One per run, created and used by the run sequence on the main thread.
//
// Failures are reported in one way: the message of the program's string table for the settings code,
// shown in a message box unless the run is silent, always logged, and returned as the code.
class InstallConfigData {
  public:
    // Shows one message box (caption, text); the default shows it through MessageBoxRequest.
    using MessageShower = std::function<void(const std::string& caption, const std::string& text)>;

    // Builds the option table, the validator and the key mapper and the three sets, and loads the
    // defaults into the working set. `module` holds the string tables. settings::Exception with the code
    // of a failed settings_api call.
    explicit InstallConfigData(HMODULE module, MessageShower shower = MessageShower());
    ~InstallConfigData();
    InstallConfigData(const InstallConfigData&) = delete;
    InstallConfigData& operator=(const InstallConfigData&) = delete;

    // Loads every source from the process's whole command line (UTF-16). 0, or the settings code of
    // the first failure (already reported); the run stops when it is not 0. Call once.
    std::int32_t LoadConfigSettings(const std::wstring& commandLine);

    bool IsInstallerEnterprise() const noexcept { return enterprise_; }
    // The Windows Installer log path given after "/l" (UTF-8), empty otherwise.
    const std::string& GetMsiLogPath() const noexcept { return msiLogPath_; }

    // Queries on the working set. The value reads throw settings::Exception with the settings code
    // (303 absent, 301 no value or wrong type); ask for presence first.
    bool IsSwitchSet(const std::string& name) const;
    bool IsOptionSet(const std::string& name) const;
    std::int32_t GetOptionInt(const std::string& name) const;
    bool IsOptionEnabled(const std::string& name) const;
    std::string GetOptionText(const std::string& name) const;
    std::string GetOptionAnsi(const std::string& name) const;
    std::string GetAddLocalOrDefault(const std::string& defaultText) const;
    bool IsPublicFeatureSelected() const;
    // "/s", "-download" or INSTALL_SILENT enabled.
    bool IsSilent() const;

    // After a successful installation: writes the runtime's own options to the runtime settings file,
    // or deletes the file when none remain. 0 or the settings code of a failed save (reported).
    std::int32_t ExportConfigSettings();
    // Puts the runtime settings file back as it was found. 0 or the code of a failed save.
    std::int32_t RestoreConfigSettings();

    // The message of `code` with `text` in its first "%s", in a box unless `silent`, always in the log.
    // 313 names the line of `loaded`'s last load ("<line number>" without one). True when the code has
    // a message (0 reports nothing and counts as reported).
    bool ReportSettingsCode(std::int32_t code, const std::string& text, bool silent,
                            const settings::SettingsConfig* loaded = nullptr) const;

    // The message text (ANSI, at most 1,023 characters) of a code, "" when it has none.
    std::string SettingsCodeMessage(std::int32_t code, const std::string& text,
                                    const settings::SettingsConfig* loaded) const;

    // The CMDLINE text built from a set: ' NAME="value"' per forwarded option present, with embedded
    // double quotes doubled. It stays UTF-8 like every value of the sets (an ANSI text would not pass the
    // library's plain-text check); the run sequence reads it with GetOptionAnsi.
    static std::string BuildCmdline(const settings::SettingsConfig& set);

    const settings::SettingsConfig& workingSet() const noexcept { return *working_; }
    const settings::SettingsConfig& exportSet() const noexcept { return *export_; }
    const settings::SettingsConfig& backupSet() const noexcept { return *backup_; }

  private:
    struct Rules;

    void InitConfig();
    std::int32_t ImportArgsConfigSettings(settings::SettingsConfig& set, bool silent);
    std::int32_t ImportRuntimeConfigSettings(settings::SettingsConfig& set, bool silent);
    std::int32_t ImportInstallConfigSettings(settings::SettingsConfig& set, const std::string& path,
                                             bool silent);
    std::int32_t ImportAllSources(settings::SettingsConfig& set, bool silent);
    std::int32_t CheckParams(const settings::SettingsConfig& set, bool silent);
    std::int32_t CheckParam(const settings::OptionInfo& row, const std::string& value,
                            std::string& text) const;
    std::int32_t ExportConfigSettings(const settings::SettingsConfig& set, bool silent);
    void RemoveRuntimeFile() const;
    void Dump(const settings::SettingsConfig& set, const std::string& title) const;
    static bool IsPresent(const settings::SettingsConfig& set, const std::string& name);

    HMODULE module_;
    MessageShower shower_;
    std::unique_ptr<Rules> rules_;
    std::unique_ptr<settings::SettingsConfig> working_;
    std::unique_ptr<settings::SettingsConfig> export_;
    std::unique_ptr<settings::SettingsConfig> backup_;
    std::vector<std::string> arguments_;  // UTF-8, the program path first
    std::string installConfigPath_;
    std::string msiLogPath_;
    bool enterprise_ = false;
    bool defaultsLoaded_ = false;
};
