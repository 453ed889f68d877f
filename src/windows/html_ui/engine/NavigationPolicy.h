#pragma once

#include <string>

namespace ui {

// What the control does with a navigation the browser is about to start.
enum class NavigationVerdict {
    Allow,          // one of this executable's own pages, or about:blank
    Cancel,         // anything else, and every address ending in "#" (the pages' in-page links)
    OpenInBrowser,  // a web address: cancelled here and opened in the user's default browser
};

// Only the executable's own res:// pages may be shown in the control, because every page shown there
// gets window.external. `ownModulePath` is the executable's path in UTF-8.
NavigationVerdict judgeNavigation(const std::string& address, const std::string& ownModulePath);

// Whether `address` is an http or https address (scheme without regard to case) with a host and no
// space or control character.
bool isWebAddress(const std::string& address);

}  // namespace ui
