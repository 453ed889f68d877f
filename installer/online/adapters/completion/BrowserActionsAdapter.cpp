#include "BrowserActionsAdapter.h"

#include "browsers/BrowserRestart.h"
#include "browsers/Browsers.h"
#include "html_ui/engine/LinkLauncher.h"
#include "net/NetUtils.h"

namespace online {

namespace {
constexpr const char* kMakerKey = "SOFTWARE\\Quillworks";
}

bool BrowserActionsAdapter::restartFlagSet(const std::string& name) {
    // Only the presence counts; the flag's text is never used.
    return GetRegValueOfStringType(name.c_str(), nullptr, kMakerKey, nullptr);
}

void BrowserActionsAdapter::browserRestart() { BrowserRestart(); }

void BrowserActionsAdapter::deleteRestartFlag(const std::string& name) { DeleteRestartFlag(name.c_str()); }

bool BrowserActionsAdapter::launchChrome() { return LaunchChrome(); }

bool BrowserActionsAdapter::launchFirefox() {
    char folder[2048];
    if (!GetFirefoxInstallDir(folder)) return false;
    LaunchFirefox();
    return true;
}

bool BrowserActionsAdapter::launchIE() {
    if (!IsIERegistered()) return false;
    LaunchIE();
    return true;
}

void BrowserActionsAdapter::launchDefaultOnVerificationPage() {
    browsers::launchDefault(browsers::verificationPageUrl());
}

bool BrowserActionsAdapter::isConnected() { return NetUtils::isConnected(); }

bool BrowserActionsAdapter::is64BitProcess() { return sizeof(void*) == 8; }

void useDefaultBrowserForLinks() {
    ui::setLinkLauncher([](const std::string& address) { browsers::launchDefault(address); });
}

}  // namespace online
