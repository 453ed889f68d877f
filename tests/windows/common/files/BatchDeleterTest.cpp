#include <gtest/gtest.h>

#include <windows.h>

#include "files/BatchDeleter.h"
#include "files/FileUtils.h"
#include "files/ProtectedFolder.h"
#include "TestSupport.h"

namespace {

// root\<name>\{f1.txt, f2.txt, sub\{g.txt, deeper\h.txt}}
std::string makeTree(const std::string& root, const std::string& name) {
    const std::string top = root + "\\" + name;
    // One call makes top, sub and deeper, since createDirectory fills in missing levels. It has to
    // come before the writes, which need their folders.
    FileUtils::createDirectory(top + "\\sub\\deeper");
    testsupport::writeTextFile(top + "\\f1.txt", "1");
    testsupport::writeTextFile(top + "\\f2.txt", "2");
    testsupport::writeTextFile(top + "\\sub\\g.txt", "g");
    testsupport::writeTextFile(top + "\\sub\\deeper\\h.txt", "h");
    return top;
}

TEST(BatchDeleter, DeletesEachEntryByItsKind) {
    const std::string root = testsupport::scratchFolder("batch");
    const std::string file = root + "\\single.txt";
    testsupport::writeTextFile(file, "s");
    const std::string contentOnly = makeTree(root, "content");
    const std::string emptyDirectory = root + "\\empty";
    FileUtils::createDirectory(emptyDirectory);
    const std::string tree = makeTree(root, "tree");

    BatchDeleter deleter;
    deleter.add(file, BatchDeleter::Kind::File);
    // This kind takes the files directly inside, f1.txt and f2.txt, but leaves the folder itself
    // and the content of sub.
    deleter.add(contentOnly, BatchDeleter::Kind::DirectoryFiles);
    deleter.add(emptyDirectory, BatchDeleter::Kind::EmptyDirectory);
    deleter.add(tree, BatchDeleter::Kind::DirectoryTree);
    // Paths that do not exist count as already deleted, so these two entries must not turn the
    // result to false.
    deleter.add(root + "\\absent", BatchDeleter::Kind::DirectoryTree);
    deleter.add(root + "\\absent.txt", BatchDeleter::Kind::File);
    EXPECT_TRUE(deleter.execute());

    EXPECT_FALSE(FileUtils::exists(file));
    EXPECT_TRUE(FileUtils::isDirectory(contentOnly));
    EXPECT_FALSE(FileUtils::exists(contentOnly + "\\f1.txt"));
    EXPECT_FALSE(FileUtils::exists(contentOnly + "\\f2.txt"));
    EXPECT_TRUE(FileUtils::exists(contentOnly + "\\sub\\g.txt"));
    EXPECT_FALSE(FileUtils::exists(emptyDirectory));
    EXPECT_FALSE(FileUtils::exists(tree));
    EXPECT_TRUE(deleter.entries().empty());
}

TEST(BatchDeleter, AFailureKeepsWhatItMustAndTheRestGoesOn) {
    const std::string root = testsupport::scratchFolder("batch-fail");
    const std::string tree = makeTree(root, "tree");
    const std::string notEmpty = makeTree(root, "notempty");
    const std::string later = root + "\\later.txt";
    testsupport::writeTextFile(later, "l");
    // Share mode 0 keeps g.txt from being deleted while the handle is open, so sub and tree cannot
    // become empty.
    HANDLE busy =
        CreateFileA((tree + "\\sub\\g.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);

    BatchDeleter deleter;
    deleter.add(tree, BatchDeleter::Kind::DirectoryTree);
    deleter.add(notEmpty, BatchDeleter::Kind::EmptyDirectory);
    // A plain file queued as a folder. Whatever comes of this entry, the next one must still
    // delete later.txt.
    deleter.add(root + "\\later.txt\\", BatchDeleter::Kind::DirectoryFiles);
    deleter.add(later, BatchDeleter::Kind::File);
    EXPECT_FALSE(deleter.execute());
    CloseHandle(busy);

    // The walk went on around the file in use; the folders above it stay.
    EXPECT_TRUE(FileUtils::exists(tree + "\\sub\\g.txt"));
    EXPECT_FALSE(FileUtils::exists(tree + "\\f1.txt"));
    EXPECT_FALSE(FileUtils::exists(tree + "\\sub\\deeper"));
    // This folder still has content, so an entry kept in the queue would make the second run fail
    // again.
    EXPECT_TRUE(FileUtils::isDirectory(notEmpty));
    EXPECT_FALSE(FileUtils::exists(later));

    // A second run with nothing added has nothing to do.
    EXPECT_TRUE(deleter.execute());
}

// Wine shows a host symbolic link as a reparse point but opens and deletes what it points at, with
// or without FILE_FLAG_OPEN_REPARSE_POINT; Windows opens the link itself.
bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll"), "wine_get_version") != nullptr; }

// A link planted in the work folder (a host symbolic link under Wine standing in for the junction
// a standard user can make on Windows) never takes anything outside the folder with it.
TEST(BatchDeleter, ALinkInTheTreeIsNeverFollowed) {
    const std::string root = testsupport::scratchFolder("batch-links");
    const std::string outside = makeTree(root, "outside");
    const std::string outsideFile = root + "\\outside.txt";
    testsupport::writeTextFile(outsideFile, "o");
    const std::string work = makeTree(root, "work");
    ASSERT_TRUE(testsupport::makeSymbolicLink(work + "\\sub\\tolink", outside, true));
    ASSERT_TRUE(testsupport::makeSymbolicLink(work + "\\filelink.txt", outsideFile, false));
    ASSERT_TRUE(FileUtils::exists(work + "\\sub\\tolink\\f1.txt"));

    testsupport::LogWatch log;
    BatchDeleter deleter;
    deleter.add(work, BatchDeleter::Kind::DirectoryTree);
    const bool done = deleter.execute();

    for (const char* kept : {"\\f1.txt", "\\f2.txt", "\\sub\\g.txt", "\\sub\\deeper\\h.txt"})
        EXPECT_EQ(testsupport::readTextFile(outside + kept).size(), 1u) << kept;
    EXPECT_EQ(testsupport::readTextFile(outsideFile), "o");
    EXPECT_FALSE(FileUtils::exists(work + "\\f1.txt"));
    EXPECT_FALSE(FileUtils::exists(work + "\\sub\\deeper"));
    if (underWine()) {
        // Nothing can remove a host link here without deleting through it, so the links stay and
        // the deletion says so.
        EXPECT_FALSE(done);
        for (const std::string& link : {work + "\\sub\\tolink", work + "\\filelink.txt"}) {
            bool refused = false;
            for (const std::string& message : log.messages("ERROR"))
                refused = refused ||
                          message.find("Not deleting [" + link + "]: it opens as [") != std::string::npos;
            EXPECT_TRUE(refused) << link;
        }
        EXPECT_NE(GetFileAttributesA((work + "\\sub\\tolink").c_str()), INVALID_FILE_ATTRIBUTES);
    } else {
        EXPECT_TRUE(done);
        EXPECT_FALSE(FileUtils::exists(work));
    }
}

// root\user stands for the user's LocalLow, which others may write; root\user\Corvane has been replaced
// by a link to root\victim, another program's folder that holds a tree of the same names. Under Wine
// the link is a host symbolic link, standing in for the junction a sandboxed process would plant.
struct LinkedParent {
    std::string root;
    std::string user;
    std::string victim;
    explicit LinkedParent(const std::string& name)
        : root(testsupport::scratchFolder("batch-linked-" + name)),
          user(root + "\\user"),
          victim(root + "\\victim") {
        FileUtils::createDirectory(victim + "\\Quill\\qvm1.8.0_65");
        FileUtils::createDirectory(victim + "\\Quill\\AU");
        testsupport::writeTextFile(victim + "\\Quill\\qvm1.8.0_65\\keep.txt", "keep");
        FileUtils::createDirectory(user + "\\own\\work");
        testsupport::writeTextFile(user + "\\own\\work\\mine.txt", "mine");
    }
};

TEST(BatchDeleter, NothingGoesWhereAFolderAboveIsALink) {
    LinkedParent tree("batch");
    ASSERT_TRUE(testsupport::makeSymbolicLink(tree.user + "\\Corvane", tree.victim, true));
    ASSERT_TRUE(FileUtils::exists(tree.user + "\\Corvane\\Quill\\qvm1.8.0_65\\keep.txt"));

    testsupport::LogWatch log;
    BatchDeleter deleter(tree.user);
    deleter.add(tree.user + "\\Corvane\\Quill\\qvm1.8.0_65", BatchDeleter::Kind::DirectoryTree);
    deleter.add(tree.user + "\\Corvane\\Quill\\AU", BatchDeleter::Kind::EmptyDirectory);
    deleter.add(tree.user + "\\own\\work", BatchDeleter::Kind::DirectoryTree);
    EXPECT_FALSE(deleter.execute());

    EXPECT_EQ(testsupport::readTextFile(tree.victim + "\\Quill\\qvm1.8.0_65\\keep.txt"), "keep");
    EXPECT_TRUE(FileUtils::isDirectory(tree.victim + "\\Quill\\AU"));
    EXPECT_FALSE(FileUtils::exists(tree.user + "\\own\\work")) << "a path without a link still goes";
    for (const char* refused : {"\\Corvane\\Quill\\qvm1.8.0_65", "\\Corvane\\Quill\\AU"}) {
        const std::string expected =
            "Not deleting [" + tree.user + refused + "]: [" + tree.user + "\\Corvane] on its path is a link";
        bool warned = false;
        for (const std::string& message : log.messages("WARNING"))
            warned = warned || message.find(expected) != std::string::npos;
        EXPECT_TRUE(warned) << expected;
    }
}

struct BelowCase {
    const char* name;
    const char* base;  // under the scratch root
    const char* path;  // under the scratch root
    bool mayDelete;
};

class MayDeleteBelow : public ::testing::TestWithParam<BelowCase> {};

TEST_P(MayDeleteBelow, ChecksEveryFolderFromTheBaseDown) {
    const BelowCase& c = GetParam();
    LinkedParent tree(c.name);
    ASSERT_TRUE(testsupport::makeSymbolicLink(tree.user + "\\Corvane", tree.victim, true));
    EXPECT_EQ(protectedfolder::mayDeleteBelow(tree.root + c.base, tree.root + c.path), c.mayDelete);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MayDeleteBelow,
    ::testing::Values(
        BelowCase{"OwnFolder", "\\user", "\\user\\own\\work\\mine.txt", true},
        BelowCase{"Missing", "\\user", "\\user\\own\\gone\\deeper", true},
        BelowCase{"LinkedParent", "\\user", "\\user\\Corvane\\Quill\\qvm1.8.0_65\\keep.txt", false},
        BelowCase{"LinkedItem", "\\user", "\\user\\Corvane", false},
        BelowCase{"LinkedBase", "\\user\\Corvane", "\\user\\Corvane\\Quill", false},
        BelowCase{"BaseWithTrailingSeparator", "\\user\\", "\\user\\Corvane\\Quill", false},
        BelowCase{"OutsideTheBaseFromTheRoot", "\\user\\own", "\\user\\Corvane\\Quill", false},
        BelowCase{"NameThatOnlyStartsLikeTheBase", "\\user\\Corv", "\\user\\Corvane\\Quill", false}),
    [](const ::testing::TestParamInfo<BelowCase>& info) { return std::string(info.param.name); });

}  // namespace
