#pragma once

#include <functional>
#include <string>

namespace ui {

// Opens a web address in the user's default browser. The installer sets the browser-handling
// component's launcher once at start; any thread may call openInDefaultBrowser.
using LinkLauncher = std::function<void(const std::string& address)>;

// Replaces the process-wide launcher; an empty one leaves links unopened (logged).
void setLinkLauncher(LinkLauncher launcher);

// Hands `address` to the launcher when it is an http or https address; anything else is refused and
// logged at WARNING ("Link refused: <address>"). True when it was handed over. Never throws: a
// launcher failure is logged.
bool openInDefaultBrowser(const std::string& address);

}  // namespace ui
