#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <string>

#include "lzma/ArrivingDecode.h"
#include "lzma/ExtraUnCompression.h"
#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "lzma/LzmaAloneDecoder.h"
#include "TestSupport.h"

namespace {

std::string windowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}
std::string fixture(const std::string& name) {
    return windowsPath(std::string(QUILL_TEST_FIXTURES) + "/" + name);
}
// Any failure of the attribute query counts as absent, not just a missing file; a folder counts as
// existing.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string readAll(const std::string& path) { return testsupport::readTextFile(path); }
void writeAll(const std::string& path, const std::string& data) { testsupport::writeTextFile(path, data); }

// Decodes bytes held in memory, the way the file decoding feeds the decoder (in pieces).
std::string decodeInMemory(const std::string& compressed, std::size_t piece = 4096) {
    std::size_t position = 0;
    std::string output;
    lzma::decodeAlone(
        [&](void* buffer, std::size_t capacity) {
            // The smallest of the three limits wins: the buffer's room, the chosen piece, and what
            // is left. With 10 bytes and a piece of 4 the calls return 4, 4, 2 and then 0, so the
            // copy runs past neither the buffer nor the input.
            const std::size_t size = std::min({capacity, piece, compressed.size() - position});
            memcpy(buffer, compressed.data() + position, size);
            position += size;
            return size;
        },
        [&](const void* data, std::size_t size) { output.append(static_cast<const char*>(data), size); });
    // Reached only if the decoder did not throw; on a broken stream the partly filled output is
    // lost with the exception.
    return output;
}

