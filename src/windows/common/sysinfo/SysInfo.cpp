#include "SysInfo.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "errors/ComError.h"
#include "Dll.h"
#include "files/FileUtils.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
using GetVersionExWFunction = BOOL(WINAPI*)(OSVERSIONINFOEXW*);
using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, BOOL*);
using SHGetKnownFolderPathFunction = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);

// {A520A1A4-1780-4FF6-BD18-167343C5AF16}
const GUID kFolderLocalAppDataLow = {
    0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};

// The size field must be set before either version call, because the system uses it to tell which
// structure it was given.
OSVERSIONINFOEXW emptyVersionInfo() {
    OSVERSIONINFOEXW info;
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    return info;
}

bool readWithGetVersionEx(OSVERSIONINFOEXW& info) {
    return loggedOr<std::exception>(MRX_SITE, false, [&] {
        const DllFunction<GetVersionExWFunction> getVersionEx(Dll(L"Kernel32"), "GetVersionExW");
        if (!getVersionEx.available()) {
            LOG_ERROR(getVersionEx.name() << " is not available");
            return false;
        }
        if (!getVersionEx(&info)) {
            LOG_SYSTEM_FAILURE("GetVersionExW()", GetLastError());
            return false;
        }
        return true;
    });
}

SysInfo::OsVersion readOsVersion() {
    OSVERSIONINFOEXW info = emptyVersionInfo();
    bool known = false;
    runLogged<std::exception>(MRX_SITE, [&] {
        const DllFunction<RtlGetVersionFunction> rtlGetVersion(Dll(L"ntdll"), "RtlGetVersion");
        if (!rtlGetVersion.available()) {
            LOG_ERROR(rtlGetVersion.name() << " is not available");
        } else {
            const LONG status = rtlGetVersion(&info);
            if (status != 0) {
                LOG_ERROR(rtlGetVersion.name() << "() failed: " << status);
            } else {
                known = true;
            }
        }
    });
    if (!known) {
        info = emptyVersionInfo();
        if (!readWithGetVersionEx(info)) info = emptyVersionInfo();
    }
    SysInfo::OsVersion version;
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.servicePackMajor = info.wServicePackMajor;
    version.servicePackMinor = info.wServicePackMinor;
    version.productType = info.wProductType;
    return version;
}

const SysInfo::OsVersion& osVersionRecord() {
    // A function-local static is initialised on first use, so a static initialiser in another
    // source file can ask for the version before this file's own initialisers have run.
    static const SysInfo::OsVersion record = readOsVersion();
    return record;
}

// Read during start-up, so that later readers on any thread only read.
[[maybe_unused]] const bool kOsVersionReadAtStartUp = (osVersionRecord(), true);

}  // namespace

std::string SysInfo::getProcessModulePath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) MRX_THROW(std::runtime_error, "GetModuleFileName(NULL) failed");
        // On truncation the call returns the buffer size itself, so only a smaller length proves
        // that the whole path fitted. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::string SysInfo::getTempDir() {
    char buffer[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathA(sizeof(buffer), buffer);
    // When the buffer is too small the call returns the size it needs, not the length written, so
    // such a value must not be used to build the string.
    if (length == 0 || length >= sizeof(buffer))
        MRX_THROW_OBJECT(SysError("GetTempPath() failed", GetLastError()));
    return FileUtils::stripTrailingSeparators(std::string(buffer, length));
}

