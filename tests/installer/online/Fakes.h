#pragma once

// Fakes of every subsystem the run sequence reaches, one per interface, all writing to one journal
// of calls so that a test can check which calls happened and in which order.

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "online/Services.h"

namespace online::fakes {

struct Journal {
    std::vector<std::string> events;
    std::string throwIn;  // the event before which a fake throws, for the exception paths

    void note(const std::string& event) {
        if (!throwIn.empty() && event.rfind(throwIn, 0) == 0)
            throw std::runtime_error("injected failure in " + throwIn);
        events.push_back(event);
    }
};

struct FakePlatform : Platform {
    explicit FakePlatform(Journal& j) : journal(j) {}
    Journal& journal;
    bool diskOk = true;
    bool is64Bit = false;
    int osCode = 10;
    void clearDllSearchPath() override {}
    bool initializeCom() override { return true; }
    void uninitializeCom() override { journal.note("com-uninit"); }
    bool initializeCommonControls() override { return true; }
    int osVersionCode() override { return osCode; }
    bool is64BitProcess() override { return is64Bit; }
    bool isValidUrl(const std::string& url) override {
        return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    }
    std::string userShellFolder() override { return "C:\\users\\me\\AppData\\LocalLow"; }
    bool hasEnoughDiskSpace(const std::string& root) override {
        journal.note("disk:" + root);
        return diskOk;
    }
    void removeSystemLauncherCopies() override { journal.note("launchers"); }
    void deleteFiles(const std::vector<std::string>& paths) override {
        journal.note("cleanup:" + std::to_string(paths.size()));
    }
    std::string toFileUrl(const std::string& path) override { return "file:///" + path; }
};

struct FakeFiles : RunFiles {
    explicit FakeFiles(Journal& j) : journal(j) {}
    Journal& journal;
    bool runtimeSupported = true;
    bool autoUpdateSupported = true;
    void removeStaleBaseImages() override {}
    void removeWorkDirectories() override { journal.note("closing"); }
    // Every end of a run asks for it; counted rather than journalled, so that the journals of the rows
    // stay those of the phases.
    int emptyFolderSweeps = 0;
    void tidyRunFolders() override { ++emptyFolderSweeps; }
    PackageName runtimePackage() override { return {"qvm1.8.0_65full.msi", runtimeSupported}; }
    PackageName autoUpdatePackage() override { return {"au.msi", autoUpdateSupported}; }
    PackageName partnerLibrary() override { return {"quill_sp.dll", true}; }
    std::string bannerName(const UiLocale& locale) override { return "banner_" + locale.tag + ".png"; }
    std::string localPath(const std::string& name) override { return "C:\\w\\" + name; }
};

struct FakeInventory : Inventory {
    explicit FakeInventory(Journal& j) : journal(j) {}
    Journal& journal;
    ReinstallAnswer reinstall = ReinstallAnswer::GoOn;
    std::vector<InstalledRuntime> installed;
    std::vector<InstalledRuntime> detect(unsigned filter) override {
        journal.note("detect:" + std::to_string(filter));
        return installed;
    }
    bool familyUpgrade = false;
    bool isThisAFamilyUpgrade(const std::vector<InstalledRuntime>&) override { return familyUpgrade; }
    ReinstallAnswer checkForReinstallCase(const UiLocale&) override {
        journal.note("reinstall-check");
        return reinstall;
    }
    // The builds the check kept for removal; journalled only when there are some.
    int sameReleaseBuilds = 0;
    void removeSameReleaseBuilds() override {
        if (sameReleaseBuilds) journal.note("same-release-removed:" + std::to_string(sameReleaseBuilds));
        sameReleaseBuilds = 0;
    }
    std::string defaultInstallFolder() override { return "C:\\Program Files (x86)\\Quill\\qvm1.8.0_65"; }
    // The Windows Installer's bound on the whole line, its end included.
    std::size_t commandLineCapacity = 2048;
    std::string installDirProperty(const std::string& folder, const std::string& commandLine) override {
        const std::string property = " INSTALLDIR=\"" + folder + "\"";
        if (commandLine.size() + property.size() >= commandLineCapacity) {
            journal.note("install-dir-refused");
            return std::string();
        }
        return property;
    }
    std::optional<InstalledRuntime> fromMsi(const std::string& path) override {
        journal.note("from-msi:" + path);
        return InstalledRuntime{0, 32, "1.8.0_65-b17", "C:\\Program Files (x86)\\Quill\\qvm1.8.0_65"};
    }
};

// Options from "KEY=VALUE" and switch arguments; a value is true for "1", "true", "yes" or "Enable".
struct FakeOptions : OptionSet {
    explicit FakeOptions(Journal& j) : journal(j) {}
    Journal& journal;
    std::map<std::string, std::string> values;
    bool loadFails = false;
    int exportResult = 0;
    int load(const std::wstring& commandLine) override;
    bool isSet(const std::string& name) override { return values.count(name) != 0; }
    bool boolValue(const std::string& name) override;
    std::string textValue(const std::string& name) override {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    }
    int intValue(const std::string& name) override;
    int exportConfigSettings() override {
        journal.note("export");
        return exportResult;
    }
    void restoreConfigSettings() override { journal.note("restore"); }
    void showConfigFileError(int code, const std::string& file) override {
        journal.note("config-error:" + std::to_string(code) + ":" + file);
    }
};

struct FakeRegistry : RegistryState {
    explicit FakeRegistry(Journal& j) : journal(j) {}
    Journal& journal;
    RegistryError clearStatus = RegistryError::None;
    std::optional<std::string> storedConfigAddress;
    bool appendInstallStatus(const std::string& text) override {
        journal.note(text.empty() ? "install-status-cleared" : "install-status:" + text);
        return true;
    }
    std::optional<std::string> getQuillworksValue(const std::string&) override { return storedConfigAddress; }
    bool setPolicyValue(const std::optional<std::string>& value, const std::string& name) override {
        journal.note("policy:" + name + "=" + (value ? *value : "<deleted>"));
        return true;
    }
    void setSilentInstallFlag() override { journal.note("silent-flag-set"); }
    void clearSilentInstallFlag() override { journal.note("silent-flag-cleared"); }
    RegistryError clearMsiStatus() override { return clearStatus; }
    RegistryError getMsiStatus(int& statusError, int& extendedError) override {
        statusError = 1722;
        extendedError = 7;
        return RegistryError::None;
    }
    bool queryCurMsiValue(std::string& value) override {
        value.clear();
        return false;
    }
    void resetUpdatePolicy() override { journal.note("update-policy-reset"); }
    void ensureUpdateSchedulerAutostart() override { journal.note("autostart"); }
    std::string storePingSettings(const PingSettings& settings) override {
        journal.note("ping-settings");
        return settings.countryCode;
    }
    std::optional<std::string> deployStatus() override { return std::nullopt; }
    unsigned lastError() override { return 5; }
};

struct FakeFlag : InstallFlag {
    explicit FakeFlag(Journal& j) : journal(j) {}
    Journal& journal;
    bool busy = false;
    bool acquireOk = true;
    bool isBusy() override { return busy; }
    bool acquire() override {
        journal.note("acquire");
        return acquireOk;
    }
    void release() override { journal.note("release"); }
};

struct FakeNetwork : Network {
    explicit FakeNetwork(Journal& j) : journal(j) {}
    Journal& journal;
    std::deque<Reachability> answers{Reachability::Reachable};
    // Not in the journal (rows pin whole journals): whether logins were allowed at each probe.
    bool asksForLogins = false;
    std::vector<bool> probedWhileAsking;
    Reachability isResourceReachable(const std::string& url) override {
        journal.note("probe:" + url);
        probedWhileAsking.push_back(asksForLogins);
        const Reachability answer = answers.empty() ? Reachability::Reachable : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer;
    }
    void askForProxyLogins() override { asksForLogins = true; }
};

struct FakeDownloader : Downloader {
    explicit FakeDownloader(Journal& j) : journal(j) {}
    Journal& journal;
    DownloadOutcome::Kind outcome = DownloadOutcome::Kind::Completed;
    InstallerConfig config;
    std::string failedUrl = "https://localhost/qvm1.8.0_65full.msi";
    std::vector<DownloadRequest> requests;
    // Requested files that did not arrive: the outcome leaves them out of the finished ones.
    std::vector<std::string> notArrived;
    bool waited = false;
    bool handedEarlyFile = false;
    // Every requested file arrives held under its local path.
    bool arriveHeld = true;
    void start(const std::string&, const UiLocale&, bool withProgress,
               const std::vector<DownloadRequest>& list) override {
        requests = list;
        std::string names;
        for (const auto& r : list) names += r.name + ",";
        journal.note("download:" + names + (withProgress ? " progress" : " quiet"));
        for (const auto& r : list) {
            if (r.decodeWhileArriving) journal.note("decode-arriving:" + r.name);
        }
    }
    bool hasPendingJobs() override { return false; }
    void showDownloadDialog() override { journal.note("download-dialog"); }
    DownloadOutcome waitForCompletion() override {
        journal.note("wait-download");
        waited = true;
        DownloadOutcome result;
        result.kind = outcome;
        result.config = config;
        for (const auto& r : requests) {
            if (std::find(notArrived.begin(), notArrived.end(), r.name) == notArrived.end())
                result.doneFiles.push_back(r.name);
        }
        result.failedUrl = failedUrl;
        result.failedPath = "C:\\w\\qvm1.8.0_65full.msi";
        result.errorId = 713;
        result.errorDetail = 12030;
        result.downloadedPaths = {"C:\\w\\qvm1.8.0_65full.msi"};
        if (arriveHeld) {
            for (const auto& r : requests)
                result.arrived.push_back(ArrivedFile{r.localPath, "digest", nullptr, nullptr});
        }
        return result;
    }
    void destroy() override { journal.note("destroy-downloader"); }
    // A file that arrived before the run stopped waiting for the download.
    std::vector<std::string> takeFinishedFiles() override {
        if (waited || handedEarlyFile) return {};
        handedEarlyFile = true;
        return {"C:\\w\\au.msi"};
    }
};

struct FakeChecks : PackageChecks {
    explicit FakeChecks(Journal& j) : journal(j) {}
    Journal& journal;
    bool runtimeDownloaded = true;
    bool auDownloaded = true;
    bool auUncompressOk = true;
    bool runtimeUncompressOk = true;
    IntegrityResult integrity = IntegrityResult::Trusted;
    IntegrityResult partnerIntegrity = IntegrityResult::Trusted;
    bool sponsorHashMatches = true;
    bool sponsorHashThrows = false;
    std::string sponsorInfo;
    // What a failing digest check answers; a failing un-compression answers UncompressFailed.
    CheckError downloadError = CheckError::Missing;
    bool silent = false;
    void takeArrivals(std::vector<ArrivedFile> arrived) override {
        for (const auto& file : arrived) journal.note("held:" + file.localPath);
    }
    CheckOutcome isFileDownloaded(const DownloadRequest& request) override {
        const bool ok = request.name == "au.msi" ? auDownloaded : runtimeDownloaded;
        if (ok) return {};
        return {downloadError, "missing " + request.name};
    }
    CheckOutcome uncompressDownloadedFile(const DownloadRequest& request) override {
        journal.note("uncompress:" + request.name);
        const bool ok = request.name == "au.msi" ? auUncompressOk : runtimeUncompressOk;
        if (ok) return {};
        return {CheckError::UncompressFailed, "corrupt " + request.name};
    }
    std::string hashSha256(const std::string& path) override {
        if (sponsorHashThrows) throw std::runtime_error("cannot open " + path);
        return sponsorHashMatches ? sponsorInfo : "other";
    }
    IntegrityResult checkFileIntegrity(const std::string& path, const std::string&) override {
        journal.note("integrity:" + path + (silent ? " without-ui" : " with-ui"));
        return path.find("quill_sp") != std::string::npos ? partnerIntegrity : integrity;
    }
    // Where stage() puts its copies; empty answers the request's own path, so that the rows read the
    // work folder's paths.
    std::string stagingFolder;
    // The name whose staging throws, as a copy that differs from its check does.
    std::string stageFailsFor;
    std::string stage(const DownloadRequest& request) override {
        journal.note("stage:" + request.name);
        if (request.name == stageFailsFor) throw std::runtime_error("the staged copy differs");
        return stagingFolder.empty() ? request.localPath : stagingFolder + "\\" + request.name;
    }
    void setSilent(bool value) override { silent = value; }
    void releaseHolds() override { journal.note("holds-ended"); }
};

struct FakeMessages : Messages {
    explicit FakeMessages(Journal& j) : journal(j) {}
    Journal& journal;
    UiLocale preferredLocale() override { return UiLocale(); }
    UiLocale localeFromLanguageId(std::uint16_t id) override {
        if (id == 1031) return UiLocale{1031, "de"};
        if (id == 1033) return UiLocale();
        throw std::invalid_argument("unsupported language id");
    }
    std::string loadString(int id, const UiLocale&) override;
    // The language the run gave the other components' texts (none yet: the system's).
    std::optional<UiLocale> stringLanguage;
    void useLanguage(const UiLocale& locale) override { stringLanguage = locale; }
    void messageBox(const std::string& text, const std::string& caption, MessageIcon) override {
        journal.note("box:" + caption + "|" + text);
    }
    bool answerYes = false;
    bool askYesNo(const std::string& text, const std::string& caption) override {
        journal.note("ask:" + caption + "|" + text + (answerYes ? "|yes" : "|no"));
        return answerYes;
    }
};

struct FakeScreens : Screens, ScreenPreviews {
    explicit FakeScreens(Journal& j) : journal(j) {}
    Journal& journal;
    std::deque<DialogResult> welcomeResults{DialogResult::Next};
    bool welcomeTicksChangeFolder = false;
    std::deque<DialogResult> folderResults{DialogResult::Next};
    bool retryOnErrorHelp = true;
    bool errorHelpDialog(int id, const UiLocale&) override {
        journal.note("errorhelp:" + std::to_string(id));
        return retryOnErrorHelp;
    }
    DialogResult welcome(bool& changeFolder) override {
        journal.note(std::string("welcome:") + (changeFolder ? "ticked" : "clear"));
        changeFolder = welcomeTicksChangeFolder || changeFolder;
        return next(welcomeResults);
    }
    DialogResult changeFolder(std::string& folder) override {
        journal.note("folder:" + folder);
        const DialogResult result = next(folderResults);
        if (result != DialogResult::NotShown) folder = "D:\\Quill";
        return result;
    }
    std::string whyNotShown() override { return "no browser engine"; }
    void showProgress(const std::vector<std::string>& banners) override {
        journal.note("progress-shown:" + std::to_string(banners.size()));
    }
    void hideProgress() override { journal.note("progress-hidden"); }
    void errorDialog(ExitCode code) override {
        journal.note("errordialog:" + std::to_string(exitCodeValue(code)));
    }
    void testFinalDialog(bool showVerify) override {
        journal.note(std::string("test:final") + (showVerify ? " verify:on" : " verify:off"));
    }
    void testSetupErrorDialog() override { journal.note("test:setup-error"); }
    void testProgressDialog() override { journal.note("test:progress"); }
    void testWelcomeDialog() override { journal.note("test:welcome"); }
    void testChangeDialog(const std::string& folder) override { journal.note("test:change:" + folder); }
    void testErrorHelpDialog(const UiLocale&) override { journal.note("test:error-help"); }

