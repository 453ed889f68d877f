/*
 * Checks a downloaded package against its expected SHA-256 and then unpacks it. Both steps work on
 * a HeldFile: the check hands its hold to the caller, who can pass it on to the unpacking, which
 * then need not open the file again. Expected failures return false with a message and an error
 * code kept for the whole process.
 */
#include "DownloadedFileChecks.h"

#include <atomic>

#include "ExtraUnCompression.h"
#include "FileUtils.h"
#include "HashSHA256.h"
#include "HeldFile.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

// Shared by all threads and not reset on success, so it tells something only after a check
// returned false.
std::atomic<int> lastCheckError{kCheckErrorNone};

// The coder program that older installers wrote beside the packages.
constexpr const char* kCoderFileName = "LZMA_EXE";

void fail(std::string* message, const std::string& text, int error) {
    if (message) *message = text;
    SetLastCheckError(error);
}

}  // namespace

int GetLastCheckError() noexcept { return lastCheckError.load(); }

void SetLastCheckError(int error) noexcept { lastCheckError.store(error); }

// Works on a local hold and gives it to the caller only when the digest matches. A null file is a
// logic error and throws.
bool IsFileDownloaded(const FileEntry* file, std::string* message, HeldFile* hold) {
    if (!file) MRX_THROW(std::logic_error, "NULL file");
    const std::string& path = file->localPath;
    HeldFile held;
    // A file held since its bytes were hashed as they were written needs no second read.
    if (hold && hold->isHeld() && hold->path() == path && !hold->digest().empty()) {
        held = std::move(*hold);
    } else {
        if (hold) hold->release();
        if (!FileUtils::exists(path)) {
            fail(message, tstrings::format("File %s does not exist.", path.c_str()), kCheckErrorMissing);
            return false;
        }
        held = HeldFile::open(path);
        HashSHA256 hash;
        // Hashes through the hold, so the digest belongs to the very file that is handed on.
        hash.hashFile(held);
        held.setDigest(hash.getValue());
    }
    if (held.digest() != file->checksum) {
        fail(message, tstrings::format("Downloaded File %s is corrupt.", path.c_str()), kCheckErrorCorrupt);
        return false;
    }
    if (hold) *hold = std::move(held);
    return true;
}

bool UncompressDownloadedFile(const FileEntry* file, std::string* message, HeldFile& hold,
                              DecodedFile* decoded) {
    if (!file) MRX_THROW(std::logic_error, "NULL file");
    const std::string& path = file->localPath;
    const std::string folder = FileUtils::stripTrailingSeparators(FileUtils::dirName(path));
    // A hold on another path, or none, is replaced by a fresh one.
    if (!hold.isHeld() || hold.path() != path) {
        try {
            hold = HeldFile::open(path);
        } catch (const std::exception& error) {
            logCaughtException(error, MRX_HERE);
            hold.release();
        }
        // What was decoded came from the bytes of another hold.
        if (decoded) decoded->file.deleteAndRelease();
    }
    if (ExtraUnCompression(folder, hold, decoded)) return true;
    fail(message, "Uncompression of downloaded file failed.", kCheckErrorUncompress);
    // After a failure a leftover coder program in the package's folder is removed too.
    const std::string coder = FileUtils::join(folder, kCoderFileName);
    if (FileUtils::exists(coder)) FileUtils::deleteFile(coder, false);
    hold.release();
    return false;
}
