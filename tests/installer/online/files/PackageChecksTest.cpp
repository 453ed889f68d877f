#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "lzma/ArrivingDecode.h"
#include "online/files/PackageChecks.h"
#include "files/FileUtils.h"
#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "online/files/OnlineFiles.h"
#include "TestSupport.h"

namespace {

std::string windowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}
std::string served(const std::string& name) {
    return windowsPath(std::string(QUILL_TESTWORLD_SERVED) + "/" + name);
}
std::string built(const std::string& name) {
    return windowsPath(std::string(QUILL_TESTWORLD_MSI) + "/" + name);
}

std::string digestOf(const std::string& path) {
    HashSHA256 hash;
    hash.hashFile(path);
    return hash.getValue();
}

std::string digestOfText(const std::string& text) {
    HashSHA256 hash;
    hash.hashData(text.data(), text.size());
    return hash.getValue();
}

// Whether anyone may delete the file now (a held file may not be); the file is left in place.
bool deletable(const std::string& path) {
    const HANDLE handle =
        CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

// Whether someone else could write to the file now.
bool writable(const std::string& path) {
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

// A file as a download hands it over: written through a handle that holds it from its creation, with
// the digest of the bytes written.
online::ArrivedFile arrive(const std::string& path, const std::string& bytes) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    const std::string digest = digestOfText(bytes);
    return online::ArrivedFile{path, digest,
                               std::make_shared<HeldFile>(HeldFile::adopt(path, handle, digest)), nullptr};
}

// The same, decoded as it arrived from `fed` (the bytes the decoding read, normally the file's own).
online::ArrivedFile arriveDecoded(const std::string& path, const std::string& bytes, const std::string& fed) {
    online::ArrivedFile file = arrive(path, bytes);
    file.decoding = std::make_shared<ArrivingDecode>(path + ".out");
    file.decoding->feed(fed.data(), fed.size());
    file.sha256 = digestOfText(fed);
    return file;
}

class PackageChecksTest : public ::testing::Test {
  protected:
    // A work folder of its own for each test, as the installer's work directory.
    std::string workFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return testsupport::scratchFolder(info->name());
    }

    // The installer's files with this test's work folder for every folder, expecting the served "au.msi".
    InstallerFiles filesIn(const std::string& folder) {
        InstallerFolders folders;
        folders.userFolder = [folder] { return folder; };
        folders.patchCache = [folder](int) { return folder; };
        return InstallerFiles(0, 32, QuillVersionDetails("1.8.0_65-b17"),
                              {{"au.msi", digestOf(served("au.msi"))}}, folders);
    }

    // Downloads from the test site's address are allowed, and no check may ask the user.
    static IntegrityPolicy silentLocalPolicy() {
        IntegrityPolicy policy;
        policy.isAllowedDomain = [](const std::string& url) {
            return url.rfind("https://localhost/", 0) == 0;
        };
        policy.allowUserInterface = false;
        return policy;
    }
};

