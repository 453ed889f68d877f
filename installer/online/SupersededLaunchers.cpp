/*
 * Compares major first and lets build decide only within the threshold major version.
 */
#include "SupersededLaunchers.h"

namespace online {

bool isSupersededLauncher(const std::string& name, int major, int build) {
    if (name == "quillws.exe") return major >= 12 || (major == 11 && build >= 20);
    return major >= 9 || (major == 8 && build >= 20);
}

}  // namespace online
