/*
 * Decides from Windows owners and access lists whether accounts outside a small accepted set could
 * alter a file, and tests the process for Administrators membership. The path check converts the
 * name to UTF-16, examines the file itself and then climbs through at most two parent folders,
 * each time with a mask of rights that matter for that kind of object. One helper walks the access
 * list and asks another about the owner and the holders of such rights. The process user's SID and
 * one parsed service SID are kept in static locals, so they are worked out once per process.
 */
#include "FileTrust.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "log/Logger.h"
#include "settings/PlainText.h"

namespace settings {

namespace {

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// Windows wchar_t is 16 bits wide, so the UTF-16 units are copied one to one, surrogate pairs
// included. A conversion exception passes through to the caller.
std::wstring wide(const std::string& utf8) {
    const std::u16string text = settings_impl::utf8ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

// The process token's user: an elevated installer runs for an administrator, whose own files are theirs.
const std::vector<unsigned char>& processUser() {
    // Stays empty when the token cannot be read; isTrustedSid then skips the comparison with the
    // user.
    static const std::vector<unsigned char> user = [] {
        std::vector<unsigned char> sid;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
        DWORD size = 0;
        // This first call is expected to fail; it only stores the needed buffer size.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            const PSID userSid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
            const auto* bytes = static_cast<const unsigned char*>(userSid);
            // The SID lies inside the local buffer, so its bytes are copied out before the buffer
            // goes away.
            sid.assign(bytes, bytes + GetLengthSid(userSid));
        }
        CloseHandle(token);
        return sid;
    }();
    return user;
}

bool isTrustedSid(PSID sid) {
    if (!IsValidSid(sid)) return false;
    const auto& user = processUser();
    if (!user.empty() && EqualSid(sid, const_cast<unsigned char*>(user.data()))) return true;
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid))
        return true;
    // A failed parse leaves the pointer null, and the SID then matches nothing here.
    static const std::unique_ptr<void, LocalFreer> trustedInstaller = [] {
        PSID parsed = nullptr;
        ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &parsed);
        return std::unique_ptr<void, LocalFreer>(parsed);
    }();
    return trustedInstaller && EqualSid(sid, trustedInstaller.get());
}

enum class Trust { kSafe, kUnsafe, kAbsent };

// `dangerous`: the rights that would let their holder change what the installer reads.
Trust objectTrust(const std::wstring& path, ACCESS_MASK dangerous) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                               nullptr, &dacl, nullptr, &rawDescriptor);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return Trust::kAbsent;
    if (status != ERROR_SUCCESS) {
        LOG_WARNING("GetNamedSecurityInfo failed with " << status);
        return Trust::kUnsafe;
    }
    // Owner and DACL point into this one allocation, so it must live until the function returns,
    // and they must not be freed separately.
    const std::unique_ptr<void, LocalFreer> descriptor(rawDescriptor);
    // An owner can normally rewrite the DACL whatever its entries say, so the owner is judged
    // before them.
    if (!owner || !isTrustedSid(owner)) return Trust::kUnsafe;
    if (!dacl) return Trust::kUnsafe;  // no DACL: everyone has full access
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* rawAce = nullptr;
        if (!GetAce(dacl, index, &rawAce)) return Trust::kUnsafe;
        const auto* header = static_cast<const ACE_HEADER*>(rawAce);
        // Such an entry affects only children that inherit it, not this object.
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        // None of these types grants access. Skipping deny entries also means that they never
        // offset an allow entry found elsewhere in the list.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE ||
            header->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE) {
            continue;
        }
        // Other types may place the SID at a different offset, so reading SidStart from them could
        // be wrong.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return Trust::kUnsafe;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(rawAce);
        PSID sid = const_cast<DWORD*>(&ace->SidStart);
        if ((ace->Mask & dangerous) != 0 && !isTrustedSid(sid)) return Trust::kUnsafe;
    }
    return Trust::kSafe;
}

std::wstring parentOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

}  // namespace

bool isWritableOnlyByAdministrators(const std::string& utf8Path) {
    std::wstring path;
    try {
        path = wide(utf8Path);
    } catch (...) {
        return false;
    }
    const ACCESS_MASK fileRights =
        FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    // Adding files to a folder is harmless here (an existing file is not replaced that way, and a file
    // someone else created has their ownership); removing or renaming entries is not.
    const ACCESS_MASK folderRights = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
    const Trust file = objectTrust(path, fileRights);
    if (file == Trust::kAbsent) return true;
    if (file == Trust::kUnsafe) return false;
    std::wstring folder = parentOf(path);
    // For C:\a\b\c.cfg this examines C:\a\b and then C:\a. A path that runs out of separators ends
    // the climb early.
    for (int level = 0; level < 2 && !folder.empty(); ++level) {
        // Unlike the file itself, a folder reported as absent gives a false answer.
        if (objectTrust(folder, folderRights) != Trust::kSafe) return false;
        folder = parentOf(folder);
    }
    return true;
}

bool isProcessElevated() {
    unsigned char administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(administrators);
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) return false;
    BOOL member = FALSE;
    // A null token means the calling thread's own identity. A group present for deny only does not
    // count, so an administrator running without elevation gets false.
    return CheckTokenMembership(nullptr, administrators, &member) && member;
}

}  // namespace settings
