#include "StandIns.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cctype>

#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace online::standin {

namespace {

std::string narrow(const std::wstring& text) {
    try {
        return tstrings::toUtf8(text);
    } catch (...) {
        return std::string();
    }
}

std::vector<std::string> splitArguments(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, any = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) arguments.push_back(current);
    return arguments;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

#define STAND_IN(streamed) LOG_INFO("Stand-in " << streamed)

}  // namespace

int CommandLineOptions::load(const std::wstring& commandLine) {
    const auto arguments = splitArguments(narrow(commandLine));
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto equals = argument.find('=');
        if (equals == std::string::npos) {
            values_[argument] = "1";
        } else {
            std::string key = argument.substr(0, equals);
            values_[key[0] == '/' || key[0] == '-' ? key : upper(key)] = argument.substr(equals + 1);
        }
    }
    STAND_IN("InstallConfigData::LoadConfigSettings(" << narrow(commandLine) << ") took " << values_.size()
                                                      << " options");
    return 0;
}

bool CommandLineOptions::isSet(const std::string& name) { return values_.count(name) != 0; }

bool CommandLineOptions::boolValue(const std::string& name) {
    const auto found = values_.find(name);
    if (found == values_.end()) return false;
    const std::string value = upper(found->second);
    return value == "1" || value == "TRUE" || value == "YES" || value == "ENABLE";
}

std::string CommandLineOptions::textValue(const std::string& name) {
    const auto found = values_.find(name);
    return found == values_.end() ? std::string() : found->second;
}

int CommandLineOptions::intValue(const std::string& name) {
    try {
        return std::stoi(textValue(name));
    } catch (...) {
        return 0;
    }
}

int CommandLineOptions::exportConfigSettings() {
    STAND_IN("InstallConfigData::ExportConfigSettings()");
    return 0;
}

void CommandLineOptions::restoreConfigSettings() {
    STAND_IN("InstallConfigData restore of the configuration settings");
}

void CommandLineOptions::showConfigFileError(int code, const std::string& fileName) {
    STAND_IN("configuration-file error message " << code << " for " << fileName);
}

// Platform: the thin calls are real already.
void Everything::clearDllSearchPath() { SetDllDirectoryA(""); }

