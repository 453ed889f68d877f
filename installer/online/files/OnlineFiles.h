#pragma once

// The installer's files and the post-download checks as the run sequence reaches them (Services.h).
// Both run on the run sequence's thread only.

#include <map>
#include <memory>
#include <string>

#include "PackageChecks.h"
#include "crypto/FileIntegrity.h"
#include "crypto/HeldFile.h"
#include "files/StagingFolder.h"
#include "InstallerFiles.h"
#include "online/Services.h"

namespace online {

class OnlinePackageChecks;

class OnlineFiles : public RunFiles {
  public:
    // `checks` are those whose holds end before the work directories are removed (a held file cannot
    // be deleted), null when none are held; they must outlive this object.
    explicit OnlineFiles(InstallerFiles files, OnlinePackageChecks* checks = nullptr)
        : files_(std::move(files)), checks_(checks) {}

    const InstallerFiles& files() const noexcept { return files_; }

    void removeStaleBaseImages() override;
    // Ends the holds of the checks it was given, then RemoveWorkDirectories.
    void removeWorkDirectories() override;
    // After the flag was taken and released, removeWorkDirectories; else RemoveEmptyRunFolders.
    void tidyRunFolders() override;
    // The patch package with a base image, else the full package. A package is not supported when
    // the build has no digest for it; its name is given all the same, for the records. The partner
    // library is always supported: its digest comes with the configuration document.
    PackageName runtimePackage() override;
    PackageName autoUpdatePackage() override;
    PackageName partnerLibrary() override;
    std::string bannerName(const UiLocale& locale) override;
    std::string localPath(const std::string& fileName) override;

  private:
    InstallerFiles files_;
    OnlinePackageChecks* checks_;
    bool workDirectoriesRemoved_ = false;
};

// Keeps every file it has checked held (HeldFile) from its digest check through un-compression and
// the signature check, and on through the installation, so that nothing can replace a package once it
// has passed. The holds end with releaseHolds() or the object; a held file cannot be deleted, so they
// must end before the work directories and the downloaded files are removed.
class OnlinePackageChecks : public PackageChecks {
  public:
    // `files` gives the expected digests by name; it must outlive this object. The staged copies go
    // into a new folder under `stagingParent`, a folder only administrators may change; empty is the
    // system's temporary folder (StagingFolder::systemTemporaryFolder).
    OnlinePackageChecks(const InstallerFiles& files, IntegrityPolicy policy, std::string stagingParent = {})
        : files_(files), policy_(std::move(policy)), stagingParent_(std::move(stagingParent)) {}

    // The policy of later signature checks (a silent run allows no user interface).
    IntegrityPolicy& policy() noexcept { return policy_; }

    // Keeps the holds the downloads arrived with; their digests then answer isFileDownloaded and
    // hashSha256 without reading the files.
    void takeArrivals(std::vector<ArrivedFile> arrived) override;
    // IsFileDownloaded against the expected digest of the request's name, through the file's hold
    // when there is one. Throws as it does.
    CheckOutcome isFileDownloaded(const DownloadRequest& request) override;
    // UncompressDownloadedFile through the file's hold.
    CheckOutcome uncompressDownloadedFile(const DownloadRequest& request) override;
    // The SHA-256 text of the file, which stays held: the digest its hold carries, else read. Throws
    // MrxError<SysError> when it cannot be read.
    std::string hashSha256(const std::string& path) override;
    // CheckFileIntegrity through the file's hold (taken here when there is none); an empty
    // `sourceUrl` means no source address. A file that fails is released and deleted.
    IntegrityResult checkFileIntegrity(const std::string& path, const std::string& sourceUrl) override;

    // Copies the file as its hold has it into the staging folder (made on the first call, see
    // StagingFolder::stage), checks the copy against the hold's digest and keeps the copy held under its
    // own path. Throws MrxError<std::logic_error> when the request's file is not held, else as
    // StagingFolder::stage.
    std::string stage(const DownloadRequest& request) override;

    void setSilent(bool silent) override { policy_.allowUserInterface = !silent; }
    // The staged copies' holds end with the others, before their folder goes; then the folders of
    // runs that were killed before they could remove theirs go too.
    void releaseHolds() noexcept override;

    bool isHeld(const std::string& path) const;

  private:
    FileEntry entryFor(const DownloadRequest& request) const;
    void keep(const std::string& path, HeldFile hold);

    const InstallerFiles& files_;
    IntegrityPolicy policy_;
    std::string stagingParent_;
    std::map<std::string, HeldFile> holds_;
    std::unique_ptr<StagingFolder> staging_;
    // The decodings that ran as packages arrived, by path, each with the digest of the bytes it read.
    std::map<std::string, std::pair<std::string, std::shared_ptr<ArrivingDecode>>> decodings_;
};

}  // namespace online