std::string sha256Of(const std::string& data) {
    HashSHA256 hash;
    hash.hashData(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return hash.getValue();
}

// Feeds the stream as a download hands it over, in pieces of `piece` bytes, and takes the output.
DecodedFile decodeArriving(const std::string& compressed, const std::string& outputPath,
                           std::size_t piece = 65536) {
    ArrivingDecode decode(outputPath);
    // The last piece is cut to what remains: 150000 bytes in pieces of 65536 go in as 65536, 65536
    // and 18928. An empty stream feeds nothing, and a piece of 0 would never advance.
    for (std::size_t at = 0; at < compressed.size(); at += piece) {
        decode.feed(compressed.data() + at, std::min(piece, compressed.size() - at));
    }
    // There is no call to end() here, so take() itself has to settle that no more input follows; a
    // truncated stream shows its failure no earlier than that. The returned DecodedFile outlives
    // the decoder, which is destroyed on return.
    return decode.take();
}

// A work directory with a copy of one compressed fixture as the downloaded package.
struct Work {
    std::string folder;
    std::string package;
    explicit Work(const std::string& name, const std::string& content) {
        // The name becomes part of the folder's name, so tests that pass different names do not
        // share files.
        folder = testsupport::scratchFolder("lzma-" + name);
        package = folder + "\\qvm1.8.0_65full.msi";
        writeAll(package, content);
    }
    // The files go first because RemoveDirectoryA removes empty folders only. Results are ignored,
    // since a test may have left any of the files absent. A held package cannot be deleted, so a
    // HeldFile must be declared after its Work: locals are destroyed in reverse order, and the
    // hold is then gone before this runs.
    ~Work() {
        DeleteFileA(package.c_str());
        DeleteFileA(arriving().c_str());
        DeleteFileA((folder + "\\msi.tmp").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    std::string temporary() const { return folder + "\\msi.tmp"; }
    std::string arriving() const { return folder + "\\arriving.out"; }
};

// The parameter is a fixture's file name, and it also serves as the name of the work folder.
class AloneVariant : public ::testing::TestWithParam<const char*> {};

// Both variants decode to the signed package byte for byte, in place, with nothing left beside it; the
// result stays held.
TEST_P(AloneVariant, ReplacesThePackageByItsContent) {
    const std::string original = readAll(fixture("package.msi"));
    // Guards the comparisons below: a missing or tiny reference file could make them pass without
    // showing anything.
    ASSERT_GT(original.size(), 100000u);
    Work work(GetParam(), readAll(fixture(GetParam())));
    HeldFile package = HeldFile::open(work.package);
    ASSERT_TRUE(ExtraUnCompression(work.folder, package));
    EXPECT_TRUE(package.isHeld());
    EXPECT_EQ(package.path(), work.package);
    EXPECT_FALSE(exists(work.temporary()));
    EXPECT_FALSE(DeleteFileA(work.package.c_str())) << "the un-compressed package is not held";
    // Read directly after the failed delete, before another system call can replace the error
    // code. A sharing violation shows that an open handle blocked the delete, rather than a
    // missing file or lacking rights.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    package.release();
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message instead of two whole
    // binary files.
    EXPECT_TRUE(readAll(work.package) == original) << "decoded content differs";
}

TEST_P(AloneVariant, DecodesInMemoryInAnyPieceSize) {
    const std::string original = readAll(fixture("package.msi"));
    const std::string compressed = readAll(fixture(GetParam()));
    // Pieces of 1 and 7 bytes split even the 13-byte header over several reads, so the decoder
    // must carry its state across short reads. 1 << 22 is 4 MiB, far above the default piece of
    // 4096.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(65536), std::size_t(1) << 22}) {
        // One byte per read means one callback per compressed byte, so past 4,000,000 bytes this
        // size is skipped; the other three still run.
        if (piece == 1 && compressed.size() > 4000000) continue;
        EXPECT_TRUE(decodeInMemory(compressed, piece) == original) << "piece size " << piece;
    }
}

// Decoded as it arrived, the content takes the package's place without a second decoding, and is held
// as when it is decoded after the checks.
TEST_P(AloneVariant, DecodedAsItArrivedTakesThePackagesPlace) {
    const std::string original = readAll(fixture("package.msi"));
    const std::string compressed = readAll(fixture(GetParam()));
    // 7777 does not divide 65536 (8 * 7777 = 62216, leaving 3320), so its cuts fall at other
    // offsets than those of the larger piece.
    for (std::size_t piece : {std::size_t(65536), std::size_t(7777)}) {
        Work work(std::string(GetParam()) + "-arriving", compressed);
        DecodedFile decoded = decodeArriving(compressed, work.arriving(), piece);
        ASSERT_TRUE(decoded.file.isHeld()) << "piece size " << piece;
        EXPECT_EQ(decoded.file.path(), work.arriving());
        // The digest covers the decoded content, not the compressed bytes that were fed in.
        EXPECT_EQ(decoded.file.digest(), sha256Of(original));
        EXPECT_EQ(decoded.size, original.size());
        HeldFile package = HeldFile::open(work.package);
        // The optional third argument hands over output that is already decoded. On success the
        // hold moves: the DecodedFile gives its file up, and the package now stands for the
        // decoded content under the package's own path.
        ASSERT_TRUE(ExtraUnCompression(work.folder, package, &decoded));
        EXPECT_FALSE(decoded.file.isHeld());
        EXPECT_TRUE(package.isHeld());
        EXPECT_EQ(package.digest(), sha256Of(original));
        EXPECT_FALSE(exists(work.arriving()));
        EXPECT_FALSE(exists(work.temporary())) << "decoded a second time";
        package.release();
        EXPECT_TRUE(readAll(work.package) == original) << "piece size " << piece;
    }
}

// The suffix function is needed because GoogleTest accepts only letters, digits and underscores in
// test names, while the fixture names contain "-" and ".". Every name without "sized" maps to
// "EndMarker", so a third fixture needs its own branch or the names would clash.
INSTANTIATE_TEST_SUITE_P(Fixtures, AloneVariant,
                         ::testing::Values("package-sized.lzma", "package-marker.lzma"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).find("sized") != std::string::npos ? "KnownSize"
                                                                                               : "EndMarker";
                         });

// Streams that must not decode: each leaves the compressed package as it was and no "msi.tmp".
struct BrokenCase {
    // Used both as the test's name and in the work folder's name, so it must be unique and made of
    // letters, digits and underscores.
    const char* label;
    const char* source;
    // Takes its own copy of the stream and returns it damaged, so the fixture file is not touched.
    std::string (*damage)(std::string);
};

std::string flipMiddle(std::string data) {
    // Inverts bits in 64 bytes starting at one third of the data: for 3000 bytes, those at 1000 to
    // 1063. XOR with a nonzero value changes each of them whatever it held. The data must be long
    // enough for the range, which takes 96 bytes or more.
    for (std::size_t i = data.size() / 3; i < data.size() / 3 + 64; ++i)
        data[i] = static_cast<char>(data[i] ^ 0x5A);
    return data;
}
// Needs at least 200 bytes: with fewer, the unsigned subtraction wraps and substr returns the data
// uncut.
std::string cutTail(std::string data) { return data.substr(0, data.size() - 200); }
// The header is 13 bytes: one for the properties, four for the dictionary size and eight for the
// content size. Keeping just these leaves a valid start with no compressed data behind it.
std::string headerOnly(std::string data) { return data.substr(0, 13); }
// Nine bytes end in the middle of the content size: 1 + 4 + 4.
std::string shortHeader(std::string data) { return data.substr(0, 9); }
std::string badProperties(std::string data) {
    // The byte is packed as (pb * 5 + lp) * 9 + lc, whose largest value is (4 * 5 + 4) * 9 + 8 =
    // 224, so 225 is the first invalid one.
    data[0] = static_cast<char>(225);  // lc/lp/pb beyond 9 * 5 * 5
    return data;
}
std::string withDeclaredSize(std::string data, unsigned long long size) {
    // Writes the size little-endian into bytes 5 to 12. For 100001, which is 0x186A1, they become
    // A1 86 01 followed by five zero bytes.
    for (int i = 0; i < 8; ++i) data[5 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return data;
}
// One byte more than the stream holds.
std::string sizeTooLarge(std::string data) {
    return withDeclaredSize(data, readAll(fixture("package.msi")).size() + 1);
}
// The end-marked stream with a size in its header that is larger than its content.
std::string markerEarly(std::string data) {
    return withDeclaredSize(data, readAll(fixture("package.msi")).size() + 4096);
}

class BrokenStream : public ::testing::TestWithParam<BrokenCase> {};

// Sends the same damaged bytes through all three routes, since each reports failure its own way:
// ExtraUnCompression returns false and logs, the in-memory decoding throws, and the arriving
// decoding hands back a file that is not held.
TEST_P(BrokenStream, FailsAndLeavesThePackage) {
    const BrokenCase& c = GetParam();
    const std::string compressed = c.damage(readAll(fixture(c.source)));
    Work work(c.label, compressed);
    testsupport::LogWatch log;
    HeldFile package = HeldFile::open(work.package);
    EXPECT_FALSE(ExtraUnCompression(work.folder, package));
    // Failure also gives up the hold on the package, although the file itself stays unchanged.
    EXPECT_FALSE(package.isHeld());
    EXPECT_FALSE(exists(work.temporary()));
    EXPECT_TRUE(readAll(work.package) == compressed);
    EXPECT_TRUE(log.contains("INFO", "ExtraUnCompression: Failed with error 13"));
    EXPECT_THROW(decodeInMemory(compressed), lzma::DecodeError);
    // Decoded as it arrives, it gives no output and leaves no file; the bytes fed after the failure
    // are dropped, not waited on.
    EXPECT_FALSE(decodeArriving(compressed, work.arriving(), 4096).file.isHeld());
    EXPECT_FALSE(exists(work.arriving()));
    EXPECT_TRUE(log.containsPrefix("INFO", "Un-compressing while the package arrived failed ("));
}

// The size-related damage fits one variant each: a size that is too large is tried on the stream
// without an end marker, an early marker on the one that has it. Corruption and truncation run on
// both.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenStream,
    ::testing::Values(BrokenCase{"corrupt_marker", "package-marker.lzma", flipMiddle},
                      BrokenCase{"corrupt_sized", "package-sized.lzma", flipMiddle},
                      BrokenCase{"truncated_marker", "package-marker.lzma", cutTail},
                      BrokenCase{"truncated_sized", "package-sized.lzma", cutTail},
                      BrokenCase{"header_only", "package-sized.lzma", headerOnly},
                      BrokenCase{"short_header", "package-sized.lzma", shortHeader},
                      BrokenCase{"bad_properties", "package-marker.lzma", badProperties},
                      BrokenCase{"size_beyond_content", "package-sized.lzma", sizeTooLarge},
                      BrokenCase{"marker_before_size", "package-marker.lzma", markerEarly}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.label); });

