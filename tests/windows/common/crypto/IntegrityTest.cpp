#include <gtest/gtest.h>
#include <windows.h>
#include <msiquery.h>

#include <string>
#include <vector>

#include "CryptoTestFiles.h"
#include "crypto/FileIntegrity.h"
#include "crypto/HeldFile.h"
#include "TestSupport.h"

namespace {

std::string signature(const std::string& name) {
    return windowsPath(std::string(QUILL_TEST_SIGNATURES) + "/" + name);
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct SignatureCase {
    const char* file;
    int expected;
};

class PublisherSignature : public ::testing::TestWithParam<SignatureCase> {};

// The real trust provider and chain check on the test world's fixtures (the test CA is trusted in the
// prefix). A package changed after signing is left out: this Wine's provider does not hash a package's
// content (the digest check catches it); the tampered library stands for it.
TEST_P(PublisherSignature, VerdictAndDeletion) {
    const SignatureCase& c = GetParam();
    const std::string folder = testsupport::scratchFolder("integrity");
    const std::string path = folder + "\\" + c.file;
    ASSERT_TRUE(copyTo(signature(c.file), path));
    testsupport::LogWatch log;
    HeldFile held = HeldFile::open(path);
    IntegrityPolicy policy;
    policy.isAllowedDomain = [](const std::string&) { return true; };
    policy.allowUserInterface = false;
    EXPECT_EQ(CheckFileIntegrity(held, std::string("https://localhost/qvm/") + c.file, policy), c.expected);
    const std::string failed = "Integrity verification failed for \"" + path + "\"";
    if (c.expected == 0) {
        EXPECT_TRUE(held.isHeld());
        EXPECT_TRUE(exists(path));
        EXPECT_FALSE(log.contains("ERROR", failed));
    } else {
        EXPECT_FALSE(held.isHeld());
        EXPECT_FALSE(exists(path));
        EXPECT_TRUE(log.contains("ERROR", failed));
    }
    held.release();
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PublisherSignature,
    ::testing::Values(SignatureCase{"maker-signed.msi", 0}, SignatureCase{"maker-signed.dll", 0},
                      SignatureCase{"unsigned.msi", -5}, SignatureCase{"unsigned.dll", -5},
                      SignatureCase{"tampered.dll", -5}, SignatureCase{"self-signed.msi", -5},
                      SignatureCase{"self-signed.dll", -5}),
    [](const ::testing::TestParamInfo<SignatureCase>& info) {
        std::string name = info.param.file;
        for (char& ch : name) {
            if (ch == '.' || ch == '-') ch = '_';
        }
        return name;
    });

TEST(PublisherSignature, SelfSignedSignerIsNamedInTheLog) {
    const std::string folder = testsupport::scratchFolder("integrity-chain");
    const std::string path = folder + "\\self-signed.dll";
    ASSERT_TRUE(copyTo(signature("self-signed.dll"), path));
    testsupport::LogWatch log;
    {
        HeldFile held = HeldFile::open(path);
        EXPECT_EQ(verifyPublisher(held, INVALID_HANDLE_VALUE), -5);
    }
    EXPECT_TRUE(log.containsPrefix("ERROR", "Signer of \"" + path + "\" is not trusted: chain status 0x"));
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
}

// The held package stays readable for the Windows Installer, which opens it while the hold lasts.
TEST(PublisherSignature, HeldPackageOpensInTheWindowsInstaller) {
    HeldFile held = HeldFile::open(signature("maker-signed.msi"));
    MSIHANDLE database = 0;
    EXPECT_EQ(MsiOpenDatabaseA(held.path().c_str(), MSIDBOPEN_READONLY, &database),
              static_cast<UINT>(ERROR_SUCCESS));
    if (database) MsiCloseHandle(database);
}

// The decisions around the trust provider, with the provider's answers scripted.
struct DecisionCase {
    const char* label;
    bool withUrl;
    bool allowedDomain;
    bool allowUserInterface;
    std::vector<int> answers;       // of the first and (when made) the second check
    std::vector<bool> interactive;  // expected kind of each check made
    int expected;
};

class IntegrityDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(IntegrityDecision, ChecksMadeAndResult) {
    const DecisionCase& c = GetParam();
    const std::string folder = testsupport::scratchFolder("integrity-decision");
    const std::string path = folder + "\\package.msi";
    ASSERT_TRUE(copyTo(fixture("empty.bin"), path));
    HeldFile held = HeldFile::open(path);
    std::vector<bool> made;
    IntegrityPolicy policy;
    policy.isAllowedDomain = [&](const std::string& url) {
        EXPECT_EQ(url, "https://user:secret@localhost/qvm/package.msi");
        return c.allowedDomain;
    };
    policy.allowUserInterface = c.allowUserInterface;
    policy.verify = [&](const HeldFile& file, void* window) {
        EXPECT_TRUE(file.isHeld());
        made.push_back(window != INVALID_HANDLE_VALUE);
        return made.size() <= c.answers.size() ? c.answers[made.size() - 1] : 99;
    };
    testsupport::LogWatch log;
    const std::optional<std::string> url =
        c.withUrl ? std::optional<std::string>("https://user:secret@localhost/qvm/package.msi")
                  : std::nullopt;
    EXPECT_EQ(CheckFileIntegrity(held, url, policy), c.expected);
    EXPECT_EQ(made, c.interactive);
    EXPECT_EQ(exists(path), c.expected == 0);
    const std::string shown = c.withUrl ? "https://localhost/qvm/package.msi" : "(null)";
    EXPECT_TRUE(log.contains("INFO", "Verify integrity of \"" + path + "\" file from \"" + shown + "\"..."));
    for (const auto& record : log.records()) EXPECT_EQ(record.message.find("secret"), std::string::npos);
    held.release();
    DeleteFileA(path.c_str());
    RemoveDirectoryA(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntegrityDecision,
    ::testing::Values(
        DecisionCase{"no_source_trusted", false, false, true, {0}, {false}, 0},
        DecisionCase{"allowed_source_trusted", true, true, true, {0}, {false}, 0},
        DecisionCase{"foreign_source_checked_again", true, false, true, {0, 0}, {false, true}, 0},
        DecisionCase{"foreign_source_refused_on_second_check", true, false, true, {0, -5}, {false, true}, -5},
        DecisionCase{"untrusted_checked_again", true, true, true, {-4, -4}, {false, true}, -4},
        DecisionCase{"untrusted_accepted_by_user", true, true, true, {-5, 0}, {false, true}, 0},
        DecisionCase{"silent_untrusted_not_asked", true, true, false, {-4}, {false}, -4},
        DecisionCase{"silent_foreign_source_not_asked", true, false, false, {0}, {false}, 0},
        DecisionCase{"silent_no_source_untrusted", false, false, false, {-5}, {false}, -5}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.label); });

}  // namespace
