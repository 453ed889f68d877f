#include "StagingFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "FileUtils.h"
#include "ProtectedFolder.h"
#include "crypto/HashSHA256.h"
#include "errors/MrxError.h"
#include "errors/SysError.h"
#include "ipc/ParallelRegions.h"
#include "log/Logger.h"

namespace {

constexpr int kNameAttempts = 8;
constexpr const char* kPrefix = "qst";

// Whether `name` is one create() would choose: the prefix and 32 lower-case hexadecimal digits.
bool isStagingName(const std::string& name) {
    if (name.size() != 35 || name.compare(0, 3, kPrefix) != 0) return false;
    for (std::size_t i = 3; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};

// Copies everything `from` holds, from its start, to `to` and flushes it, feeding `hash` (when given)
// with the bytes read. 0 when done, else the system's error code.
DWORD copyThrough(HANDLE from, HANDLE to, HashSHA256* hash) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(from, start, nullptr, FILE_BEGIN)) return GetLastError();
    std::vector<char> chunk(HashSHA256::kChunkSize);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
            return GetLastError();
        if (got == 0) break;
        if (hash) hash->hashData(chunk.data(), got);
        DWORD put = 0;
        if (!WriteFile(to, chunk.data(), got, &put, nullptr)) return GetLastError();
        if (put != got) return ERROR_WRITE_FAULT;
    }
    return FlushFileBuffers(to) ? 0 : GetLastError();
}

// Reads `size` bytes of `file` from `offset` into `buffer`. False when the system fails or the file
// ends first.
bool readAt(HANDLE file, std::uint64_t offset, char* buffer, DWORD size) {
    DWORD done = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD read = 0;
        if (!ReadFile(file, buffer + done, size - done, &read, &at) || read == 0) return false;
        done += read;
    }
    return true;
}

constexpr std::uint64_t kCompareRegion = 1 << 22;
constexpr DWORD kCompareChunk = 1 << 18;
constexpr unsigned kCompareThreads = 8;

// Whether the two held files hold the same bytes, compared region by region on several threads.
bool sameBytes(const HeldFile& source, const HeldFile& copy) {
    const std::uint64_t size = source.size();
    if (copy.size() != size) return false;
    const std::uint64_t count = (size + kCompareRegion - 1) / kCompareRegion;
    return ipc::allInParallel(count, kCompareThreads, [&](std::uint64_t region) {
        std::vector<char> left(kCompareChunk), right(kCompareChunk);
        const std::uint64_t end = std::min(size, (region + 1) * kCompareRegion);
        for (std::uint64_t at = region * kCompareRegion; at < end;) {
            const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(end - at, kCompareChunk));
            if (!readAt(static_cast<HANDLE>(source.handle()), at, left.data(), want) ||
                !readAt(static_cast<HANDLE>(copy.handle()), at, right.data(), want) ||
                std::memcmp(left.data(), right.data(), want) != 0) {
                return false;
            }
            at += want;
        }
        return true;
    });
}

}  // namespace

StagingFolder::StagingFolder(std::string parent) : parent_(std::move(parent)) {}

StagingFolder::~StagingFolder() { remove(); }

std::string StagingFolder::systemTemporaryFolder() {
    char buffer[MAX_PATH + 1] = {};
    const UINT length = GetSystemWindowsDirectoryA(buffer, sizeof(buffer));
    if (length == 0 || length >= sizeof(buffer)) {
        MRX_THROW_OBJECT(SysError("GetSystemWindowsDirectory failed", GetLastError()));
    }
    return FileUtils::join(std::string(buffer, length), "Temp");
}

void StagingFolder::create() {
    // A name someone made first is never used: the folder must be one this process created.
    for (int attempt = 0; attempt < kNameAttempts && folder_.empty(); ++attempt) {
        const std::string candidate = FileUtils::join(parent_, kPrefix + protectedfolder::randomName());
        if (protectedfolder::createFolder(candidate)) folder_ = candidate;
    }
    if (folder_.empty())
        MRX_THROW(std::runtime_error, "No staging folder could be created under " << parent_);
    HANDLE handle = CreateFileA(folder_.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        RemoveDirectoryA(folder_.c_str());
        folder_.clear();
        MRX_THROW_OBJECT(SysError("CreateFile(staging folder) failed", code));
    }
    folderHandle_ = handle;
    // The folder is this process's (its creation did not find one there) and carries the DACL it was
    // made with; what remains to rule out is a link on the way to it.
    bool linked = true;
    try {
        linked = protectedfolder::hasReparsePointOnPath(folder_);
    } catch (const std::exception&) {
    }
    if (linked) {
        const std::string folder = folder_;
        remove();
        MRX_THROW(std::runtime_error, "The staging folder " << folder << " has a link on its path");
    }
    LOG_INFO("Staging folder: " << folder_);
}

