// The run sequence against fakes: one table of runs, each with its exit code, whether the closing
// steps ran, and the calls that must or must not have happened.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

#include "ExitCodes.h"
#include "ProcessValues.h"
#include "RunSequence.h"
#include "StandIns.h"

namespace online {
namespace {

class Fake : public standin::Everything {
  public:
    std::vector<std::string> events;
    bool busy = false;
    bool acquireOk = true;
    int reinstall = 1;
    std::deque<int> reachability{0};
    bool diskOk = true;
    DownloadOutcome::Kind outcome = DownloadOutcome::Kind::Completed;
    InstallerConfig config;
    bool runtimeDownloaded = true;
    bool auDownloaded = true;
    bool auUncompressOk = true;
    bool runtimeUncompressOk = true;
    int integrity = 0;
    std::deque<int> welcomeResults{2};
    bool welcomeTicksChangeFolder = false;
    std::deque<int> folderResults{2};
    bool partnerInits = false;
    int offer = 0;
    int clearStatus = 0;
    int installResult = 0;
    std::string throwIn;
    bool sponsorHashMatches = true;
    bool runtimeSupported = true;
    std::string runtimePackageName() override {
        return runtimeSupported ? standin::Everything::runtimePackageName() : "";
    }

    void note(const std::string& event) { events.push_back(event); }
    void maybeThrow(const std::string& where) {
        if (throwIn == where) throw std::runtime_error("injected failure in " + where);
    }

