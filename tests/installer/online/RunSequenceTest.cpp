// The run sequence against fakes: one table of runs, each with its exit code, whether the closing
// steps ran, the calls that must or must not have happened, calls that must happen in a given order,
// and log records that must appear exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "ExitCodes.h"
#include "Fakes.h"
#include "ProcessValues.h"
#include "RunSequence.h"
#include "RunText.h"
#include "SupersededLaunchers.h"
#include "log/Logger.h"
#include "LogText.h"

namespace online {
namespace {

using fakes::FakeWorld;

struct Case {
    const char* name;
    const wchar_t* arguments;
    std::function<void(FakeWorld&)> setup;
    int exitCode;
    bool closing;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::vector<std::string> ordered = {};  // each found after the one before it
    std::vector<std::string> records = {};  // "LEVEL: text" as the log writes it
};

void pingsOn(FakeWorld& w) { w.pingsOn(); }

const std::vector<std::string> kClosingOrder = {"install-status-cleared",
                                                "policy:Country=<deleted>",
                                                "silent-flag-cleared",
                                                "release",
                                                "closing",
                                                "holds-ended",
                                                "cleanup:",
                                                "com-uninit"};

const Case kCases[] = {
    {"silent success",
     L"/s",
     pingsOn,
     0,
     true,
     {"download:qvm1.8.0_65full.msi,au.msi, quiet", "execute:", "autoupdate:C:\\w\\au.msi:off", "ping:E:0",
      "cleanup:1", "integrity:C:\\w\\qvm1.8.0_65full.msi without-ui"},
     {"box:", "welcome", "removal:", "partner-init", "with-ui", "progress-shown"},
     {"acquire",
      "probe:",
      "disk:",
      "download:",
      "wait-download",
      "uncompress:au.msi",
      "uncompress:qvm1.8.0_65full.msi",
      "integrity:",
      "silent-flag-set",
      "export",
      "progress-started:silent",
      "execute:",
      "from-msi:",
      "autoupdate:",
      "launchers",
      "ping:E",
      "autostart",
      "progress-stopped",
      "install-status-cleared",
      "policy:Country=<deleted>",
      "silent-flag-cleared",
      "release",
      "closing",
      "holds-ended",
      "cleanup:",
      "com-uninit"},
     {"INFO: Wrapper exit code: 0"}},
    {"the closing steps keep their order after a failure",
     L"/s",
     [](FakeWorld& w) { w.installation.result = msistatus::kFatalError; },
     1603,
     true,
     {"restore"},
     {"autoupdate:"},
     kClosingOrder,
     {"INFO: Wrapper exit code: 1603"}},
    {"auto-update method resets the update policy while closing",
     L"/s /installmethod=qau-m",
     nullptr,
     0,
     true,
     {"update-policy-reset"},
     {},
     {"silent-flag-cleared", "update-policy-reset", "release", "closing"}},
    {"silent usage", L"/s /h", nullptr, -2, true, {"acquire", "release", "closing"}, {"box:", "download:"}},
    {"interactive usage shows the box",
     L"/h",
     nullptr,
     -2,
     true,
     {"box:Error - Quill Installer|Usage: C:\\dl\\QuillOnlineSetup.exe {"},
     {"download:"}},
    {"invalid installurl is usage", L"/s /installurl=not-a-url", nullptr, -2, true, {"closing"}, {"probe:"}},
    {"installurl replaces the configuration address",
     L"/s /installurl=https://mirror.example/c.xml",
     nullptr,
     0,
     true,
     {"probe:https://mirror.example/c.xml"},
     {}},
    {"options fail to load",
     L"/s",
     [](FakeWorld& w) { w.options.loadFails = true; },
     -80,
     false,
     {},
     {"acquire", "closing"},
     {},
     {"INFO: Error occurred while loading configuration settings. Exiting installer."}},
    {"another installer holds the flag",
     L"",
     [](FakeWorld& w) { w.flag.busy = true; },
     -1,
     false,
     {"box:Quill Install in Progress|Another Quill installation is in progress."},
     {"acquire", "closing", "release"}},
    {"busy flag in a silent run shows nothing",
     L"/s",
     [](FakeWorld& w) { w.flag.busy = true; },
     -1,
     false,
     {},
     {"box:", "closing"}},
    {"the newest installed build of the own kind and architecture is the old version",
     L"/s",
     [](FakeWorld& w) {
         w.inventory.installed = {{0, 32, "1.8.0_45-b14", "C:\\Q\\a"},
                                  {0, 64, "1.8.0_66-b01", "C:\\Q\\b"},
                                  {0, 32, "1.8.0_60-b27", "C:\\Q\\c"},
                                  {1, 32, "1.8.0_65-b17", "C:\\Q\\d"}};
     },
     0,
     true,
     {},
     {},
     {},
     {"TRACE: Old QVM found: 1.8.0_60-b27"}},
    {"newer build installed",
     L"/s",
     [](FakeWorld& w) { w.inventory.reinstall = ReinstallAnswer::StopWithoutError; },
     0,
     false,
     {},
     {"acquire", "closing"},
     {},
     {"INFO: A newer QVM  build already exists. Exit install"}},
    {"reinstall refused",
     L"/s",
     [](FakeWorld& w) { w.inventory.reinstall = ReinstallAnswer::Refuse; },
     -1,
     false,
     {},
     {"acquire", "closing"}},
    {"the reinstall check comes after the flag test and before the flag is taken",
     L"/s",
     nullptr,
     0,
     true,
     {},
     {},
     {"detect:49", "reinstall-check", "acquire", "probe:", "disk:"}},
    {"unsupported system is only a warning",
     L"",
     [](FakeWorld& w) { w.platform.osCode = 1; },
     0,
     true,
     {"box:Warning - Quill Installer|This product requires Windows 8 or later.", "execute:"},
     {},
     {},
     {"INFO: This is an unsupported operationg system."}},
    {"unsupported system in a silent run shows nothing",
     L"/s",
     [](FakeWorld& w) { w.platform.osCode = 0; },
     0,
     true,
     {"execute:"},
     {"box:"}},
    {"flag cannot be created",
     L"/s",
     [](FakeWorld& w) { w.flag.acquireOk = false; },
     -1,
     false,
     {},
     {"closing"}},
    {"configuration not found",
     L"",
     [](FakeWorld& w) { w.network.answers = {Reachability::NotFound}; },
     -1,
     false,
     {"box:Error - Quill Installer|Unable to download https://localhost/qvm/config.xml for installation.",
      "release"},
     {"closing", "download:"}},
    {"connection fails silently",
     L"/s",
     [](FakeWorld& w) { w.network.answers = {Reachability::RequestFailed}; },
     -1,
     false,
     {"release"},
     {"errorhelp:", "closing"}},
    {"connection failure cancelled in the help dialog",
     L"",
     [](FakeWorld& w) {
         w.network.answers = {Reachability::OtherHttpStatus};
         w.screens.retryOnErrorHelp = false;
     },
     -1,
     false,
     {"errorhelp:2029", "release"},
     {"closing", "download:"}},
    {"connection retried then reached",
     L"",
     [](FakeWorld& w) {
         w.network.answers = {Reachability::OtherHttpStatus, Reachability::RequestFailed};
     },
     0,
     true,
     {"execute:"},
     {},
     {"probe:", "errorhelp:2029", "probe:", "errorhelp:2029", "probe:", "disk:"}},
    {"proxy authentication disables the offer",
     L"SPONSORS=1",
     [](FakeWorld& w) { w.network.answers = {Reachability::ProxyAuthenticationRequired}; },
     0,
     true,
     {"download:qvm1.8.0_65full.msi,au.msi,"},
     {"quill_sp.dll"}},
    {"sponsors off is noted in the install status",
     L"/s",
     nullptr,
     0,
     true,
     {"install-status:,;s300|-149;;;event7=1"},
     {},
     {},
     {"INFO: Sponsors is disabled with installer option"}},
    {"low disk space",
     L"",
     [](FakeWorld& w) { w.platform.diskOk = false; },
     -3,
     true,
     {"disk:C:\\", "box:"},
     {"download:"}},
    {"low disk space in a download-only run is only logged",
     L"-download",
     [](FakeWorld& w) { w.platform.diskOk = false; },
     -3,
     true,
     {"closing"},
     {"box:"}},
    {"silent download failure",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.downloader.outcome = DownloadOutcome::Kind::DownloadingError;
     },
     -62,
     true,
     {"ping:A:-62:713", "cleanup:1"},
     {"box:", "execute:"}},
    {"download failure logs the address without its credentials",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.downloader.outcome = DownloadOutcome::Kind::DownloadingError;
         w.downloader.failedUrl = "https://user:secret@localhost/qvm1.8.0_65full.msi";
     },
     -62,
     true,
     {"ping:A:-62"},
     {},
     {},
     {"ERROR: Download failed: from=https://localhost/qvm1.8.0_65full.msi, to=C:\\w\\qvm1.8.0_65full.msi"}},
    {"the package's own address is logged, without credentials",
     L"/s",
     [](FakeWorld& w) { w.downloader.config.msiUrl = "https://user:secret@localhost/qvm"; },
     0,
     true,
     {"execute:"},
     {},
     {},
     {"TRACE: Msi file from URL=https://localhost/qvm/qvm1.8.0_65full.msi, downloaded to=C:\\w\\qvm1.8.0_65full.msi"}},
    {"interactive download failure shows the message",
     L"",
     [](FakeWorld& w) { w.downloader.outcome = DownloadOutcome::Kind::DownloadingError; },
     -63,
     true,
     {"box:Error - Quill Installer|Download failed: from=https://localhost/qvm1.8.0_65full.msi, "
      "to=C:\\w\\qvm1.8.0_65full.msi"},
     {"execute:", "ping:"}},
    {"configuration does not parse, silent",
     L"/s",
     [](FakeWorld& w) { w.downloader.outcome = DownloadOutcome::Kind::ConfigParsingError; },
     -62,
     true,
     {},
     {"execute:"}},
    {"configuration does not parse, interactive",
     L"",
     [](FakeWorld& w) { w.downloader.outcome = DownloadOutcome::Kind::ConfigParsingError; },
     -63,
     true,
     {"box:Error - Quill Installer|Invalid configuration file syntax: from=https://localhost/qvm/config.xml"},
     {"execute:"}},
    {"download cancelled",
     L"",
     [](FakeWorld& w) {
         w.pingsOn();
         w.downloader.outcome = DownloadOutcome::Kind::Cancelled;
     },
     -65,
     true,
     {"ping:A:-65"},
     {"box:", "execute:"}},
    {"welcome cancelled",
     L"",
     [](FakeWorld& w) {
         w.pingsOn();
         w.screens.welcomeResults = {DialogResult::Cancelled};
     },
     0,
     true,
     {"destroy-downloader", "closing", "cleanup:1"},
     {"ping:", "execute:"},
     {},
     {"INFO: The user cancelled from Welcome dialog."}},
    {"runtime package not supported",
     L"/s",
     [](FakeWorld& w) { w.files.runtimeSupported = false; },
     -63,
     true,
     {"download:au.msi,"},
     {"execute:", "uncompress:"},
     {},
     {"ERROR: required qvm1.8.0_65full.msi is not supported"}},
    {"runtime package not supported shows why",
     L"",
     [](FakeWorld& w) { w.files.runtimeSupported = false; },
     -63,
     true,
     {"box:Error - Quill Installer|required qvm1.8.0_65full.msi is not supported"},
     {"execute:"}},
    {"auto-update package not supported",
     L"/s",
     [](FakeWorld& w) { w.files.autoUpdateSupported = false; },
     -63,
     true,
     {"download:qvm1.8.0_65full.msi, quiet"},
     {"execute:", "uncompress:"},
     {},
     {"ERROR: required au.msi is not supported"}},
    {"runtime package missing",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.checks.runtimeDownloaded = false;
         w.checks.lastError = CheckError::Missing;
     },
     -63,
     true,
     {},
     {"execute:", "uncompress:"}},
    {"auto-update package missing",
     L"/s",
     [](FakeWorld& w) { w.checks.auDownloaded = false; },
     -63,
     true,
     {},
     {"execute:", "uncompress:"}},
    {"auto-update package corrupt",
     L"",
     [](FakeWorld& w) { w.checks.auUncompressOk = false; },
     -64,
     true,
     {"box:Error - Quill Installer|corrupt au.msi"},
     {"execute:"}},
    {"runtime package whose digest fails reports the check error, not a download error",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.checks.runtimeDownloaded = false;
         w.checks.lastError = CheckError::Corrupt;
     },
     -63,
     true,
     {"ping:A:-63:901"},
     {"execute:"}},
    {"runtime package corrupt reports the check error",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.checks.runtimeUncompressOk = false;
         w.checks.lastError = CheckError::UncompressFailed;
     },
     -64,
     true,
     {"ping:A:-64:904"},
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
     [](FakeWorld& w) { w.downloader.config.ignoreNbi = true; },
     0,
     false,
     {"release", "cleanup:1"},
     {"uncompress:", "closing"}},
    {"signature check fails",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.checks.integrity = -2146762496;
     },
     -2146762496,
     true,
     {"ping:B:-2146762496"},
     {"execute:"}},
    {"interactive signature check may ask the user",
     L"",
     nullptr,
     0,
     true,
     {"integrity:C:\\w\\qvm1.8.0_65full.msi with-ui", "progress-started:interactive", "progress-shown:0"},
     {"without-ui"}},
    {"destination folder cancelled",
     L"",
     [](FakeWorld& w) {
         w.pingsOn();
         w.screens.welcomeTicksChangeFolder = true;
         w.screens.folderResults = {DialogResult::Cancelled};
     },
     -20,
     true,
     {"folder:", "ping:C:-20"},
     {"execute:"}},
    {"back from the folder screen ticks the box on the welcome screen",
     L"",
     [](FakeWorld& w) {
         w.screens.welcomeTicksChangeFolder = true;
         w.screens.welcomeResults = {DialogResult::Next, DialogResult::Next};
         w.screens.folderResults = {DialogResult::Back, DialogResult::Next};
     },
     0,
     true,
     {" INSTALLDIR=\"D:\\Quill\""},
     {},
     {"welcome:clear", "folder:C:\\Program Files (x86)\\Quill\\qvm1.8.0_65", "welcome:ticked",
      "folder:", "execute:"}},
    {"partner offer left",
     L"SPONSORS=1",
     [](FakeWorld& w) {
         w.pingsOn();
         w.partner.initOk = true;
         w.partner.offer = -2;
     },
     -2,
     true,
     {"partner-init:C:\\w\\quill_sp.dll", "ping:D:-2"},
     {"execute:"}},
    {"partner offer accepted and deployed",
     L"SPONSORS=1 CMDLINE=SPWEB=https://p.example/x",
     [](FakeWorld& w) {
         w.partner.initOk = true;
         w.partner.offer = 3;
     },
     0,
     true,
     {"partner-deploy:https://p.example/x:3"},
     {},
     {"execute:", "autoupdate:", "partner-deploy:"}},
    {"partner library with a wrong digest is dropped",
     L"SPONSORS=1",
     [](FakeWorld& w) {
         w.partner.initOk = true;
         w.checks.sponsorHashMatches = false;
     },
     0,
     true,
     {"execute:"},
     {"partner-init"},
     {},
     {"WARNING: Invalid SP DLL checksum. Disabling SP."}},
    {"partner library that cannot be read only turns the offer off",
     L"SPONSORS=1",
     [](FakeWorld& w) {
         w.partner.initOk = true;
         w.checks.sponsorHashThrows = true;
     },
     0,
     true,
     {"execute:"},
     {"partner-init"}},
    {"MSI status cannot be cleared",
     L"/s",
     [](FakeWorld& w) { w.registry.clearStatus = 1603; },
     1603,
     true,
     {"closing"},
     {"execute:"},
     {},
     {"INFO: initial ClearMSIStatus() failed.  Return Code: 1603, ErrorCode: 5"}},
    {"settings export fails",
     L"/s",
     [](FakeWorld& w) { w.options.exportResult = 1; },
     -81,
     true,
     {"closing", "release"},
     {"execute:"}},
    {"installation fails",
     L"",
     [](FakeWorld& w) { w.installation.result = msistatus::kFatalError; },
     1603,
     true,
     {"restore", "errordialog:1603"},
     {"autoupdate:", "removal:", "completion:"},
     {"execute:", "restore", "progress-hidden", "errordialog:1603"}},
    {"installation cancelled by the user keeps the package's status",
     L"/s",
     [](FakeWorld& w) { w.installation.result = msistatus::kUserExit; },
     1602,
     true,
     {"restore"},
     {"autoupdate:"}},
    {"failure ping carries the package's status pair",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.installation.result = msistatus::kFatalError;
     },
     1603,
     true,
     {"ping:E:1603"},
     {}},
    {"interactive success runs the removal sequence then the completion screens",
     L"",
     nullptr,
     0,
     true,
     {},
     {"removal:silent"},
     {"progress-hidden", "removal:interactive", "completion:plain"}},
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
     [](FakeWorld& w) { w.downloader.config.onlineOptions = "ONLINE=1"; },
     0,
     true,
     {"execute:C:\\w\\qvm1.8.0_65full.msi| REBOOT=ReallySuppress ONLINE=1 "},
     {"X=1"}},
    {"no_override keeps the command line",
     L"/s /installmethod=qau -no_override CMDLINE=X=1",
     [](FakeWorld& w) { w.downloader.config.onlineOptions = "ONLINE=1"; },
     0,
     true,
     {"execute:C:\\w\\qvm1.8.0_65full.msi| REBOOT=ReallySuppress  X=1 "},
     {"ONLINE=1"}},
    {"other methods put the online options in front",
     L"/s /installmethod=qchrome CMDLINE=X=1",
     [](FakeWorld& w) { w.downloader.config.onlineOptions = "ONLINE=1"; },
     0,
     true,
     {"execute:C:\\w\\qvm1.8.0_65full.msi| ONLINE=1 X=1 "},
     {"REBOOT="}},
    {"pings add the install method", L"/s", pingsOn, 0, true, {" METHOD=\"qchrome\" "}, {}},
    {"an install method with a blank stays one property",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         processValues().installMethod = "a TARGETDIR=C:\\x";
     },
     0,
     true,
     {" METHOD=\"a TARGETDIR=C:\\x\" "},
     {}},
    {"an install method with a quote never reaches the command line",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         processValues().installMethod = "a\" TARGETDIR=\"C:\\x";
     },
     0,
     true,
     {"execute:"},
     {"METHOD="}},
    {"test switch ends the run",
     L"/s TEST_CONFIG_FILE_ERRORS=3",
     nullptr,
     0,
     false,
     {"config-error:3:<path_to_config_file>"},
     {"acquire", "closing"},
     {},
     {"INFO: TEST_CONFIG_FILE_ERRORS enabled.", "INFO: Show error 3"}},
    {"the first test switch wins",
     L"/s TEST_WELCOME_DIALOG=1 TEST_SETUPERROR_DIALOG=1 TEST_CONFIG_FILE_ERRORS=3",
     nullptr,
     0,
     false,
     {"test:setup-error"},
     {"test:welcome", "config-error", "acquire"}},
    {"the final-screen test comes first",
     L"/s TEST_FINAL_DIALOG=1 TEST_PROGRESS_DIALOG=1",
     nullptr,
     0,
     false,
     {"test:final"},
     {"test:progress"}},
    {"the folder-screen test shows the default folder",
     L"/s TEST_CHANGE_DIALOG=1 TEST_ERRORHELP_DIALOG=1",
     nullptr,
     0,
     false,
     {"test:change:C:\\Program Files (x86)\\Quill\\qvm1.8.0_65"},
     {"test:error-help"}},
    {"exception before the flag",
     L"/s",
     [](FakeWorld& w) { w.journal.throwIn = "reinstall-check"; },
     -90,
     false,
     {"com-uninit"},
     {"release", "closing"}},
    {"exception while downloading",
     L"/s",
     [](FakeWorld& w) { w.journal.throwIn = "wait-download"; },
     -90,
     true,
     {"release", "closing", "destroy-downloader"},
     {"execute:"}},
    {"exception in the installation",
     L"/s",
     [](FakeWorld& w) { w.journal.throwIn = "execute:"; },
     -90,
     true,
     {"release", "closing"},
     {"autoupdate:"}},
    {"exception after a successful installation keeps its success",
     L"",
     [](FakeWorld& w) { w.journal.throwIn = "completion:"; },
     0,
     true,
     {"launchers", "autostart", "release", "closing"},
     {}},
    {"exception in the final ping keeps the success",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.journal.throwIn = "ping:E";
     },
     0,
     true,
     {"autostart", "progress-stopped", "closing"},
     {}},
};

