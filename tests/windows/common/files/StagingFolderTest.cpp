#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>

#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "files/FileUtils.h"
#include "files/ProtectedFolder.h"
#include "files/StagingFolder.h"
#include "TestSupport.h"

namespace {

using protectedfolder::Trust;

struct SecurityCase {
    const char* name;
    const char* sddl;
    Trust expected;
};

class JudgeSecurity : public ::testing::TestWithParam<SecurityCase> {};

TEST_P(JudgeSecurity, AnswersWhoMayChangeTheFolder) {
    const SecurityCase& c = GetParam();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA(c.sddl, SDDL_REVISION_1, &descriptor, nullptr))
        << c.sddl;
    EXPECT_EQ(protectedfolder::judgeSecurity(descriptor), c.expected) << c.sddl;
    LocalFree(descriptor);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, JudgeSecurity,
    ::testing::Values(
        SecurityCase{"AdministratorsAndSystem", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", Trust::Trusted},
        SecurityCase{"OwnedBySystem", "O:SYD:P(A;OICI;FA;;;SY)", Trust::Trusted},
        // What the maker's folder is made with: the users may read and run what it holds.
        SecurityCase{"UsersMayReadAndRun", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)",
                     Trust::Trusted},
        SecurityCase{"EveryoneMayRead", "O:BAD:(A;;FR;;;WD)(A;OICI;FA;;;BA)", Trust::Trusted},
        // What ProgramData gives its new folders: the creator's rights are inherited only.
        SecurityCase{"CreatorOwnerInheritedOnly", "O:BAD:(A;OICIIO;FA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
                     Trust::Trusted},
        SecurityCase{"EveryoneFullControl", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;;FA;;;WD)",
                     Trust::WritableByOthers},
        SecurityCase{"UsersMayAddFiles", "O:BAD:(A;;0x2;;;BU)(A;OICI;FA;;;BA)", Trust::WritableByOthers},
        SecurityCase{"UsersMayAddFolders", "O:BAD:(A;;0x4;;;BU)(A;OICI;FA;;;BA)", Trust::WritableByOthers},
        SecurityCase{"AuthenticatedUsersMayChangeTheDacl", "O:BAD:(A;;WD;;;AU)(A;;FA;;;BA)",
                     Trust::WritableByOthers},
        SecurityCase{"OwnedByAUser", "O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)",
                     Trust::ForeignOwner},
        SecurityCase{"OwnedByUsers", "O:BUD:P(A;OICI;FA;;;BA)", Trust::ForeignOwner}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JudgeSecurity, ANullDaclLetsEveryoneWrite) {
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(administrators);
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    SECURITY_DESCRIPTOR descriptor{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    EXPECT_EQ(protectedfolder::judgeSecurity(&descriptor), Trust::WritableByOthers);
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, FALSE, nullptr, FALSE));
    EXPECT_EQ(protectedfolder::judgeSecurity(&descriptor), Trust::WritableByOthers);
    EXPECT_EQ(protectedfolder::judgeSecurity(nullptr), Trust::Unreadable);
}

// The folders' security as Wine reports it: Wine keeps no owner of its own (every file is the
// account's that runs Wine) and turns a DACL into the host's mode bits, so no folder is the
// administrators' here; on Windows the folder createFolder makes is. What this shows under Wine is
// that a folder planted with a DACL granting Everyone write is never trusted, and that links are
// seen on the path.
TEST(ProtectedFolder, AFolderGrantingEveryoneWriteIsNotTrusted) {
    const std::string root = testsupport::scratchFolder("protected");
    const std::string own = root + "\\own";
    ASSERT_TRUE(protectedfolder::createFolder(own));
    EXPECT_FALSE(protectedfolder::createFolder(own)) << "an existing folder is left alone";
    EXPECT_TRUE(FileUtils::isDirectory(own));
    EXPECT_EQ(protectedfolder::ensureFolder(root + "\\made-here"), Trust::Trusted)
        << "a folder it made is its own";

    const std::string planted = root + "\\planted";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    ASSERT_TRUE(CreateDirectoryA(planted.c_str(), &attributes));
    LocalFree(descriptor);
    EXPECT_NE(protectedfolder::ensureFolder(planted), Trust::Trusted);
    EXPECT_NE(protectedfolder::checkFolder(planted), Trust::Trusted);
    EXPECT_EQ(protectedfolder::checkFolder(root + "\\absent"), Trust::Missing);

    const std::string link = root + "\\link";
    ASSERT_TRUE(testsupport::makeSymbolicLink(link, own, true));
    EXPECT_EQ(protectedfolder::checkFolder(link), Trust::ReparsePoint);
    ASSERT_TRUE(protectedfolder::createFolder(own + "\\inner"));
    EXPECT_EQ(protectedfolder::checkFolder(link + "\\inner"), Trust::ReparsePoint);
    EXPECT_TRUE(protectedfolder::hasReparsePointOnPath(link + "\\inner"));
    EXPECT_FALSE(protectedfolder::hasReparsePointOnPath(own + "\\inner"));
    EXPECT_EQ(protectedfolder::ensureFolder(link + "\\fresh"), Trust::ReparsePoint)
        << "made, but through a link";
}

TEST(ProtectedFolder, RandomNamesDiffer) {
    const std::string first = protectedfolder::randomName();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_NE(first, protectedfolder::randomName());
}

