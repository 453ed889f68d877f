/*
 * Finds the default browser, opens web addresses in it and tells which browsers are registered on
 * the machine. launchDefault first checks the address, then asks the shell for the program and
 * starts it as the desktop user. launchDefault and isInstalled run their work inside loggedOr,
 * which turns an exception into a logged false, while getDefaultBrowserPath lets its exception
 * reach the caller.
 */
#include "Browsers.h"

#include <windows.h>
#include <shellapi.h>

#include <stdexcept>

#include "browsers/BrowserSettings.h"
#include "process/Executor.h"
#include "files/FileUtils.h"
#include "registry/Registry.h"
#include "errors/SysError.h"
#include "sysinfo/SysInfo.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace browsers {

namespace {

constexpr const char* kClientsKey = "Software\\Clients\\StartMenuInternet";
// The length of "Google Chrome"; only this part of a subkey name is compared, so a name with a
// suffix after it matches too.
constexpr std::size_t kChromePrefixLength = 13;

bool startsWithScheme(const std::string& address, const std::string& scheme) {
    return address.size() > scheme.size() && tstrings::toLower(address.substr(0, scheme.size())) == scheme;
}

}  // namespace

std::string getDefaultBrowserPath() {
    // FindExecutable needs an existing file, so an empty ".html" file is made for the question and
    // deleted right after.
    const std::string probe = FileUtils::createTempFile(SysInfo::getTempDir(), "mrx", ".html");
    char program[MAX_PATH] = {};
    const auto found = reinterpret_cast<INT_PTR>(FindExecutableA(probe.c_str(), nullptr, program));
    // Saved before the deletion, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    FileUtils::deleteFile(probe, false);
    if (found <= 32) {
        // FindExecutable reports its reason in its result; the thread's error may say nothing.
        MRX_THROW_OBJECT(
            SysError("cannot find the default browser", error ? error : static_cast<DWORD>(found)));
    }
    program[MAX_PATH - 1] = '\0';
    return program;
}

bool isBrowsableAddress(const std::string& address) {
    if (!startsWithScheme(address, "http://") && !startsWithScheme(address, "https://")) return false;
    // The bytes are taken as unsigned: as signed characters, those from 0x80 up would be negative
    // and be refused as control characters.
    for (const unsigned char character : address) {
        if (character == '"' || character < 0x20 || character == 0x7F) return false;
    }
    return true;
}

bool launchDefault(const std::string& address) {
    return loggedOr(MRX_SITE, false, [&] {
        if (!isBrowsableAddress(address)) {
            LOG_ERROR("launchDefault(" << address << ") refused: not an http or https address");
            return false;
        }
        const std::string browser = getDefaultBrowserPath();
        // The quotes keep an address with spaces in one argument; the check above has ruled out
        // quotes inside it.
        if (Executor::ExecProcessAsDesktopUser(browser, "\"" + address + "\"") == 0) return true;
        LOG_ERROR("launchDefault(" << address << ") failed");
        return false;
    });
}

bool isInstalled(int browserId, bool view32) {
    return loggedOr(MRX_SITE, false, [&] {
        const Registry machine(HKEY_LOCAL_MACHINE, false, view32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY, "HKLM");
        const Registry clients = machine.open(kClientsKey, Registry::Mode::Read);
        switch (browserId) {
            case kInternetExplorer:
                // Opening the key is the whole test: a missing key fails the open, and loggedOr
                // answers false.
                clients.open("IEXPLORE.EXE", Registry::Mode::Read);
                return true;
            case kFirefox:
                clients.open("FIREFOX.EXE", Registry::Mode::Read);
                return true;
            case kChrome: {
                const std::string wanted = tstrings::toLower("Google Chrome");
                for (const auto& name : clients.getSubkeyNames()) {
                    if (tstrings::toLower(name.substr(0, kChromePrefixLength)) == wanted) return true;
                }
                return false;
            }
            default:
                MRX_THROW(std::logic_error, "unexpected browserId");
        }
    });
}

// LaunchFirefox and LaunchIE pass this address unquoted, so it must stay free of spaces.
std::string verificationPageUrl() { return std::string(kProductSiteUrl) + "/verify9/?src=install"; }

}  // namespace browsers