bool Everything::initializeCom() { return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

void Everything::uninitializeCom() { CoUninitialize(); }

bool Everything::initializeCommonControls() {
    INITCOMMONCONTROLSEX controls{8, 0x80FF};
    return InitCommonControlsEx(&controls) != FALSE;
}

int Everything::osVersionCode() {
    STAND_IN("SysInfo OS version code");
    return 10;
}

bool Everything::is64BitProcess() { return sizeof(void*) == 8; }

bool Everything::isValidUrl(const std::string& url) {
    STAND_IN("IsValidURL(" << url << ")");
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

std::string Everything::userShellFolder() {
    char buffer[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, buffer);
    STAND_IN("GetUserShellFolder() as the temporary directory " << buffer);
    return buffer;
}

bool Everything::hasEnoughDiskSpace(const std::string& driveRoot) {
    STAND_IN("hasEnoughDiskSpace(" << driveRoot << ")");
    return true;
}

void Everything::removeSystemLauncherCopies() { STAND_IN("RemoveSystemLauncherCopies()"); }

void Everything::deleteFiles(const std::vector<std::string>& paths) {
    STAND_IN("BatchDeleter of " << paths.size() << " files");
}

std::string Everything::toFileUrl(const std::string& path) { return "file:///" + path; }

void Everything::removeStaleBaseImages() { STAND_IN("RemoveStaleBaseImages()"); }

void Everything::removeWorkDirectories() { STAND_IN("RemoveWorkDirectories()"); }

std::string Everything::runtimePackageName() { return "qvm1.8.0_65full.msi"; }

std::string Everything::bannerName(const UiLocale& locale) { return "banner_" + locale.tag + ".png"; }

std::string Everything::localPath(const std::string& fileName) { return "C:\\stand-in\\" + fileName; }

std::vector<InstalledRuntime> Everything::detect(unsigned filter) {
    STAND_IN("QuillEnvironment::detect(0x" << std::hex << filter << std::dec << ") finds nothing");
    return {};
}

bool Everything::isThisAFamilyUpgrade(const std::vector<InstalledRuntime>&) { return false; }

int Everything::checkForReinstallCase() {
    STAND_IN("CheckForReinstallCase() goes on");
    return 1;
}

std::string Everything::defaultInstallFolder() { return "C:\\Program Files (x86)\\Quill\\qvm1.8.0_65"; }

std::string Everything::installDirProperty(const std::string& folder) {
    return " INSTALLDIR=\"" + folder + "\"";
}

std::optional<InstalledRuntime> Everything::fromMsi(const std::string& packagePath) {
    STAND_IN("QuillEnvironment::fromMsi(" << packagePath << ")");
    return std::nullopt;
}

bool Everything::appendInstallStatus(const std::string& text) {
    STAND_IN("AppendInstallStatus(\"" << text << "\")");
    return true;
}

std::optional<std::string> Everything::getQuillworksValue(const std::string& name) {
    STAND_IN("GetQuillworksValue(" << name << ")");
    return std::nullopt;
}

bool Everything::setPolicyValue(const std::optional<std::string>& value, const std::string& name) {
    STAND_IN("SetPolicyValue(" << (value ? *value : "<delete>") << ", " << name << ")");
    return false;
}

void Everything::setSilentInstallFlag() { STAND_IN("SetSilentInstallFlag()"); }
void Everything::clearSilentInstallFlag() { STAND_IN("ClearSilentInstallFlag()"); }
int Everything::clearMsiStatus() { return 0; }
int Everything::getMsiStatus(int& statusError, int& extendedError) {
    statusError = extendedError = 0;
    return 0;
}
bool Everything::queryCurMsiValue(std::string& value) {
    value.clear();
    return false;
}
void Everything::resetUpdatePolicy() { STAND_IN("ResetUpdatePolicy()"); }
void Everything::ensureUpdateSchedulerAutostart() { STAND_IN("EnsureUpdateSchedulerAutostart()"); }
void Everything::storePingSettings() { STAND_IN("StorePingSettings()"); }
std::optional<std::string> Everything::deployStatus() { return std::nullopt; }
unsigned Everything::lastError() { return GetLastError(); }

bool Everything::isBusy() { return false; }
bool Everything::acquire() {
    STAND_IN("acquireInstallFlag()");
    return true;
}
void Everything::release() { STAND_IN("releaseInstallFlag()"); }

int Everything::isResourceReachable(const std::string& url) {
    STAND_IN("NetUtils::isResourceReachable(" << url << ")");
    return 0;
}

void Everything::start(const std::string& configUrl, const UiLocale&, bool withProgress,
                       const std::vector<DownloadRequest>& requests) {
    requests_ = requests;
    STAND_IN("InstallerDownloader::downloadFiles(" << configUrl << ", " << requests.size()
                                                   << " files, progress " << (withProgress ? "shown" : "none")
                                                   << ")");
}

bool Everything::hasPendingJobs() { return false; }
void Everything::showDownloadDialog() {}

DownloadOutcome Everything::waitForCompletion() {
    DownloadOutcome outcome;
    for (const auto& request : requests_) outcome.doneFiles.push_back(request.name);
    STAND_IN("InstallerDownloader::waitForCompletion() reports " << outcome.doneFiles.size()
                                                                 << " files done");
    return outcome;
}

void Everything::destroy() {}

std::vector<std::string> Everything::takeFinishedFiles() { return {}; }

bool Everything::isFileDownloaded(const DownloadRequest& request, std::string&) {
    STAND_IN("IsFileDownloaded(" << request.name << ")");
    return true;
}
bool Everything::uncompressDownloadedFile(const DownloadRequest& request, std::string*) {
    STAND_IN("UncompressDownloadedFile(" << request.name << ")");
    return true;
}
std::string Everything::hashSha256(const std::string&) { return std::string(); }
int Everything::checkFileIntegrity(const std::string& path, const std::string&) {
    STAND_IN("CheckFileIntegrity(" << path << ")");
    return 0;
}
int Everything::lastCheckError() { return 0; }
void Everything::setSilent(bool) {}
void Everything::releaseHolds() {}

UiLocale Everything::preferredLocale() { return UiLocale(); }
UiLocale Everything::localeFromLanguageId(std::uint16_t languageId) {
    if (languageId != 1033) throw std::invalid_argument("stand-in locale knows English only");
    return UiLocale();
}

std::string Everything::loadString(int id, const UiLocale&) {
    switch (id) {
        case 118:
            return "Quill Install in Progress";
        case 119:
            return "Another Quill installation is in progress. \nYou must complete that installation before "
                   "\nyou can run this installer.";
        case 2003:
            return "Usage: %s {[/h]|[/installurl=URL of configuration file or msi file] [/lang=language id]} "
                   "[/s] [cmdline options for msi installer] ";
        case 2004:
            return "Error - Quill Installer";
        case 2005:
            return "Unable to download %s for installation.";
        case 2006:
            return "Warning - Quill Installer";
        default:
            return "string " + std::to_string(id);
    }
}

void Everything::messageBox(const std::string& text, const std::string& caption, MessageIcon, bool) {
    STAND_IN("message box \"" << caption << "\": " << text);
}
bool Everything::errorHelpDialog(int messageId) {
    STAND_IN("CErrorHelpDialog(" << messageId << ") cancelled");
    return false;
}
int Everything::welcome(bool& changeFolder) {
    STAND_IN("WelcomeDialog shown, Install pressed");
    changeFolder = false;
    return 2;
}
int Everything::changeFolder(std::string& folder) {
    STAND_IN("ChangeFolderDialog(" << folder << "), Next pressed");
    return 2;
}
void Everything::showProgress(const std::vector<std::string>&) { STAND_IN("ProgressDialog shown"); }
void Everything::hideProgress() {}
void Everything::errorDialog(int errorCode) { STAND_IN("ErrorDialog(" << errorCode << ")"); }
void Everything::testFinalDialog(bool showVerify) {
    STAND_IN("completion screen test, verify " << showVerify);
}
void Everything::testSetupErrorDialog() { STAND_IN("ErrorDialog(0) test"); }
void Everything::testProgressDialog() { STAND_IN("ProgressDialog test"); }
void Everything::testWelcomeDialog() { STAND_IN("WelcomeDialog test"); }
void Everything::testChangeDialog(const std::string& folder) {
    STAND_IN("ChangeFolderDialog test " << folder);
}
void Everything::testErrorHelpDialog() { STAND_IN("CErrorHelpDialog(2029) test"); }

bool Everything::init(const std::string& libraryPath) {
    STAND_IN("SponsorLibLoader::init(" << libraryPath << ") refused");
    return false;
}
int Everything::getOffer() { return 0; }
int Everything::deploy(const std::string&, int) { return 0; }

void Everything::startProgress(bool interactive) {
    STAND_IN("ProgressController " << (interactive ? "started" : "created"));
}
int Everything::executeInstallation(const std::string& packagePath, const std::string& commandLine) {
    STAND_IN("ExecuteInstallation(" << packagePath << ", \"" << commandLine << "\")");
    return 0;
}
void Everything::stopProgress() {}

AutoUpdateState Everything::detect() {
    STAND_IN("au::InstalledState::detect() finds nothing");
    return {};
}
int Everything::install(const std::string& packagePath, bool enable) {
    STAND_IN("auto-update installation(" << packagePath << ", enable " << enable << ")");
    return 0;
}

void Everything::disableSsv(const InstalledRuntime&) { STAND_IN("DisableSSV()"); }
void Everything::turnOffSecurityBaselineCheck() { STAND_IN("TurnOffSecurityBaselineCheck()"); }
void Everything::finishUiInstallationWithSecurityPrompts(const InstalledRuntime&, bool, bool,
                                                         const std::string&) {
    STAND_IN("FinishUIInstallationWithSecurityPrompts()");
}

RemovalData Everything::run(bool silent) {
    STAND_IN("qscrub::QuillScrubSequence::run(" << (silent ? "silent" : "interactive") << ")");
    return {};
}

void Everything::sendHeadRequest(const PingData& ping) {
    STAND_IN("SendHeadRequest(site " << ping.site << ", " << ping.exitCode << ")");
}

}  // namespace online::standin