// The read-back after the writer's hold gives way compares every region of the content with the digest
// taken as it was written; any difference, or a size that is not the one written, fails the
// un-compression and removes what was decoded.
TEST(ExtraUnCompression, ReadBackComparesEveryRegionOfTheContent) {
    const std::string content = readAll(fixture("regions.bin"));
    const std::string compressed = readAll(fixture("regions.lzma"));
    struct Case {
        const char* label;
        void (*alter)(DecodedFile&);
        bool passes;
    };
    // The alterations change the record kept in memory, not the file, so a failure can come from
    // the comparison alone. The digit swap turns '0' into '1' and anything else into '0', which
    // always yields a different digest. Copying the first digest over the last works because the
    // fixture's first and last regions differ.
    const Case cases[] = {
        {"as written", [](DecodedFile&) {}, true},
        {"middle region differs",
         [](DecodedFile& d) { d.regions[1][0] = d.regions[1][0] == '0' ? '1' : '0'; }, false},
        {"last region differs", [](DecodedFile& d) { d.regions.back() = d.regions.front(); }, false},
        {"longer than written", [](DecodedFile& d) { d.size += 1; }, false},
        {"a region missing", [](DecodedFile& d) { d.regions.pop_back(); }, false},
    };
    for (const Case& c : cases) {
        Work work(std::string("regions-") + c.label, compressed);
        testsupport::LogWatch log;
        DecodedFile decoded = decodeArriving(compressed, work.arriving());
        ASSERT_TRUE(decoded.file.isHeld()) << c.label;
        // Stops the test before the alterations index regions[1] or call pop_back; three regions
        // also give a middle one distinct from both ends.
        ASSERT_EQ(decoded.regions.size(), 3u) << c.label;
        c.alter(decoded);
        HeldFile package = HeldFile::open(work.package);
        EXPECT_EQ(ExtraUnCompression(work.folder, package, &decoded), c.passes) << c.label;
        EXPECT_EQ(package.isHeld(), c.passes) << c.label;
        EXPECT_FALSE(exists(work.arriving())) << c.label;
        // The error line must appear exactly when the case fails, so a false alarm on the
        // unaltered record is caught too.
        EXPECT_EQ(
            log.contains("ERROR", "\"" + work.package + "\" changed between its un-compression and its hold"),
            !c.passes)
            << c.label;
        package.release();
        if (c.passes) {
            EXPECT_TRUE(readAll(work.package) == content) << c.label;
        } else {
            // Unlike a failed decoding, which leaves the compressed package, a failed read-back
            // leaves no file at the package's path.
            EXPECT_FALSE(exists(work.package)) << c.label;
        }
    }
}

