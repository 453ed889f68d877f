#include "WindowsRemovalEnvironment.h"

#include <windows.h>
#include <shlobj.h>

#include "QuillScrub/BaselinesDocument.h"
#include "files/FileUtils.h"
#include "msi/Msi.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace qscrub {

SecurityBaselines WindowsRemovalEnvironment::loadBaselines() {
    return loadSecurityBaselines(baselinesAddress_);
}

bool WindowsRemovalEnvironment::hasDeploymentRuleSet() {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        LOG_ERROR("SHGetFolderPath(CSIDL_WINDOWS) failed");
        return false;
    }
    const std::string path = std::string(folder) + "\\" + kDeploymentRuleSetPath;
    // A directory of that name does not count as a rule set.
    return FileUtils::exists(path) && !FileUtils::isDirectory(path);
}

bool WindowsRemovalEnvironment::uninstall(const InstalledRecord& record) {
    return runLogged(MRX_SITE,
                     [&] { msi::removeProduct(msi::ActionData::removalRequest(record.productCode)); });
}

}  // namespace qscrub
