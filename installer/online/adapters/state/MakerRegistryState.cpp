#include "MakerRegistryState.h"

#include <windows.h>

#include <cstring>

#include "state/Autostart.h"
#include "xml/Country.h"
#include "state/MakerState.h"
#include "state/UpdatePolicy.h"

namespace online {

bool MakerRegistryState::appendInstallStatus(const std::string& text) { return AppendInstallStatus(text); }

std::optional<std::string> MakerRegistryState::getQuillworksValue(const std::string& name) {
    std::string text;
    if (GetQuillworksValue(name.c_str(), text)) return text;
    return std::nullopt;
}

bool MakerRegistryState::setPolicyValue(const std::optional<std::string>& value, const std::string& name) {
    return SetPolicyValue(value ? value->c_str() : nullptr, name.c_str());
}

void MakerRegistryState::setSilentInstallFlag() { SetSilentInstallFlag(); }

void MakerRegistryState::clearSilentInstallFlag() { ClearSilentInstallFlag(); }

RegistryError MakerRegistryState::clearMsiStatus() { return static_cast<RegistryError>(ClearMSIStatus()); }

RegistryError MakerRegistryState::getMsiStatus(int& statusError, int& extendedError) {
    DWORD error = 0, extended = 0;
    const LONG result = GetMSIStatus(error, extended);
    statusError = static_cast<int>(error);
    extendedError = static_cast<int>(extended);
    return static_cast<RegistryError>(result);
}

bool MakerRegistryState::queryCurMsiValue(std::string& value) {
    char buffer[100] = {};
    DWORD size = sizeof(buffer);
    if (!QueryCurMSIValue(buffer, &size)) return false;
    value.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return true;
}

void MakerRegistryState::resetUpdatePolicy() { ResetUpdatePolicy(); }

void MakerRegistryState::ensureUpdateSchedulerAutostart() { EnsureUpdateSchedulerAutostart(); }

std::string MakerRegistryState::storePingSettings(const PingSettings& values) {
    char country[3] = {};
    values.countryCode.copy(country, 2);
    PingSettingsSource source;
    source.pingsEnabled = values.pingsEnabled;
    source.installMethod = values.installMethod;
    source.postStatusUrl = values.postStatusAddress;
    source.countryCode = country;
    source.lookUpCountry = [&values, &country] {
        CountryStore store;
        store.load = []() -> std::optional<std::string> {
            char stored[3] = {};
            if (!GetPolicyValue("Country", stored, sizeof(stored))) return std::nullopt;
            return std::string(stored, strnlen(stored, sizeof(stored)));
        };
        store.save = [](const std::string& code) { SetPolicyValue(code.c_str(), "Country"); };
        std::string code;
        const bool known = GetCountry(values.countryLookupAddress, store, code);
        code.copy(country, 2);
        return known;
    };
    StorePingSettings(source);
    return std::string(country, strnlen(country, sizeof(country)));
}

std::optional<std::string> MakerRegistryState::deployStatus() {
    std::string status;
    if (GetRegDeployStatus(status)) return status;
    return std::nullopt;
}

unsigned MakerRegistryState::lastError() { return GetLastError(); }

}  // namespace online
