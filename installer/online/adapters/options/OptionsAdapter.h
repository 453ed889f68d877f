#pragma once

// The run sequence's option set over InstallConfigData: built and loaded in one step, and read
// without exceptions (a query that fails reads as "not set").

#include <windows.h>

#include <memory>

#include "online/Services.h"

class InstallConfigData;

namespace online {

class OptionsAdapter : public OptionSet {
  public:
    explicit OptionsAdapter(HMODULE module);
    ~OptionsAdapter() override;

    // Builds the option set and loads every source; non-zero (already reported and logged) on failure,
    // including a failure to build the set.
    int load(const std::wstring& commandLine) override;
    bool isSet(const std::string& name) override;
    bool boolValue(const std::string& name) override;
    std::string textValue(const std::string& name) override;
    int intValue(const std::string& name) override;
    int exportConfigSettings() override;
    void restoreConfigSettings() override;
    void showConfigFileError(int code, const std::string& fileName) override;

    // The Windows Installer log path given with "/l", empty for none or before loading.
    std::string msiLogPath() const;
    // The loaded option set, for subsystems that take it whole; null before a successful build.
    const InstallConfigData* configData() const noexcept { return options_.get(); }

  private:
    HMODULE module_;
    std::unique_ptr<InstallConfigData> options_;
};

}  // namespace online