  private:
    static DialogResult next(std::deque<DialogResult>& results) {
        const DialogResult result = results.empty() ? DialogResult::Next : results.front();
        if (!results.empty()) results.pop_front();
        return result;
    }
};

struct FakePartner : Partner {
    explicit FakePartner(Journal& j) : journal(j) {}
    Journal& journal;
    bool initOk = false;
    int offer = 0;
    bool init(const std::string& path) override {
        journal.note("partner-init:" + path);
        return initOk;
    }
    int getOffer(const std::string& preference) override {
        journal.note("offer:" + preference);
        return offer;
    }
    int deploy(const std::string& address, int result) override {
        journal.note("partner-deploy:" + address + ":" + std::to_string(result));
        return 0;
    }
};

struct FakeInstallation : Installation {
    explicit FakeInstallation(Journal& j) : journal(j) {}
    Journal& journal;
    msi::MsiStatus result = msi::MsiStatus::Success;
    void startProgress(bool interactive) override {
        journal.note(std::string("progress-started:") + (interactive ? "interactive" : "silent"));
    }
    msi::MsiStatus executeInstallation(const std::string& path, const std::string& commandLine) override {
        journal.note("execute:" + path + "|" + commandLine);
        return result;
    }
    void stopProgress() override { journal.note("progress-stopped"); }
};

struct FakeAutoUpdate : AutoUpdate {
    explicit FakeAutoUpdate(Journal& j) : journal(j) {}
    Journal& journal;
    AutoUpdateState detect() override { return {}; }
    int install(const std::string& path, bool enable) override {
        journal.note("autoupdate:" + path + ":" + (enable ? "on" : "off"));
        return 0;
    }
};

struct FakeCompletion : Completion {
    explicit FakeCompletion(Journal& j) : journal(j) {}
    Journal& journal;
    void disableSsv(const InstalledRuntime& runtime) override {
        journal.note("disable-ssv:" + runtime.version + "|" + runtime.homeDirectory);
    }
    void turnOffSecurityBaselineCheck() override { journal.note("baseline-check-off"); }
    void finishUiInstallationWithSecurityPrompts(const InstalledRuntime&, bool showVerify, bool note,
                                                 const std::string&, int) override {
        journal.note(std::string("completion:") + (note ? "with-note" : "plain") +
                     (showVerify ? " verify:on" : " verify:off"));
    }
};

struct FakeRemoval : Removal {
    explicit FakeRemoval(Journal& j) : journal(j) {}
    Journal& journal;
    RemovalData run(bool silent) override {
        journal.note(std::string("removal:") + (silent ? "silent" : "interactive"));
        return {};
    }
};

struct FakePings : Pings {
    explicit FakePings(Journal& j) : journal(j) {}
    Journal& journal;
    std::vector<PingData> sent;
    // The partner library's status only once a library was checked (-1 says none was).
    void sendHeadRequest(const PingData& ping) override {
        journal.note(std::string("ping:") + ping.site + ":" + std::to_string(exitCodeValue(ping.exitCode)) +
                     ":" + std::to_string(ping.errorId) +
                     (ping.spStatus == -1 ? std::string() : " sp:" + std::to_string(ping.spStatus)));
        sent.push_back(ping);
    }
};

// Every fake, wired as the entry point wires the real subsystems.
struct FakeWorld {
    Journal journal;
    FakePlatform platform{journal};
    FakeFiles files{journal};
    FakeInventory inventory{journal};
    FakeOptions options{journal};
    FakeRegistry registry{journal};
    FakeFlag flag{journal};
    FakeNetwork network{journal};
    FakeDownloader downloader{journal};
    FakeChecks checks{journal};
    FakeMessages messages{journal};
    FakeScreens screens{journal};
    FakePartner partner{journal};
    FakeInstallation installation{journal};
    FakeAutoUpdate autoUpdate{journal};
    FakeCompletion completion{journal};
    FakeRemoval removal{journal};
    FakePings pings{journal};

    Services services() {
        return Services{platform,     files,      inventory,  options,  registry, flag,
                        network,      downloader, checks,     messages, screens,  partner,
                        installation, autoUpdate, completion, removal,  pings,    screens};
    }
    // Pings on: the configuration names a post-status address.
    void pingsOn() { downloader.config.postStatus = "https://localhost/ping"; }
};

}  // namespace online::fakes
