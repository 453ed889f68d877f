#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "unzip/ZipArchive.h"
#include "ZipFixtures.h"
#include "ZipWriter.h"

namespace {

using ziptest::Entry;
using ziptest::Options;

// Opens and releases with the layer's own functions.
struct Opened {
    // Members are initialized in declaration order, so message must stay declared above zip: the
    // other way round, its nullptr initializer would run after ZIP_Open and wipe out the reason
    // just stored.
    explicit Opened(const std::string& path) : zip(ZIP_Open(path.c_str(), &message)) {}
    ~Opened() { ZIP_Release(zip); }
    const char* message = nullptr;
    ZipArchive* zip;
};

// The lookup may write into the name it is given: it can append a "/" to find a directory. Hence
// the copy with two spare bytes, one for the slash and one for the terminating zero. With
// withLength false the length passed is 0.
ZipEntry* find(ZipArchive* zip, const std::string& name, bool withLength = true) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.resize(name.size() + 2, '\0');
    return ZIP_FindEntry(zip, buffer.data(), withLength ? static_cast<std::int32_t>(name.size()) : 0);
}

// The hash is h = 31 * h + byte, starting from 0. "Aa" gives 65 * 31 + 97 = 2112 and "BB" gives 66
// * 31 + 66 = 2112, a handy collision. The byte 0xE9 counts as -23, not 233.
TEST(ZipArchive, NameHashTakesBytesAsSigned) {
    EXPECT_EQ(ZIP_NameHash("", 0), 0u);
    EXPECT_EQ(ZIP_NameHash("a", 1), 97u);
    EXPECT_EQ(ZIP_NameHash("Aa", 2), ZIP_NameHash("BB", 2));
    EXPECT_EQ(ZIP_NameHash("\xE9", 1), static_cast<std::uint32_t>(-23));
    EXPECT_EQ(ZIP_NameHash("ab", 2), 97u * 31 + 98);
}

TEST(ZipArchive, TheSamePathIsSharedByReferenceCount) {
    const FixtureFolder folder;
    const std::string path = folder.write("twice.zip", ziptest::buildArchive({{"a", "alpha"}}));
    ZipArchive* first = ZIP_Open(path.c_str(), nullptr);
    ASSERT_NE(first, nullptr);
    ZipArchive* second = ZIP_Open(path.c_str(), nullptr);
    EXPECT_EQ(first, second);
    // The second open returned the same object, so each of the two opens needs its own release.
    EXPECT_EQ(first->referenceCount, 2);
    ZIP_Release(second);
    EXPECT_EQ(first->referenceCount, 1);
    ZipEntry* entry = find(first, "a");
    ASSERT_NE(entry, nullptr);
    ZIP_ReleaseEntry(first, entry);
    ZIP_Release(first);
    // The last release removed it from the list: a new open starts afresh.
    const Opened again(path);
    ASSERT_NE(again.zip, nullptr);
    EXPECT_EQ(again.zip->referenceCount, 1);
    // The earlier object had been handed an entry by ZIP_ReleaseEntry, so an empty spare here
    // shows that nothing was carried over.
    EXPECT_EQ(again.zip->spare, nullptr);
}

TEST(ZipArchive, EmptyArchiveOpensWithoutEntries) {
    const FixtureFolder folder;
    const Opened opened(folder.write("empty.zip", ziptest::buildArchive({})));
    ASSERT_NE(opened.zip, nullptr);
    EXPECT_EQ(opened.zip->entryCount, 0);
    EXPECT_EQ(find(opened.zip, "a"), nullptr);
    EXPECT_EQ(find(opened.zip, "", false), nullptr);
}

TEST(ZipArchive, DataBeforeTheArchiveIsTheLocalBase) {
    const FixtureFolder folder;
    Options options;
    // The recorded offsets do not count the prefix, so the reader has to work out the 1000 bytes
    // itself and add them to each offset.
    options.prefix = std::string(1000, 'p');
    options.comment = "archive comment";
    const Opened opened(
        folder.write("sfx.zip", ziptest::buildArchive({{"a", "alpha"}, {"b", "beta", true}}, options)));
    ASSERT_NE(opened.zip, nullptr);
    EXPECT_EQ(opened.zip->localBase, 1000);
    EXPECT_EQ(opened.zip->entryCount, 2);
    EXPECT_EQ(opened.zip->comment, "archive comment");
    ZipEntry* entry = find(opened.zip, "b");
    ASSERT_NE(entry, nullptr);
    // Before a read, the position is the negated file offset of the entry's local header. Here
    // that is the base of 1000 plus the whole first entry: 30 bytes of fixed header, 1 of name and
    // 5 of data, so -1036.
    EXPECT_EQ(entry->position, -1000 - (30 + 1 + 5));
    std::vector<unsigned char> data(static_cast<std::size_t>(entry->size));
    // Room for the one-character name and its terminating zero, which ZIP_ReadEntry fills in.
    char name[2];
    ASSERT_TRUE(ZIP_ReadEntry(opened.zip, entry, data.data(), name));
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(std::string(data.begin(), data.end()), "beta");
}

