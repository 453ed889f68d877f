// The GUI entry point: builds one named object per subsystem, hands them to the run sequence and
// returns its exit code.
#include <windows.h>

#include "QuillScrub/BaselinesDocument.h"
#include "crypto/RootStoreWarmUp.h"
#include "online/downloader/DownloaderAdapter.h"
#include "online/downloader/HttpTransport.h"
#include "net/NetUtils.h"
#include "online/files/OnlineFiles.h"
#include "online/adapters/options/OptionsAdapter.h"
#include "RunSequence.h"
#include "online/adapters/autoupdate/AutoUpdateAdapter.h"
#include "online/adapters/completion/BrowserActionsAdapter.h"
#include "online/adapters/screens/ClassicDialogScreens.h"
#include "online/adapters/completion/CompletionParts.h"
#include "online/adapters/screens/DownloadDialogAdapter.h"
#include "online/adapters/removal/HtmlRemovalScreens.h"
#include "online/adapters/screens/HtmlScreens.h"
#include "online/adapters/state/InstallFlagFile.h"
#include "online/adapters/inventory/InventoryAdapter.h"
#include "online/adapters/state/MakerRegistryState.h"
#include "online/adapters/partner/PartnerAdapter.h"
#include "online/adapters/pings/PingsAdapter.h"
#include "online/adapters/install/ProgressInstallation.h"
#include "online/adapters/removal/RemovalAdapter.h"
#include "online/adapters/removal/RemovalDetection.h"
#include "online/adapters/completion/RuntimeCompletion.h"
#include "online/adapters/net/WinInetNetwork.h"
#include "online/adapters/platform/WindowsMessages.h"
#include "online/adapters/platform/WindowsPlatform.h"
#include "quill/BuildSettings.h"
#include "sysinfo/SystemLibraries.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Before anything loads a DLL: from here on no load searches beside the executable, which may sit in
    // a folder others can write.
    systemlibraries::restrictSearchToSystemFolder();
    // The warm-up thread's first call would load crypt32 beside the main thread's first loads, and a
    // delayed load that fails there ends the whole process: load it here, and warm nothing without it.
    if (systemlibraries::loadFromSystemFolder(L"crypt32.dll")) crypto::warmRootStoreInBackground();
    online::OwnBundle bundle;
    // A 32-bit process installs the 32-bit runtime, whatever the system.
    bundle.architecture = sizeof(void*) == 8 ? 64 : 32;
    bundle.builtInConfigAddress = quill::build::kConfigUrl;

    online::WindowsPlatform platform;
    // The checks read the expected digests from the bundle's files; the files end the checks' holds
    // before they remove the work directories.
    const InstallerFiles bundleFiles(bundle.productType, bundle.architecture,
                                     QuillVersionDetails(online::OwnBundle::kVersionText));
    online::OptionsAdapter options(instance);
    online::InventoryAdapter inventory(
        Bundle{bundle.productType, bundle.architecture, QuillVersionDetails(online::OwnBundle::kVersionText)},
        [&options] { return options.configData(); });
    online::MakerRegistryState registry;
    online::InstallFlagFile installFlag;
    online::WinInetNetwork network;
    HttpTransport transport;
    online::DownloadDialogAdapter downloadDialog;
    online::DownloaderAdapter downloader(transport, parseInstallerConfig, &downloadDialog);
    IntegrityPolicy policy;
    policy.isAllowedDomain = [](const std::string& url) { return NetUtils::isAllowedDomain(url); };
    online::OnlinePackageChecks checks(bundleFiles, policy);
    online::OnlineFiles files(bundleFiles, &checks);
    online::WindowsMessages messages;
    online::useDefaultBrowserForLinks();
    // The pages show the user's locale, whatever language the command line chose for the run's texts.
    const ui::DialogContext pages = ui::DialogContext::ofUserLocale();
    online::HtmlCompletionScreens completionScreens(pages);
    online::RuntimeDeploymentLibrary deploymentLibrary;
    online::BrowserActionsAdapter browserActions;
    const completion::CompletionServices completionServices{completionScreens, deploymentLibrary,
                                                            browserActions};
    online::HtmlScreens htmlScreens(
        online::OwnBundle::kVersionText,
        [&completionServices](bool showVerify) {
            completion::ShowCompletionScreenTest(showVerify, completionServices);
        },
        pages);
    online::ClassicDialogScreens screens(htmlScreens, htmlScreens);
    // The partner library is loaded only while the checks hold the file they passed.
    online::PartnerAdapter partner([&checks](const std::string& path) { return checks.isHeld(path); });
    // The progress page is the controller's sink; a silent run never shows it, and its bar then stays
    // unseen.
    online::ProgressInstallation installation(htmlScreens, [&options] { return options.msiLogPath(); });
    online::AutoUpdateAdapter autoUpdate;
    online::RuntimeCompletion completion(
        bundle.architecture,
        [&completionServices](const online::InstalledRuntime& runtime, bool showVerify, bool showSecurityNote,
                              const std::string& installMethod, int offerResult) {
            completion::FinishUIInstallationWithSecurityPrompts(runtime.homeDirectory, showVerify,
                                                                showSecurityNote, installMethod, offerResult,
                                                                completionServices);
        });
    online::RemovalDetection runtimeDetection;
    qscrub::WindowsRemovalEnvironment removalMachine(runtimeDetection, qscrub::baselinesAddress());
    online::HtmlRemovalScreens removalScreens(pages);
    online::RemovalAdapter removal(
        removalMachine, removalScreens,
        qscrub::OwnRuntime{bundle.architecture, QuillVersionDetails(online::OwnBundle::kVersionText)});
    online::InstalledBrowsers browsers;
    online::PingsAdapter pings(options, browsers);

    online::Services services{platform,     files,      inventory,  options,  registry, installFlag,
                              network,      downloader, checks,     messages, screens,  partner,
                              installation, autoUpdate, completion, removal,  pings,    screens};
    online::RunSequence sequence(services, bundle);
    return online::exitCodeValue(sequence.run(GetCommandLineW()));
}
