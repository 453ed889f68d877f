#include "ProtectedFolder.h"

#include <windows.h>

#include <accctrl.h>
#include <aclapi.h>
#include <wincrypt.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "errors/MrxError.h"
#include "errors/SysError.h"
#include "log/Logger.h"

namespace protectedfolder {

namespace {

// Every right that changes the folder, what it holds, or who may: anyone else holding one of them
// could put a file of their choosing where the elevated process looks.
constexpr DWORD kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                GENERIC_ALL | MAXIMUM_ALLOWED;

struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof(bytes);
        valid = CreateWellKnownSid(type, nullptr, bytes, &size) != 0;
    }
    PSID sid() { return valid ? static_cast<PSID>(bytes) : nullptr; }
    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
    bool valid = false;
};

bool isAdministratorsOrSystem(PSID sid) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    WellKnownSid system(WinLocalSystemSid);
    return sid && IsValidSid(sid) &&
           ((administrators.sid() && EqualSid(sid, administrators.sid())) ||
            (system.sid() && EqualSid(sid, system.sid())));
}

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The object itself, never what a link at `path` points to.
Handle openWithoutFollowing(const std::string& path, DWORD access) {
    HANDLE handle =
        CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Handle();
    return Handle(handle);
}

// On the handle, as Windows reports a junction or a symbolic link opened without following it; and
// by the path's attributes, which is where Wine reports a host symbolic link.
bool isReparsePoint(HANDLE handle, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        MRX_THROW_OBJECT(SysError("GetFileInformationByHandle(" + path + ") failed", GetLastError()));
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
           (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT));
}

bool isNotFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The length of the root ("C:\", "\\server\share\") that starts `path`, 0 when it has none.
std::size_t rootLength(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return 3;
    if (path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
        std::size_t at = path.find_first_of("\\/", 2);
        if (at != std::string::npos) at = path.find_first_of("\\/", at + 1);
        return at == std::string::npos ? path.size() : at + 1;
    }
    return 0;
}

}  // namespace

const char* describe(Trust trust) noexcept {
    switch (trust) {
        case Trust::Trusted:
            return "administrators' only";
        case Trust::Missing:
            return "missing";
        case Trust::ReparsePoint:
            return "a link on its path";
        case Trust::ForeignOwner:
            return "owned by another account";
        case Trust::WritableByOthers:
            return "writable by another account";
        case Trust::Unreadable:
            return "its security cannot be read";
    }
    return "unknown";
}

Trust judgeSecurity(const void* securityDescriptor) noexcept {
    auto* descriptor = const_cast<PSECURITY_DESCRIPTOR>(securityDescriptor);
    if (!descriptor || !IsValidSecurityDescriptor(descriptor)) return Trust::Unreadable;
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted)) return Trust::Unreadable;
    if (!isAdministratorsOrSystem(owner)) return Trust::ForeignOwner;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return Trust::Unreadable;
    if (!present || !dacl) return Trust::WritableByOthers;
    ACL_SIZE_INFORMATION size{};
    if (!GetAclInformation(dacl, &size, sizeof(size), AclSizeInformation)) return Trust::Unreadable;
    for (DWORD index = 0; index < size.AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry)) return Trust::Unreadable;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // An entry only inherited by what the folder holds does not decide who may change the folder.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return Trust::WritableByOthers;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & kChangeRights) && !isAdministratorsOrSystem(sid)) return Trust::WritableByOthers;
    }
    return Trust::Trusted;
}

namespace {

// The first component of `path` from the one that ends at or after `from` down to `path` itself that
// is a reparse point, "" when there is none. With `missingIsEnd`, a component that is not there ends
// the walk (nothing below it exists either); otherwise it throws MrxError<SysError>, as does any
// other component that cannot be opened.
std::string firstLinkOnPath(const std::string& path, std::size_t from, bool missingIsEnd) {
    std::size_t at = std::max(from, rootLength(path));
    while (at < path.size()) {
        std::size_t next = path.find_first_of("\\/", at);
        if (next == std::string::npos) next = path.size();
        if (next > at) {
            const std::string component = path.substr(0, next);
            Handle handle = openWithoutFollowing(component, FILE_READ_ATTRIBUTES);
            if (!handle) {
                const DWORD code = GetLastError();
                if (missingIsEnd && isNotFound(code)) return std::string();
                MRX_THROW_OBJECT(SysError("CreateFile(" + component + ") failed", code));
            }
            if (isReparsePoint(handle.get(), component)) return component;
        }
        at = next + 1;
    }
    return std::string();
}

// Where the components to check start: the start of `base`'s last component when `path` lies in or
// below `base`, else 0 (the drive's root).
std::size_t baseStart(const std::string& base, const std::string& path) {
    std::string prefix = base;
    while (!prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/')) prefix.pop_back();
    if (prefix.empty() || path.size() < prefix.size() ||
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), static_cast<int>(prefix.size()),
                       prefix.c_str(), static_cast<int>(prefix.size())) != CSTR_EQUAL ||
        (path.size() > prefix.size() && path[prefix.size()] != '\\' && path[prefix.size()] != '/')) {
        return 0;
    }
    const std::size_t separator = prefix.find_last_of("\\/");
    return separator == std::string::npos ? 0 : separator + 1;
}

}  // namespace