    bool acquire() override {
        note("acquire");
        return acquireOk;
    }
    void release() override { note("release"); }
    bool isBusy() override { return busy; }
    int checkForReinstallCase() override {
        maybeThrow("reinstall");
        return reinstall;
    }
    int isResourceReachable(const std::string& url) override {
        note("probe:" + url);
        const int answer = reachability.empty() ? 0 : reachability.front();
        if (!reachability.empty()) reachability.pop_front();
        return answer;
    }
    bool hasEnoughDiskSpace(const std::string& root) override {
        note("disk:" + root);
        return diskOk;
    }
    std::string userShellFolder() override { return "C:\\users\\me\\AppData\\LocalLow"; }
    bool errorHelpDialog(int id) override {
        note("errorhelp:" + std::to_string(id));
        return !reachability.empty();
    }
    void messageBox(const std::string& text, const std::string& caption, MessageIcon, bool) override {
        note("box:" + caption + "|" + text);
    }
    void start(const std::string& url, const UiLocale& locale, bool progress,
               const std::vector<DownloadRequest>& requests) override {
        standin::Everything::start(url, locale, progress, requests);
        std::string names;
        for (const auto& r : requests) names += r.name + ",";
        note("download:" + names);
    }
    DownloadOutcome waitForCompletion() override {
        maybeThrow("download");
        waited = true;
        DownloadOutcome result = standin::Everything::waitForCompletion();
        result.kind = outcome;
        result.config = config;
        result.failedUrl = "https://localhost/qvm1.8.0_65full.msi";
        result.failedPath = "C:\\w\\qvm1.8.0_65full.msi";
        result.downloadedPaths = {"C:\\w\\qvm1.8.0_65full.msi"};
        return result;
    }
    void destroy() override { note("destroy-downloader"); }
    // A file that arrived before the run stopped waiting for the download.
    std::vector<std::string> takeFinishedFiles() override {
        if (waited || handedEarlyFile) return {};
        handedEarlyFile = true;
        return {"C:\\w\\au.msi"};
    }
    bool waited = false;
    bool handedEarlyFile = false;
    bool isFileDownloaded(const DownloadRequest& request, std::string& message) override {
        const bool ok = request.name == "au.msi" ? auDownloaded : runtimeDownloaded;
        if (!ok) message = "missing " + request.name;
        return ok;
    }
    bool uncompressDownloadedFile(const DownloadRequest& request, std::string* message) override {
        note("uncompress:" + request.name);
        const bool ok = request.name == "au.msi" ? auUncompressOk : runtimeUncompressOk;
        if (!ok && message) *message = "corrupt " + request.name;
        return ok;
    }
    std::string hashSha256(const std::string&) override {
        return sponsorHashMatches ? config.sponsorInfo : "other";
    }
    int checkFileIntegrity(const std::string& path, const std::string&) override {
        note("integrity:" + path);
        return path.find("quill_sp") != std::string::npos ? 0 : integrity;
    }
    int welcome(bool& changeFolder) override {
        note(std::string("welcome:") + (changeFolder ? "ticked" : "clear"));
        changeFolder = welcomeTicksChangeFolder || changeFolder;
        const int result = welcomeResults.empty() ? 2 : welcomeResults.front();
        if (!welcomeResults.empty()) welcomeResults.pop_front();
        return result;
    }
    int changeFolder(std::string& folder) override {
        note("folder:" + folder);
        folder = "D:\\Quill";
        const int result = folderResults.empty() ? 2 : folderResults.front();
        if (!folderResults.empty()) folderResults.pop_front();
        return result;
    }
    UiLocale localeFromLanguageId(std::uint16_t id) override {
        if (id == 1031) return UiLocale{1031, "de"};
        throw std::invalid_argument("unsupported language id");
    }
    bool init(const std::string& path) override {
        note("partner-init:" + path);
        return partnerInits;
    }
    int getOffer() override { return offer; }
    int deploy(const std::string& address, int result) override {
        note("partner-deploy:" + address + ":" + std::to_string(result));
        return 0;
    }
    int clearMsiStatus() override { return clearStatus; }
    int executeInstallation(const std::string& path, const std::string& commandLine) override {
        maybeThrow("install");
        note("execute:" + path + "|" + commandLine);
        return installResult;
    }
    void errorDialog(int code) override { note("errordialog:" + std::to_string(code)); }
    int install(const std::string& path, bool enable) override {
        note("autoupdate:" + path + ":" + (enable ? "on" : "off"));
        return 0;
    }
    RemovalData run(bool silent) override {
        note(std::string("removal:") + (silent ? "silent" : "interactive"));
        return {};
    }
    void sendHeadRequest(const PingData& ping) override {
        note(std::string("ping:") + ping.site + ":" + std::to_string(ping.exitCode));
    }
    void removeWorkDirectories() override { note("closing"); }
    void setSilent(bool silent) override { note(std::string("checks-silent:") + (silent ? "yes" : "no")); }
    void releaseHolds() override { note("holds-ended"); }
    void deleteFiles(const std::vector<std::string>& paths) override {
        note("cleanup:" + std::to_string(paths.size()));
    }
    void uninitializeCom() override { note("com-uninit"); }
};

class ExportingOptions : public standin::CommandLineOptions {
  public:
    int exportResult = 0;
    bool loadFails = false;
    std::vector<std::string>* events = nullptr;
    int load(const std::wstring& commandLine) override {
        return loadFails ? 1 : CommandLineOptions::load(commandLine);
    }
    int exportConfigSettings() override { return exportResult; }
    void restoreConfigSettings() override { events->push_back("restore"); }
    void showConfigFileError(int code, const std::string& file) override {
        events->push_back("config-error:" + std::to_string(code) + ":" + file);
    }
};

struct Case {
    const char* name;
    const wchar_t* arguments;
    std::function<void(Fake&, ExportingOptions&)> setup;
    int exitCode;
    bool closing;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

void pingsOn(Fake& fake, ExportingOptions&) { fake.config.postStatus = "https://localhost/ping"; }

const Case kCases[] = {
    {"silent success",
     L"/s",
     pingsOn,
     0,
     true,
     {"download:qvm1.8.0_65full.msi,au.msi,", "uncompress:au.msi", "uncompress:qvm1.8.0_65full.msi",
      "execute:", "autoupdate:", "ping:E:0", "cleanup:1", "com-uninit"},
     {"box:", "welcome", "removal:", "partner-init"}},
    {"silent usage", L"/s /h", nullptr, -2, true, {"acquire", "release", "closing"}, {"box:", "download:"}},
    {"interactive usage shows the box",
     L"/h",
     nullptr,
     -2,
     true,
     {"box:Error - Quill Installer|Usage: C:\\dl\\QuillOnlineSetup.exe {"},
     {"download:"}},
    {"invalid installurl is usage", L"/s /installurl=not-a-url", nullptr, -2, true, {"closing"}, {"probe:"}},
    {"options fail to load",
     L"/s",
     [](Fake&, ExportingOptions& o) { o.loadFails = true; },
     -80,
     false,
     {},
     {"acquire", "closing"}},
    {"another installer holds the flag",
     L"",
     [](Fake& f, ExportingOptions&) { f.busy = true; },
     -1,
     false,
     {"box:Quill Install in Progress|Another Quill installation is in progress."},
     {"acquire", "closing", "release"}},
    {"busy flag in a silent run shows nothing",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.busy = true; },
     -1,
     false,
     {},
     {"box:", "closing"}},
    {"newer build installed",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.reinstall = 0; },
     0,
     false,
     {},
     {"acquire", "closing"}},
    {"reinstall refused",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.reinstall = -5; },
     -1,
     false,
     {},
     {"acquire", "closing"}},
    {"flag cannot be created",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.acquireOk = false; },
     -1,
     false,
     {},
     {"closing"}},
    {"configuration not found",
     L"",
     [](Fake& f, ExportingOptions&) { f.reachability = {2}; },
     -1,
     false,
     {"box:Error - Quill Installer|Unable to download https://localhost/qvm/config.xml for installation.",
      "release"},
     {"closing", "download:"}},
    {"connection fails silently",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.reachability = {3}; },
     -1,
     false,
     {"release"},
     {"errorhelp:", "closing"}},
    {"connection retried then reached",
     L"",
     [](Fake& f, ExportingOptions&) {
         f.reachability = {4, 0};
     },
     0,
     true,
     {"errorhelp:2029", "execute:"},
     {}},
    {"proxy authentication disables the offer",
     L"SPONSORS=1",
     [](Fake& f, ExportingOptions&) { f.reachability = {1}; },
     0,
     true,
     {"download:qvm1.8.0_65full.msi,au.msi,"},
     {"quill_sp.dll"}},
    {"low disk space",
     L"",
     [](Fake& f, ExportingOptions&) { f.diskOk = false; },
     -3,
     true,
     {"disk:C:\\", "box:"},
     {"download:"}},
    {"low disk space in a download-only run is only logged",
     L"-download",
     [](Fake& f, ExportingOptions&) { f.diskOk = false; },
     -3,
     true,
     {"closing"},
     {"box:"}},
    {"silent download failure",
     L"/s",
     [](Fake& f, ExportingOptions& o) {
         pingsOn(f, o);
         f.outcome = DownloadOutcome::Kind::DownloadingError;
     },
     -62,
     true,
     {"ping:A:-62", "cleanup:1"},
     {"box:", "execute:"}},
    {"interactive download failure shows the message",
     L"",
     [](Fake& f, ExportingOptions&) { f.outcome = DownloadOutcome::Kind::DownloadingError; },
     -63,
     true,
     {"box:Error - Quill Installer|Download failed: from=https://localhost/qvm1.8.0_65full.msi, "
      "to=C:\\w\\qvm1.8.0_65full.msi"},
     {"execute:", "ping:"}},
    {"configuration does not parse, silent",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.outcome = DownloadOutcome::Kind::ConfigParsingError; },
     -62,
     true,
     {},
     {"execute:"}},
    {"configuration does not parse, interactive",
     L"",
     [](Fake& f, ExportingOptions&) { f.outcome = DownloadOutcome::Kind::ConfigParsingError; },
     -63,
     true,
     {"box:Error - Quill Installer|Invalid configuration file syntax: from=https://localhost/qvm/config.xml"},
     {"execute:"}},
    {"download cancelled",
     L"",
     [](Fake& f, ExportingOptions& o) {
         pingsOn(f, o);
         f.outcome = DownloadOutcome::Kind::Cancelled;
     },
     -65,
     true,
     {"ping:A:-65"},
     {"box:", "execute:"}},
    {"welcome cancelled",
     L"",
     [](Fake& f, ExportingOptions& o) {
         pingsOn(f, o);
         f.welcomeResults = {1};
     },
     0,
     true,
     {"destroy-downloader", "closing", "cleanup:1"},
     {"ping:", "execute:"}},
    {"runtime package not supported",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.runtimeSupported = false; },
     -63,
     true,
     {"download:au.msi,"},
     {"execute:", "uncompress:"}},
    {"runtime package missing",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.runtimeDownloaded = false; },
     -63,
     true,
     {},
     {"execute:", "uncompress:"}},
    {"auto-update package missing",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.auDownloaded = false; },
     -63,
     true,
     {},
     {"execute:", "uncompress:"}},
    {"auto-update package corrupt",
     L"",
     [](Fake& f, ExportingOptions&) { f.auUncompressOk = false; },
     -64,
     true,
     {"box:Error - Quill Installer|corrupt au.msi"},
     {"execute:"}},
    {"runtime package corrupt",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.runtimeUncompressOk = false; },
     -64,
     true,
     {},
     {"execute:"}},
    {"download only",
     L"-download",
     nullptr,
     0,
     false,
     {"release", "cleanup:1", "com-uninit"},
     {"uncompress:qvm1.8.0_65full.msi", "integrity:", "execute:", "closing"}},
    {"download only with ignore-nbi",
     L"-download",
     [](Fake& f, ExportingOptions&) { f.config.ignoreNbi = true; },
     0,
     false,
     {"release", "cleanup:1"},
     {"uncompress:", "closing"}},
    {"signature check fails",
     L"/s",
     [](Fake& f, ExportingOptions& o) {
         pingsOn(f, o);
         f.integrity = -2146762496;
     },
     -2146762496,
     true,
     {"ping:B:-2146762496"},
     {"execute:"}},
    {"destination folder cancelled",
     L"",
     [](Fake& f, ExportingOptions& o) {
         pingsOn(f, o);
         f.welcomeTicksChangeFolder = true;
         f.folderResults = {1};
     },
     -20,
     true,
     {"folder:", "ping:C:-20"},
     {"execute:"}},
    {"back from the folder screen ticks the box on the welcome screen",
     L"",
     [](Fake& f, ExportingOptions&) {
         f.welcomeTicksChangeFolder = true;
         f.welcomeResults = {2, 2};
         f.folderResults = {3, 2};
     },
     0,
     true,
     {"welcome:ticked", " INSTALLDIR=\"D:\\Quill\""},
     {}},
    {"partner offer left",
     L"SPONSORS=1",
     [](Fake& f, ExportingOptions& o) {
         pingsOn(f, o);
         f.partnerInits = true;
         f.offer = -2;
     },
     -2,
     true,
     {"partner-init:C:\\stand-in\\quill_sp.dll", "ping:D:-2"},
     {"execute:"}},
    {"partner offer accepted and deployed",
     L"SPONSORS=1 CMDLINE=SPWEB=https://p.example/x",
     [](Fake& f, ExportingOptions&) {
         f.partnerInits = true;
         f.offer = 3;
     },
     0,
     true,
     {"partner-deploy:https://p.example/x:3"},
     {}},
    {"partner library with a wrong digest is dropped",
     L"SPONSORS=1",
     [](Fake& f, ExportingOptions&) {
         f.partnerInits = true;
         f.sponsorHashMatches = false;
     },
     0,
     true,
     {"execute:"},
     {"partner-init"}},
    {"MSI status cannot be cleared",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.clearStatus = 1603; },
     1603,
     true,
     {"closing"},
     {"execute:"}},
    {"settings export fails",
     L"/s",
     [](Fake&, ExportingOptions& o) { o.exportResult = 1; },
     -81,
     true,
     {"closing", "release"},
     {"execute:"}},
    {"installation fails",
     L"",
     [](Fake& f, ExportingOptions&) { f.installResult = 1603; },
     1603,
     true,
     {"restore", "errordialog:1603"},
     {"autoupdate:", "removal:"}},
    {"reboot status counts as the package's answer",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.installResult = 3010; },
     3010,
     true,
     {"restore"},
     {"autoupdate:"}},
    {"interactive success runs the removal sequence",
     L"",
     nullptr,
     0,
     true,
     {"removal:interactive"},
     {"removal:silent"}},
    {"silent removal only when asked", L"/s REMOVEOUTOFDATEQVMS=1", nullptr, 0, true, {"removal:silent"}, {}},
    {"unsupported language keeps the locale",
     L"/s /lang=9999",
     nullptr,
     0,
     true,
     {"execute:"},
     {"TRANSFORMS"}},
    {"supported language adds the transform", L"/s /lang=1031", nullptr, 0, true, {" TRANSFORMS=:1031"}, {}},
    {"auto-update method takes the online options and suppresses reboots",
     L"/s /installmethod=QAU CMDLINE=X=1",
     [](Fake& f, ExportingOptions&) { f.config.onlineOptions = "ONLINE=1"; },
     0,
     true,
     {"execute:C:\\stand-in\\qvm1.8.0_65full.msi| REBOOT=ReallySuppress ONLINE=1 "},
     {"X=1"}},
    {"no_override keeps the command line",
     L"/s /installmethod=qau -no_override CMDLINE=X=1",
     [](Fake& f, ExportingOptions&) { f.config.onlineOptions = "ONLINE=1"; },
     0,
     true,
     {"execute:C:\\stand-in\\qvm1.8.0_65full.msi| REBOOT=ReallySuppress  X=1 "},
     {"ONLINE=1"}},
    {"pings add the install method", L"/s", pingsOn, 0, true, {" METHOD=qchrome "}, {}},
    {"test switch ends the run",
     L"/s TEST_CONFIG_FILE_ERRORS=3",
     nullptr,
     0,
     false,
     {"config-error:3:<path_to_config_file>"},
     {"acquire", "closing"}},
    {"exception before the flag",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.throwIn = "reinstall"; },
     -90,
     false,
     {"com-uninit"},
     {"release", "closing"}},
    {"exception while downloading",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.throwIn = "download"; },
     -90,
     true,
     {"release", "closing", "destroy-downloader"},
     {"execute:"}},
    {"exception in the installation",
     L"/s",
     [](Fake& f, ExportingOptions&) { f.throwIn = "install"; },
     -90,
     true,
     {"release", "closing"},
     {"autoupdate:"}},
};