// Puts the link `replacement` in the place of the link `link` in one rename, as a process re-pointing
// a junction would, and waits until `probe` reads `expected` through the new link. Under Wine the
// links are host links, renamed by the host (Wine refuses to rename a link to a folder onto another).
bool repointLink(const std::string& link, const std::string& replacement, const std::string& probe,
                 const std::string& expected) {
    if (!testsupport::onWine()) {
        return RemoveDirectoryA(link.c_str()) && MoveFileA(replacement.c_str(), link.c_str());
    }
    return testsupport::runOnHost(
        "/bin/mv -T " + testsupport::hostPath(replacement) + " " + testsupport::hostPath(link),
        [&] { return testsupport::readTextFile(probe) == expected; });
}

std::string digestOf(const HeldFile& file) {
    HashSHA256 hash;
    hash.hashFile(file);
    return hash.getValue();
}

// The work folder is reached through a link (a host symbolic link under Wine, standing in for the
// junction a sandboxed process may re-point on Windows). Once the package is held, the link is
// re-pointed at a folder holding another package of the same name.
TEST(StagingFolder, StagesTheHeldBytesWhenTheLinkIsRepointedAfterTheHold) {
    const std::string root = testsupport::scratchFolder("staging");
    FileUtils::createDirectory(root + "\\genuine");
    FileUtils::createDirectory(root + "\\planted");
    testsupport::writeTextFile(root + "\\genuine\\package.msi", "the checked package");
    testsupport::writeTextFile(root + "\\planted\\package.msi", "another package");
    const std::string work = root + "\\work";
    ASSERT_TRUE(testsupport::makeSymbolicLink(work, root + "\\genuine", true));
    ASSERT_TRUE(testsupport::makeSymbolicLink(root + "\\next", root + "\\planted", true));

    HeldFile hold = HeldFile::open(work + "\\package.msi");
    const std::string checked = digestOf(hold);
    // What a hand-over by path gets once the link is re-pointed: the attack goes through.
    ASSERT_TRUE(repointLink(work, root + "\\next", hold.path(), "another package"));

    std::string stagingPath;
    {
        StagingFolder staging(testsupport::temporaryFolder());
        const HeldFile staged = staging.stage(hold, "package.msi", checked);
        stagingPath = staging.path();
        EXPECT_EQ(testsupport::readTextFile(staged.path()), "the checked package");
        EXPECT_EQ(staged.digest(), checked);
        EXPECT_EQ(FileUtils::dirName(staged.path()), stagingPath + "\\");
        EXPECT_FALSE(protectedfolder::hasReparsePointOnPath(stagingPath));
        // A reader that denies write sharing, as the Windows Installer and the loader do, opens it.
        HANDLE reader = CreateFileA(staged.path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
        EXPECT_THROW(staging.stage(hold, "package.msi", checked), std::exception) << "a name is staged once";
    }
    EXPECT_FALSE(FileUtils::exists(stagingPath)) << "the folder goes with its owner";
}

TEST(StagingFolder, RefusesACopyThatDiffersFromTheCheckedDigest) {
    const std::string root = testsupport::scratchFolder("staging-digest");
    testsupport::writeTextFile(root + "\\package.msi", "bytes");
    const HeldFile hold = HeldFile::open(root + "\\package.msi");
    StagingFolder staging(testsupport::temporaryFolder());
    EXPECT_THROW(staging.stage(hold, "package.msi", std::string(64, '0')), std::exception);
    EXPECT_FALSE(FileUtils::exists(FileUtils::join(staging.path(), "package.msi")));
    const std::string first = staging.path();
    StagingFolder other(testsupport::temporaryFolder());
    other.stage(hold, "package.msi");
    EXPECT_NE(FileUtils::fileName(other.path()), FileUtils::fileName(first));
    staging.remove();
    EXPECT_FALSE(FileUtils::exists(first));
}

// The run stages packages whose holds carry the digest taken as they were written: the copy is then
// compared with the held bytes (in regions, the last one short) rather than hashed once more.
TEST(StagingFolder, StagesAHoldWithItsOwnDigestByItsBytes) {
    const std::string root = testsupport::scratchFolder("staging-compare");
    std::string content((9 << 20) + 5, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    testsupport::writeTextFile(root + "\\package.msi", content);
    HeldFile hold = HeldFile::open(root + "\\package.msi");
    hold.setDigest(digestOf(hold));
    StagingFolder staging(testsupport::temporaryFolder());
    const HeldFile staged = staging.stage(hold, "package.msi", hold.digest());
    EXPECT_EQ(staged.digest(), hold.digest());
    EXPECT_EQ(digestOf(staged), hold.digest());
    EXPECT_TRUE(testsupport::readTextFile(staged.path()) == content);
}

// A run that was killed leaves its staging folder; the next run's removal takes it, and only it: a
// live run's folder (held open, its copy held) and folders of other names stay.
TEST(StagingFolder, RemovesTheFoldersKilledRunsLeft) {
    const std::string parent = testsupport::scratchFolder("staging-leftovers");
    const std::string left = parent + "\\qst" + std::string(32, 'a');
    FileUtils::createDirectory(left);
    testsupport::writeTextFile(left + "\\package.msi", "a killed run's copy");
    const std::string otherName = parent + "\\qst-not-a-staging-folder";
    FileUtils::createDirectory(otherName);
    testsupport::writeTextFile(parent + "\\source.msi", "bytes");
    const HeldFile hold = HeldFile::open(parent + "\\source.msi");
    StagingFolder live(parent);
    const HeldFile staged = live.stage(hold, "package.msi");

    StagingFolder::removeLeftovers(parent);
    EXPECT_FALSE(FileUtils::exists(left));
    EXPECT_TRUE(FileUtils::exists(otherName));
    EXPECT_EQ(testsupport::readTextFile(staged.path()), "bytes") << "the live run's copy stays";
    EXPECT_TRUE(FileUtils::exists(live.path()));
}

}  // namespace