HeldFile StagingFolder::stage(const HeldFile& source, const std::string& name,
                              const std::string& expectedDigest) {
    if (!source.isHeld()) MRX_THROW(std::logic_error, "Staging " << name << ": the file is not held");
    if (folder_.empty()) create();
    const std::string target = FileUtils::join(folder_, name);
    // With the digest the source was checked with, the copy read back must have that one, and the
    // digest of the bytes read on the way would decide nothing more: a second SHA-256 of the whole
    // package (a sixth of a second on a 56 MB one) is then left out. When that digest is the one the
    // source's hold carries (taken as its bytes were written, nobody writing since), the copy read back
    // is compared with the source byte for byte, several regions at a time, instead of hashed on one
    // thread: equal to the held bytes, it has their digest.
    const bool hashWhileCopying = expectedDigest.empty();
    const bool byComparison = !expectedDigest.empty() && expectedDigest == source.digest();
    HashSHA256 copied;
    HANDLE output = CreateFileA(target.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        MRX_THROW_OBJECT(SysError("CreateFile(" + target + ") failed", GetLastError()));
    }
    files_.push_back(target);
    DWORD failure = 0;
    {
        const std::unique_ptr<void, HandleCloser> closer(output);
        failure = copyThrough(source.handle(), output, hashWhileCopying ? &copied : nullptr);
    }
    const bool written = failure == 0;
    if (!written) {
        DeleteFileA(target.c_str());
        MRX_THROW_OBJECT(SysError("Copying " + source.path() + " to " + target + " failed", failure));
    }
    const std::string digest = hashWhileCopying ? copied.getValue() : expectedDigest;
    HeldFile staged = HeldFile::open(target);
    std::string stagedDigest = digest;
    if (!byComparison) {
        HashSHA256 reread;
        reread.hashFile(staged);
        stagedDigest = reread.getValue();
    }
    if (stagedDigest != digest || (byComparison && !sameBytes(source, staged))) {
        staged.release();
        DeleteFileA(target.c_str());
        MRX_THROW(std::runtime_error,
                  "The staged copy " << target << " differs from the checked file " << source.path());
    }
    staged.setDigest(stagedDigest);
    return staged;
}

void StagingFolder::remove() noexcept {
    if (folderHandle_) {
        CloseHandle(static_cast<HANDLE>(folderHandle_));
        folderHandle_ = nullptr;
    }
    if (folder_.empty()) return;
    for (const std::string& file : files_) {
        if (!DeleteFileA(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            LOG_WARNING("Cannot delete the staged file [" << file
                                                          << "]: " << describeSystemError(GetLastError()));
        }
    }
    files_.clear();
    if (!RemoveDirectoryA(folder_.c_str())) {
        LOG_WARNING("Cannot remove the staging folder [" << folder_
                                                         << "]: " << describeSystemError(GetLastError()));
    }
    folder_.clear();
}

void StagingFolder::removeLeftovers(const std::string& parent) noexcept {
    try {
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA(FileUtils::join(parent, std::string(kPrefix) + "*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return;
        std::vector<std::string> folders;
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isStagingName(found.cFileName)) {
                folders.push_back(FileUtils::join(parent, found.cFileName));
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
        for (const std::string& folder : folders) {
            if (FileUtils::deleteTree(folder, false)) {
                LOG_INFO("Removed the staging folder [" << folder << "] an earlier run left");
            } else {
                LOG_WARNING("The staging folder [" << folder << "] stays: it is in use or cannot be deleted");
            }
        }
    } catch (const std::exception& error) {
        LOG_WARNING("Looking for staging folders earlier runs left failed: " << error.what());
    } catch (...) {
        LOG_WARNING("Looking for staging folders earlier runs left failed");
    }
}
