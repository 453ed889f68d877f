#include "OnlineFiles.h"

#include <optional>

#include "lzma/ArrivingDecode.h"
#include "crypto/HashSHA256.h"
#include "errors/MrxError.h"
#include "files/FileUtils.h"
#include "installflag/InstallFlag.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace online {

void OnlineFiles::removeStaleBaseImages() { RemoveStaleBaseImages(files_.folders()); }

void OnlineFiles::removeWorkDirectories() {
    if (checks_) checks_->releaseHolds();
    // The flag's folders are the run's own when it made them; they go once the flag is released.
    RemoveWorkDirectories(files_, installFlagCreatedFolders());
    workDirectoriesRemoved_ = true;
}

// A run that took the flag and let it go owned the work folders: what is in them is its own or a killed
// run's, and goes. Without the flag another installer may be using them, and only empty folders go.
void OnlineFiles::tidyRunFolders() {
    if (tookInstallFlag() && !holdsInstallFlag() && !workDirectoriesRemoved_) {
        removeWorkDirectories();
    } else {
        RemoveEmptyRunFolders(files_, installFlagCreatedFolders());
    }
}

namespace {

PackageName nameOf(const FileEntry& entry) { return PackageName{entry.name, entry.isSupported()}; }

// The run sequence's form of a check's answer; the error values are the same.
CheckOutcome outcomeOf(CheckResult result) {
    return CheckOutcome{static_cast<CheckError>(result.error), std::move(result.message)};
}

}  // namespace

PackageName OnlineFiles::runtimePackage() { return nameOf(files_.runtimePackage()); }

PackageName OnlineFiles::autoUpdatePackage() { return nameOf(files_.autoUpdate()); }

// The partner library's digest comes with the configuration document, not from the build's table.
PackageName OnlineFiles::partnerLibrary() { return PackageName{files_.sponsorLibrary().name, true}; }

std::string OnlineFiles::bannerName(const UiLocale& locale) { return files_.banner(locale.tag).name; }

std::string OnlineFiles::localPath(const std::string& fileName) { return files_.entry(fileName).localPath; }

FileEntry OnlinePackageChecks::entryFor(const DownloadRequest& request) const {
    FileEntry entry = files_.entry(request.name);
    entry.localPath = request.localPath;
    return entry;
}

void OnlinePackageChecks::keep(const std::string& path, HeldFile hold) {
    if (hold.isHeld()) {
        holds_[path] = std::move(hold);
    } else {
        holds_.erase(path);
    }
}

void OnlinePackageChecks::takeArrivals(std::vector<ArrivedFile> arrived) {
    for (auto& file : arrived) {
        if (!file.hold || !file.hold->isHeld() || file.hold->path() != file.localPath) continue;
        keep(file.localPath, std::move(*file.hold));
        if (file.decoding) decodings_[file.localPath] = {file.sha256, std::move(file.decoding)};
    }
}

CheckOutcome OnlinePackageChecks::isFileDownloaded(const DownloadRequest& request) {
    HeldFile hold;
    const auto held = holds_.find(request.localPath);
    if (held != holds_.end()) hold = std::move(held->second);
    const FileEntry entry = entryFor(request);
    CheckResult downloaded = IsFileDownloaded(&entry, &hold);
    keep(request.localPath, std::move(hold));
    return outcomeOf(std::move(downloaded));
}

CheckOutcome OnlinePackageChecks::uncompressDownloadedFile(const DownloadRequest& request) {
    HeldFile hold;
    const auto held = holds_.find(request.localPath);
    if (held != holds_.end()) hold = std::move(held->second);
    DecodedFile decoded;
    const auto decoding = decodings_.find(request.localPath);
    if (decoding != decodings_.end()) {
        // Its output stands for the package's content only when it read the very bytes held now.
        if (hold.isHeld() && !hold.digest().empty() && hold.digest() == decoding->second.first) {
            decoded = decoding->second.second->take();
            if (decoded.file.isHeld()) LOG_INFO(request.localPath << " was un-compressed as it arrived");
        }
        decodings_.erase(decoding);
    }
    const FileEntry entry = entryFor(request);
    CheckResult done = UncompressDownloadedFile(&entry, hold, decoded.file.isHeld() ? &decoded : nullptr);
    keep(request.localPath, std::move(hold));
    return outcomeOf(std::move(done));
}

std::string OnlinePackageChecks::hashSha256(const std::string& path) {
    const auto held = holds_.find(path);
    if (held != holds_.end() && held->second.isHeld() && !held->second.digest().empty()) {
        return held->second.digest();
    }
    holds_.erase(path);
    HeldFile hold = HeldFile::open(path);
    HashSHA256 hash;
    hash.hashFile(hold);
    hold.setDigest(hash.getValue());
    const std::string digest = hold.digest();
    keep(path, std::move(hold));
    return digest;
}

IntegrityResult OnlinePackageChecks::checkFileIntegrity(const std::string& path,
                                                        const std::string& sourceUrl) {
    HeldFile hold;
    const auto held = holds_.find(path);
    if (held != holds_.end()) hold = std::move(held->second);
    if (!hold.isHeld()) {
        if (!runLogged<std::exception>(MRX_SITE, [&] { hold = HeldFile::open(path); })) {
            // A file that cannot be held cannot be vouched for either.
            holds_.erase(path);
            LOG_ERROR(tstrings::format("Integrity verification failed for \"%s\"", path.c_str()));
            return IntegrityResult::Failed;
        }
    }
    const std::optional<std::string> source = sourceUrl.empty() ? std::nullopt : std::optional(sourceUrl);
    const int result = CheckFileIntegrity(hold, source, policy_);
    keep(path, std::move(hold));
    return static_cast<IntegrityResult>(result);
}

std::string OnlinePackageChecks::stage(const DownloadRequest& request) {
    const auto held = holds_.find(request.localPath);
    if (held == holds_.end() || !held->second.isHeld()) {
        MRX_THROW(std::logic_error, "Staging " << request.localPath << ": the file is not held");
    }
    if (!staging_) {
        staging_ = std::make_unique<StagingFolder>(
            stagingParent_.empty() ? StagingFolder::systemTemporaryFolder() : stagingParent_);
    }
    HeldFile copy =
        staging_->stage(held->second, FileUtils::fileName(request.localPath), held->second.digest());
    std::string path = copy.path();
    LOG_INFO("Staged " << request.localPath << " as " << path);
    keep(path, std::move(copy));
    return path;
}

void OnlinePackageChecks::releaseHolds() noexcept {
    decodings_.clear();
    holds_.clear();
    staging_.reset();
    try {
        StagingFolder::removeLeftovers(stagingParent_.empty() ? StagingFolder::systemTemporaryFolder()
                                                              : stagingParent_);
    } catch (const std::exception& error) {
        LOG_WARNING("No staging folders of earlier runs are looked for: " << error.what());
    }
}

bool OnlinePackageChecks::isHeld(const std::string& path) const {
    const auto held = holds_.find(path);
    return held != holds_.end() && held->second.isHeld();
}

}  // namespace online