class RunTable : public ::testing::TestWithParam<Case> {};

bool anyContains(const std::vector<std::string>& events, const std::string& text) {
    for (const auto& event : events) {
        if (event.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST_P(RunTable, EndsAsExpected) {
    const Case& c = GetParam();
    processValues() = ProcessValues();
    Fake fake;
    ExportingOptions options;
    options.events = &fake.events;
    if (c.setup) c.setup(fake, options);
    Services services{fake, fake, fake, options, fake, fake, fake, fake,
                      fake, fake, fake, fake,    fake, fake, fake, fake};
    OwnBundle bundle;
    bundle.builtInConfigAddress = "https://localhost/qvm/config.xml";
    RunSequence sequence(services, bundle);
    const int exitCode = sequence.run(std::wstring(L"\"C:\\dl\\QuillOnlineSetup.exe\" ") + c.arguments);

    std::string journal;
    for (const auto& event : fake.events) journal += "  " + event + "\n";
    EXPECT_EQ(exitCode, c.exitCode) << journal;
    EXPECT_EQ(anyContains(fake.events, "closing"), c.closing) << journal;
    for (const auto& text : c.present)
        EXPECT_TRUE(anyContains(fake.events, text)) << "missing " << text << "\n" << journal;
    for (const auto& text : c.absent)
        EXPECT_FALSE(anyContains(fake.events, text)) << "unexpected " << text << "\n" << journal;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Runs, RunTable, ::testing::ValuesIn(kCases), caseName);

TEST(RunSequenceHelpers, AutoUpdateMethodIgnoresCase) {
    EXPECT_TRUE(isAutoUpdateMethod("qau"));
    EXPECT_TRUE(isAutoUpdateMethod("QAU-M"));
    EXPECT_FALSE(isAutoUpdateMethod("qau-x"));
    EXPECT_FALSE(isAutoUpdateMethod("qchrome"));
}

TEST(RunSequenceHelpers, FirstArgumentHonoursQuotes) {
    EXPECT_EQ(firstArgument(L"\"C:\\Program Files\\setup.exe\" /s"), "C:\\Program Files\\setup.exe");
    EXPECT_EQ(firstArgument(L"setup.exe /s"), "setup.exe");
    EXPECT_EQ(firstArgument(L"  "), "");
}

}  // namespace
}  // namespace online