TEST(ZipArchive, EntryFieldsComeFromTheCentralHeader) {
    const FixtureFolder folder;
    Entry entry{"dir/file.txt", "hello, hello, hello", true};
    // A single extra field: a two-byte id, a two-byte length of 2, and "xy". The explicit length
    // of 6 is needed because the zero byte would otherwise end the string early.
    entry.extra = std::string("\x99\x99\x02\x00xy", 6);
    for (const bool zip64 : {false, true}) {
        Options options;
        options.zip64 = zip64;
        // Both rounds write to the same path. The archive of the first round is released at the
        // end of its loop body; were it still open, the second open could be given the shared old
        // object.
        const Opened opened(
            folder.write("fields.zip", ziptest::buildArchive({{"first", "1"}, entry}, options)));
        ASSERT_NE(opened.zip, nullptr);
        ZipEntry* found = find(opened.zip, "dir/file.txt");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->nameLength(), 12);
        EXPECT_EQ(found->size, 19);
        EXPECT_EQ(found->compressedSize, static_cast<std::int64_t>(ziptest::deflateRaw(entry.data).size()));
        EXPECT_EQ(found->time, 0x5A210000u);
        // With zip64 the writer puts its own field first: 4 bytes of id and length plus three
        // 8-byte values, 28 in all, followed by the 6 bytes above.
        const std::size_t extraLength = zip64 ? 28 + 6 : 6;
        // The stored extra data starts with its own length in two bytes, low byte first: 6 + 2 = 8
        // bytes, or 34 + 2 = 36 with zip64.
        ASSERT_EQ(found->extra.size(), extraLength + 2);
        EXPECT_EQ(found->extra[0], extraLength);
        EXPECT_EQ(found->extra[1], 0);
        // The second local header follows the first (30 + name + extra + 1 byte of data).
        const std::int64_t firstLocal = 30 + 5 + (zip64 ? 20 : 0) + 1;
        // Gives -36 without zip64 and -56 with it, the 20 being the zip64 field in the first local
        // header.
        EXPECT_EQ(found->position, -firstLocal);
        ZIP_ReleaseEntry(opened.zip, found);
    }
}

TEST(ZipArchive, DirectoryIsFoundWithoutItsSlashOnlyWithALength) {
    const FixtureFolder folder;
    const Opened opened(folder.write("dirs.zip", ziptest::buildArchive({{"META-INF/", ""}, {"x", "y"}})));
    ASSERT_NE(opened.zip, nullptr);
    // Eight characters and two spare bytes; the lookup turns the first spare byte into the slash
    // checked below.
    std::vector<char> buffer = {'M', 'E', 'T', 'A', '-', 'I', 'N', 'F', '\0', '\0'};
    ZipEntry* entry = ZIP_FindEntry(opened.zip, buffer.data(), 8);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "META-INF/");
    EXPECT_STREQ(buffer.data(), "META-INF/");
    ZIP_ReleaseEntry(opened.zip, entry);
    // A length of 0 rules out the second attempt with a slash, so the name has to match as it
    // stands.
    EXPECT_EQ(find(opened.zip, "META-INF", false), nullptr);
    // The spare entry answers a lookup of its own name, a length of 0 included.
    entry = find(opened.zip, "META-INF/", false);
    ASSERT_NE(entry, nullptr);
    ZIP_ReleaseEntry(opened.zip, entry);
}