// Retries until the table fits, then counts the package and core records. Logical processors are
// the bits set in the core masks.
SysInfo::ProcessorInfo SysInfo::getProcessorInfo() {
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(16);
    DWORD bytes = static_cast<DWORD>(entries.size() * sizeof(entries[0]));
    while (!GetLogicalProcessorInformation(entries.data(), &bytes)) {
        const DWORD code = GetLastError();
        if (code != ERROR_INSUFFICIENT_BUFFER) {
            MRX_THROW_OBJECT(SysError("GetLogicalProcessorInformation failed", code));
        }
        // The failed call has stored the required byte count in bytes. One spare entry is added,
        // and bytes must be set to the new capacity before the next attempt.
        entries.resize(bytes / sizeof(entries[0]) + 1);
        bytes = static_cast<DWORD>(entries.size() * sizeof(entries[0]));
    }
    // After success bytes holds the amount written; unused entries are dropped so that the loop
    // sees filled ones only.
    entries.resize(bytes / sizeof(entries[0]));
    unsigned packages = 0, cores = 0, logical = 0;
    for (const auto& entry : entries) {
        if (entry.Relationship == RelationProcessorPackage) ++packages;
        if (entry.Relationship == RelationProcessorCore) {
            ++cores;
            // Each step clears the lowest set bit, so a core with mask 1100 in binary adds two
            // logical processors.
            for (ULONG_PTR mask = entry.ProcessorMask; mask != 0; mask &= mask - 1) ++logical;
        }
    }
    ProcessorInfo info;
    // Raises each count to at least the one before it. If the system reports 2 packages but no
    // cores, the result is 2, 2, 2.
    info.packages = packages > 0 ? packages : 1;
    info.cores = cores > info.packages ? cores : info.packages;
    info.logical = logical > info.cores ? logical : info.cores;
    return info;
}

bool SysInfo::isWow64() {
    const DllFunction<IsWow64ProcessFunction> isWow64Process(Dll(L"Kernel32"), "IsWow64Process");
    // A system without this function has no WOW64, so its absence is an answer and not an error.
    if (!isWow64Process.available()) return false;
    BOOL wow64 = FALSE;
    if (!isWow64Process(GetCurrentProcess(), &wow64)) {
        MRX_THROW_OBJECT(SysError("fnIsWow64Process() failed", GetLastError()));
    }
    return wow64 != FALSE;
}