class RunTable : public ::testing::TestWithParam<Case> {};

// The index of the first event at or after `from` that contains `text`, or events.size().
std::size_t findFrom(const std::vector<std::string>& events, const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].find(text) != std::string::npos) return i;
    }
    return events.size();
}

TEST_P(RunTable, EndsAsExpected) {
    const Case& c = GetParam();
    processValues() = ProcessValues();
    FakeWorld world;
    if (c.setup) c.setup(world);
    world.checks.sponsorInfo = world.downloader.config.sponsorInfo;
    Services services = world.services();
    OwnBundle bundle;
    bundle.builtInConfigAddress = "https://localhost/qvm/config.xml";
    RunSequence sequence(services, bundle);
    const testlog::Watch log;
    const int exitCode = sequence.run(std::wstring(L"\"C:\\dl\\QuillOnlineSetup.exe\" ") + c.arguments);
    const auto& events = world.journal.events;

    std::string journal;
    for (const auto& event : events) journal += "  " + event + "\n";
    EXPECT_EQ(exitCode, c.exitCode) << journal;
    EXPECT_EQ(findFrom(events, "closing", 0) < events.size(), c.closing) << journal;
    for (const auto& text : c.present)
        EXPECT_LT(findFrom(events, text, 0), events.size()) << "missing " << text << "\n" << journal;
    for (const auto& text : c.absent)
        EXPECT_EQ(findFrom(events, text, 0), events.size()) << "unexpected " << text << "\n" << journal;
    std::size_t at = 0;
    for (const auto& text : c.ordered) {
        const std::size_t found = findFrom(events, text, at);
        EXPECT_LT(found, events.size()) << "not in order: " << text << "\n" << journal;
        at = found + 1;
    }
    const std::string records = log.appended();
    for (const auto& record : c.records)
        EXPECT_NE(records.find("\t" + record + "\r\n"), std::string::npos)
            << "record missing: " << record << "\n"
            << records;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Runs, RunTable, ::testing::ValuesIn(kCases), caseName);

