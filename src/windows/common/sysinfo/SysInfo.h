#pragma once

#include <cstddef>
#include <string>

// Facts about this machine and this process, and the folders the installer uses. Stateless apart
// from the OS version, which is read once during static initialisation; safe from any thread.
class SysInfo {
  public:
    // The version as the system reports it (RtlGetVersion, which no compatibility shim alters).
    struct OsVersion {
        unsigned major = 0;
        unsigned minor = 0;
        unsigned build = 0;
        unsigned servicePackMajor = 0;
        unsigned servicePackMinor = 0;
        unsigned productType = 0;  // 1 workstation, 2 domain controller, 3 server
    };

    // Counts of processor packages, cores and logical processors; each at least 1, in that order
    // never decreasing.
    struct ProcessorInfo {
        unsigned packages = 1;
        unsigned cores = 1;
        unsigned logical = 1;
    };

    // Full path of the executable. Throws MrxError<std::runtime_error> "GetModuleFileName(NULL) failed".
    static std::string getProcessModulePath();
    // The user's temporary folder without trailing separators. Throws SysError.
    static std::string getTempDir();
    // Throws SysError "GetLogicalProcessorInformation failed".
    static ProcessorInfo getProcessorInfo();
    // Whether this 32-bit process runs on a 64-bit system. False when the system has no WOW64.
    // Throws SysError "fnIsWow64Process() failed".
    static bool isWow64();
    // Whether the native processor architecture is AMD64.
    static bool is64BitOS();
    // "amd64" on a 64-bit system, else "i586".
    static std::string archName();

    static const OsVersion& osVersion() noexcept;
    // 0 before XP, 1 XP/2003, 2 Vista/2008, 3 7/2008 R2, 4 8/2012, 5 8.1/2012 R2, 6 anything later.
    static int osVersionCode() noexcept;
    // "win7", "win2012R2", "winxp-sp3", or "<major>.<minor>" from code 6 on.
    static std::string osName();

    // The pure mappings behind osVersionCode and osName.
    static int versionCodeFor(unsigned major, unsigned minor) noexcept;
    static std::string osNameFor(const OsVersion& version);

    // SHGetFolderPathA for a CSIDL; mode 1 creates the folder when missing. Throws
    // MrxError<ComError> "SHGetFolderPath(0x<csidl>, mode=<mode>)".
    static std::string SHGetFolderPathAdapter(int csidl, int mode);
    // All users' application data (created when missing).
    static std::string getCommonAppDataDir();
    static std::string getSystemDir();
    static std::string getWindowsDir();
    // The 32-bit common program files folder (created when missing).
    static std::string getCommonProgramFilesDir();
    // The low-integrity local application data folder (roaming application data before Vista), in
    // the ANSI code page. Throws MrxError<std::runtime_error> or SysError.
    static std::string getUserAppDataLowDir();
    // The 32-bit system folder of a 64-bit system. Throws a plain std::runtime_error.
    static std::string getSystemWow64Dir();
};

// <common application data>\Corvane\Quill\installcache (arch 32) or ...\installcache_x64 (arch 64).
// Another arch throws a plain std::runtime_error "getPatchCache() failed, invalid arch passed".
std::string getPatchCache(int arch);

constexpr std::size_t kUserShellFolderBufferSize = 260;

// Copies SysInfo::getUserAppDataLowDir() into `buffer` (kUserShellFolderBufferSize characters) and
// returns true; logs a failure (a path too long included) and returns false. Never throws.
bool GetUserShellFolder(char* buffer) noexcept;
