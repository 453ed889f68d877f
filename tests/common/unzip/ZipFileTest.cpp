#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "unzip/ZipFile.h"
#include "ZipFixtures.h"
#include "ZipWriter.h"

namespace {

using ziptest::Entry;
using ziptest::Options;

const std::string kText = "Manifest-Version: 1.0\r\nImplementation-Version: 1.8.0_65-b17\r\n\r\n";

std::string repeated(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// One readable archive: what goes in, how it is written, and what one of its entries must give
// back.
struct ReadCase {
    const char* label;
    std::vector<Entry> entries;
    Options options;
    const char* entryName;
    std::string expected;
};

class ReadBack : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadBack, ExtractsTheEntry) {
    const ReadCase& c = GetParam();
    const FixtureFolder folder;
    const std::string path = folder.write("a.zip", ziptest::buildArchive(c.entries, c.options));
    const ZipFile zip(path);
    EXPECT_EQ(zip.extractEntryAsUtf8String(c.entryName), c.expected);
}

// A stored, a deflated and a binary entry, the last with an explicit length because it starts with
// a zero byte. It must stay below kText, which it copies: objects at this level are initialized in
// the order they are written.
const std::vector<Entry> kThree = {
    {"a.txt", "alpha"}, {"dir/b.txt", kText, true}, {"c.bin", std::string("\0\1\2", 3)}};

// Puts 325 bytes before the archive while the recorded offsets still count from the archive's own
// start.
Options withPrefix() {
    Options options;
    options.prefix = "MZ this stub comes first " + std::string(300, 'x');
    return options;
}
// Records a wrong number of entries in the end record. The cases use 1, 0 and 40 for an archive of
// three, and lookups must succeed all the same, even for the third entry when only one is
// recorded.
Options withCount(std::int32_t count) {
    Options options;
    options.recordedCount = count;
    return options;
}
// The comment is covered by the length in the end record, but the trailing bytes are not, so the
// end record has to be found further from the end of the file than its own length explains.
Options withTrailing() {
    Options options;
    options.comment = "a comment";
    options.trailing = "bytes appended after the archive";
    return options;
}
// The 32-bit size and offset fields are then filled with ones, and the real values stand in the
// extra fields and the zip64 end record.
Options zip64() {
    Options options;
    options.zip64 = true;
    return options;
}

// The large case unpacks to 16 * 4000 = 64000 bytes. An empty deflated entry has a size of 0 but
// still a few compressed bytes. "Aa" and "BB" have the same name hash, so both are found only if
// the lookup compares the names too.
INSTANTIATE_TEST_SUITE_P(
    Archives, ReadBack,
    ::testing::Values(ReadCase{"stored", {{"a.txt", kText}}, {}, "a.txt", kText},
                      ReadCase{"deflated", {{"a.txt", kText, true}}, {}, "a.txt", kText},
                      ReadCase{"deflatedLarge",
                               {{"big", repeated("0123456789abcdef", 4000), true}},
                               {},
                               "big",
                               repeated("0123456789abcdef", 4000)},
                      ReadCase{"emptyStored", {{"e", ""}}, {}, "e", ""},
                      ReadCase{"emptyDeflated", {{"e", "", true}}, {}, "e", ""},
                      ReadCase{"binary", kThree, {}, "c.bin", std::string("\0\1\2", 3)},
                      ReadCase{"precededByData", kThree, withPrefix(), "dir/b.txt", kText},
                      ReadCase{"countTooSmall", kThree, withCount(1), "c.bin", std::string("\0\1\2", 3)},
                      ReadCase{"countZero", kThree, withCount(0), "a.txt", "alpha"},
                      ReadCase{"countTooLarge", kThree, withCount(40), "dir/b.txt", kText},
                      ReadCase{"trailingBytes", kThree, withTrailing(), "a.txt", "alpha"},
                      ReadCase{"zip64Stored", kThree, zip64(), "a.txt", "alpha"},
                      ReadCase{"zip64Deflated", kThree, zip64(), "dir/b.txt", kText},
                      ReadCase{"sameHashFirst", {{"Aa", "first"}, {"BB", "second"}}, {}, "Aa", "first"},
                      ReadCase{"sameHashSecond", {{"Aa", "first"}, {"BB", "second"}}, {}, "BB", "second"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

TEST(ZipFile, StoredAndDeflatedCopiesAreIdentical) {
    const FixtureFolder folder;
    const std::string path =
        folder.write("same.zip", ziptest::buildArchive({{"s", kText}, {"d", kText, true}}));
    const ZipFile zip(path);
    EXPECT_EQ(zip.extractEntryAsUtf8String("s"), zip.extractEntryAsUtf8String("d"));
    // A repeated lookup (served from the spare entry) gives the same again.
    EXPECT_EQ(zip.extractEntryAsUtf8String("d"), kText);
}

TEST(ZipFile, ManifestOfARuntimeArchiveReadsBack) {
    const FixtureFolder folder;
    const std::string manifest =
        "Manifest-Version: 1.0\r\nImplementation-Vendor: Quillworks\r\nImplementation-Version: "
        "1.8.0_65-b17\r\n\r\n";
    // The manifest comes after a directory entry and before 40 deflated entries, which makes 42 in
    // the table.
    std::vector<Entry> entries = {{"META-INF/", ""}, {"META-INF/MANIFEST.MF", manifest, true}};
    for (int i = 0; i < 40; ++i) {
        entries.push_back(
            {"quill/lang/Class" + std::to_string(i) + ".qc", repeated("\xCA\xFE", 50 + i), true});
    }
    const std::string path = folder.write("rt.qar", ziptest::buildArchive(entries));
    const ZipFile zip(path);
    EXPECT_EQ(zip.extractEntryAsUtf8String("META-INF/MANIFEST.MF"), manifest);
    // Entry i holds 50 + i repeats, so number 7 has 57. These bytes are not valid UTF-8 and must
    // still come back unchanged.
    EXPECT_EQ(zip.extractEntryAsUtf8String("quill/lang/Class7.qc"), repeated("\xCA\xFE", 57));
}

TEST(ZipFile, SharedArchiveServesSeveralThreads) {
    const FixtureFolder folder;
    std::vector<Entry> entries;
    for (int i = 0; i < 8; ++i) {
        // Each entry repeats its own digit and has its own length, from 500 to 507, so a mix-up
        // between entries shows. Even numbers are deflated and odd ones stored.
        entries.push_back({"e" + std::to_string(i), repeated(std::to_string(i), 500 + i), i % 2 == 0});
    }
    const std::string path = folder.write("shared.zip", ziptest::buildArchive(entries));
    std::vector<std::thread> threads;
    // One counter per thread, so they need no lock; they are read only after the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                // Opening anew in every round makes opens and releases of the shared archive
                // overlap with the reads of other threads.
                const ZipFile zip(path);
                // Threads in the same round ask for different entries: in round 0 they take 0, 1,
                // 2 and 3. Each thread passes through all eight entries about three times.
                const int i = (t + round) % 8;
                if (zip.extractEntryAsUtf8String("e" + std::to_string(i)) !=
                    repeated(std::to_string(i), 500 + i)) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Turns the outcome into text, so that a missing exception shows up as a failed comparison with a
// readable value. Exceptions not derived from std::exception pass through.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no exception)";
}

TEST(ZipFile, OpenFailuresTellWhetherTheReasonWasKnown) {
    const FixtureFolder folder;
    const std::string empty = folder.write("empty.zip", "");
    const std::string text = folder.write("notes.txt", "This is a plain text file.\n");
    const std::string missing = folder.pathOf("missing.zip");
    const std::string badSize = [&] {
        Options options;
        // Records the directory as 4000 bytes larger than it is, which is more than the whole
        // small archive.
        options.directorySizeDelta = 4000;
        return folder.write("badsize.zip", ziptest::buildArchive(kThree, options));
    }();
    // Not UTF-8: the product cannot convert it, the host finds no such file.
    const std::string badName = folder.pathOf("bad") + "\xFF\xFE.zip";
    // The file name alone has 200 + 60 + 4 = 264 characters. No such file is created: the length
    // itself must cause the failure, with a known reason, unlike the merely missing file.
    const std::string longName = folder.pathOf(std::string(200, 'n')) + std::string(60, 'n') + ".zip";

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {{empty, "Zip file open error"},
                 {text, "unknown"},
                 {missing, "unknown"},
                 {badSize, "Zip file open error"},
                 {longName, "Zip file open error"},
                 {badName, "unknown"}};
    for (const auto& c : cases) {
        const std::string message = failureOf([&] { ZipFile zip(c.path); });
        // Searches for a part of the message, since the exception text may carry more around it.
        // The path must appear exactly as it was passed in.
        EXPECT_NE(message.find("ZipFile::ZipFile(): ZIP_Open(" + c.path + ") failed. Error: " + c.reason),
                  std::string::npos)
            << message;
    }
}

TEST(ZipFile, EntryFailuresNameTheArchiveAndTheEntry) {
    const FixtureFolder folder;
    // Holds a directory and a plain file, so that a name that is not there and a name that cannot
    // be extracted give two different messages.
    const std::string path = folder.write("rt.qar", ziptest::buildArchive({{"META-INF/", ""}, {"a", "x"}}));
    const ZipFile zip(path);
    std::string message = failureOf([&] { zip.extractEntryAsUtf8String("missing.txt"); });
    EXPECT_NE(message.find("`anonymous-namespace'::ZipFileEntry::ZipFileEntry(): ZIP_FindEntry(" + path +
                           ", missing.txt) failed"),
              std::string::npos)
        << message;
    // The directory is found without its "/", and refused.
    message = failureOf([&] { zip.extractEntryAsUtf8String("META-INF"); });
    EXPECT_NE(message.find("(): Zip entry META-INF from " + path +
                           " archive is a directory and can't be extracted into memory"),
              std::string::npos)
        << message;
    const std::string emptyArchive = folder.write("none.zip", ziptest::buildArchive({}));
    // An archive without entries opens normally; the failure comes only with the lookup.
    const ZipFile none(emptyArchive);
    message = failureOf([&] { none.extractEntryAsUtf8String("a"); });
    EXPECT_NE(message.find("ZIP_FindEntry(" + emptyArchive + ", a) failed"), std::string::npos) << message;
}

// Entries refused before a buffer of their claimed size is allocated, with the documented error (a
// 32-bit process ran out of memory on the deflated one's 4 GiB claim, which its megabytes of data allow).
struct TooLargeCase {
    const char* label;
    Entry entry;
    bool zip64;
};

class TooLargeEntry : public ::testing::TestWithParam<TooLargeCase> {};

TEST_P(TooLargeEntry, IsRefusedBeforeItsBuffer) {
    const FixtureFolder folder;
    Options options;
    options.zip64 = GetParam().zip64;
    const std::string path = folder.write("huge.zip", ziptest::buildArchive({GetParam().entry}, options));
    const ZipFile zip(path);
    const std::string name = GetParam().entry.name;
    const std::string message = failureOf([&] { zip.extractEntryAsUtf8String(name); });
    EXPECT_NE(message.find("(): Zip entry " + name + " from " + path +
                           " archive is too large to be extracted into memory"),
              std::string::npos)
        << message;
}

Entry beyond32Bits() {
    Entry entry{"huge", "tiny"};
    entry.recordedSize = 0x100000000LL;
    return entry;
}
// Bytes that are not a deflate stream, enough of them for the 4 GiB claim to lie within deflate's ratio.
Entry claimsGigabytesFromMegabytes() {
    Entry entry{"claims", std::string(4200000, '\0')};
    entry.method = 8;
    entry.recordedSize = 0xFFFFFF00LL;
    return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, TooLargeEntry,
    ::testing::Values(TooLargeCase{"beyond32Bits", beyond32Bits(), true},
                      TooLargeCase{"claimsGigabytesFromMegabytes", claimsGigabytesFromMegabytes(), false}),
    [](const ::testing::TestParamInfo<TooLargeCase>& info) { return std::string(info.param.label); });

struct BrokenCase {
    const char* label;
    Entry entry;
    const char* reason;  // what the archive layer writes to the standard error stream
};

class BrokenEntry : public ::testing::TestWithParam<BrokenCase> {};

// Opening and finding the entry succeed, and only reading its data fails. The exception names the
// archive and the entry, while the detailed reason goes to the standard error stream.
TEST_P(BrokenEntry, FailsWithTheReadError) {
    const FixtureFolder folder;
    const std::string path = folder.write("broken.zip", ziptest::buildArchive({GetParam().entry}));
    const ZipFile zip(path);
    ::testing::internal::CaptureStderr();
    const std::string message = failureOf([&] { zip.extractEntryAsUtf8String(GetParam().entry.name); });
    // Must be fetched before the next capture starts, as only one capture of the stream can be
    // active at a time.
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("`anonymous-namespace'::extractEntryInMemory::operator ()(): ZIP_ReadEntry(" +
                           path + ", " + GetParam().entry.name + ") failed"),
              std::string::npos)
        << message;
    EXPECT_EQ(reported, path + ": " + GetParam().reason + "\n");
    // The archive stays usable after a failed read, and fails the same way again.
    ::testing::internal::CaptureStderr();
    // The same entry is read once more through the same ZipFile, so state left behind by the first
    // failure would change the result.
    EXPECT_NE(failureOf([&] { zip.extractEntryAsUtf8String(GetParam().entry.name); }), "(no exception)");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), reported);
}

// Keeps the first half of the compressed bytes but records the full size, so the input runs out
// before the output is complete.
Entry truncatedStream() {
    Entry entry{"t.txt", repeated(kText, 20), true};
    entry.keepCompressed = static_cast<std::int64_t>(ziptest::deflateRaw(entry.data).size() / 2);
    return entry;
}
// The stream is whole and yields 63 bytes, but 73 are recorded.
Entry endsBeforeItsSize() {
    Entry entry{"s.txt", kText, true};
    entry.recordedSize = static_cast<std::int64_t>(kText.size()) + 10;
    return entry;
}
// The stream yields 20 * 63 = 1260 bytes, but only 10 are recorded, so the output must not be
// allowed to grow past those.
Entry largerThanItsSize() {
    Entry entry{"l.txt", repeated(kText, 20), true};
    entry.recordedSize = 10;
    return entry;
}
// Five stored bytes recorded as 100000, far more than the whole file holds.
Entry storedSizeBeyondTheFile() {
    Entry entry{"b.txt", "short"};
    entry.recordedSize = 100000;
    return entry;
}
// Three bytes recorded as 2147483632, just below 2^31. The size is still accepted, so the failure
// comes from the stream that ends too early, not from the refusal that 4 GiB meets.
Entry implausibleRatio() {
    Entry entry{"r.txt", "abc", true};
    entry.recordedSize = 0x7FFFFFF0;
    return entry;
}
Entry notDeflate() {
    // Block type 3 does not exist.
    Entry entry{"n.txt", std::string(8, '\xFF')};
    // Marks the bytes as deflated without compressing them. The lowest three bits of 0xFF say
    // "last block" and type 3.
    entry.method = 8;
    return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BrokenEntry,
    ::testing::Values(
        BrokenCase{"truncatedStream", truncatedStream(), "inflateFully: Unexpected end of stream"},
        BrokenCase{"endsBeforeItsSize", endsBeforeItsSize(), "inflateFully: Unexpected end of stream"},
        BrokenCase{"largerThanItsSize", largerThanItsSize(),
                   "inflateFully: Entry data larger than its recorded size"},
        BrokenCase{"storedSizeBeyondTheFile", storedSizeBeyondTheFile(),
                   "ZIP_Read: corrupt zip file: invalid entry size"},
        BrokenCase{"implausibleRatio", implausibleRatio(), "inflateFully: Unexpected end of stream"},
        BrokenCase{"notDeflate", notDeflate(), "invalid block type"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.label); });

}  // namespace
