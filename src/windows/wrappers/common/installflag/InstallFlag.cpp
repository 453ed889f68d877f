#include "InstallFlag.h"

#include <windows.h>

#include <cstdio>

#include "errors/HandleClosers.h"
#include "files/FileUtils.h"
#include "files/ProtectedFolder.h"
#include "sysinfo/SysInfo.h"
#include "log/Logger.h"

namespace {

HANDLE heldFlag = INVALID_HANDLE_VALUE;
bool flagTaken = false;
std::vector<std::string> createdFolders;

bool ensureDirectory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) {
        // The trailing backslash is dropped for the record, so "C:\Data\Corvane\" is listed as
        // "C:\Data\Corvane". Folders that already existed are not listed.
        std::string folder = path;
        while (!folder.empty() && folder.back() == '\\') folder.pop_back();
        createdFolders.push_back(folder);
        return true;
    }
    // The code is saved at once, because later calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return true;
    char record[1024];
    std::snprintf(record, sizeof(record), "Fail to create directory %s, ErrorCode is %d", path.c_str(),
                  static_cast<int>(code));
    logit(record);
    return false;
}

std::string flagPathOrLog(const std::string& userShellFolder) {
    const std::string path = installFlagPath(userShellFolder);
    if (path.empty()) logit("Fail to get the file path for Quill install flag ");
    return path;
}

std::string userShellFolder() {
    char buffer[kUserShellFolderBufferSize] = {};
    return GetUserShellFolder(buffer) ? std::string(buffer) : std::string();
}

}  // namespace

std::string installFlagPath(const std::string& userShellFolder) {
    if (userShellFolder.empty()) return std::string();
    std::string folder = userShellFolder;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    const std::string maker = folder + "\\Corvane\\";
    if (!ensureDirectory(maker)) return std::string();
    const std::string product = maker + "Quill\\";
    const std::size_t before = createdFolders.size();
    if (!ensureDirectory(product)) return std::string();
    if (createdFolders.size() != before) {
        const HANDLE marker = CreateFileA((product + kRunFolderMarker).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE) closeHANDLE(marker);
    }
    return product + "QUILL_INSTALL_FLAG";
}

std::vector<std::string> installFlagCreatedFolders() { return createdFolders; }

bool isInstallFlagBusy(const std::string& userShellFolder) {
    const std::string path = flagPathOrLog(userShellFolder);
    if (path.empty()) return false;
    // A holder keeps the file open without sharing, so only a holder makes the deletion fail with a
    // sharing or lock violation. A file nobody holds is stale, read-only or not; it is cleared through
    // its own handle, so that a link planted at the name takes nothing with it; and not at all when a
    // folder on the way from the user's folder is a link, which would take the file from elsewhere.
    if (!protectedfolder::mayDeleteBelow(userShellFolder, path)) return false;
    const std::uint32_t code = FileUtils::deleteOwnFile(path);
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

bool acquireInstallFlag(const std::string& userShellFolder) {
    const std::string path = flagPathOrLog(userShellFolder);
    if (path.empty()) return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        char record[128];
        std::snprintf(record, sizeof(record), "Fail to set installation flag, ErrorCode is %d",
                      static_cast<int>(GetLastError()));
        logit(record);
        return false;
    }
    releaseInstallFlag();
    heldFlag = file;
    flagTaken = true;
    return true;
}

void releaseInstallFlag() {
    if (heldFlag == INVALID_HANDLE_VALUE) return;
    closeHANDLE(heldFlag);
    // Resetting the handle makes a second release harmless and lets holdsInstallFlag answer
    // correctly.
    heldFlag = INVALID_HANDLE_VALUE;
}

bool isInstallFlagBusy() { return isInstallFlagBusy(userShellFolder()); }

bool acquireInstallFlag() { return acquireInstallFlag(userShellFolder()); }

bool holdsInstallFlag() { return heldFlag != INVALID_HANDLE_VALUE; }

bool tookInstallFlag() { return flagTaken; }