TEST(ZipArchive, ReadIsBoundedByTheEntry) {
    const FixtureFolder folder;
    const Opened opened(folder.write("read.zip", ziptest::buildArchive({{"a", "0123456789"}})));
    ASSERT_NE(opened.zip, nullptr);
    ZipEntry* entry = find(opened.zip, "a");
    ASSERT_NE(entry, nullptr);
    char buffer[32] = {};
    // ZIP_Read is called with the archive's lock held. The guard is declared after the archive, so
    // it unlocks before the release that may destroy the mutex.
    std::lock_guard<std::mutex> guard(opened.zip->lock);
    // Ten bytes of data read from offset 6 leave 4, however many are asked for.
    EXPECT_EQ(ZIP_Read(opened.zip, entry, 6, buffer, 32), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(ZIP_Read(opened.zip, entry, 0, buffer, 0), 0);
    EXPECT_EQ(opened.zip->message, nullptr);
    // Valid offsets are 0 to 9, so 10 is the first one past the end. The last value would become
    // 0, a valid offset, if it were cut to 32 bits.
    for (const std::int64_t position : {-1LL, 10LL, 1LL << 40}) {
        EXPECT_EQ(ZIP_Read(opened.zip, entry, position, buffer, 1), -1);
        EXPECT_STREQ(opened.zip->message, "ZIP_Read: specified offset out of range");
    }
    // Gives the entry to the archive, whose spare owns it from here on, while the lock is still
    // held.
    opened.zip->spare.reset(entry);
}

TEST(ZipArchive, BadLocalHeaderFailsTheRead) {
    const FixtureFolder folder;
    std::string bytes = ziptest::buildArchive({{"a", "alpha"}});
    // Breaks the signature of the first local header. Opening still succeeds, because the local
    // header is only checked when the entry is read.
    bytes[0] = 'X';
    const Opened opened(folder.write("loc.zip", bytes));
    ASSERT_NE(opened.zip, nullptr);
    ZipEntry* entry = find(opened.zip, "a");
    ASSERT_NE(entry, nullptr);
    std::vector<unsigned char> data(5);
    char name[2];
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ZIP_ReadEntry(opened.zip, entry, data.data(), name));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              opened.zip->name + ": invalid LOC header (bad signature)\n");
    ZIP_ReleaseEntry(opened.zip, entry);
}

struct BadTableCase {
    const char* label;
    std::string bytes;
    // True if ZIP_Open names a reason, false if it fails and sets the message to null.
    bool reasonKnown;
};

// Counts from the end, with 1 as the last byte; a value of 0 would index past the text.
std::string corruptAt(std::string bytes, std::size_t fromEnd, char value) {
    bytes[bytes.size() - fromEnd] = value;
    return bytes;
}

class BadTable : public ::testing::TestWithParam<BadTableCase> {};

TEST_P(BadTable, FailsToOpen) {
    const FixtureFolder folder;
    const std::string path = folder.write("bad.zip", GetParam().bytes);
    // A non-null start value, so that a null afterwards proves ZIP_Open wrote to it.
    const char* message = "untouched";
    EXPECT_EQ(ZIP_Open(path.c_str(), &message), nullptr);
    if (GetParam().reasonKnown) {
        EXPECT_STREQ(message, "Zip file open error");
    } else {
        EXPECT_EQ(message, nullptr);
    }
}

std::vector<BadTableCase> badTables() {
    const std::vector<Entry> one = {{"name", "data"}};
    const std::string plain = ziptest::buildArchive(one);
    // The single central header starts 22 + 46 + 4 bytes before the end.
    const std::size_t header = 22 + 46 + 4;
    Entry encrypted{"name", "data"};
    encrypted.flags = 1;
    Entry imploded{"name", "data"};
    imploded.method = 6;
    Options badSize;
    badSize.directorySizeDelta = 1 << 20;
    Options badOffset;
    badOffset.directoryOffsetDelta = 1 << 20;
    Options shortSize;
    // The directory is 46 + 4 = 50 bytes long but is recorded as 47.
    shortSize.directorySizeDelta = -3;
    Options misplacedTrailing;
    // Trailing bytes alone do not stop an archive from opening. With the directory offset also
    // wrong by 2, the end record found before them no longer fits its directory.
    misplacedTrailing.directoryOffsetDelta = 2;
    misplacedTrailing.trailing = "junk";
    std::string longName = plain;
    // Offset 28 of a central header is the low byte of the name length. It becomes 127, and 46 +
    // 127 = 173 bytes do not fit into a directory of 50.
    longName[longName.size() - header + 28] = '\x7F';
    return {
        {"centralSignature", corruptAt(plain, header, 'X'), true},
        {"encrypted", ziptest::buildArchive({encrypted}), true},
        {"compressionMethod", ziptest::buildArchive({imploded}), true},
        {"centralDirectorySize", ziptest::buildArchive(one, badSize), true},
        {"centralDirectoryOffset", ziptest::buildArchive(one, badOffset), true},
        {"headerLongerThanDirectory", longName, true},
        {"directoryEndsInsideAHeader", ziptest::buildArchive(one, shortSize), true},
        {"trailingBytesWithoutADirectory", ziptest::buildArchive(one, misplacedTrailing), false},
        {"noEndRecord", plain.substr(0, plain.size() - 22), false},
        {"endRecordCommentBeyondTheFile", corruptAt(plain, 2, '\x40'), false},
    };
}

// The labels become part of the test names, so they must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Archives, BadTable, ::testing::ValuesIn(badTables()),
                         [](const ::testing::TestParamInfo<BadTableCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
