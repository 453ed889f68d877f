/*
 * Forwards requests for platform, registry, network, installation and message services to free
 * functions and static helpers, converting types on the way. Several failed lookups become an
 * empty optional or an empty string, and Locale is reduced to UiLocale. Little state is held: com_
 * keeps the ComInitializer from initializeCom until uninitializeCom or destruction, and
 * msiLogPath_ supplies the log path for an installation. storePingSettings also reads and updates
 * the shared processValues().
 */
#include "Wiring.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "Autostart.h"
#include "BatchDeleter.h"
#include "ComInitializer.h"
#include "Country.h"
#include "DiskSpace.h"
#include "ExecuteInstallation.h"
#include "FileUtils.h"
#include "InstallFlag.h"
#include "Locale.h"
#include "MakerState.h"
#include "MessageBoxRequest.h"
#include "NetUtils.h"
#include "ProcessValues.h"
#include "Resource.h"
#include "SysInfo.h"
#include "UpdatePolicy.h"
#include "log/Logger.h"

namespace online {

namespace {

UiLocale toUiLocale(const Locale& locale) { return UiLocale{locale.langId(), locale.tag()}; }

// Copies of the launcher that older runtimes put into the system folders and that newer ones
// (8u20 and later for quill/quillw, 11u20 and later for quillws) no longer want there.
bool isSupersededLauncher(const std::string& name, const FileUtils::FileVersion& version) {
    // The minor number is not looked at: quillws.exe 11 build 19 stays, while 11 build 20 and 12
    // build 0 qualify.
    if (name == "quillws.exe") return version.major >= 12 || (version.major == 11 && version.build >= 20);
    return version.major >= 9 || (version.major == 8 && version.build >= 20);
}

}  // namespace

Wiring::Wiring() = default;

Wiring::~Wiring() = default;

bool Wiring::initializeCom() {
    // The object must outlive this call, so it is kept in com_ even when initialization did not
    // succeed.
    com_ = std::make_unique<ComInitializer>();
    return com_->succeeded();
}

void Wiring::uninitializeCom() { com_.reset(); }

int Wiring::osVersionCode() { return SysInfo::osVersionCode(); }

std::string Wiring::userShellFolder() {
    char folder[MAX_PATH] = {};
    // A failed lookup gives an empty string, which checkBeforeDownload then passes on unchanged as
    // the drive root.
    return GetUserShellFolder(folder) ? std::string(folder) : std::string();
}

// The leading :: selects the free function; without it the member would call itself endlessly.
bool Wiring::hasEnoughDiskSpace(const std::string& driveRoot) { return ::hasEnoughDiskSpace(driveRoot); }

void Wiring::removeSystemLauncherCopies() {
    // Two folders on a 64-bit system give six candidate paths, one folder gives three. If the
    // second lookup throws, the first folder is already in the list and is still processed.
    std::vector<std::string> folders;
    try {
        folders.push_back(SysInfo::SHGetFolderPathAdapter(CSIDL_SYSTEM, 0));
        if (SysInfo::is64BitOS()) folders.push_back(SysInfo::getSystemWow64Dir());
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    }
    for (const auto& folder : folders) {
        for (const char* name : {"quill.exe", "quillw.exe", "quillws.exe"}) {
            const std::string path = folder + "\\" + name;
            // The try sits inside both loops, so a copy that cannot be read or deleted is logged
            // and the remaining ones still get their turn.
            try {
                // Absent copies are skipped here, before a version is requested from a file that
                // does not exist.
                if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
                if (isSupersededLauncher(name, FileUtils::getFileVersion(path)))
                    FileUtils::deletePersistentFile(path);
            } catch (const std::exception& error) {
                logCaughtException(error, MRX_HERE);
            }
        }
    }
}

void Wiring::deleteFiles(const std::vector<std::string>& paths) {
    // Paths are only collected in the loop; the single execute() afterwards handles them as one
    // batch.
    BatchDeleter deleter;
    for (const auto& path : paths) deleter.add(path, BatchDeleter::Kind::File);
    deleter.execute();
}

bool Wiring::appendInstallStatus(const std::string& text) { return AppendInstallStatus(text); }

std::optional<std::string> Wiring::getQuillworksValue(const std::string& name) {
    std::string text;
    if (GetQuillworksValue(name.c_str(), text)) return text;
    return std::nullopt;
}

bool Wiring::setPolicyValue(const std::optional<std::string>& value, const std::string& name) {
    // No value is passed as a null pointer, which keeps it distinct from an empty string.
    return SetPolicyValue(value ? value->c_str() : nullptr, name.c_str());
}

void Wiring::setSilentInstallFlag() { SetSilentInstallFlag(); }

void Wiring::clearSilentInstallFlag() { ClearSilentInstallFlag(); }

int Wiring::clearMsiStatus() { return static_cast<int>(ClearMSIStatus()); }

int Wiring::getMsiStatus(int& statusError, int& extendedError) {
    // Both start at 0 and are copied out whatever the result, so the caller's variables are always
    // overwritten.
    DWORD error = 0, extended = 0;
    const LONG result = GetMSIStatus(error, extended);
    statusError = static_cast<int>(error);
    extendedError = static_cast<int>(extended);
    return static_cast<int>(result);
}

bool Wiring::queryCurMsiValue(std::string& value) {
    char buffer[100] = {};
    DWORD size = sizeof(buffer);
    if (!QueryCurMSIValue(buffer, &size)) return false;
    // strnlen stops at the first null or after 100 bytes, so the read stays inside the buffer even
    // without a terminator. On failure the function has already returned and value is untouched.
    value.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return true;
}

void Wiring::resetUpdatePolicy() { ResetUpdatePolicy(); }

void Wiring::ensureUpdateSchedulerAutostart() { EnsureUpdateSchedulerAutostart(); }

void Wiring::storePingSettings() {
    ProcessValues& values = processValues();
    // Two letters plus a terminator: copy() adds no null itself, so the zeroed third byte ends the
    // text. A code of "USA" would become "US".
    char country[3] = {};
    values.countryCode.copy(country, 2);
    PingSettingsSource source;
    source.pingsEnabled = values.pingsEnabled;
    source.installMethod = values.installMethod;
    source.postStatusUrl = values.postStatusAddress;
    source.countryCode = country;
    // The lambda holds references to the local country buffer and must not be called after this
    // function returns.
    source.lookUpCountry = [&values, &country] {
        CountryStore store;
        store.load = []() -> std::optional<std::string> {
            char stored[3] = {};
            // A value that cannot be read is reported as nullopt, not as an empty code.
            if (!GetPolicyValue("Country", stored, sizeof(stored))) return std::nullopt;
            return std::string(stored, strnlen(stored, sizeof(stored)));
        };
        store.save = [](const std::string& code) { SetPolicyValue(code.c_str(), "Country"); };
        std::string code;
        const bool known = GetCountry(values.countryLookupAddress, store, code);
        // Runs whether or not the lookup succeeded; an empty code copies nothing and leaves the
        // buffer as it was.
        code.copy(country, 2);
        return known;
    };
    StorePingSettings(source);
    // Carries a code found by the lookup back into the process values, so this has to follow
    // StorePingSettings.
    values.countryCode.assign(country, strnlen(country, sizeof(country)));
}

std::optional<std::string> Wiring::deployStatus() {
    std::string status;
    if (GetRegDeployStatus(status)) return status;
    return std::nullopt;
}

bool Wiring::isValidUrl(const std::string& url) { return NetUtils::isValidUrl(url); }

std::string Wiring::toFileUrl(const std::string& path) { return NetUtils::toFileUrl(path); }

int Wiring::isResourceReachable(const std::string& url) { return NetUtils::isResourceReachable(url); }

int Wiring::executeInstallation(const std::string& packagePath, const std::string& commandLine) {
    // The path is requested at the moment of installation; with no provider set, an empty path is
    // passed instead.
    return ExecuteInstallation(msiLogPath_ ? msiLogPath_() : std::string(), packagePath, commandLine,
                               nullptr);
}

bool Wiring::isBusy() { return isInstallFlagBusy(); }

bool Wiring::acquire() { return acquireInstallFlag(); }

void Wiring::release() { releaseInstallFlag(); }

UiLocale Wiring::preferredLocale() {
    try {
        return toUiLocale(Locale::userLocale());
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    // Reached only after an exception, so a failed detection still yields a usable language.
    return toUiLocale(Locale::english());
}

UiLocale Wiring::localeFromLanguageId(std::uint16_t languageId) {
    // Exceptions are left to the caller: readOptions logs them and keeps the locale it already
    // had.
    return toUiLocale(Locale::fromLangId(languageId));
}

std::string Wiring::loadString(int id, const UiLocale& locale) {
    // The language is a setting of StringResource and not an argument of string(), so it must be
    // set before each load.
    StringResource::setLanguage(locale.languageId);
    return StringResource::string(static_cast<unsigned>(id));
}

// The unnamed last argument has no effect here, and icons other than Error and Warning are shown
// as information.
void Wiring::messageBox(const std::string& text, const std::string& caption, MessageIcon icon, bool) {
    // Every box of the installer is task-modal without an owner window.
    const unsigned flags = icon == MessageIcon::Error     ? MB_ICONERROR
                           : icon == MessageIcon::Warning ? MB_ICONWARNING
                                                          : MB_ICONINFORMATION;
    MessageBoxRequest().setCaption(caption).setText(text).setButtons(MB_OK).setIcon(flags).show();
}

}  // namespace online