TEST_F(PackageChecksTest, DigestDecidesWhetherTheFileIsThere) {
    const std::string folder = workFolder();
    const std::string content = "package bytes";
    testsupport::writeTextFile(folder + "\\good.msi", content);
    testsupport::writeTextFile(folder + "\\corrupt.msi", content + "!");
    testsupport::writeTextFile(folder + "\\unlisted.msi", content);
    struct Case {
        const char* name;
        std::string checksum;
        bool downloaded;
        int error;
        std::string message;
    };
    const Case cases[] = {
        {"good.msi", digestOfText(content), true, kCheckErrorNone, ""},
        {"missing.msi", digestOfText(content), false, kCheckErrorMissing,
         "File " + folder + "\\missing.msi does not exist."},
        {"corrupt.msi", digestOfText(content), false, kCheckErrorCorrupt,
         "Downloaded File " + folder + "\\corrupt.msi is corrupt."},
        // A package the build has no digest for never passes.
        {"unlisted.msi", "", false, kCheckErrorCorrupt,
         "Downloaded File " + folder + "\\unlisted.msi is corrupt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileEntry entry{c.name, folder + "\\" + c.name, c.checksum};
        HeldFile hold;
        const CheckResult result = IsFileDownloaded(&entry, &hold);
        EXPECT_EQ(result.passed(), c.downloaded);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(hold.isHeld(), c.downloaded);
        // Without a hold the answer is the same.
        const CheckResult unheld = IsFileDownloaded(&entry);
        EXPECT_EQ(unheld.passed(), c.downloaded);
        EXPECT_EQ(unheld.error, c.error);
    }
    EXPECT_THROW(IsFileDownloaded(nullptr), std::logic_error);
}

TEST_F(PackageChecksTest, AFileThatPassedStaysHeldUntilReleased) {
    const std::string folder = workFolder();
    const std::string path = folder + "\\held.msi";
    testsupport::writeTextFile(path, "held");
    const FileEntry entry{"held.msi", path, digestOfText("held")};
    HeldFile hold;
    ASSERT_TRUE(IsFileDownloaded(&entry, &hold).passed());
    EXPECT_FALSE(deletable(path));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    hold.release();
    EXPECT_TRUE(deletable(path));
}

TEST_F(PackageChecksTest, ServedPackageIsUncompressedInPlace) {
    const std::string folder = workFolder();
    const std::string path = folder + "\\au.msi";
    ASSERT_TRUE(CopyFileA(served("au.msi").c_str(), path.c_str(), FALSE));
    const FileEntry entry{"au.msi", path, digestOf(served("au.msi"))};
    HeldFile hold;
    ASSERT_TRUE(IsFileDownloaded(&entry, &hold).passed());
    const CheckResult unpacked = UncompressDownloadedFile(&entry, hold);
    ASSERT_TRUE(unpacked.passed());
    EXPECT_EQ(unpacked.message, "");
    EXPECT_EQ(unpacked.error, kCheckErrorNone);
    EXPECT_TRUE(hold.isHeld());
    EXPECT_EQ(digestOf(path), digestOf(built("au.msi")));
    EXPECT_FALSE(FileUtils::exists(folder + "\\msi.tmp"));

    // Without a hold from the digest check the file is held for the un-compression.
    const std::string second = folder + "\\qvm1.8.0_65full.msi";
    ASSERT_TRUE(CopyFileA(served("qvm1.8.0_65full.msi").c_str(), second.c_str(), FALSE));
    const FileEntry runtime{"qvm1.8.0_65full.msi", second, ""};
    HeldFile none;
    ASSERT_TRUE(UncompressDownloadedFile(&runtime, none).passed());
    EXPECT_TRUE(none.isHeld());
    EXPECT_EQ(digestOf(second), digestOf(built("qvm1.8.0_65full.msi")));
}

TEST_F(PackageChecksTest, StreamThatDoesNotDecodeIsLeftAndReported) {
    const std::string compressed = testsupport::readTextFile(served("au.msi"));
    ASSERT_GT(compressed.size(), 1000u);
    std::string badHeader = compressed;
    badHeader[0] = static_cast<char>(0xff);  // properties byte beyond any valid lc/lp/pb
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated", compressed.substr(0, compressed.size() / 2)},
        {"bad-header", badHeader},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = testsupport::scratchFolder(std::string("corrupt-") + c.name);
        const std::string path = folder + "\\au.msi";
        testsupport::writeTextFile(path, c.bytes);
        // A coder program an older installer left behind goes with the failure.
        testsupport::writeTextFile(folder + "\\LZMA_EXE", "MZ");
        const FileEntry entry{"au.msi", path, digestOfText(c.bytes)};
        HeldFile hold;
        ASSERT_TRUE(IsFileDownloaded(&entry, &hold).passed());
        const CheckResult unpacked = UncompressDownloadedFile(&entry, hold);
        EXPECT_FALSE(unpacked.passed());
        EXPECT_EQ(unpacked.message, "Uncompression of downloaded file failed.");
        EXPECT_EQ(unpacked.error, kCheckErrorUncompress);
        EXPECT_FALSE(hold.isHeld());
        EXPECT_EQ(testsupport::readTextFile(path), c.bytes);
        EXPECT_FALSE(FileUtils::exists(folder + "\\msi.tmp"));
        EXPECT_FALSE(FileUtils::exists(folder + "\\LZMA_EXE"));
    }

    // A file that is not there is a failed un-compression too.
    const std::string folder = workFolder();
    const FileEntry missing{"au.msi", folder + "\\au.msi", ""};
    HeldFile hold;
    const CheckResult gone = UncompressDownloadedFile(&missing, hold);
    EXPECT_FALSE(gone.passed());
    EXPECT_EQ(gone.error, kCheckErrorUncompress);
    EXPECT_THROW(UncompressDownloadedFile(nullptr, hold), std::logic_error);
}

