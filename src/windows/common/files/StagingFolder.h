#pragma once

// Where the elevated installer puts the files it has checked before it hands them to the Windows
// Installer or the loader. The download folder is the user's (and a sandboxed process's), so a path
// through it may be re-pointed after a check however well the file itself is held; a copy in a
// folder of the administrators' alone, made from the held handle and checked again there, is what
// was checked for as long as it is needed.

#include <string>
#include <vector>

#include "crypto/HeldFile.h"

class StagingFolder {
  public:
    // Nothing is created until the first stage(). `parent` must be a folder only administrators may
    // change (the system's temporary folder by default).
    explicit StagingFolder(std::string parent = systemTemporaryFolder());
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // %SystemRoot%\Temp. Throws MrxError<SysError> when the system folder is not known.
    static std::string systemTemporaryFolder();

    // Copies the bytes `source` holds, read through its handle and never by its path, to a new file
    // `name` in the folder, and answers the copy held (HeldFile::open). The folder is made on the
    // first call: a random name under the parent, owned by the administrators, with a protected DACL
    // of the administrators and the system (protectedfolder::createFolder), and no reparse point on
    // its path as seen on opened handles. The copy's digest, read back through its hold, must equal
    // `expectedDigest` when given, else that of the bytes read; when `expectedDigest` is the digest
    // `source`'s hold carries, the copy read back is compared with the held bytes instead (several
    // regions at a time), which then stand for that digest. Throws MrxError<SysError> or
    // MrxError<std::runtime_error>; a copy that fails is deleted.
    HeldFile stage(const HeldFile& source, const std::string& name, const std::string& expectedDigest = {});

    // The folder's path, empty before the first stage().
    const std::string& path() const noexcept { return folder_; }

    // Ends the holds of the copies, deletes them and the folder. Nobody else may write it, so it holds
    // nothing this process did not put there. Failures are logged at WARNING. Never throws.
    void remove() noexcept;

    // Deletes the staging folders under `parent` that no run holds any more: a run that was killed
    // never removed its own. Only folders named as stage() names them are touched, each through
    // FileUtils::deleteTree (never through a link); a live run's folder, held open without delete
    // sharing, stays. Each removal is logged at INFO, each failure at WARNING. Never throws.
    static void removeLeftovers(const std::string& parent) noexcept;

  private:
    void create();

    std::string parent_;
    std::string folder_;
    // The folder stays open without delete sharing, so that it cannot be renamed or replaced.
    void* folderHandle_ = nullptr;
    std::vector<std::string> files_;
};