bool hasReparsePointOnPath(const std::string& path) { return !firstLinkOnPath(path, 0, false).empty(); }

bool mayDeleteBelow(const std::string& base, const std::string& path) noexcept {
    try {
        const std::string link = firstLinkOnPath(path, baseStart(base, path), true);
        if (link.empty()) return true;
        LOG_WARNING("Not deleting [" << path << "]: [" << link << "] on its path is a link");
    } catch (const std::exception& error) {
        LOG_WARNING("Not deleting [" << path << "]: its path cannot be checked for links: " << error.what());
    }
    return false;
}

Trust checkFolder(const std::string& path) noexcept {
    Handle folder = openWithoutFollowing(path, READ_CONTROL | FILE_READ_ATTRIBUTES);
    if (!folder) return isNotFound(GetLastError()) ? Trust::Missing : Trust::Unreadable;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(folder.get(), &information)) return Trust::Unreadable;
    if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Trust::ForeignOwner;
    try {
        if (isReparsePoint(folder.get(), path) || hasReparsePointOnPath(path)) return Trust::ReparsePoint;
    } catch (const std::exception&) {
        return Trust::Unreadable;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return Trust::Unreadable;
    }
    const Trust trust = judgeSecurity(descriptor);
    LocalFree(descriptor);
    return trust;
}

bool createFolder(const std::string& path, Readers readers) {
    WellKnownSid administrators(WinBuiltinAdministratorsSid);
    WellKnownSid system(WinLocalSystemSid);
    WellKnownSid users(WinBuiltinUsersSid);
    const bool withUsers = readers == Readers::AlsoUsers;
    if (!administrators.sid() || !system.sid() || (withUsers && !users.sid())) {
        MRX_THROW_OBJECT(SysError("CreateWellKnownSid() failed", GetLastError()));
    }
    const DWORD entrySize = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
    const DWORD aclSize = sizeof(ACL) + (withUsers ? 3 : 2) * entrySize + GetLengthSid(administrators.sid()) +
                          GetLengthSid(system.sid()) + (withUsers ? GetLengthSid(users.sid()) : 0);
    std::vector<DWORD> aclBuffer(aclSize / sizeof(DWORD) + 1);
    auto* acl = reinterpret_cast<PACL>(aclBuffer.data());
    SECURITY_DESCRIPTOR descriptor{};
    const DWORD inherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, administrators.sid()) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inherited, FILE_ALL_ACCESS, system.sid()) ||
        (withUsers && !AddAccessAllowedAceEx(acl, ACL_REVISION, inherited,
                                             FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, users.sid())) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED) ||
        !SetSecurityDescriptorOwner(&descriptor, administrators.sid(), FALSE)) {
        MRX_THROW_OBJECT(SysError("The security descriptor of " + path + " cannot be made", GetLastError()));
    }
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
    if (CreateDirectoryA(path.c_str(), &attributes)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return false;
    MRX_THROW_OBJECT(SysError("CreateDirectory(" + path + ") failed", code));
}

Trust ensureFolder(const std::string& path) noexcept {
    try {
        if (createFolder(path, Readers::AlsoUsers)) {
            return hasReparsePointOnPath(path) ? Trust::ReparsePoint : Trust::Trusted;
        }
    } catch (const std::exception&) {
        return Trust::Unreadable;
    }
    return checkFolder(path);
}

std::string randomName() {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL,
                              CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        MRX_THROW_OBJECT(SysError("CryptAcquireContext() failed", GetLastError()));
    }
    BYTE bytes[16] = {};
    const BOOL generated = CryptGenRandom(provider, sizeof(bytes), bytes);
    const DWORD code = GetLastError();
    CryptReleaseContext(provider, 0);
    if (!generated) MRX_THROW_OBJECT(SysError("CryptGenRandom() failed", code));
    static const char kDigits[] = "0123456789abcdef";
    std::string name;
    for (BYTE byte : bytes) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 15];
    }
    return name;
}

}  // namespace protectedfolder
