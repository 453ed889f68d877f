#include "InstallerFiles.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <utility>

#include "files/BatchDeleter.h"
#include "crypto/Checksum.h"
#include "files/FileUtils.h"
#include "files/ProtectedFolder.h"
#include "installflag/InstallFlag.h"
#include "errors/SysError.h"
#include "sysinfo/SysInfo.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

constexpr const char* kMakerFolder = "Corvane";
constexpr const char* kProductFolder = "Quill";
constexpr const char* kAutoUpdateFolder = "AU";
constexpr const char* kStaleBaseImage = "baseimage8";
constexpr const char* kBaseImagePrefix = "baseimagefam";

std::string quillFolder(const std::string& userFolder) {
    return FileUtils::join(FileUtils::join(userFolder, kMakerFolder), kProductFolder);
}

// A folder that still holds something is someone's: it stays, and that is no failure. `userFolder` may be
// written by others, who may have re-pointed a folder on the way with a link: then it stays too.
void removeIfEmpty(const std::string& userFolder, const std::string& folder) {
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (!protectedfolder::mayDeleteBelow(userFolder, folder)) return;
    if (RemoveDirectoryA(folder.c_str())) return;
    const DWORD code = GetLastError();
    if (code == ERROR_DIR_NOT_EMPTY || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
    LOG_WARNING("Cannot remove the empty folder [" << folder << "]: " << describeSystemError(code));
}

// The product folder of a run, this one or one that was killed, goes once its marker is all it holds;
// a folder that still holds something keeps its marker.
void removeMarkedFolder(const std::string& userFolder, const std::string& folder) {
    const std::string marker = FileUtils::join(folder, kRunFolderMarker);
    if (GetFileAttributesA(marker.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (!protectedfolder::mayDeleteBelow(userFolder, marker)) return;
    if (!DeleteFileA(marker.c_str())) return;
    if (RemoveDirectoryA(folder.c_str())) return;
    const HANDLE again =
        CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
}

}  // namespace

ChecksumTable makeChecksumTable(const char* patch, const char* full, const char* autoUpdate) {
    ChecksumTable table;
    const std::pair<const char*, const char*> rows[] = {
        {"qvm1.8.0_65patch.msi", patch},
        {"qvm1.8.0_65full.msi", full},
        {InstallerFiles::kAutoUpdateName, autoUpdate},
    };
    for (const auto& [name, checksum] : rows) {
        // The first character is read directly, so a missing digest must be passed as an empty
        // string, not as null.
        if (*checksum != '\0') table.push_back({name, checksum});
    }
    return table;
}

InstallerFolders InstallerFolders::system() {
    InstallerFolders folders;
    folders.userFolder = [] {
        char folder[kUserShellFolderBufferSize] = {};
        if (!GetUserShellFolder(folder)) MRX_THROW(std::runtime_error, "GetUserShellFolder failed");
        return std::string(folder);
    };
    folders.patchCache =
        trustedPatchCaches([] { return FileUtils::join(SysInfo::getCommonAppDataDir(), kMakerFolder); });
    return folders;
}

std::function<std::string(int)> InstallerFolders::trustedPatchCaches(
    std::function<std::string()> makerFolder) {
    // Judged once: the answer holds for the run, and the WARNING is written once.
    auto trusted = std::make_shared<std::optional<bool>>();
    return [makerFolder = std::move(makerFolder), trusted](int architecture) {
        if (architecture != 32 && architecture != 64) {
            throw std::runtime_error("getPatchCache() failed, invalid arch passed");
        }
        const std::string folder = makerFolder();
        if (!trusted->has_value()) {
            const protectedfolder::Trust trust = protectedfolder::ensureFolder(folder);
            *trusted = trust == protectedfolder::Trust::Trusted;
            if (!**trusted) {
                LOG_WARNING("The folder [" << folder << "] is not the administrators' alone ("
                                           << protectedfolder::describe(trust)
                                           << "): nothing in it is trusted or deleted");
            }
        }
        if (!**trusted) return std::string();
        return FileUtils::join(FileUtils::join(folder, kProductFolder),
                               architecture == 32 ? "installcache" : "installcache_x64");
    };
}

InstallerFiles::InstallerFiles(int productType, int architecture, QuillVersionDetails version,
                               ChecksumTable checksums, InstallerFolders folders)
    : productType_(productType),
      architecture_(architecture),
      version_(std::move(version)),
      checksums_(std::move(checksums)),
      folders_(std::move(folders)) {
    // productTypeName indexes its array of three names with this value unchecked, so the range has
    // to be settled here.
    if (productType_ < 0 || productType_ > 2) {
        MRX_THROW(std::invalid_argument, "Unexpected product type " << productType_);
    }
    if (architecture_ != 32 && architecture_ != 64) {
        MRX_THROW(std::invalid_argument, "Unexpected architecture " << architecture_);
    }
}

const char* InstallerFiles::productTypeName() const noexcept {
    static const char* const kNames[] = {"qvm", "qpt", "glimmer"};
    return kNames[productType_];
}

std::string InstallerFiles::shortVersion() const { return version_.withoutBuild().toString(); }

std::string InstallerFiles::workDirName() const {
    return productTypeName() + shortVersion() + (architecture_ == 64 ? "_x64" : "");
}

std::string InstallerFiles::workDir() const {
    return FileUtils::join(quillFolder(folders_.userFolder()), workDirName());
}

FileEntry InstallerFiles::entryForName(const std::string& name) const {
    FileEntry entry{name, FileUtils::join(workDir(), name), std::string()};
    const std::string lowerName = tstrings::toLower(name);
    // Names match without regard to case and the first matching row wins. Only that row's digest
    // is verified, so a malformed one throws for its own package and leaves the others usable.
    // Without a match the checksum stays empty and the entry is not supported.
    for (const ChecksumRow& row : checksums_) {
        if (tstrings::toLower(row.name) == lowerName) {
            entry.checksum = Checksum<HashSHA256>::verify(row.checksum);
            break;
        }
    }
    return entry;
}

FileEntry InstallerFiles::packageEntry(const char* kind) const {
    // Product type 0, 32 bits and version 1.8.0_65 with kind "full" give "qvm1.8.0_65full.msi",
    // which has to agree with the row name in makeChecksumTable for a digest to be found.
    return entryForName(productTypeName() + shortVersion() + kind + (architecture_ == 64 ? "64" : "") +
                        ".msi");
}

FileEntry InstallerFiles::full() const { return packageEntry("full"); }

FileEntry InstallerFiles::patch() const { return packageEntry("patch"); }

FileEntry InstallerFiles::autoUpdate() const { return entryForName(kAutoUpdateName); }

FileEntry InstallerFiles::sponsorLibrary() const { return entryForName(kSponsorLibraryName); }

FileEntry InstallerFiles::banner(const std::string& localeTag) const {
    return FileEntry{std::string(kBannerBaseName) + "_" + localeTag + ".png",
                     FileUtils::join(workDir(), std::string(kBannerBaseName) + ".png"), std::string()};
}

FileEntry InstallerFiles::entry(const std::string& name) const {
    const std::string prefix = std::string(kBannerBaseName) + "_";
    const std::string suffix = ".png";
    // The size test requires a tag of at least one character and keeps the subtraction below from
    // wrapping around. "QuillMarquee_de.png" has 19 characters, less 13 for the prefix and 4 for
    // the suffix, which leaves the tag "de". Unlike the table lookup, this comparison is
    // case-sensitive.
    if (name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return banner(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    }
    return entryForName(name);
}

std::string InstallerFiles::baseImage() const {
    if (version_.tag() != QuillVersionDetails::kTagLegacy && version_.tag() != QuillVersionDetails::kTagNvs) {
        MRX_THROW(std::logic_error,
                  "Unexpected version kind " << version_.tag() << " of " << version_.text());
    }
    const std::string cache = folders_.patchCache(architecture_);
    if (cache.empty()) return std::string();
    const std::string path = cache + "\\" + kBaseImagePrefix + std::to_string(version_.family().item(1));
    return FileUtils::exists(path) ? path : std::string();
}

FileEntry InstallerFiles::runtimePackage() const { return baseImage().empty() ? full() : patch(); }

bool MayDeleteInUserFolder(const std::string& path) noexcept {
    char folder[kUserShellFolderBufferSize] = {};
    return protectedfolder::mayDeleteBelow(GetUserShellFolder(folder) ? folder : "", path);
}

void RemoveStaleBaseImages(const InstallerFolders& folders) {
    for (int architecture : {32, 64}) {
        const std::string cache = folders.patchCache(architecture);
        if (cache.empty()) continue;
        const std::string path = FileUtils::join(cache, kStaleBaseImage);
        if (FileUtils::exists(path)) FileUtils::deleteFile(path);
    }
}

void RemoveWorkDirectories(const InstallerFiles& files, const std::vector<std::string>& createdFolders) {
    const std::string userFolder = files.folders().userFolder();
    const std::string quill = quillFolder(userFolder);
    // The user's folder, and a sandboxed process, may re-point any folder on the way with a link.
    BatchDeleter deleter(userFolder);
    deleter.add(FileUtils::join(quill, files.workDirName()), BatchDeleter::Kind::DirectoryTree);
    deleter.add(FileUtils::join(quill, kAutoUpdateFolder), BatchDeleter::Kind::DirectoryTree);
    deleter.execute();
    RemoveEmptyRunFolders(files, createdFolders);
}

void RemoveEmptyRunFolders(const InstallerFiles& files, const std::vector<std::string>& createdFolders) {
    const std::string userFolder = files.folders().userFolder();
    const std::string quill = quillFolder(userFolder);
    removeIfEmpty(userFolder, FileUtils::join(quill, files.workDirName()));
    removeIfEmpty(userFolder, FileUtils::join(quill, kAutoUpdateFolder));
    removeMarkedFolder(userFolder, quill);
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder) {
        removeIfEmpty(userFolder, *folder);
    }
    removeIfEmpty(userFolder, FileUtils::join(userFolder, kMakerFolder));
}