// A download that breaks off or starts over drops its decoding: the partial output goes with it.
TEST(ArrivingDecode, OutputNotTakenIsDeleted) {
    const std::string compressed = readAll(fixture("package-marker.lzma"));
    Work work("arriving-dropped", compressed);
    // The first pass relies on the destructor alone; the second abandons explicitly and checks
    // that take() then yields nothing.
    for (const bool abandonFirst : {false, true}) {
        {
            ArrivingDecode decode(work.arriving());
            decode.feed(compressed.data(), compressed.size() / 2);
            if (abandonFirst) {
                decode.abandon();
                EXPECT_FALSE(decode.take().file.isHeld());
            }
        }
        // Checked after the inner scope has closed, because the destructor must have run by then.
        EXPECT_FALSE(exists(work.arriving())) << "abandoned first: " << abandonFirst;
    }
    {
        ArrivingDecode decode(work.arriving());
        decode.feed(compressed.data(), compressed.size());
        // Even a complete, properly ended stream leaves its output with the decoder until take()
        // is called, so destruction deletes it.
        decode.end();
    }
    EXPECT_FALSE(exists(work.arriving())) << "complete but never taken";
}

// Where the output cannot be made, the decoding fails and the package is decoded after its checks.
TEST(ArrivingDecode, OutputThatCannotBeMadeGivesNothing) {
    const std::string compressed = readAll(fixture("package-marker.lzma"));
    Work work("arriving-taken", compressed);
    writeAll(work.arriving(), "already there");
    EXPECT_FALSE(decodeArriving(compressed, work.arriving()).file.isHeld());
    // The existing file is neither overwritten nor deleted: cleanup must not touch a file that the
    // decoder did not create.
    EXPECT_EQ(readAll(work.arriving()), "already there");
}

