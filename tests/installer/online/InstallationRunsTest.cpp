// Rows of the screens, the partner offer, the installation, what follows it and the closing steps.
#include "ExitCodes.h"
#include "RunTable.h"

namespace online::runtable {
namespace {

const std::vector<std::string> kClosingOrder = {"install-status-cleared",
                                                "policy:Country=<deleted>",
                                                "silent-flag-cleared",
                                                "release",
                                                "closing",
                                                "holds-ended",
                                                "cleanup:",
                                                "com-uninit"};

const Case kInstallation[] = {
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

INSTANTIATE_TEST_SUITE_P(Installation, RunTable, ::testing::ValuesIn(kInstallation), caseName);

}  // namespace
}  // namespace online::runtable
