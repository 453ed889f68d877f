// The GUI entry point: wires the subsystems into the run sequence and returns its exit code.
#include <windows.h>

#include "RunSequence.h"
#include "DownloaderAdapter.h"
#include "HttpTransport.h"
#include "NetUtils.h"
#include "OnlineFiles.h"
#include "OptionsAdapter.h"
#include "Wiring.h"
#include "quill/BuildSettings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    online::OwnBundle bundle;
    // A 32-bit process installs the 32-bit runtime, whatever the system.
    bundle.architecture = sizeof(void*) == 8 ? 64 : 32;

    online::Wiring standIns;
    online::OptionsAdapter options(instance);
    standIns.setMsiLogPath([&options] { return options.msiLogPath(); });
    online::OnlineInstallerFiles files(InstallerFiles(bundle.productType, bundle.architecture,
                                                      QuillVersionDetails(online::OwnBundle::kVersionText)));
    IntegrityPolicy policy;
    policy.isAllowedDomain = [](const std::string& url) { return NetUtils::isAllowedDomain(url); };
    online::DownloadChecks checks(files.files(), policy);
    files.releaseHoldsOf(checks);
    HttpTransport transport;
    online::DownloaderAdapter downloader(transport, parseInstallerConfig);
    online::Services services{standIns, files,      standIns, options,  standIns, standIns,
                              standIns, downloader, checks,   standIns, standIns, standIns,
                              standIns, standIns,   standIns, standIns};
    bundle.builtInConfigAddress = quill::build::kConfigUrl;
    online::RunSequence sequence(services, bundle);
    return sequence.run(GetCommandLineW());
}
