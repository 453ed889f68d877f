// Rows of the ways off the main road that must leave the machine as it was and never end as a success
// for nothing installed: a failed or cancelled download with builds of the own release installed, a
// screen whose page cannot load, and a folder that cannot reach the Windows Installer.
#include <string>

#include "online/ExitCodes.h"
#include "online/RunSequence.h"
#include "RunTable.h"

namespace online::runtable {
namespace {

void twoSameReleaseBuilds(FakeWorld& w) { w.inventory.sameReleaseBuilds = 2; }

// A folder of `length` characters under C:\.
std::wstring folderArgument(std::size_t length) {
    return L"/s INSTALLDIR=C:\\" + std::wstring(length - 3, L'q');
}

const std::wstring kFolderTooLong = folderArgument(2040);
const std::wstring kFolderFitsAlone = folderArgument(1990);
const std::wstring kFolderTooLongWithACountry = L"/s COUNTRYOVERRIDE=DE" + kFolderTooLong.substr(2);
const std::wstring kFolderTooLongBesideTheOptions =
    kFolderFitsAlone + L" MSI_CMDLINE=" + std::wstring(60, L'x');

const std::string kFallbackBox = "ask:Warning - Quill Installer|string 3530";

const Case kRunSafety[] = {
    // The builds the check chose stay until the replacement is verified and about to be installed.
    {"same-release builds are removed just before the installation",
     L"/s",
     twoSameReleaseBuilds,
     0,
     true,
     {"same-release-removed:2"},
     {},
     {"reinstall-check", "wait-download", "integrity:", "destroy-downloader", "same-release-removed:2",
      "silent-flag-set", "export", "execute:"}},
    {"a failed download keeps the same-release builds",
     L"/s",
     [](FakeWorld& w) {
         twoSameReleaseBuilds(w);
         w.downloader.outcome = DownloadOutcome::Kind::DownloadingError;
     },
     -62,
     true,
     {"wait-download"},
     {"same-release-removed", "execute:"}},
    {"a cancelled download keeps the same-release builds",
     L"",
     [](FakeWorld& w) {
         twoSameReleaseBuilds(w);
         w.downloader.outcome = DownloadOutcome::Kind::Cancelled;
     },
     -65,
     true,
     {"wait-download"},
     {"same-release-removed", "execute:"}},
    {"a package whose digest fails keeps the same-release builds",
     L"/s",
     [](FakeWorld& w) {
         twoSameReleaseBuilds(w);
         w.checks.runtimeDownloaded = false;
     },
     -63,
     true,
     {},
     {"same-release-removed", "execute:"}},
    {"a runtime package whose signature fails keeps the same-release builds",
     L"/s",
     [](FakeWorld& w) {
         twoSameReleaseBuilds(w);
         w.checks.integrity = IntegrityResult::Failed;
     },
     -5,
     true,
     {"integrity:"},
     {"same-release-removed", "execute:"}},
    {"a download-only run removes nothing",
     L"/s -download",
     twoSameReleaseBuilds,
     0,
     false,
     {"wait-download"},
     {"same-release-removed", "execute:"}},

    // The welcome page cannot load: the classic box asks; Yes installs as Install with the defaults.
    {"welcome not shown, defaults accepted",
     L"",
     [](FakeWorld& w) {
         w.screens.welcomeResults = {DialogResult::NotShown};
         w.screens.welcomeTicksChangeFolder = true;
         w.messages.answerYes = true;
     },
     0,
     true,
     {kFallbackBox + "|yes", "execute:"},
     {"folder:", "INSTALLDIR"},
     {"welcome:clear", "ask:", "wait-download", "execute:"},
     {"ERROR: The Welcome page could not be shown: no browser engine",
      "INFO: The user chose to install with the default choices."}},
    {"welcome not shown, defaults declined",
     L"",
     [](FakeWorld& w) { w.screens.welcomeResults = {DialogResult::NotShown}; },
     -65,
     true,
     {kFallbackBox + "|no", "destroy-downloader"},
     {"execute:", "wait-download"},
     {},
     {"ERROR: The Welcome page could not be shown: no browser engine",
      "INFO: The user declined to install with the default choices."}},
    {"folder page not shown, defaults accepted: the folder stays the default",
     L"",
     [](FakeWorld& w) {
         w.screens.welcomeTicksChangeFolder = true;
         w.screens.folderResults = {DialogResult::NotShown};
         w.messages.answerYes = true;
     },
     0,
     true,
     {kFallbackBox + "|yes", "execute:"},
     {"INSTALLDIR", "D:\\Quill"},
     {"folder:", "ask:", "execute:"},
     {"ERROR: The ChangeFolder page could not be shown: no browser engine"}},
    {"folder page not shown, defaults declined",
     L"",
     [](FakeWorld& w) {
         w.pingsOn();
         w.screens.welcomeTicksChangeFolder = true;
         w.screens.folderResults = {DialogResult::NotShown};
     },
     -20,
     true,
     {kFallbackBox + "|no", "ping:C:-20"},
     {"execute:"}},
    {"welcome not shown after Back on the folder page, defaults declined",
     L"",
     [](FakeWorld& w) {
         w.screens.welcomeTicksChangeFolder = true;
         w.screens.welcomeResults = {DialogResult::Next, DialogResult::NotShown};
         w.screens.folderResults = {DialogResult::Back};
     },
     -20,
     true,
     {kFallbackBox + "|no"},
     {"execute:"},
     {},
     {"ERROR: The Welcome page could not be shown: no browser engine"}},
    // A silent run shows no page and so never asks.
    {"a silent run asks nothing", L"/s", nullptr, 0, true, {"execute:"}, {"ask:"}},

    // A folder that cannot go onto the Windows Installer's line ends the run before anything changes.
    {"a folder too long for the command line ends the run at once",
     kFolderTooLong.c_str(),
     twoSameReleaseBuilds,
     -80,
     false,
     {"install-dir-refused"},
     {"reinstall-check", "acquire", "download:", "same-release-removed", "execute:"},
     {},
     {"ERROR: The installation folder cannot be passed to the Windows Installer; the run ends before "
      "anything is changed. Exiting installer."}},
    {"a folder that cannot be passed ends the run before the country is stored",
     kFolderTooLongWithACountry.c_str(),
     nullptr,
     -80,
     false,
     {"install-dir-refused"},
     {"policy:Country=DE", "download:"}},
    {"a folder too long beside the options given ends the run at once",
     kFolderTooLongBesideTheOptions.c_str(),
     nullptr,
     -80,
     false,
     {"install-dir-refused"},
     {"download:", "execute:"}},
    {"a folder that fits alone and beside the options installs there",
     kFolderFitsAlone.c_str(),
     nullptr,
     0,
     true,
     {"execute:", " INSTALLDIR=\"C:\\qqq"},
     {"install-dir-refused"}},
    {"a folder that no longer fits beside the document's options ends before anything is changed",
     kFolderFitsAlone.c_str(),
     [](FakeWorld& w) {
         twoSameReleaseBuilds(w);
         w.downloader.config.onlineOptions = std::string(80, 'o');
     },
     -80,
     true,
     {"wait-download", "install-dir-refused"},
     {"same-release-removed", "silent-flag-set", "export", "execute:"}},
};

INSTANTIATE_TEST_SUITE_P(RunSafety, RunTable, ::testing::ValuesIn(kRunSafety), caseName);

// Every end of a run, the earliest included, sweeps the run's folders that are left empty.
TEST(RunSafety, EveryEndSweepsTheEmptyRunFolders) {
    struct End {
        const char* name;
        const wchar_t* arguments;
        void (*setup)(FakeWorld&);
        int exitCode;
    };
    const End ends[] = {
        {"options fail", L"/s", [](FakeWorld& w) { w.options.loadFails = true; }, -80},
        {"another installation", L"/s", [](FakeWorld& w) { w.flag.busy = true; }, -1},
        {"document not found", L"/s", [](FakeWorld& w) { w.network.answers = {Reachability::NotFound}; }, -1},
        {"connection refused", L"/s", [](FakeWorld& w) { w.network.answers = {Reachability::RequestFailed}; },
         -1},
        {"download failed", L"/s",
         [](FakeWorld& w) { w.downloader.outcome = DownloadOutcome::Kind::DownloadingError; }, -62},
        {"success", L"/s", nullptr, 0},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.name);
        FakeWorld world;
        if (end.setup) end.setup(world);
        world.checks.sponsorInfo = world.downloader.config.sponsorInfo;
        Services services = world.services();
        OwnBundle bundle;
        bundle.builtInConfigAddress = "https://localhost/qvm/config.xml";
        RunSequence sequence(services, bundle);
        EXPECT_EQ(
            exitCodeValue(sequence.run(std::wstring(L"\"C:\\dl\\QuillOnlineSetup.exe\" ") + end.arguments)),
            end.exitCode);
        EXPECT_GE(world.files.emptyFolderSweeps, 1);
    }
}

}  // namespace
}  // namespace online::runtable