// The run sequence's walk over one package: digest, un-compression, signature, then the release.
TEST_F(PackageChecksTest, RunSequenceChecksHoldThePackageFromDigestToRelease) {
    const InstallerFiles files = filesIn(workFolder());
    online::OnlinePackageChecks checks(files, silentLocalPolicy());

    const online::DownloadRequest request{"au.msi", files.autoUpdate().localPath, true, false};
    FileUtils::createDirectory(files.workDir());
    ASSERT_TRUE(CopyFileA(served("au.msi").c_str(), request.localPath.c_str(), FALSE));

    ASSERT_TRUE(checks.isFileDownloaded(request).passed());
    EXPECT_TRUE(checks.isHeld(request.localPath));
    ASSERT_TRUE(checks.uncompressDownloadedFile(request).passed());
    EXPECT_TRUE(checks.isHeld(request.localPath));
    EXPECT_FALSE(deletable(request.localPath));
    EXPECT_EQ(checks.checkFileIntegrity(request.localPath, "https://localhost/qvm/au.msi"),
              online::IntegrityResult::Trusted);
    EXPECT_TRUE(checks.isHeld(request.localPath));

    // The partner library's walk: digest by path, un-compression, signature without a source.
    const std::string library = files.sponsorLibrary().localPath;
    ASSERT_TRUE(CopyFileA(served("quill_sp.dll").c_str(), library.c_str(), FALSE));
    EXPECT_EQ(checks.hashSha256(library), digestOf(served("quill_sp.dll")));
    EXPECT_TRUE(checks.isHeld(library));
    const online::DownloadRequest partner{"quill_sp.dll", library, false, true};
    ASSERT_TRUE(checks.uncompressDownloadedFile(partner).passed());
    EXPECT_EQ(checks.checkFileIntegrity(library, ""), online::IntegrityResult::Trusted);

    // The end of the run removes the work directory, which the holds would keep.
    online::OnlineFiles unlinked(files);
    unlinked.removeWorkDirectories();
    EXPECT_TRUE(FileUtils::exists(request.localPath));
    online::OnlineFiles linked(files, &checks);
    linked.removeWorkDirectories();
    EXPECT_FALSE(checks.isHeld(request.localPath));
    EXPECT_FALSE(checks.isHeld(library));
    EXPECT_FALSE(FileUtils::exists(files.workDir()));

    // A corrupt download is reported and not held; an unsigned file fails its check and is deleted.
    FileUtils::createDirectory(files.workDir());
    testsupport::writeTextFile(request.localPath, "not the package");
    const online::CheckOutcome corrupt = checks.isFileDownloaded(request);
    EXPECT_FALSE(corrupt.passed());
    EXPECT_EQ(corrupt.message, "Downloaded File " + request.localPath + " is corrupt.");
    EXPECT_EQ(corrupt.error, online::CheckError::Corrupt);
    EXPECT_FALSE(checks.isHeld(request.localPath));
    EXPECT_NE(checks.checkFileIntegrity(request.localPath, "https://localhost/qvm/au.msi"),
              online::IntegrityResult::Trusted);
    EXPECT_FALSE(FileUtils::exists(request.localPath));
    EXPECT_FALSE(checks.isHeld(request.localPath));
    // A file that is gone cannot be vouched for.
    EXPECT_EQ(checks.checkFileIntegrity(request.localPath, "https://localhost/qvm/au.msi"),
              online::IntegrityResult::Failed);
}

// A download held since it arrived: nobody can alter, move or delete it before its checks, which take
// the digest it came with and decode through the same hold; a download whose bytes were not the
// package's is still caught.
// A package decoded as it arrived takes its place after its digest matched, without a second decoding;
// a decoding of bytes other than those held is not used.
TEST_F(PackageChecksTest, ADecodingFromTheArrivalServesOnlyTheBytesItRead) {
    const std::string folder = workFolder();
    const InstallerFiles files = filesIn(folder);
    const online::DownloadRequest request{"au.msi", files.autoUpdate().localPath, true, false};
    FileUtils::createDirectory(files.workDir());
    const std::string package = testsupport::readTextFile(served("au.msi"));
    const std::string other = testsupport::readTextFile(served("quill_sp.dll"));
    struct Case {
        const char* label;
        const std::string& fed;
        bool used;
    };
    for (const Case& c : {Case{"same bytes", package, true}, Case{"other bytes", other, false}}) {
        online::OnlinePackageChecks checks(files, silentLocalPolicy());
        testsupport::LogWatch log;
        checks.takeArrivals({arriveDecoded(request.localPath, package, c.fed)});
        ASSERT_TRUE(checks.isFileDownloaded(request).passed()) << c.label;
        const online::CheckOutcome unpacked = checks.uncompressDownloadedFile(request);
        ASSERT_TRUE(unpacked.passed()) << c.label << ": " << unpacked.message;
        EXPECT_EQ(log.contains("INFO", request.localPath + " was un-compressed as it arrived"), c.used)
            << c.label;
        EXPECT_FALSE(FileUtils::exists(request.localPath + ".out")) << c.label;
        EXPECT_FALSE(FileUtils::exists(folder + "\\msi.tmp")) << c.label;
        EXPECT_FALSE(writable(request.localPath)) << c.label;
        EXPECT_EQ(checks.checkFileIntegrity(request.localPath, "https://localhost/qvm/au.msi"),
                  online::IntegrityResult::Trusted)
            << c.label;
        checks.releaseHolds();
        EXPECT_EQ(digestOf(request.localPath), digestOf(built("au.msi"))) << c.label;
        ASSERT_TRUE(DeleteFileA(request.localPath.c_str()));
    }
    // A run that ends before the un-compression leaves no decoded file behind.
    {
        online::OnlinePackageChecks checks(files, silentLocalPolicy());
        checks.takeArrivals({arriveDecoded(request.localPath, package, package)});
        checks.releaseHolds();
    }
    EXPECT_FALSE(FileUtils::exists(request.localPath + ".out"));
    EXPECT_TRUE(DeleteFileA(request.localPath.c_str()));
}

