/*
 * Checks how the names, local paths and expected digests of the installer's packages are worked
 * out, which runtime package is chosen, and what the clean-up calls delete. An InstallerFiles
 * object is built from product type, architecture, version, a checksum table and a set of folder
 * lookups; the Folders struct supplies lookups that lead to scratch directories, so a test can put
 * real files there first and look for them afterwards. Answers are read from that object directly
 * and through online::OnlineFiles, which is built on it. One test changes the current directory of
 * the whole process and has to restore it for the tests that follow.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <string>
#include <vector>

#include "files/FileUtils.h"
#include "files/ProtectedFolder.h"
#include "crypto/HashSHA256.h"
#include "online/files/InstallerFiles.h"
#include "online/files/OnlineFiles.h"
#include "sysinfo/SysInfo.h"
#include "TestSupport.h"

namespace {

const std::string kFull = "qvm1.8.0_65full.msi";
const std::string kPatch = "qvm1.8.0_65patch.msi";
// 64 lower-case hex digits is the form a SHA-256 text must have here. The three differ so that a
// digest taken from the wrong table entry shows up.
const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');
const std::string kDigestC(64, 'c');

// Works on its own copy, so the caller's string keeps its slashes.
std::string windowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// The parent comes first because writing a file does not make its directory. Callers pass paths
// with several missing levels, so this relies on createDirectory() making those too.
void makeFile(const std::string& path, const std::string& text = "x") {
    FileUtils::createDirectory(FileUtils::dirName(path));
    testsupport::writeTextFile(path, text);
}

// Scratch folders standing in for the user folder and the two patch caches.
struct Folders {
    // The suffixes keep the three folders apart, so a file put into one cache cannot be found
    // through the other.
    explicit Folders(const std::string& name)
        : user(testsupport::scratchFolder(name + "-user")),
          cache32(testsupport::scratchFolder(name + "-cache32")),
          cache64(testsupport::scratchFolder(name + "-cache64")) {}

    InstallerFolders folders() const {
        InstallerFolders result;
        // The lookups capture copies of the paths, not the struct, so an InstallerFiles built from
        // them does not depend on this object staying alive.
        result.userFolder = [user = user] { return user; };
        result.patchCache = [c32 = cache32, c64 = cache64](int architecture) {
            return architecture == 32 ? c32 : c64;
        };
        return result;
    }
    // Builds the path only and does not create the folder.
    std::string quill() const { return user + "\\Corvane\\Quill"; }

    std::string user, cache32, cache64;
};

// Type 0 with this version yields the names in kFull and kPatch for 32 bits. With the default
// empty table, no package has a digest, so none counts as supported.
InstallerFiles runtimeFiles(const Folders& folders, int architecture = 32, ChecksumTable table = {}) {
    return InstallerFiles(0, architecture, QuillVersionDetails("1.8.0_65-b17"), std::move(table),
                          folders.folders());
}

TEST(InstallerFilesTest, NamesAndWorkDirectoryFollowTypeArchitectureAndVersion) {
    struct Case {
        int productType;
        int architecture;
        const char* version;
        const char* full;
        const char* patch;
        const char* workDirName;
    };
    // The build part "-b17" reaches none of the names, while the zero in "_05" is kept. For 64
    // bits the package gets "64" before ".msi" but the directory gets "_x64", so one name cannot
    // be derived from the other by cutting off the extension.
    const Case cases[] = {
        {0, 32, "1.8.0_65-b17", "qvm1.8.0_65full.msi", "qvm1.8.0_65patch.msi", "qvm1.8.0_65"},
        {0, 64, "1.8.0_65-b17", "qvm1.8.0_65full64.msi", "qvm1.8.0_65patch64.msi", "qvm1.8.0_65_x64"},
        {1, 32, "1.8.0_05-b07", "qpt1.8.0_05full.msi", "qpt1.8.0_05patch.msi", "qpt1.8.0_05"},
        {2, 64, "1.8.0_65-b17", "glimmer1.8.0_65full64.msi", "glimmer1.8.0_65patch64.msi",
         "glimmer1.8.0_65_x64"},
    };
    const Folders folders("names");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        const InstallerFiles files(c.productType, c.architecture, QuillVersionDetails(c.version), {},
                                   folders.folders());
        EXPECT_EQ(files.full().name, c.full);
        EXPECT_EQ(files.patch().name, c.patch);
        EXPECT_EQ(files.workDirName(), c.workDirName);
        EXPECT_EQ(files.workDir(), folders.quill() + "\\" + c.workDirName);
        EXPECT_EQ(files.full().localPath, files.workDir() + "\\" + c.full);
    }
    // Types 0 to 2 are accepted above, so 3 is the first one past the end. The architecture is a
    // number of bits, 32 or 64, so 86 is refused as well. Both errors come from the constructor,
    // not from a later question.
    EXPECT_THROW(InstallerFiles(3, 32, QuillVersionDetails("1.8.0_65-b17"), {}, folders.folders()),
                 std::invalid_argument);
    EXPECT_THROW(InstallerFiles(0, 86, QuillVersionDetails("1.8.0_65-b17"), {}, folders.folders()),
                 std::invalid_argument);
}

TEST(InstallerFilesTest, ChecksumsComeFromTheTableByNameInAnyCase) {
    const Folders folders("checksums");
    // The first key is in upper case while the generated name is in lower case, so finding
    // kDigestA shows that the comparison ignores case.
    const InstallerFiles files = runtimeFiles(
        folders, 32, {{"QVM1.8.0_65FULL.MSI", kDigestA}, {kPatch, kDigestB}, {"au.msi", kDigestC}});
    EXPECT_EQ(files.full().checksum, kDigestA);
    EXPECT_EQ(files.patch().checksum, kDigestB);
    EXPECT_EQ(files.autoUpdate().checksum, kDigestC);
    EXPECT_EQ(files.autoUpdate().name, "au.msi");
    // Verified by other means, so never in the table.
    EXPECT_EQ(files.sponsorLibrary().name, "quill_sp.dll");
    EXPECT_FALSE(files.sponsorLibrary().isSupported());
    // entry() finds a file by its plain name and places it in the same work directory as the named
    // accessors do.
    EXPECT_EQ(files.entry("quill_sp.dll").localPath, files.workDir() + "\\quill_sp.dll");

    // The 64-bit names are not in the table: such a build supports no runtime package.
    const InstallerFiles wide = runtimeFiles(folders, 64, {{kFull, kDigestA}, {kPatch, kDigestB}});
    EXPECT_FALSE(wide.full().isSupported());
    EXPECT_FALSE(wide.patch().isSupported());

    // A value that is not a SHA-256 text is refused when its entry is made.
    const InstallerFiles bad = runtimeFiles(folders, 32, {{kFull, std::string(63, 'a') + "A"}});
    try {
        bad.full();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // The message puts the digest directly before "sha256" with no space, hence "Asha256" in
        // the expected text.
        EXPECT_NE(std::string(error.what())
                      .find("Illegal character in " + std::string(63, 'a') + "Asha256 hash string."),
                  std::string::npos)
            << error.what();
    }
}

TEST(InstallerFilesTest, BannersOfTwoLocalesShareOneLocalFile) {
    const Folders folders("banner");
    const InstallerFiles files = runtimeFiles(folders);
    const FileEntry german = files.banner("de");
    const FileEntry french = files.banner("fr");
    EXPECT_EQ(german.name, "QuillMarquee_de.png");
    EXPECT_EQ(french.name, "QuillMarquee_fr.png");
    // The language is part of the name to download but not of the local one, so code that shows
    // the banner needs no locale. A banner stored for a second language lands on the path of the
    // first.
    EXPECT_EQ(german.localPath, files.workDir() + "\\QuillMarquee.png");
    EXPECT_EQ(french.localPath, german.localPath);
    EXPECT_FALSE(german.isSupported());

    online::OnlineFiles online(files);
    online::UiLocale locale;
    locale.languageId = 1031;
    locale.tag = "de";
    EXPECT_EQ(online.bannerName(locale), "QuillMarquee_de.png");
    // OnlineFiles is asked with the download name, language included, and must still answer with
    // the shared local path.
    EXPECT_EQ(online.localPath("QuillMarquee_de.png"), german.localPath);
    EXPECT_EQ(online.localPath("au.msi"), files.workDir() + "\\au.msi");
}

TEST(InstallerFilesTest, WorkDirectoryIsInTheUsersLowIntegrityFolderAndNotCreatedByAsking) {
    // No folders are passed, so the default lookups apply and the path belongs to the real user
    // running the test. It is only compared here, and nothing is written there.
    const InstallerFiles files(0, 32, QuillVersionDetails("1.8.0_65-b17"));
    const std::string expected = SysInfo::getUserAppDataLowDir() + "\\Corvane\\Quill\\qvm1.8.0_65";
    EXPECT_EQ(files.workDir(), expected);
    const std::string path = windowsPath(files.workDir());
    EXPECT_NE(path.find("\\AppData\\LocalLow\\Corvane\\Quill\\qvm1.8.0_65"), std::string::npos) << path;

    const Folders folders("workdir");
    const InstallerFiles scratch = runtimeFiles(folders);
    // Asking for a path must not leave a directory behind. The check on the top folder below also
    // catches a parent made on the way.
    EXPECT_FALSE(FileUtils::exists(scratch.workDir()));
    EXPECT_FALSE(FileUtils::exists(scratch.full().localPath));
    EXPECT_FALSE(FileUtils::exists(folders.user + "\\Corvane"));

    InstallerFolders missing = folders.folders();
    // The constructor succeeds with this lookup, since the user folder is looked up only when a
    // path is needed. The exception then passes unchanged through workDir(), and through full()
    // because an entry carries its local path.
    missing.userFolder = []() -> std::string { throw std::runtime_error("GetUserShellFolder failed"); };
    const InstallerFiles without(0, 32, QuillVersionDetails("1.8.0_65-b17"), {}, missing);
    EXPECT_THROW(without.workDir(), std::runtime_error);
    EXPECT_THROW(without.full(), std::runtime_error);
}

TEST(InstallerFilesTest, BaseImageOfTheFamilyChoosesThePatchPackage) {
    // Both packages have digests, so either choice is supported and the rows differ only in the
    // base image found.
    const ChecksumTable table = {{kFull, kDigestA}, {kPatch, kDigestB}};
    struct Case {
        const char* name;
        std::vector<std::string> in32;
        std::vector<std::string> in64;
        int architecture;
        std::string package;
    };
    // Version 1.8.0_65 belongs to family 8, so only "baseimagefam8" in the cache of the same
    // architecture selects the patch. "baseimage8" lacks the "fam" part, "baseimagefam7" is
    // another family, and a match in the 64-bit cache does not count for a 32-bit run; these all
    // fall back to the full package.
    const Case cases[] = {
        {"empty", {}, {}, 32, kFull},
        {"family", {"baseimagefam8"}, {}, 32, kPatch},
        {"stale-only", {"baseimage8"}, {}, 32, kFull},
        {"other-family", {"baseimagefam7"}, {}, 32, kFull},
        {"other-cache", {}, {"baseimagefam8"}, 32, kFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folders folders(std::string("base-") + c.name);
        for (const auto& name : c.in32) makeFile(folders.cache32 + "\\" + name);
        for (const auto& name : c.in64) makeFile(folders.cache64 + "\\" + name);
        const InstallerFiles files = runtimeFiles(folders, c.architecture, table);
        const bool patch = c.package == kPatch;
        // An empty string means that no usable base image was found; it is not an error.
        EXPECT_EQ(files.baseImage(), patch ? folders.cache32 + "\\baseimagefam8" : std::string());
        EXPECT_EQ(files.runtimePackage().name, c.package);
        online::OnlineFiles online(files);
        EXPECT_EQ(online.runtimePackage().name, c.package);
        EXPECT_TRUE(online.runtimePackage().supported);
    }

    // A package without a digest is not offered at all, but keeps its name for the records; so is
    // the auto-update package of a build without its digest. The partner library's digest comes
    // with the configuration document.
    const Folders folders("base-unsupported");
    // No base image exists, so the full package is chosen although only the patch has a digest. A
    // missing digest makes the choice unsupported; it does not switch to the other package.
    online::OnlineFiles unsupported(runtimeFiles(folders, 32, {{kPatch, kDigestB}}));
    EXPECT_EQ(unsupported.runtimePackage().name, kFull);
    EXPECT_FALSE(unsupported.runtimePackage().supported);
    EXPECT_EQ(unsupported.autoUpdatePackage().name, "au.msi");
    EXPECT_FALSE(unsupported.autoUpdatePackage().supported);
    EXPECT_EQ(unsupported.partnerLibrary().name, "quill_sp.dll");
    EXPECT_TRUE(unsupported.partnerLibrary().supported);

    // The Nvs scheme has families too; the Glimmer scheme does not.
    makeFile(folders.cache64 + "\\baseimagefam9");
    // "9.0.1+11" gives family 9, taken from the first number here, while 1.8.0 takes it from the
    // second. The file was put into the 64-bit cache to match the architecture.
    const InstallerFiles nvs(0, 64, QuillVersionDetails("9.0.1+11"), {}, folders.folders());
    EXPECT_EQ(nvs.baseImage(), folders.cache64 + "\\baseimagefam9");
    const InstallerFiles glimmer(2, 32, QuillVersionDetails("2.2.40"), {}, folders.folders());
    // Type 2 throws instead of answering with an empty path, so a caller must not ask it for a
    // base image.
    EXPECT_THROW(glimmer.baseImage(), std::logic_error);
}

TEST(InstallerFilesTest, StaleBaseImagesAreRemovedFromBothCaches) {
    const Folders folders("stale");
    for (const auto& cache : {folders.cache32, folders.cache64}) {
        makeFile(cache + "\\baseimage8");
        makeFile(cache + "\\baseimagefam8");
    }
    // The object is for 32 bits, yet the 64-bit cache must be cleaned too: removal does not follow
    // the architecture as the search for a base image does.
    online::OnlineFiles online(runtimeFiles(folders));
    online.removeStaleBaseImages();
    for (const auto& cache : {folders.cache32, folders.cache64}) {
        EXPECT_FALSE(FileUtils::exists(cache + "\\baseimage8")) << cache;
        EXPECT_TRUE(FileUtils::exists(cache + "\\baseimagefam8")) << cache;
    }
    // Nothing to remove is no failure.
    EXPECT_NO_THROW(online.removeStaleBaseImages());

    // A stale image that cannot be deleted ends the run.
    const std::string held = folders.cache64 + "\\baseimage8";
    makeFile(held);
    // The handle shares reading but not deletion, so Windows refuses to delete the file for as
    // long as it is open.
    const HANDLE handle = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_THROW(RemoveStaleBaseImages(folders.folders()), std::exception);
    CloseHandle(handle);
    EXPECT_TRUE(FileUtils::exists(held));
}

// A maker's folder a user made before the elevated run, granting Everyone write (made through the
// API, as a standard user could), holding a planted base image and a stale one.
TEST(InstallerFilesTest, NothingInAMakersFolderOthersMayWriteIsTrustedOrDeleted) {
    const std::string root = testsupport::scratchFolder("maker");
    const std::string planted = root + "\\planted";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Full access for administrators, the system and Everyone. The OICI flags pass these entries
    // on to files and folders made below, so the caches created next are open to Everyone too.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    ASSERT_TRUE(CreateDirectoryA(planted.c_str(), &attributes));
    // The new directory has its own copy of the security data, so the descriptor, which the
    // conversion allocated, can be freed at once.
    LocalFree(descriptor);
    const std::string cache32 = planted + "\\Quill\\installcache";
    makeFile(cache32 + "\\baseimagefam8");
    makeFile(cache32 + "\\baseimage8");
    makeFile(planted + "\\Quill\\installcache_x64\\baseimage8");
    // The empty cache must not become a path of the current folder.
    const std::string current = testsupport::scratchFolder("maker-current");
    makeFile(current + "\\baseimage8");
    makeFile(current + "\\baseimagefam8");
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(previous), previous);
    // The two files here have bare names, so a lookup that lost its cache path and became relative
    // would find one and delete the other.
    ASSERT_TRUE(SetCurrentDirectoryA(current.c_str()));

    const Folders user("maker-user");
    InstallerFolders folders = user.folders();
    int lookups = 0;
    // Only the cache lookup is replaced; the user folder stays a scratch one. The counter records
    // how often the maker's folder is asked for.
    folders.patchCache = InstallerFolders::trustedPatchCaches([&] {
        ++lookups;
        return planted;
    });
    const testsupport::LogWatch log;
    const InstallerFiles files(0, 32, QuillVersionDetails("1.8.0_65-b17"), {}, folders);
    // A matching image does exist in this cache, so the empty answer shows that the folder was
    // refused, and the full package follows from it.
    EXPECT_EQ(files.baseImage(), "");
    EXPECT_EQ(files.runtimePackage().name, kFull);
    EXPECT_NO_THROW(RemoveStaleBaseImages(folders));
    EXPECT_TRUE(FileUtils::exists(cache32 + "\\baseimage8"));
    EXPECT_TRUE(FileUtils::exists(planted + "\\Quill\\installcache_x64\\baseimage8"));
    EXPECT_TRUE(FileUtils::exists(current + "\\baseimage8"));
    // An unknown architecture is still an error, not one more refused folder with an empty path.
    EXPECT_THROW(folders.patchCache(16), std::runtime_error);
    // Restored before the remaining checks, because the current directory is shared by the whole
    // process.
    SetCurrentDirectoryA(previous);
    // At least three lookups took place, so the single warning counted below is not merely the
    // result of asking once.
    EXPECT_GE(lookups, 3);
    int warnings = 0;
    for (const std::string& message : log.messages("WARNING")) {
        if (message.find("[" + planted + "] is not the administrators' alone") != std::string::npos)
            ++warnings;
    }
    EXPECT_EQ(warnings, 1) << "one record for the run";

    // A missing maker's folder is created by the elevated run, with its own DACL, and is then its own.
    const std::string created = root + "\\created";
    // The folder does not exist yet and the first call creates it. The second call must accept the
    // folder the first one made, or it would not return a path.
    const auto caches = InstallerFolders::trustedPatchCaches([&] { return created; });
    EXPECT_EQ(caches(64), created + "\\Quill\\installcache_x64");
    EXPECT_EQ(caches(32), created + "\\Quill\\installcache");
    EXPECT_TRUE(FileUtils::isDirectory(created));
    // The folder is already there by now, so createFolder() has nothing to create and answers
    // false.
    EXPECT_FALSE(protectedfolder::createFolder(created));
}

TEST(InstallerFilesTest, WorkDirectoriesAreRemovedAndTheMakersFolderOnlyWhenEmpty) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // files below the user folder
        std::vector<std::string> gone;
        std::vector<std::string> kept;
        int architecture;
    };
    // A work directory goes with everything in it, including "sub", and so does AU. Only the
    // directory of the run's own architecture is removed: the 64-bit row keeps the 32-bit one.
    // Files outside these directories stay, and they keep the folders above them in place. The
    // last row shows that absent directories are no failure.
    const Case cases[] = {
        {"both",
         {"Corvane\\Quill\\qvm1.8.0_65\\qvm1.8.0_65full.msi", "Corvane\\Quill\\qvm1.8.0_65\\sub\\msi.tmp",
          "Corvane\\Quill\\AU\\au.msi", "Corvane\\Other\\keep.txt", "Corvane\\Quill\\keep.txt"},
         {"Corvane\\Quill\\qvm1.8.0_65", "Corvane\\Quill\\AU"},
         {"Corvane\\Other\\keep.txt", "Corvane\\Quill\\keep.txt"},
         32},
        {"other-architecture",
         {"Corvane\\Quill\\qvm1.8.0_65\\a.msi", "Corvane\\Quill\\qvm1.8.0_65_x64\\b.msi"},
         {"Corvane\\Quill\\qvm1.8.0_65_x64", "Corvane\\Quill\\AU"},
         {"Corvane\\Quill\\qvm1.8.0_65\\a.msi"},
         64},
        {"nothing-there", {}, {"Corvane"}, {}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folders folders(std::string("remove-") + c.name);
        for (const auto& path : c.before) makeFile(folders.user + "\\" + path);
        online::OnlineFiles online(runtimeFiles(folders, c.architecture));
        online.removeWorkDirectories();
        for (const auto& path : c.gone) EXPECT_FALSE(FileUtils::exists(folders.user + "\\" + path)) << path;
        for (const auto& path : c.kept) EXPECT_TRUE(FileUtils::exists(folders.user + "\\" + path)) << path;
    }

    // An empty maker's folder goes as well.
    const Folders empty("remove-empty");
    FileUtils::createDirectory(empty.user + "\\Corvane");
    RemoveWorkDirectories(runtimeFiles(empty));
    EXPECT_FALSE(FileUtils::exists(empty.user + "\\Corvane"));
}

TEST(InstallerFilesTest, FoldersTheRunCreatedGoWhenLeftEmptyAndFoundOnesStay) {
    struct Case {
        const char* name;
        bool createdByTheRun;
        std::vector<std::string> before;  // files below the user folder
        std::vector<std::string> gone;
        std::vector<std::string> kept;
    };
    // In the last row the run did not create the folders, so the empty Quill folder stays. That
    // leaves Corvane not empty, so it stays too, unlike a Corvane folder with nothing in it.
    const Case cases[] = {
        {"created and left empty", true, {}, {"Corvane"}, {}},
        {"created, something else put there",
         true,
         {"Corvane\\Quill\\quill.settings.cfg"},
         {},
         {"Corvane\\Quill\\quill.settings.cfg"}},
        {"found empty", false, {}, {}, {"Corvane\\Quill"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index, 0 to 2, tells the scratch folders apart; the row names contain spaces
        // and a comma.
        const Folders folders(std::string("created-") + std::to_string(&c - cases));
        FileUtils::createDirectory(folders.user + "\\Corvane\\Quill");
        for (const auto& path : c.before) makeFile(folders.user + "\\" + path);
        std::vector<std::string> created;
        // The list names the parent first, but Corvane can only be empty once Quill has gone, so
        // removal must not depend on working through it in this order.
        if (c.createdByTheRun) created = {folders.user + "\\Corvane", folders.user + "\\Corvane\\Quill"};
        const testsupport::LogWatch log;
        RemoveWorkDirectories(runtimeFiles(folders), created);
        for (const auto& path : c.gone) EXPECT_FALSE(FileUtils::exists(folders.user + "\\" + path)) << path;
        for (const auto& path : c.kept) EXPECT_TRUE(FileUtils::exists(folders.user + "\\" + path)) << path;
        // A folder that is not empty is no failure.
        EXPECT_TRUE(log.messages("WARNING").empty()) << log.messages("WARNING").front();
    }
}

// The product built beside the test world expects exactly what the world's site serves.
TEST(InstallerFilesTest, BuiltInDigestsAreThoseOfTheServedPackages) {
    const ChecksumTable table = builtInChecksumTable();
#if QUILL_TESTWORLD_DIGESTS
    // One digest each for the full, patch and auto-update packages compared below.
    ASSERT_EQ(table.size(), 3u);
#else
    // A build without digests has nothing to compare and is skipped; a table that is filled anyway
    // is still checked.
    if (table.empty()) GTEST_SKIP() << "built without package digests";
#endif
    const Folders folders("served");
    const InstallerFiles files(0, 32, QuillVersionDetails("1.8.0_65-b17"), table, folders.folders());
    for (const FileEntry& entry : {files.full(), files.patch(), files.autoUpdate()}) {
        SCOPED_TRACE(entry.name);
        HashSHA256 hash;
        // The digest covers the file as served, still compressed. It therefore has to be compared
        // before the package is un-compressed in place, after which the bytes differ.
        hash.hashFile(windowsPath(std::string(QUILL_TESTWORLD_SERVED) + "/" + entry.name));
        EXPECT_EQ(entry.checksum, hash.getValue());
    }
}

}  // namespace
