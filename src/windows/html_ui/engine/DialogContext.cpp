#include "DialogContext.h"

#include <exception>

#include "text/Locale.h"
#include "sysinfo/SysInfo.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ui {

DialogContext DialogContext::ofUserLocale() {
    DialogContext chosen{"en"};
    runLogged<std::exception>(MRX_SITE, [&] { chosen.locale = Locale::userLocale().name(); });
    return chosen;
}

std::string makePageBaseAddress(const std::string& modulePath) {
    std::string address = "res://";
    for (const char c : modulePath) {
        switch (c) {
            case '%':
                address += "%25";
                break;
            case '\\':
                address += "%5C";
                break;
            case ' ':
                address += "%20";
                break;
            case '#':
                address += "%23";
                break;
            case '?':
                address += "%3F";
                break;
            default:
                address += c;
                break;
        }
    }
    address += "/";
    return address;
}

const std::string& pageBaseAddress() {
    static const std::string address = makePageBaseAddress(SysInfo::getProcessModulePath());
    return address;
}

}  // namespace ui