bool SysInfo::is64BitOS() {
    SYSTEM_INFO info{};
    // The native variant is needed because GetSystemInfo describes the emulated x86 processor to a
    // 32-bit process under WOW64.
    GetNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

std::string SysInfo::archName() { return is64BitOS() ? "amd64" : "i586"; }

const SysInfo::OsVersion& SysInfo::osVersion() noexcept { return osVersionRecord(); }

int SysInfo::versionCodeFor(unsigned major, unsigned minor) noexcept {
    struct Step {
        unsigned major, minor;
        int code;
    };
    // Must stay ordered from newest to oldest, as the first step not above the version wins.
    // Version 10.0 passes 6.4 by its major number and gives 6; 5.2 falls through to 5.1 and gives
    // 1; 5.0 matches nothing and gives 0.
    static const Step kSteps[] = {{6, 4, 6}, {6, 3, 5}, {6, 2, 4}, {6, 1, 3}, {6, 0, 2}, {5, 1, 1}};
    for (const Step& step : kSteps) {
        if (major > step.major || (major == step.major && minor >= step.minor)) return step.code;
    }
    return 0;
}

int SysInfo::osVersionCode() noexcept {
    const OsVersion& version = osVersionRecord();
    return versionCodeFor(version.major, version.minor);
}

std::string SysInfo::osNameFor(const OsVersion& version) {
    static const char* const kWorkstation[] = {"win32", "winxp", "winvista", "win7", "win8", "win81"};
    static const char* const kServer[] = {"win32", "win2003", "winlong", "win2008R2", "win2012", "win2012R2"};
    const int code = versionCodeFor(version.major, version.minor);
    std::string name;
    // Tested before the tables are indexed, as they hold names for codes 0 to 5 only. Version 6.1
    // with service pack 1 on a workstation gives "win7-sp1", and 10.0 gives "10.0".
    if (code >= 6) {
        name = std::to_string(version.major) + "." + std::to_string(version.minor);
    } else {
        name = version.productType == VER_NT_WORKSTATION ? kWorkstation[code] : kServer[code];
    }
    if (version.servicePackMajor != 0) name += "-sp" + std::to_string(version.servicePackMajor);
    return name;
}

std::string SysInfo::osName() { return osNameFor(osVersionRecord()); }

std::string SysInfo::SHGetFolderPathAdapter(int csidl, int mode) {
    char buffer[MAX_PATH + 1] = {};
    const HRESULT result = SHGetFolderPathA(nullptr, csidl | (mode == 1 ? CSIDL_FLAG_CREATE : 0), nullptr,
                                            SHGFP_TYPE_CURRENT, buffer);
    if (FAILED(result)) {
        TextStream context;
        context << "SHGetFolderPath(0x" << text::hex << csidl << text::dec << ", mode=" << mode << ")";
        MRX_THROW_OBJECT(ComError(context.str(), result));
    }
    return buffer;
}

std::string SysInfo::getCommonAppDataDir() { return SHGetFolderPathAdapter(CSIDL_COMMON_APPDATA, 1); }

std::string SysInfo::getSystemDir() { return SHGetFolderPathAdapter(CSIDL_SYSTEM, 0); }

std::string SysInfo::getWindowsDir() { return SHGetFolderPathAdapter(CSIDL_WINDOWS, 0); }

std::string SysInfo::getCommonProgramFilesDir() {
    // Chosen by the system and not by the bitness of this process, so a 64-bit process also gets
    // the 32-bit folder.
    return SHGetFolderPathAdapter(is64BitOS() ? CSIDL_PROGRAM_FILES_COMMONX86 : CSIDL_PROGRAM_FILES_COMMON,
                                  1);
}

std::string SysInfo::getUserAppDataLowDir() {
    // SHGetKnownFolderPath exists from Vista (code 2) on. An unreadable version has code 0 and
    // takes this branch as well.
    if (osVersionCode() < 2) return SHGetFolderPathAdapter(CSIDL_APPDATA, 0);
    const Dll shell32(L"shell32");
    const auto getKnownFolderPath =
        reinterpret_cast<SHGetKnownFolderPathFunction>(shell32.getFunction("SHGetKnownFolderPath", true));
    PWSTR path = nullptr;
    const HRESULT result = getKnownFolderPath(kFolderLocalAppDataLow, 0, nullptr, &path);
    if (FAILED(result)) {
        // The caller owns the returned string even when the call fails, so it is released before
        // the throw.
        if (path) CoTaskMemFree(path);
        MRX_THROW(std::runtime_error,
                  "SHGetKnownFolderPath(FOLDERID_LocalAppDataLow) failed. " << describeComError(result));
    }
    const std::string text = tstrings::toAnsi(path ? std::wstring(path) : std::wstring());
    CoTaskMemFree(path);
    return text;
}

std::string SysInfo::getSystemWow64Dir() {
    char buffer[MAX_PATH + 1] = {};
    const UINT length = GetSystemWow64DirectoryA(buffer, sizeof(buffer));
    if (length == 0 || length >= sizeof(buffer)) {
        // Logged here because the plain exception below carries no system error code. A 32-bit
        // system, which has no such folder, also ends up here.
        LOG_SYSTEM_FAILURE("GetSystemWow64Directory", GetLastError());
        throw std::runtime_error("GetSystemWow64Directory(LPTSTR lpBuffer, UINT uSize) failed");
    }
    return FileUtils::stripTrailingSeparators(std::string(buffer, length));
}

std::string getPatchCache(int arch) {
    // Checked first, because getCommonAppDataDir may create a folder on disk.
    if (arch != 32 && arch != 64) throw std::runtime_error("getPatchCache() failed, invalid arch passed");
    const std::string quill =
        FileUtils::join(FileUtils::join(SysInfo::getCommonAppDataDir(), "Corvane"), "Quill");
    return FileUtils::join(quill, arch == 32 ? "installcache" : "installcache_x64");
}

bool GetUserShellFolder(char* buffer) noexcept {
    return loggedOr(MRX_SITE, false, [&] {
        const std::string folder = SysInfo::getUserAppDataLowDir();
        if (folder.size() >= kUserShellFolderBufferSize) {
            LOG_ERROR("GetUserShellFolder: the folder " << folder << " does not fit the buffer");
            return false;
        }
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        return true;
    });
}
