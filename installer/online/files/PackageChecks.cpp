#include "PackageChecks.h"

#include "lzma/ExtraUnCompression.h"
#include "files/FileUtils.h"
#include "InstallerFiles.h"
#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

// The coder program that older installers wrote beside the packages.
constexpr const char* kCoderFileName = "LZMA_EXE";

}  // namespace

CheckResult IsFileDownloaded(const FileEntry* file, HeldFile* hold) {
    if (!file) MRX_THROW(std::logic_error, "NULL file");
    const std::string& path = file->localPath;
    HeldFile held;
    // A file held since its bytes were hashed as they were written needs no second read.
    if (hold && hold->isHeld() && hold->path() == path && !hold->digest().empty()) {
        held = std::move(*hold);
    } else {
        if (hold) hold->release();
        if (!FileUtils::exists(path)) {
            return {kCheckErrorMissing, tstrings::format("File %s does not exist.", path.c_str())};
        }
        held = HeldFile::open(path);
        HashSHA256 hash;
        hash.hashFile(held);
        held.setDigest(hash.getValue());
    }
    if (held.digest() != file->checksum) {
        return {kCheckErrorCorrupt, tstrings::format("Downloaded File %s is corrupt.", path.c_str())};
    }
    if (hold) *hold = std::move(held);
    return {};
}

CheckResult UncompressDownloadedFile(const FileEntry* file, HeldFile& hold, DecodedFile* decoded) {
    if (!file) MRX_THROW(std::logic_error, "NULL file");
    const std::string& path = file->localPath;
    const std::string folder = FileUtils::stripTrailingSeparators(FileUtils::dirName(path));
    if (!hold.isHeld() || hold.path() != path) {
        if (!runLogged<std::exception>(MRX_SITE, [&] { hold = HeldFile::open(path); })) hold.release();
        // What was decoded came from the bytes of another hold.
        if (decoded) decoded->file.deleteAndRelease();
    }
    if (ExtraUnCompression(folder, hold, decoded)) return {};
    const std::string coder = FileUtils::join(folder, kCoderFileName);
    if (FileUtils::exists(coder) && MayDeleteInUserFolder(coder)) FileUtils::deleteFile(coder, false);
    hold.release();
    return {kCheckErrorUncompress, "Uncompression of downloaded file failed."};
}
