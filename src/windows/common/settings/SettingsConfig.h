#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/SettingsApi.h"

namespace settings {

// One option set: a settings_api context and the rules every load through it uses (the shared
// validator and key mapper, stop on the first faulty line, and keys without values only when
// allowed). Operations answer with the settings code; reads put their result in the out argument.
class SettingsConfig {
  public:
    // settings::Exception with the code when the context cannot be created (200).
    SettingsConfig(settings_api::Validator validator, settings_api::KeyMapper mapper);
    ~SettingsConfig();
    SettingsConfig(const SettingsConfig&) = delete;
    SettingsConfig& operator=(const SettingsConfig&) = delete;

    void setAllowKeysWithoutValue(bool allow) noexcept { allowKeysWithoutValue_ = allow; }

    std::int32_t loadText(const std::string& text);
    std::int32_t loadFile(const std::string& utf8Path);
    std::int32_t save(const std::string& utf8Path) const;
    std::int32_t removeKey(const std::string& key);

    // The runtime settings file's path (UTF-8).
    std::string defaultPath() const;
    bool isEmpty() const;
    bool isEqual(const SettingsConfig& other) const;
    // Line indexes (0-based) recorded by the last load.
    std::vector<std::int32_t> errorLines() const;

    std::int32_t getString(const std::string& key, std::string& value) const;
    std::int32_t getInt(const std::string& key, std::int32_t& value) const;
    std::int32_t getBool(const std::string& key, bool& value) const;

  private:
    const settings_api::Table& api_;
    settings_api::Context context_;
    settings_api::Validator validator_;
    settings_api::KeyMapper mapper_;
    bool allowKeysWithoutValue_ = false;
};

}  // namespace settings
