#pragma once

#include "settings/Platform.h"
#include "settings/SettingsApi.h"

namespace settings {

// The settings library on Windows: the table of settings_api operations, with the real platform
// installed on first use. Any thread may call it; the table never changes afterwards.
const settings_api::Table& api();

// The Windows file system, folders and security for the settings library.
class WindowsSettingsPlatform : public settings_impl::IPlatform {
  public:
    std::string currentDirectory() const override;
    std::string commonDataFolder() const override;
    ReadStatus readFile(const settings_impl::FileName& file, std::size_t limit,
                        std::string& bytes) const override;
    bool fileExists(const settings_impl::FileName& file) const override;
    bool createFolder(const std::string& folder) const override;
    WriteStatus rewriteFile(const settings_impl::FileName& file, const std::string& bytes) const override;
    // The file's security descriptor: full access for the built-in Administrators, read access for the
    // account domain's Users group of the current user and for Everyone.
    WriteStatus createFile(const settings_impl::FileName& file, const std::string& bytes) const override;

    // "D:(A;;FA;;;BA)(A;;FR;;;<domain users SID>)(A;;FR;;;WD)"; settings::Exception 304 when the
    // process token's user or its account domain cannot be had.
    static std::wstring newFileSecurityDescriptor();
};

}  // namespace settings
