#include "WindowsSettingsPlatform.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "errors/HandleClosers.h"
#include "settings/PlainText.h"
#include "settings/SettingsCodes.h"

namespace settings {

namespace {

// Copies unit by unit, which is enough because wchar_t is 16 bits wide on Windows; surrogate pairs
// pass through unchanged.
std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::wstring wide(const std::string& utf8) { return wide(settings_impl::utf8ToUtf16(utf8)); }
std::string narrow(const wchar_t* text) {
    const std::wstring value(text);
    return settings_impl::utf16ToUtf8(std::u16string(value.begin(), value.end()));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// unique_ptr skips the deleter for null only, so INVALID_HANDLE_VALUE has to be ruled out before a
// handle is wrapped.
struct HandleCloser {
    void operator()(void* handle) const noexcept { closeHANDLE(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

const settings_api::Table& api() {
    // The initialisation of a function's static runs once even when several threads arrive
    // together. The platform is static too, because the library keeps using the pointer it is
    // given here, and it is set before a caller can get the table.
    static const settings_api::Table table = [] {
        static const WindowsSettingsPlatform platform;
        settings_impl::setPlatform(&platform);
        settings_api::Table filled{};
        settings_api::fillTable(filled);
        return filled;
    }();
    return table;
}

std::string WindowsSettingsPlatform::currentDirectory() const {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, buffer);
    // On success the result excludes the terminating null; when the buffer is too small it is the
    // size needed. A path of 260 characters just fits the 261 elements, and anything above that is
    // refused.
    if (length == 0 || length > MAX_PATH) throw ExceptionCode<200>();
    return narrow(buffer);
}

std::string WindowsSettingsPlatform::commonDataFolder() const {
    wchar_t buffer[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        throw ExceptionCode<200>();
    }
    return narrow(buffer);
}

// Reads at most `limit` bytes in binary mode, so line ends arrive untouched. A longer file yields
// its first `limit` bytes with kOk, and `bytes` is changed only on success.
settings_impl::IPlatform::ReadStatus WindowsSettingsPlatform::readFile(const settings_impl::FileName& file,
                                                                       std::size_t limit,
                                                                       std::string& bytes) const {
    const FilePtr stream(_wfopen(wide(file.utf16()).c_str(), L"rb"));
    if (!stream) return ReadStatus::kOpenFailed;
    // The extra element keeps the buffer from being empty when `limit` is 0.
    std::vector<char> buffer(limit + 1);
    const std::size_t count = std::fread(buffer.data(), 1, limit, stream.get());
    if (std::ferror(stream.get())) return ReadStatus::kReadError;
    bytes.assign(buffer.data(), count);
    return ReadStatus::kOk;
}

bool WindowsSettingsPlatform::fileExists(const settings_impl::FileName& file) const {
    // Tests by opening for reading, so a file this process may not read counts as absent.
    return FilePtr(_wfopen(wide(file.utf16()).c_str(), L"rb")) != nullptr;
}

bool WindowsSettingsPlatform::createFolder(const std::string& folder) const {
    // A folder that is already there counts as success. Only the last path component is created;
    // its parent must exist.
    return CreateDirectoryW(wide(folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

settings_impl::IPlatform::WriteStatus WindowsSettingsPlatform::rewriteFile(
    const settings_impl::FileName& file, const std::string& bytes) const {
    // Truncating through the existing file keeps its security descriptor.
    const FilePtr stream(_wfopen(wide(file.utf16()).c_str(), L"wb"));
    if (!stream) return WriteStatus::kOpenFailed;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stream.get());
    // Flushing here brings out write errors that would otherwise appear only in fclose, whose
    // result FileCloser drops.
    const bool flushed = std::fflush(stream.get()) == 0;
    return written == bytes.size() && flushed ? WriteStatus::kOk : WriteStatus::kShortWrite;
}

std::wstring WindowsSettingsPlatform::newFileSecurityDescriptor() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) throw ExceptionCode<304>();
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    // This first call is expected to fail; it only reports the size needed, and a size still at 0
    // means the query itself went wrong.
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0) throw ExceptionCode<304>();
    std::vector<unsigned char> userBuffer(size);
    if (!GetTokenInformation(rawToken, TokenUser, userBuffer.data(), size, &size)) throw ExceptionCode<304>();
    // Points into userBuffer, which must therefore outlive the use of `user`.
    const PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer.data())->User.Sid;

    unsigned char domain[SECURITY_MAX_SID_SIZE] = {};
    DWORD domainSize = sizeof(domain);
    // Cuts the account's own number off the user SID, and the next step appends that of the
    // domain's users group: S-1-5-21-a-b-c-1001 becomes S-1-5-21-a-b-c, then S-1-5-21-a-b-c-513. A
    // SID without an account domain, such as S-1-5-18, ends in code 304.
    if (!GetWindowsAccountDomainSid(user, domain, &domainSize)) throw ExceptionCode<304>();
    unsigned char users[SECURITY_MAX_SID_SIZE] = {};
    DWORD usersSize = sizeof(users);
    if (!CreateWellKnownSid(WinAccountDomainUsersSid, domain, users, &usersSize)) throw ExceptionCode<304>();
    wchar_t* rawText = nullptr;
    if (!ConvertSidToStringSidW(users, &rawText)) throw ExceptionCode<304>();
    const std::unique_ptr<wchar_t, LocalFreer> text(rawText);
    return std::wstring(L"D:") + L"(A;;FA;;;BA)" + L"(A;;FR;;;" + text.get() + L")" + L"(A;;FR;;;WD)";
}

settings_impl::IPlatform::WriteStatus WindowsSettingsPlatform::createFile(const settings_impl::FileName& file,
                                                                          const std::string& bytes) const {
    std::wstring descriptorText;
    try {
        descriptorText = newFileSecurityDescriptor();
    } catch (const Exception&) {
        return WriteStatus::kOpenFailed;
    }
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorText.c_str(), SDDL_REVISION_1,
                                                              &rawDescriptor, nullptr)) {
        return WriteStatus::kOpenFailed;
    }
    // Owns the memory that `attributes` merely points to, so it has to live until CreateFileW
    // returns.
    const std::unique_ptr<void, LocalFreer> descriptor(rawDescriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), rawDescriptor, FALSE};
    // CREATE_NEW fails when the file exists, which leaves existing files to rewriteFile. Share
    // mode 0 keeps others from opening the file until the handle closes.
    const HANDLE raw = CreateFileW(wide(file.utf16()).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return WriteStatus::kOpenFailed;
    const UniqueHandle handle(raw);
    DWORD written = 0;
    const BOOL ok = WriteFile(raw, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return ok && written == bytes.size() ? WriteStatus::kOk : WriteStatus::kShortWrite;
}

}  // namespace settings
