#pragma once

// The user's default browser and which browsers are installed.

#include <string>

namespace browsers {

enum BrowserId { kInternetExplorer = 0, kFirefox = 1, kChrome = 2 };

// The program the shell opens ".html" files with. Throws MrxError<SysError> "cannot find the default
// browser" with the shell's last error when there is none.
std::string getDefaultBrowserPath();

// Whether `address` may be handed to a browser: an http or https address without characters that
// could end a quoted argument or start another (double quotes, control characters).
bool isBrowsableAddress(const std::string& address);

// Opens an http or https address in the default browser, run as the desktop user with the address as
// its one quoted argument. False (logged) for any other address, when no browser is registered or when
// the start failed. Never throws. Calls must not overlap (the desktop hand-off shares one shortcut).
bool launchDefault(const std::string& address);

// Whether the browser is registered under "Software\Clients\StartMenuInternet" of HKEY_LOCAL_MACHINE, in
// the 32-bit view when `view32` is set, else in the 64-bit one. An unknown id and every failure are
// logged and answer false. Never throws.
bool isInstalled(int browserId, bool view32);

// The verification page on the product site.
std::string verificationPageUrl();

}  // namespace browsers
