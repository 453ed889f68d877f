#include "WindowsPlatform.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "files/BatchDeleter.h"
#include "sysinfo/ComInitializer.h"
#include "files/DiskSpace.h"
#include "files/FileUtils.h"
#include "net/NetUtils.h"
#include "online/SupersededLaunchers.h"
#include "sysinfo/SysInfo.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

WindowsPlatform::WindowsPlatform() = default;

WindowsPlatform::~WindowsPlatform() = default;

void WindowsPlatform::clearDllSearchPath() { SetDllDirectoryA(""); }

bool WindowsPlatform::initializeCom() {
    com_ = std::make_unique<ComInitializer>();
    return com_->succeeded();
}

void WindowsPlatform::uninitializeCom() { com_.reset(); }

bool WindowsPlatform::initializeCommonControls() {
    INITCOMMONCONTROLSEX controls{8, 0x80FF};
    return InitCommonControlsEx(&controls) != FALSE;
}

int WindowsPlatform::osVersionCode() { return SysInfo::osVersionCode(); }

bool WindowsPlatform::is64BitProcess() { return sizeof(void*) == 8; }

bool WindowsPlatform::isValidUrl(const std::string& url) { return NetUtils::isValidUrl(url); }

std::string WindowsPlatform::userShellFolder() {
    char folder[MAX_PATH] = {};
    return GetUserShellFolder(folder) ? std::string(folder) : std::string();
}

bool WindowsPlatform::hasEnoughDiskSpace(const std::string& driveRoot) {
    return ::hasEnoughDiskSpace(driveRoot);
}

void WindowsPlatform::removeSystemLauncherCopies() {
    std::vector<std::string> folders;
    runLogged<std::exception>(MRX_SITE, [&] {
        folders.push_back(SysInfo::SHGetFolderPathAdapter(CSIDL_SYSTEM, 0));
        if (SysInfo::is64BitOS()) folders.push_back(SysInfo::getSystemWow64Dir());
    });
    for (const auto& folder : folders) {
        for (const char* name : {"quill.exe", "quillw.exe", "quillws.exe"}) {
            const std::string path = folder + "\\" + name;
            runLogged<std::exception>(MRX_SITE, [&] {
                if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
                const FileUtils::FileVersion version = FileUtils::getFileVersion(path);
                if (isSupersededLauncher(name, version.major, version.build))
                    FileUtils::deletePersistentFile(path);
            });
        }
    }
}

void WindowsPlatform::deleteFiles(const std::vector<std::string>& paths) {
    // The downloads lie in the user's LocalLow, where a sandboxed process may re-point a folder with a
    // link: nothing is deleted through one.
    BatchDeleter deleter(SysInfo::getUserAppDataLowDir());
    for (const auto& path : paths) deleter.add(path, BatchDeleter::Kind::File);
    deleter.execute();
}

std::string WindowsPlatform::toFileUrl(const std::string& path) { return NetUtils::toFileUrl(path); }

}  // namespace online
