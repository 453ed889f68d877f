/*
 * Wraps one settings library context in an object that creates it, passes it to each call and
 * destroys it at the end. Calls go through the shared function table from api(), whose first use
 * also installs the Windows platform. Loads and single-value reads return the library's code,
 * while the convenience queries turn a failure into an empty or false answer.
 */
#include "SettingsConfig.h"

#include "WindowsSettingsPlatform.h"
#include "settings/SettingsCodes.h"

namespace settings {

SettingsConfig::SettingsConfig(settings_api::Validator validator, settings_api::KeyMapper mapper)
    : api_(api()), context_(api_.createContext()), validator_(validator), mapper_(mapper) {
    // Throwing here skips the destructor, so destroyContext is not called with a null context.
    if (!context_) throw Exception(kInternalError);
}

SettingsConfig::~SettingsConfig() { api_.destroyContext(context_); }

std::int32_t SettingsConfig::loadText(const std::string& text) {
    // The permission for keys without a value is read at the time of the call, so set it before
    // loading.
    return api_.loadText(context_, text.c_str(), validator_, mapper_, true, allowKeysWithoutValue_);
}

std::int32_t SettingsConfig::loadFile(const std::string& utf8Path) {
    return api_.loadFile(context_, utf8Path.c_str(), validator_, mapper_, true, allowKeysWithoutValue_);
}

std::int32_t SettingsConfig::save(const std::string& utf8Path) const {
    return api_.saveFile(context_, utf8Path.c_str());
}

std::int32_t SettingsConfig::removeKey(const std::string& key) {
    return api_.removeKey(context_, key.c_str());
}

std::string SettingsConfig::defaultPath() const {
    const char* path = nullptr;
    // A failed lookup gives an empty string, which callers have to tell from a real path.
    if (api_.getDefaultPath(context_, &path) != 0 || !path) return std::string();
    return path;
}

bool SettingsConfig::isEmpty() const {
    bool empty = true;
    // A failed query answers false, the same as a set that holds something.
    return api_.isEmpty(context_, &empty) == 0 && empty;
}

bool SettingsConfig::isEqual(const SettingsConfig& other) const {
    bool equal = false;
    return api_.isEqual(context_, other.context_, &equal) == 0 && equal;
}

std::vector<std::int32_t> SettingsConfig::errorLines() const {
    const std::int32_t* lines = nullptr;
    std::int32_t count = 0;
    if (api_.getErrorLines(context_, &lines, &count) != 0 || !lines) return {};
    // Copies the lines, so the result does not depend on the library's array.
    return std::vector<std::int32_t>(lines, lines + count);
}

std::int32_t SettingsConfig::getString(const std::string& key, std::string& value) const {
    const char* text = nullptr;
    const std::int32_t code = api_.getString(context_, key.c_str(), &text);
    // On failure `value` keeps what the caller had in it; a null text with code 0 becomes an empty
    // string.
    if (code == 0) value = text ? text : "";
    return code;
}

std::int32_t SettingsConfig::getInt(const std::string& key, std::int32_t& value) const {
    return api_.getInt(context_, key.c_str(), &value);
}

std::int32_t SettingsConfig::getBool(const std::string& key, bool& value) const {
    return api_.getBool(context_, key.c_str(), &value);
}

}  // namespace settings
