// Rows of the download, the configuration document's values and the checks of what arrived.
#include "ExitCodes.h"
#include "RunTable.h"

namespace online::runtable {
namespace {

const Case kDownload[] = {
    // The checked packages keep the holds they arrived with; the banner, which the page reads by its
    // address, is let go; the holds are handed over before the checks and end before the cleanup.
    // Only the runtime package is un-compressed as it arrives.
    {"the checked files arrive held, the banner does not",
     L"/lang=1031",
     nullptr,
     0,
     true,
     {"held:C:\\w\\qvm1.8.0_65full.msi", "held:C:\\w\\au.msi", "decode-arriving:qvm1.8.0_65full.msi"},
     {"held:C:\\w\\banner_de.png", "decode-arriving:au.msi", "decode-arriving:banner"},
     {"wait-download", "held:", "uncompress:au.msi", "holds-ended", "cleanup:"}},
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
     {"TRACE: Msi file from URL=https://localhost/qvm/qvm1.8.0_65full.msi, downloaded "
      "to=C:\\w\\qvm1.8.0_65full.msi"}},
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
     {"uncompress:qvm1.8.0_65full.msi", "integrity:", "execute:", "closing", "decode-arriving:"}},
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
         w.options.values["/installmethod"] = "a TARGETDIR=C:\\x";
     },
     0,
     true,
     {" METHOD=\"a TARGETDIR=C:\\x\" "},
     {}},
    {"an install method with a quote never reaches the command line",
     L"/s",
     [](FakeWorld& w) {
         w.pingsOn();
         w.options.values["/installmethod"] = "a\" TARGETDIR=\"C:\\x";
     },
     0,
     true,
     {"execute:"},
     {"METHOD="}},
    {"exception while downloading",
     L"/s",
     [](FakeWorld& w) { w.journal.throwIn = "wait-download"; },
     -90,
     true,
     {"release", "closing", "destroy-downloader"},
     {"execute:"}},
};

INSTANTIATE_TEST_SUITE_P(Download, RunTable, ::testing::ValuesIn(kDownload), caseName);

}  // namespace
}  // namespace online::runtable
