#include <gtest/gtest.h>
#include <windows.h>

#include <quill/testworld/digests.h>

#include <string>

#include "CryptoTestFiles.h"
#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "errors/SysError.h"
#include "TestSupport.h"
#include "RowName.h"

namespace {

std::string digestOf(const std::string& path) {
    HashSHA256 hash;
    hash.hashFile(path);
    return hash.getValue();
}

class HashFile : public ::testing::TestWithParam<const char*> {};

// Each file is compared with the digest sha256sum gave for it: empty, exactly one chunk, one chunk and a
// one-byte remainder, and two and a half chunks.
TEST_P(HashFile, MatchesSha256sum) {
    const auto digests = fixtureDigests();
    ASSERT_EQ(digests.count(GetParam()), 1u) << "fixtures.txt lacks " << GetParam();
    EXPECT_EQ(digestOf(fixture(GetParam())), digests.at(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Files, HashFile,
                         ::testing::Values("empty.bin", "one-mib.bin", "one-mib-plus-one.bin", "chunks.bin",
                                           "package-marker.lzma"),
                         [](const auto& info) { return rowname::of(info.param); });

TEST(HashSHA256, EmptyFileIsTheDigestOfNoData) {
    EXPECT_EQ(digestOf(fixture("empty.bin")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HashSHA256, ServedPackageMatchesTheBuiltInDigest) {
    const std::string served = windowsPath(std::string(QUILL_TEST_SERVED) + "/qvm1.8.0_65full.msi");
    EXPECT_EQ(digestOf(served), quill::testworld::kChecksumFull);
}

TEST(HashSHA256, DataFedInPiecesEqualsTheWholeFile) {
    const auto digests = fixtureDigests();
    const std::string content = testsupport::readTextFile(fixture("one-mib-plus-one.bin"));
    ASSERT_EQ(content.size(), (1u << 20) + 1);
    HashSHA256 hash;
    hash.hashData(content.data(), 1000);
    hash.hashData(content.data() + 1000, content.size() - 1000);
    EXPECT_EQ(hash.getValue(), digests.at("one-mib-plus-one.bin"));
}

TEST(HashSHA256, MissingFileThrowsSysError) {
    HashSHA256 hash;
    try {
        hash.hashFile(fixture("no-such-file.bin"));
        FAIL() << "a missing file was hashed";
    } catch (const SysError& error) {
        EXPECT_EQ(error.errorCode(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    }
}

// A held file is hashed from its start whatever its position, and cannot be changed, replaced or deleted
// while it is held; readers that deny writing still get in.
TEST(HeldFile, HashesFromTheStartAndDeniesWritersAndDeletion) {
    const std::string folder = testsupport::scratchFolder("held");
    const std::string path = folder + "\\held.bin";
    ASSERT_TRUE(copyTo(fixture("chunks.bin"), path));
    {
        HeldFile held = HeldFile::open(path);
        ASSERT_TRUE(held.isHeld());
        char skip[100];
        DWORD read = 0;
        ASSERT_TRUE(ReadFile(held.handle(), skip, sizeof(skip), &read, nullptr));
        HashSHA256 hash;
        hash.hashFile(held);
        EXPECT_EQ(hash.getValue(), fixtureDigests().at("chunks.bin"));

        HANDLE writer =
            CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        EXPECT_FALSE(MoveFileA(path.c_str(), (folder + "\\moved.bin").c_str()));
        ASSERT_TRUE(copyTo(fixture("one-mib.bin"), folder + "\\other.bin"));
        EXPECT_FALSE(MoveFileExA((folder + "\\other.bin").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));

        HANDLE reader =
            CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);

        HeldFile moved = std::move(held);
        EXPECT_FALSE(held.isHeld());
        EXPECT_TRUE(moved.isHeld());
        moved.release();
        EXPECT_TRUE(DeleteFileA(path.c_str()));
    }
    DeleteFileA((folder + "\\other.bin").c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST(HeldFile, OpeningAFileOpenForWritingFails) {
    const std::string folder = testsupport::scratchFolder("held-busy");
    const std::string path = folder + "\\busy.bin";
    HANDLE writer =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_THROW(HeldFile::open(path), SysError);
    CloseHandle(writer);
    EXPECT_NO_THROW(HeldFile::open(path));
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace
