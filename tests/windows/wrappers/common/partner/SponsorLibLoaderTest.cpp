#include "partner/SponsorLibLoader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypto/HeldFile.h"
#include "TestSupport.h"

namespace partner {
namespace {

// Turns forward slashes into backslashes, giving the Windows form of the path. An empty name
// yields the folder with a trailing backslash.
std::string fixture(const std::string& name) {
    std::string path = std::string(QUILL_TESTWORLD_BIN) + "/" + name;
    for (auto& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// The partner library fixture's answers, under the test world's knob key.
class SponsorKnobs {
  public:
    // Must exist before the library is asked. RegSetKeyValueA creates the key if it is missing.
    SponsorKnobs(DWORD offer, DWORD deployResult) {
        set("Offer", offer);
        set("DeployResult", deployResult);
    }
    // Removes the key with both values, so the next test does not see these answers.
    ~SponsorKnobs() { RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuillTestWorld\\Sponsor"); }

  private:
    static void set(const char* name, DWORD value) {
        RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\QuillTestWorld\\Sponsor", name, REG_DWORD, &value,
                        sizeof(value));
    }
};

// What the fixture recorded in this process's temporary folder.
std::string fixtureCalls() {
    // A missing file gives an empty text, so the searches in it fail as ordinary expectations.
    std::ifstream in(testsupport::temporaryFolder() + "\\qtw_calls.log", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Gives each test its own file to load, lock or try to delete without touching the built fixture.
// FALSE lets the copy overwrite one left by an earlier run.
std::string copyOfFixture(const std::string& name) {
    const std::string path = testsupport::scratchFolder(name) + "\\quill_sp.dll";
    EXPECT_TRUE(CopyFileA(fixture("quill_sp.dll").c_str(), path.c_str(), FALSE));
    return path;
}

TEST(SponsorLibLoader, AsksAGoodLibraryForItsOfferAndHasItDeployed) {
    SponsorKnobs knobs(9, 7);
    const std::string path = copyOfFixture("good");
    testsupport::LogWatch watch;
    {
        // The callback supplies the preference that the library receives; it reappears in the
        // fixture's record as "preference=testworld-pref".
        SponsorLibLoader loader([] { return std::string("testworld-pref"); });
        ASSERT_TRUE(loader.init(path));
        EXPECT_TRUE(watch.contains("INFO", "Successfully loaded: " + path));
        EXPECT_EQ(loader.getOffer(), 9);
        EXPECT_EQ(loader.deploy("C:\\Partner", 9), 7);
        EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr);
    }
    // The inner scope has ended, so the loader's destructor has run and must have dropped the last
    // reference to the module.
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the loader frees the library";
    const std::string calls = fixtureCalls();
    EXPECT_NE(calls.find("sponsor GetSponsorOffer preference=testworld-pref answer=9"), std::string::npos)
        << calls;
    EXPECT_NE(calls.find("sponsor DeploySponsor offer=9 address=C:\\Partner answer=7"), std::string::npos)
        << calls;
}

TEST(SponsorLibLoader, LoadsTheLibraryWhileItIsHeldAgainstReplacement) {
    const std::string path = copyOfFixture("held");
    // Declared before the loader and therefore destroyed after it: the library is unloaded before
    // the hold on its file ends.
    HeldFile hold = HeldFile::open(path);
    // This open shares everything, so a refusal can only come from the sharing mode of the
    // existing hold.
    HANDLE writer =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "nobody may write the held library";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileA(path.c_str())) << "nobody may delete the held library";
    SponsorLibLoader loader(nullptr);
    EXPECT_TRUE(loader.init(path));
}

TEST(SponsorLibLoader, RefusesWhatIsNotAPartnerLibraryByItsFullPath) {
    // The fixture's own folder as the current one: a bare name would find it through the search order.
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(previous), previous);
    std::string bin = fixture("");
    // Drops the trailing backslash that fixture leaves after an empty name.
    bin.pop_back();
    ASSERT_TRUE(SetCurrentDirectoryA(bin.c_str()));
    struct Case {
        const char* name;
        std::string path;
        const char* cause;  // in the logged exception
    };
    // The rows fail at successive stages: the first two at the path check, the third when loading,
    // the last when looking up the entry points. Causes are matched as fragments because the rest
    // of the message varies.
    const Case cases[] = {
        {"a bare name", "quill_sp.dll", "Not a full path: quill_sp.dll"},
        {"a relative path", ".\\quill_sp.dll", "Not a full path: "},
        {"a missing file", fixture("missing_sp.dll"), "LoadLibraryW("},
        {"a library without the entries", fixture("deploy.dll"), "GetProcAddress("},
    };
    for (const auto& c : cases) {
        testsupport::LogWatch watch;
        SponsorLibLoader loader(nullptr);
        EXPECT_FALSE(loader.init(c.path)) << c.name;
        EXPECT_FALSE(loader.isReady()) << c.name;
        // This record names the path; the cause is searched separately below because it may stand
        // in another record.
        EXPECT_TRUE(watch.contains("ERROR", "Failed to load:" + c.path)) << c.name;
        bool causeLogged = false;
        for (const auto& message : watch.messages("ERROR")) {
            causeLogged = causeLogged || message.find(c.cause) != std::string::npos;
        }
        EXPECT_TRUE(causeLogged) << c.name;
        // Without a library the offer is -1 and the deployment result 0, and each call logs its
        // own failure.
        EXPECT_EQ(loader.getOffer(), -1) << c.name;
        EXPECT_EQ(loader.deploy("addr", 4), 0) << c.name;
        EXPECT_TRUE(watch.contains("ERROR", "Failed to call GetSponsorOffer")) << c.name;
        EXPECT_TRUE(watch.contains("ERROR", "Failed to call DeploySponsor")) << c.name;
    }
    // A bare name matches a loaded module of that name from any folder, so this also relies on the
    // earlier tests having freed their copies.
    EXPECT_EQ(GetModuleHandleA("quill_sp.dll"), nullptr) << "nothing was loaded by name";
    SetCurrentDirectoryA(previous);
}

TEST(SponsorLibLoader, AFailedInitFreesTheLibraryLoadedBefore) {
    const std::string path = copyOfFixture("replaced");
    SponsorLibLoader loader(nullptr);
    ASSERT_TRUE(loader.init(path));
    // This library exists but lacks the entries. The failed init does not fall back to the library
    // loaded before: that one is freed, and the loader answers -1 again.
    EXPECT_FALSE(loader.init(fixture("deploy.dll")));
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
    EXPECT_EQ(loader.getOffer(), -1);
}

}  // namespace
}  // namespace partner