TEST(ExtraUnCompression, LeftoverTemporaryOutputIsDeletedFirst) {
    Work work("leftover", readAll(fixture("package-marker.lzma")));
    writeAll(work.temporary(), "left over from an earlier run");
    HeldFile package = HeldFile::open(work.package);
    ASSERT_TRUE(ExtraUnCompression(work.folder, package));
    package.release();
    EXPECT_FALSE(exists(work.temporary()));
    EXPECT_TRUE(readAll(work.package) == readAll(fixture("package.msi")));
}

TEST(ExtraUnCompression, UndeletableTemporaryOutputStopsTheDecoding) {
    const std::string compressed = readAll(fixture("package-marker.lzma"));
    Work work("busy-tmp", compressed);
    writeAll(work.temporary(), "in use");
    // Sharing for reading but not for deletion makes every delete of "msi.tmp" fail while this
    // handle is open.
    HANDLE busy = CreateFileA(work.temporary().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(busy, INVALID_HANDLE_VALUE);
    testsupport::LogWatch log;
    HeldFile package = HeldFile::open(work.package);
    EXPECT_FALSE(ExtraUnCompression(work.folder, package));
    // Closed before the checks so that Work's destructor can delete the file later.
    CloseHandle(busy);
    EXPECT_TRUE(log.contains(
        "INFO", "ExtraUnCompression: Unable to delete temporary un-compressed file: " + work.temporary()));
    // The call gave up before decoding, so both the package and the busy file keep their bytes.
    EXPECT_TRUE(readAll(work.package) == compressed);
    EXPECT_EQ(readAll(work.temporary()), "in use");
}

TEST(ExtraUnCompression, MissingArgumentsGiveFalse) {
    HeldFile none;
    EXPECT_FALSE(ExtraUnCompression("C:\\windows\\temp", none));
    Work work("no-dir", readAll(fixture("package-marker.lzma")));
    HeldFile package = HeldFile::open(work.package);
    // An empty folder is refused even with a held package, and the hold is dropped as on other
    // failures.
    EXPECT_FALSE(ExtraUnCompression("", package));
    EXPECT_FALSE(package.isHeld());
}

TEST(LzmaAlone, EmptyContentOfKnownSize) {
    // lc=3 lp=0 pb=2, 64 KiB dictionary, size 0: no LZMA data needed at all.
    const std::string header("\x5d\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 13);
    // The properties byte 0x5d is 93 = (2 * 5 + 0) * 9 + 3. The explicit length of 13 matters
    // because the header contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(decodeInMemory(header), "");
}

// The verdict on a stream does not depend on where its reads end. A small end-marked stream, with the
// size in its header changed, is cut in two at every point and decoded in memory and as it arrives:
// each row either decodes to the content at every cut or fails at every cut. A declared size short of
// what the data holds is refused, as the reference tools refuse it: the data runs on past the size.
struct SplitCase {
    const char* label;
    long long sizeChange;  // added to the content's size in the header; kUnknownSize: all ones
    bool decodes;
};
constexpr long long kUnknownSize = 1LL << 62;

std::string decodeInTwoReads(const std::string& compressed, std::size_t cut) {
    std::size_t position = 0;
    std::string output;
    lzma::decodeAlone(
        [&](void* buffer, std::size_t capacity) {
            const std::size_t end = position < cut ? cut : compressed.size();
            const std::size_t size = std::min(capacity, end - position);
            memcpy(buffer, compressed.data() + position, size);
            position += size;
            return size;
        },
        [&](const void* data, std::size_t size) { output.append(static_cast<const char*>(data), size); });
    return output;
}

class SplitStream : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStream, OneVerdictAtEveryCut) {
    const SplitCase& c = GetParam();
    const std::string content = readAll(fixture("small.bin"));
    std::string compressed = readAll(fixture("small-marker.lzma"));
    if (c.sizeChange != kUnknownSize) {
        compressed = withDeclaredSize(compressed, static_cast<unsigned long long>(
                                                      static_cast<long long>(content.size()) + c.sizeChange));
    }
    Work work(std::string("split-") + c.label, compressed);
    for (std::size_t cut = 1; cut < compressed.size(); ++cut) {
        if (c.decodes) {
            std::string output;
            EXPECT_NO_THROW(output = decodeInTwoReads(compressed, cut)) << "cut at " << cut;
            EXPECT_TRUE(output == content) << "cut at " << cut;
        } else {
            EXPECT_THROW(decodeInTwoReads(compressed, cut), lzma::DecodeError) << "cut at " << cut;
        }
        ArrivingDecode decode(work.arriving());
        decode.feed(compressed.data(), cut);
        decode.feed(compressed.data() + cut, compressed.size() - cut);
        DecodedFile decoded = decode.take();
        EXPECT_EQ(decoded.file.isHeld(), c.decodes) << "arriving, cut at " << cut;
        if (decoded.file.isHeld()) {
            EXPECT_EQ(decoded.file.digest(), sha256Of(content)) << "cut at " << cut;
        }
        decoded.file.deleteAndRelease();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SplitStream,
                         ::testing::Values(SplitCase{"unknown_size", kUnknownSize, true},
                                           SplitCase{"exact_size_and_marker", 0, true},
                                           SplitCase{"size_one_short", -1, false},
                                           SplitCase{"size_inside_the_last_match", -700, false},
                                           SplitCase{"size_before_the_match", -1300, false},
                                           SplitCase{"size_one_beyond", 1, false}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             return std::string(info.param.label);
                         });

// The same on the package: its data runs on past the size written in this header, and every piece size
// refuses it.
TEST(LzmaAlone, AKnownSizeShortOfTheDataIsRefusedInAnyPieceSize) {
    const std::string original = readAll(fixture("package.msi"));
    const std::string compressed =
        withDeclaredSize(readAll(fixture("package-marker.lzma")), original.size() - 4096);
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(65536)}) {
        if (piece == 1 && compressed.size() > 4000000) continue;
        EXPECT_THROW(decodeInMemory(compressed, piece), lzma::DecodeError) << "piece size " << piece;
    }
}

}  // namespace