TEST_F(PackageChecksTest, ADownloadHeldSinceItArrivedCannotBeAlteredBeforeItsChecks) {
    const std::string folder = workFolder();
    const InstallerFiles files = filesIn(folder);
    online::OnlinePackageChecks checks(files, silentLocalPolicy());
    const online::DownloadRequest request{"au.msi", files.autoUpdate().localPath, true, false};
    FileUtils::createDirectory(files.workDir());

    checks.takeArrivals({arrive(request.localPath, testsupport::readTextFile(served("au.msi")))});
    EXPECT_TRUE(checks.isHeld(request.localPath));
    // Between the download and the check, another program tries to change the package.
    EXPECT_FALSE(writable(request.localPath));
    EXPECT_FALSE(deletable(request.localPath));
    EXPECT_FALSE(
        MoveFileExA(request.localPath.c_str(), (folder + "\\moved.msi").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(CopyFileA(served("quill_sp.dll").c_str(), request.localPath.c_str(), FALSE));

    ASSERT_TRUE(checks.isFileDownloaded(request).passed());
    const online::CheckOutcome unpacked = checks.uncompressDownloadedFile(request);
    ASSERT_TRUE(unpacked.passed()) << unpacked.message;
    EXPECT_FALSE(FileUtils::exists(folder + "\\msi.tmp"));
    // The un-compressed package is held for reading: readers that deny write sharing (the Windows
    // Installer) may open it, writers may not.
    EXPECT_FALSE(writable(request.localPath));
    EXPECT_FALSE(deletable(request.localPath));
    const HANDLE reader = CreateFileA(request.localPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    EXPECT_EQ(checks.checkFileIntegrity(request.localPath, "https://localhost/qvm/au.msi"),
              online::IntegrityResult::Trusted);
    checks.releaseHolds();
    EXPECT_EQ(digestOf(request.localPath), digestOf(built("au.msi")));

    // Bytes that were not the package's (one changed on the way) fail their digest as before.
    ASSERT_TRUE(DeleteFileA(request.localPath.c_str()));
    std::string altered = testsupport::readTextFile(served("au.msi"));
    altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 0x01);
    checks.takeArrivals({arrive(request.localPath, altered)});
    const online::CheckOutcome corrupt = checks.isFileDownloaded(request);
    EXPECT_FALSE(corrupt.passed());
    EXPECT_EQ(corrupt.message, "Downloaded File " + request.localPath + " is corrupt.");
    EXPECT_EQ(corrupt.error, online::CheckError::Corrupt);
    EXPECT_FALSE(checks.isHeld(request.localPath));

    // The partner library's digest is the one it arrived with, too.
    const std::string library = files.sponsorLibrary().localPath;
    const std::string libraryBytes = testsupport::readTextFile(served("quill_sp.dll"));
    checks.takeArrivals({arrive(library, libraryBytes)});
    EXPECT_EQ(checks.hashSha256(library), digestOf(served("quill_sp.dll")));
    EXPECT_FALSE(writable(library));
    const online::DownloadRequest partner{"quill_sp.dll", library, false, true};
    ASSERT_TRUE(checks.uncompressDownloadedFile(partner).passed());
    EXPECT_EQ(checks.checkFileIntegrity(library, ""), online::IntegrityResult::Trusted);
    // The loader opens the library by its path while it is held.
    const HMODULE loaded = LoadLibraryExA(library.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    EXPECT_NE(loaded, nullptr) << GetLastError();
    if (loaded) FreeLibrary(loaded);
    checks.releaseHolds();
}

}  // namespace
