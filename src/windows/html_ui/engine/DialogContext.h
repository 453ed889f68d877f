#pragma once

#include <string>

namespace ui {

// What every dialog is given at construction: the locale its page shows its texts in. The owner of a
// dialog holds the context and hands it in; nothing here keeps one for the process.
struct DialogContext {
    std::string locale;  // "en", "de", ..., "pt_BR", "zh_CN", "zh_TW"

    // The user's locale as the text component chooses it from the user's languages ("en" when none
    // is supported). The entry point asks once and gives the answer to every owner of pages.
    static DialogContext ofUserLocale();
};

// "res://" + the executable path with "%" written "%25" (first, so that no escape is escaped twice),
// "\" "%5C", space "%20", "#" "%23" and "?" "%3F", + "/". A "#" or "?" left as it is would end the
// path part of every page address.
std::string makePageBaseAddress(const std::string& modulePath);

// The base address of this executable's pages, computed once.
const std::string& pageBaseAddress();

}  // namespace ui