TEST(RunSequencePings, FailedDownloadStillReportsToTheDocumentsAddress) {
    processValues() = ProcessValues();
    FakeWorld world;
    world.pingsOn();
    world.downloader.outcome = DownloadOutcome::Kind::Cancelled;
    Services services = world.services();
    RunSequence sequence(services);
    EXPECT_EQ(sequence.run(L"setup.exe"), exitcode::kDownloadCancelled);
    ASSERT_EQ(world.pings.sent.size(), 1u);
    EXPECT_EQ(world.pings.sent[0].site, 'A');
    EXPECT_EQ(processValues().postStatusAddress, "https://localhost/ping");
}

// The process-wide buffer keeps 255 characters: a longer address is not taken rather than cut.
TEST(RunSequencePings, PostStatusAddressFitsItsBufferOrIsNotTaken) {
    for (const std::size_t length : {255u, 256u}) {
        SCOPED_TRACE(length);
        processValues() = ProcessValues();
        FakeWorld world;
        const std::string address = "https://localhost/" + std::string(length - 18, 'p');
        world.downloader.config.postStatus = address;
        Services services = world.services();
        RunSequence sequence(services);
        EXPECT_EQ(sequence.run(L"setup.exe /s"), 0);
        EXPECT_EQ(processValues().postStatusAddress, length == 255 ? address : std::string());
    }
}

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

TEST(RunSequenceHelpers, SupersededLaunchers) {
    struct Row {
        const char* name;
        int major, build;
        bool superseded;
    };
    for (const Row& r : {Row{"quill.exe", 8, 19, false}, Row{"quill.exe", 8, 20, true},
                         Row{"quillw.exe", 9, 0, true}, Row{"quillw.exe", 7, 99, false},
                         Row{"quillws.exe", 11, 19, false}, Row{"quillws.exe", 11, 20, true},
                         Row{"quillws.exe", 10, 99, false}, Row{"quillws.exe", 12, 0, true}}) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.major) + ".0." + std::to_string(r.build));
        EXPECT_EQ(isSupersededLauncher(r.name, r.major, r.build), r.superseded);
    }
}

}  // namespace
}  // namespace online
