#pragma once

// The names, local paths and expected digests of everything the installer downloads, its work
// directory, and the two clean-up steps of a run. Nothing here downloads; the run sequence turns the
// entries into download requests and the post-download checks (PackageChecks.h) use them.

#include <functional>
#include <string>
#include <vector>

#include "version/QuillVersion.h"

// One file the installer downloads. Immutable once made.
struct FileEntry {
    // The name that forms the download address.
    std::string name;
    // Where the download is stored.
    std::string localPath;
    // The expected SHA-256 text of the downloaded file, or empty: such a package is not supported.
    std::string checksum;

    bool isSupported() const noexcept { return !checksum.empty(); }
};

// The fixed table of the packages published for this build: name and expected SHA-256 text.
struct ChecksumRow {
    std::string name;
    std::string checksum;
};
using ChecksumTable = std::vector<ChecksumRow>;

// The table of the three published packages from their digests. An empty digest leaves its row out,
// so that its package is not supported instead of failing every lookup.
ChecksumTable makeChecksumTable(const char* patch, const char* full, const char* autoUpdate);

// The table built into the installer from the build's package digests (makeChecksumTable). Defined
// in its own library (quill_builtin_checksums), apart from the rest, so that the test world can link
// the same installer a second time with the digests of packages it serves in place of the genuine ones.
ChecksumTable builtInChecksumTable();

// Where the folders of the installer are. The default asks the system; tests point them elsewhere.
struct InstallerFolders {
    // The user's low-integrity application-data folder. Throws when it is not available.
    std::function<std::string()> userFolder;
    // The machine-wide patch cache of an architecture (32 or 64), or empty when the maker's folder
    // that holds it is not to be trusted: nothing is then read from it or deleted through it.
    std::function<std::string(int architecture)> patchCache;

    // GetUserShellFolder (its failure throws MrxError<std::runtime_error> "GetUserShellFolder
    // failed") and the patch caches under <common application data>\Corvane (getPatchCache's),
    // as trustedPatchCaches gives them.
    static InstallerFolders system();

    // Patch caches under `makerFolder()` ("<maker folder>\Quill\installcache", "..._x64") for the
    // elevated installer, which reads and deletes files there that anyone able to write the folder
    // could plant or link. On the first call the maker's folder is created when missing, owned by
    // the administrators with a DACL of the administrators and the system only, or else judged
    // (protectedfolder::ensureFolder); a folder that is not the administrators' alone
    // (another owner, anyone else allowed to change it, a link on its path) gives empty caches for
    // the rest of the run, after one WARNING record. An architecture other than 32 or 64 throws a
    // plain std::runtime_error "getPatchCache() failed, invalid arch passed".
    static std::function<std::string(int architecture)> trustedPatchCaches(
        std::function<std::string()> makerFolder);
};

// The installer's files for one bundle: product type (0 runtime, 1 development kit, 2 user-interface
// toolkit), architecture (32 or 64) and version. A value; its functions may be called from any thread
// as long as the folder functions may.
class InstallerFiles {
  public:
    static constexpr const char* kAutoUpdateName = "au.msi";
    static constexpr const char* kSponsorLibraryName = "quill_sp.dll";
    static constexpr const char* kBannerBaseName = "QuillMarquee";

    // Throws MrxError<std::invalid_argument> for a product type other than 0, 1, 2 or an architecture
    // other than 32 or 64.
    InstallerFiles(int productType, int architecture, QuillVersionDetails version,
                   ChecksumTable checksums = builtInChecksumTable(),
                   InstallerFolders folders = InstallerFolders::system());

    int productType() const noexcept { return productType_; }
    int architecture() const noexcept { return architecture_; }
    const QuillVersionDetails& version() const noexcept { return version_; }
    const InstallerFolders& folders() const noexcept { return folders_; }

    // "qvm", "qpt" or "glimmer".
    const char* productTypeName() const noexcept;
    // The version without its build: "1.8.0_65".
    std::string shortVersion() const;
    // The name of the work directory's last component: "qvm1.8.0_65", with "_x64" for 64 bits.
    std::string workDirName() const;

    // <user folder>\Corvane\Quill\<workDirName>. Not created here: the first writer of a file in it
    // creates it. Throws MrxError<std::runtime_error> "GetUserShellFolder failed" without a user folder.
    std::string workDir() const;

    // The runtime package entries: "qvm1.8.0_65full.msi" and "qvm1.8.0_65patch.msi" (with "64" before
    // ".msi" for 64 bits). Throw as workDir does, or as Checksum<HashSHA256>::verify for a table value
    // that is not a SHA-256 text.
    FileEntry full() const;
    FileEntry patch() const;
    FileEntry autoUpdate() const;
    FileEntry sponsorLibrary() const;
    // "QuillMarquee_<tag>.png", stored as "QuillMarquee.png" whatever the locale; no checksum.
    FileEntry banner(const std::string& localeTag) const;
    // The entry for a name as download requests carry it: a banner name gives the banner entry, any
    // other name its work-directory path and its table checksum.
    FileEntry entry(const std::string& name) const;

    // <patch cache>\baseimagefam<family number> when that file exists, else empty (and empty without a
    // patch cache to trust). Throws
    // MrxError<std::logic_error> when the own version is neither of the legacy nor of the Nvs scheme.
    std::string baseImage() const;

    // The runtime package to download: the patch package with a base image, the full one without.
    FileEntry runtimePackage() const;

  private:
    FileEntry packageEntry(const char* kind) const;
    FileEntry entryForName(const std::string& name) const;

    int productType_;
    int architecture_;
    QuillVersionDetails version_;
    ChecksumTable checksums_;
    InstallerFolders folders_;
};

// Whether `path`, in the work folders, may be deleted by its path: no folder from the user folder
// (GetUserShellFolder), which others may write, down to it is a link (protectedfolder::mayDeleteBelow,
// which logs a WARNING). Without the user folder every folder from the drive's root is checked. Never
// throws.
bool MayDeleteInUserFolder(const std::string& path) noexcept;

// Start-up clean-up: deletes the stale base image "baseimage8" from the patch caches of 32 and then 64
// bits; a cache not to be trusted (empty) is left alone. A failed deletion throws (MrxError<SysError>)
// and ends the run.
void RemoveStaleBaseImages(const InstallerFolders& folders = InstallerFolders::system());

// End-of-run clean-up: deletes <user folder>\Corvane\Quill\<work directory> and ...\Corvane\Quill\AU with
// all they hold, then removes each of `createdFolders` (the folders this run created, innermost last)
// that is left empty, innermost first, then ...\Corvane when it is empty. A folder that is not empty is
// left without a record; other failures of the deletions are logged at WARNING and do not stop the
// run; only a missing user folder throws. Nothing is deleted where a folder from the user folder down is
// a link (a WARNING names it): others may write the user folder.
void RemoveWorkDirectories(const InstallerFiles& files, const std::vector<std::string>& createdFolders = {});

// What every end of a run leaves behind it: the work directory and ...\Corvane\Quill\AU when they are
// empty (a run that ended early, or a killed run before it, may leave them so), the product folder when
// it holds nothing but the marker of the run that made it (InstallFlag.h), each of `createdFolders`
// left empty, then ...\Corvane when it is empty. Nothing that holds a file is touched, nor anything with a
// link on its way from the user folder.
void RemoveEmptyRunFolders(const InstallerFiles& files, const std::vector<std::string>& createdFolders = {});
