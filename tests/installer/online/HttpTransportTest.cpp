// The product's transport against the connection tests' site: a large file in pieces over several
// connections where ranges are answered, one stream where they are not, and a transfer that keeps breaking
// off and is resumed attempt after attempt from the bytes on disk until it is whole; a package decoded as it
// arrives, split only when its connection is slower than its decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "lzma/ArrivingDecode.h"
#include "files/FileUtils.h"
#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "online/downloader/HttpTransport.h"
#include "online/downloader/IncomingFile.h"
#include "NetTestSite.h"
#include "TestSupport.h"

namespace {

using nettest::https;

class CountingListener : public TransferListener {
  public:
    void progress(std::int32_t done, std::int32_t total) override {
        last = done;
        lastTotal = total;
        ++calls;
    }
    std::int32_t last = -1;
    std::int32_t lastTotal = 0;
    int calls = 0;
};

// The site's records of every request whose path contains `marker`, in the order they were answered.
std::vector<std::string> records(const std::string& marker) {
    std::vector<std::string> found;
    std::istringstream lines(nettest::readFile(nettest::siteFolder() + "\\requests.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find(marker) != std::string::npos) found.push_back(line);
    }
    return found;
}

// The site records a request when its answer has ended, and an answer it cut ends only when the client
// has let the connection go (up to 2 s later): the records of a finished transfer may still be coming.
// Reads them until `complete` says they are all there, for at most 10 s.
std::vector<std::string> settledRecords(
    const std::string& marker, const std::function<bool(const std::vector<std::string>&)>& complete) {
    std::vector<std::string> found = records(marker);
    for (int i = 0; i < 100 && !complete(found); ++i) {
        Sleep(100);
        found = records(marker);
    }
    return found;
}

std::string rangeOf(const std::string& record) {
    const std::string value = nettest::jsonField(record, "range");
    return value.empty() ? "none" : value;
}

std::string digestOf(const std::string& bytes) {
    HashSHA256 hash;
    hash.hashData(bytes.data(), bytes.size());
    return hash.getValue();
}

// The file's bytes, read the way a reader that shares everything may read a held file.
std::string readShared(const std::string& path) {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<not readable>";
    std::string bytes;
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

// The bytes of a file being written, read through its writer's handle: nobody else may open a file that
// goes away unless it is renamed into its place.
std::string readThrough(void* handle) {
    std::string bytes;
    char chunk[65536];
    for (;;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(bytes.size());
        DWORD read = 0;
        if (!ReadFile(handle, chunk, sizeof(chunk), &read, &at) || read == 0) break;
        bytes.append(chunk, read);
    }
    return bytes;
}

// Whether anyone else could write to, rename or delete the file now.
bool changeable(const std::string& path) {
    for (const DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(DELETE)}) {
        const HANDLE file =
            CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
    }
    return false;
}

class HttpTransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(nettest::siteAvailable()) << "no site address under QUILL_NET_SITE";
        folder = testsupport::scratchFolder("transport");
    }
    std::string folder;
};

constexpr std::int64_t kMiB = 1048576;

std::string closedRange(std::int64_t first, std::int64_t last) {
    return "bytes=" + std::to_string(first) + "-" + std::to_string(last);
}

// The first and last byte of a closed range "bytes=<first>-<last>"; (-1, -1) for any other text.
std::pair<std::int64_t, std::int64_t> bytesOf(const std::string& range) {
    const std::size_t dash = range.find('-');
    if (range.rfind("bytes=", 0) != 0 || dash == std::string::npos || dash + 1 >= range.size())
        return {-1, -1};
    return {std::stoll(range.substr(6, dash - 6)), std::stoll(range.substr(dash + 1))};
}

TEST_F(HttpTransportTest, ALargeFileComesInPiecesOverSeveralConnectionsWhereRangesAreAnswered) {
    const std::int64_t piece = 262144;
    struct Case {
        const char* path;
        std::size_t size;
        Segmenting segmenting;
        std::vector<std::string> ranges;  // of the requests, in any order
        std::int64_t piecesFrom;          // the other requests are pieces from here to the end; -1: none
        std::size_t connections;          // at most, the requests came over (the others kept alive)
    };
    const std::vector<Case> cases = {
        // The first piece, then the rest in pieces taken in turn by four connections kept alive.
        {"/qvm/big.bin", 3 * kMiB, Segmenting{100000, 4, kMiB, piece}, {closedRange(0, 99999)}, 100000, 4},
        // Too small to split: after the first piece the rest comes as one stream.
        {"/qvm/over.bin",
         kMiB + 1,
         Segmenting{2 * kMiB, 4, kMiB, piece},
         {closedRange(0, piece - 1), "bytes=262144-"},
         -1,
         1},
        // The server sends everything for the first piece.
        {"/qvm/norange.bin", 200000, Segmenting{100000, 4, kMiB, piece}, {closedRange(0, 99999)}, -1, 1},
        // A first piece that does not name the file's length: the file is asked for again, without a range
        // (over a new connection when the first one, let go unread, could not be kept).
        {"/qvm/starrange.bin",
         200000,
         Segmenting{100000, 4, kMiB, piece},
         {closedRange(0, 99999), "none"},
         -1,
         2},
        // An empty file has no first piece: it is asked for again, without a range.
        {"/qvm/empty.bin", 0, Segmenting{100000, 4, kMiB, piece}, {closedRange(0, 99999), "none"}, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpTransport transport(c.segmenting);
        const std::string marker = nettest::marker("segments");
        const std::string target = folder + "\\" + marker + ".bin";
        CountingListener listener;
        PartialFile partial;
        transport.fetchFile(https(std::string(c.path) + "?" + marker), target, listener, partial);
        EXPECT_TRUE(partial.temporaryPath.empty());
        // The file arrives held under its name, with the digest of the bytes as they came, pieces and
        // all, in order.
        ASSERT_TRUE(partial.arrived.hold);
        EXPECT_EQ(partial.arrived.localPath, target);
        EXPECT_EQ(partial.arrived.hold->path(), target);
        EXPECT_EQ(partial.arrived.sha256, digestOf(nettest::pattern(c.size)));
        EXPECT_EQ(partial.arrived.hold->digest(), partial.arrived.sha256);
        EXPECT_FALSE(changeable(target));
        EXPECT_TRUE(readShared(target) == nettest::pattern(c.size));
        partial.arrived = online::ArrivedFile{};
        EXPECT_TRUE(changeable(target));
        EXPECT_TRUE(testsupport::readTextFile(target) == nettest::pattern(c.size));
        if (c.size > 0) {
            EXPECT_EQ(listener.last, static_cast<std::int32_t>(c.size));
            EXPECT_EQ(listener.lastTotal, static_cast<std::int32_t>(c.size));
        }
        std::vector<std::string> seen;
        std::vector<std::string> peers;
        for (const std::string& record : records(marker)) {
            seen.push_back(rangeOf(record));
            peers.push_back(nettest::jsonField(record, "peer"));
        }
        std::vector<std::string> missing = c.ranges;
        std::vector<std::pair<std::int64_t, std::int64_t>> others;
        for (const std::string& range : seen) {
            const auto listed = std::find(missing.begin(), missing.end(), range);
            if (listed != missing.end()) {
                missing.erase(listed);
            } else {
                others.push_back(bytesOf(range));
            }
        }
        EXPECT_TRUE(missing.empty()) << missing.front();
        if (c.piecesFrom < 0) {
            EXPECT_TRUE(others.empty()) << others.size() << " requests more";
        } else {
            // Closed pieces that cover the rest without a gap or overlap, none larger than the largest
            // piece, growing smaller towards the end so that the connections finish together.
            ASSERT_GT(others.size(), c.size / piece);
            std::sort(others.begin(), others.end());
            EXPECT_EQ(others.front().first, c.piecesFrom);
            EXPECT_EQ(others.back().second, static_cast<std::int64_t>(c.size) - 1);
            for (std::size_t i = 0; i < others.size(); ++i) {
                const std::int64_t length = others[i].second - others[i].first + 1;
                EXPECT_LE(length, piece);
                if (i == 0) continue;
                EXPECT_EQ(others[i].first, others[i - 1].second + 1);
                EXPECT_LE(length, others[i - 1].second - others[i - 1].first + 1);
            }
            EXPECT_LT(others.back().second - others.back().first + 1, piece);
        }
        std::sort(peers.begin(), peers.end());
        peers.erase(std::unique(peers.begin(), peers.end()), peers.end());
        EXPECT_LE(peers.size(), c.connections);
    }
}

// A server whose every 206 carries less than the range asked for (a consistent Content-Range, a shorter
// body): each answer's bytes are kept and the rest of its piece is asked for, over the same connections,
// without a failure; the answers tile the file, none asked for twice.
TEST_F(HttpTransportTest, AnswersShorterThanTheirPiecesKeepTheirBytes) {
    const std::int64_t size = 3 * kMiB, most = 100000;
    HttpTransport transport(Segmenting{100000, 4, kMiB, 262144});
    const std::string marker = nettest::marker("short");
    const std::string target = folder + "\\" + marker + ".bin";
    CountingListener listener;
    PartialFile partial;
    transport.fetchFile(https("/qvm/short.bin?" + marker), target, listener, partial);
    ASSERT_TRUE(partial.arrived.hold);
    EXPECT_EQ(partial.arrived.sha256, digestOf(nettest::pattern(static_cast<std::size_t>(size))));
    partial.arrived = online::ArrivedFile{};
    std::vector<std::pair<std::int64_t, std::int64_t>> answered;  // first byte, bytes
    for (const std::string& record : records(marker)) {
        EXPECT_NE(record.find("\"status\": 206"), std::string::npos) << record;
        const std::size_t at = record.find("\"bytes\": ");
        ASSERT_NE(at, std::string::npos) << record;
        answered.emplace_back(bytesOf(rangeOf(record)).first, std::stoll(record.substr(at + 9)));
        EXPECT_LE(answered.back().second, most) << record;
    }
    std::sort(answered.begin(), answered.end());
    std::int64_t next = 0;
    for (const auto& answer : answered) {
        EXPECT_EQ(answer.first, next);
        next = answer.first + answer.second;
    }
    EXPECT_EQ(next, size);
}

TEST_F(HttpTransportTest, ATransferThatKeepsBreakingOffIsResumedUntilWhole) {
    // Every answer of this file is cut after 500 000 bytes; each attempt is split into pieces, some of
    // which break, and every later attempt goes on from the bytes on disk without a gap.
    HttpTransport transport(Segmenting{kMiB, 4});
    const std::string marker = nettest::marker("resume");
    const std::string target = folder + "\\" + marker + ".bin";
    const std::string url = https("/qvm/dropfile.bin?" + marker);
    CountingListener listener;
    PartialFile partial;
    int failures = 0;
    std::vector<std::int64_t> resumedFrom;
    for (bool whole = false; !whole && failures < 12;) {
        try {
            resumedFrom.push_back(partial.bytes);
            transport.fetchFile(url, target, listener, partial);
            whole = true;
        } catch (const TransferError& error) {
            ++failures;
            EXPECT_EQ(error.errorId(), 713) << error.what();
            ASSERT_FALSE(partial.temporaryPath.empty());
            // What is kept is a true prefix of the file, held between the attempts.
            EXPECT_FALSE(changeable(partial.temporaryPath));
            ASSERT_TRUE(partial.incoming);
            const std::string kept = readThrough(partial.incoming->handle());
            EXPECT_GE(kept.size(), static_cast<std::size_t>(partial.bytes));
            EXPECT_TRUE(kept.substr(0, partial.bytes) == nettest::pattern(partial.bytes));
        }
    }
    // The digest of the whole is true although it was taken over several attempts and pieces.
    ASSERT_TRUE(partial.arrived.hold);
    EXPECT_EQ(partial.arrived.sha256, digestOf(nettest::pattern(3 * kMiB)));
    partial.arrived = online::ArrivedFile{};
    EXPECT_TRUE(testsupport::readTextFile(target) == nettest::pattern(3 * kMiB));
    EXPECT_GE(failures, 2);
    for (std::size_t i = 1; i < resumedFrom.size(); ++i) EXPECT_GT(resumedFrom[i], resumedFrom[i - 1]);
    // Every attempt asks first for a piece from where the last one left off (up to the bytes it left
    // further on, at most the largest piece), and splits the rest again.
    using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;
    const auto asksFirstPiece = [](const Ranges& seen, std::int64_t kept) {
        return std::find_if(seen.begin(), seen.end(), [&](const auto& range) {
                   return range.first == kept && range.second >= kept && range.second <= kept + kMiB - 1;
               }) != seen.end();
    };
    const auto rangesOf = [](const std::vector<std::string>& found) {
        Ranges ranges;
        for (const std::string& record : found) ranges.push_back(bytesOf(rangeOf(record)));
        return ranges;
    };
    const Ranges seen = rangesOf(settledRecords(marker, [&](const std::vector<std::string>& found) {
        const Ranges ranges = rangesOf(found);
        return std::all_of(resumedFrom.begin(), resumedFrom.end(),
                           [&](std::int64_t kept) { return asksFirstPiece(ranges, kept); });
    }));
    for (const std::int64_t kept : resumedFrom) EXPECT_TRUE(asksFirstPiece(seen, kept)) << kept;
    EXPECT_GT(seen.size(), 2 * resumedFrom.size());
}

// When a piece breaks, the pieces beside it that came ahead of the gap stay on disk, and the next attempt
// asks only for the bytes it does not have: a first piece up to them, then pieces around them. An attempt
// that starts over (as after a refused range) asks for everything again.
TEST_F(HttpTransportTest, BytesThatCameAheadOfABrokenPieceAreNotAskedForAgain) {
    const std::string served = nettest::siteFolder() + "\\served\\";
    struct Case {
        const char* file;  // the second request for it is cut
        bool decode;
        bool startOver;       // the second attempt starts from byte 0
        std::int64_t piece;   // longer than the bytes before the cut
        std::string content;  // what it holds, un-compressed
    };
    const std::string pattern = nettest::pattern(3 * kMiB);
    for (const Case& c :
         {Case{"gapfile.bin", false, false, 256 * 1024, pattern},
          Case{"gapslow.lzma", true, false, 512 * 1024, nettest::readFile(served + "slow.content")},
          Case{"gaprestart.bin", false, true, 256 * 1024, pattern}}) {
        SCOPED_TRACE(c.file);
        const std::int64_t piece = c.piece;
        HttpTransport transport(Segmenting{kMiB, 4, 2 * piece, piece});
        const std::string bytes = c.decode ? nettest::readFile(served + c.file) : pattern;
        const std::int64_t size = static_cast<std::int64_t>(bytes.size());
        const std::string first = nettest::marker("gap"), second = nettest::marker("gap");
        const std::string target = folder + "\\" + first + ".bin";
        CountingListener listener;
        PartialFile partial;
        partial.decodeWhileArriving = c.decode;
        EXPECT_THROW(transport.fetchFile(https("/qvm/" + std::string(c.file) + "?" + first), target, listener,
                                         partial),
                     TransferError);
        ASSERT_TRUE(partial.incoming);
        const ByteRanges kept = partial.incoming->aheadRanges();
        ASSERT_FALSE(kept.empty());
        const std::string onDisk = readThrough(partial.incoming->handle());
        std::int64_t keptBytes = 0;
        for (const auto& range : kept) {
            ASSERT_GT(range.first, partial.bytes);
            keptBytes += range.second - range.first;
            EXPECT_TRUE(onDisk.substr(range.first, range.second - range.first) ==
                        bytes.substr(range.first, range.second - range.first));
        }
        if (c.startOver) partial.bytes = 0;
        const std::int64_t gap = partial.bytes;

        testsupport::LogWatch log;
        transport.fetchFile(https("/qvm/" + std::string(c.file) + "?" + second), target, listener, partial);
        ASSERT_TRUE(partial.arrived.hold);
        EXPECT_EQ(partial.arrived.sha256, digestOf(bytes));
        EXPECT_EQ(listener.last, static_cast<std::int32_t>(size));
        if (c.decode) {
            ASSERT_TRUE(partial.arrived.decoding);
            DecodedFile decoded = partial.arrived.decoding->take();
            ASSERT_TRUE(decoded.file.isHeld());
            EXPECT_EQ(decoded.file.digest(), digestOf(c.content));
            decoded.file.deleteAndRelease();
        }
        partial.arrived = online::ArrivedFile{};
        EXPECT_TRUE(testsupport::readTextFile(target) == bytes);

        // The second attempt's first piece starts at the gap and ends where the kept bytes begin; its
        // requests leave every kept range out and add up to exactly what was missing. A package decoded as
        // it arrives splits after its first piece, the kept bytes right after it.
        const std::int64_t from = c.decode ? kept.front().first : gap;
        const std::string expectedLog =
            c.startOver ? "Downloading the " + std::to_string(size) +
                              " bytes from byte 0 on in pieces over 4 connections"
                        : "Downloading the " + std::to_string(size - from - keptBytes) + " bytes from byte " +
                              std::to_string(from) + " on that are not in " + std::to_string(kept.size()) +
                              " ranges already received, in pieces over 4 connections";
        EXPECT_TRUE(log.contains("INFO", expectedLog)) << expectedLog << "\n"
                                                       << testing::PrintToString(log.messages("INFO"));
        const std::int64_t missing = c.startOver ? size : size - gap - keptBytes;
        const auto bytesAsked = [](const std::vector<std::string>& found) {
            std::int64_t sum = 0;
            for (const std::string& record : found) {
                const auto range = bytesOf(rangeOf(record));
                sum += range.second - range.first + 1;
            }
            return sum;
        };
        std::vector<std::pair<std::int64_t, std::int64_t>> asked;
        for (const std::string& record : settledRecords(second, [&](const std::vector<std::string>& found) {
                 return bytesAsked(found) >= missing;
             })) {
            asked.push_back(bytesOf(rangeOf(record)));
            ASSERT_GE(asked.back().first, 0) << rangeOf(record);
        }
        ASSERT_FALSE(asked.empty());
        // The first piece is the one nearest the start, whenever its answer ended.
        EXPECT_EQ(*std::min_element(asked.begin(), asked.end()),
                  std::make_pair(gap, c.startOver ? piece - 1 : kept.front().first - 1));
        std::int64_t askedBytes = 0;
        for (const auto& range : asked) {
            askedBytes += range.second - range.first + 1;
            if (c.startOver) continue;
            for (const auto& have : kept) {
                EXPECT_TRUE(range.second < have.first || range.first >= have.second)
                    << range.first << "-" << range.second << " asks for kept " << have.first << "-"
                    << have.second;
            }
        }
        EXPECT_EQ(askedBytes, missing);
    }
}

// A package un-compressed as it arrives starts with one piece on one connection, and splits the rest only
// once its decoder is seen waiting for that connection; what it decoded is the package's content, pieces
// and all.
TEST_F(HttpTransportTest, APackageDecodedAsItArrivesSplitsWhenTheConnectionIsTheSlowerSide) {
    const std::int64_t probe = 512 * 1024;
    HttpTransport transport(Segmenting{kMiB, 4, probe});
    const std::string marker = nettest::marker("decoded");
    const std::string target = folder + "\\" + marker + ".msi";
    const std::string served = nettest::siteFolder() + "\\served\\";
    const std::string package = nettest::readFile(served + "slow.lzma");
    CountingListener listener;
    PartialFile partial;
    partial.decodeWhileArriving = true;
    testsupport::LogWatch log;
    transport.fetchFile(https("/qvm/slow.lzma?" + marker), target, listener, partial);
    ASSERT_TRUE(partial.arrived.hold);
    EXPECT_EQ(partial.arrived.sha256, digestOf(package));
    EXPECT_EQ(listener.last, static_cast<std::int32_t>(package.size()));
    ASSERT_TRUE(partial.arrived.decoding);
    DecodedFile decoded = partial.arrived.decoding->take();
    ASSERT_TRUE(decoded.file.isHeld());
    EXPECT_EQ(decoded.file.digest(), digestOf(nettest::readFile(served + "slow.content")));
    decoded.file.deleteAndRelease();
    EXPECT_TRUE(
        log.contains("INFO", "The un-compression waits for this connection; the rest comes over several"));
    // The first piece on its own, then the rest in closed pieces that cover it without a gap or overlap.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (const std::string& record : records(marker)) {
        ranges.push_back(bytesOf(rangeOf(record)));
        ASSERT_GE(ranges.back().first, 0) << rangeOf(record);
    }
    ASSERT_GE(ranges.size(), 3u);
    EXPECT_EQ(ranges.front(), std::make_pair(std::int64_t{0}, probe - 1));
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i) EXPECT_EQ(ranges[i].first, ranges[i - 1].second + 1);
    EXPECT_EQ(ranges.back().second, static_cast<std::int64_t>(package.size()) - 1);
    partial.arrived = online::ArrivedFile{};
}

// Pieces written at their place in any order, from several threads at once, are hashed and decoded as
// the one stream they make: bytes that come ahead wait on disk for the bytes before them.
TEST_F(HttpTransportTest, PiecesWrittenInAnyOrderAreHashedAndDecodedAsOneStream) {
    const std::string served = nettest::siteFolder() + "\\served\\";
    const std::string package = nettest::readFile(served + "slow.lzma");
    const std::string content = digestOf(nettest::readFile(served + "slow.content"));
    const std::int64_t piece = 65537;  // not a multiple of any buffer
    std::vector<std::int64_t> starts;
    for (std::int64_t at = 0; at < static_cast<std::int64_t>(package.size()); at += piece)
        starts.push_back(at);
    struct Case {
        const char* label;
        bool reversed;     // the last piece first
        unsigned threads;  // thread t writes pieces t, t + threads, ... in its order
    };
    for (const Case& c : {Case{"in order", false, 1}, Case{"last first", true, 1},
                          Case{"four threads", false, 4}, Case{"four threads, last first", true, 4}}) {
        SCOPED_TRACE(c.label);
        std::vector<std::int64_t> order = starts;
        if (c.reversed) std::reverse(order.begin(), order.end());
        const auto file = IncomingFile::create(folder, true);
        const auto write = [&](unsigned thread) {
            for (std::size_t i = thread; i < order.size(); i += c.threads) {
                const std::int64_t at = order[i];
                const DWORD size = static_cast<DWORD>(std::min<std::int64_t>(piece, package.size() - at));
                OVERLAPPED place{};
                place.Offset = static_cast<DWORD>(at);
                DWORD done = 0;
                ASSERT_TRUE(WriteFile(file->handle(), package.data() + at, size, &done, &place));
                file->written(at, package.data() + at, size);
            }
        };
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < c.threads; ++t) threads.emplace_back(write, t);
        write(0);
        for (std::thread& thread : threads) thread.join();
        const std::string target = folder + "\\" + nettest::marker("pieces") + ".msi";
        online::ArrivedFile arrived = file->arrive(target, static_cast<std::int64_t>(package.size()));
        EXPECT_EQ(arrived.sha256, digestOf(package));
        EXPECT_TRUE(readShared(target) == package);
        ASSERT_TRUE(arrived.decoding);
        DecodedFile decoded = arrived.decoding->take();
        ASSERT_TRUE(decoded.file.isHeld());
        EXPECT_EQ(decoded.file.digest(), content);
        decoded.file.deleteAndRelease();
        arrived = online::ArrivedFile{};
        EXPECT_TRUE(DeleteFileA(target.c_str()));
    }
}

TEST_F(HttpTransportTest, DiscardingRemovesWhatAFailedFileLeft) {
    HttpTransport transport;
    const std::string marker = nettest::marker("discard");
    CountingListener listener;
    PartialFile partial;
    EXPECT_THROW(
        transport.fetchFile(https("/qvm/dropfile.bin?" + marker), folder + "\\x.bin", listener, partial),
        TransferError);
    const std::string left = partial.temporaryPath;
    ASSERT_TRUE(FileUtils::exists(left));
    transport.discardPartial(partial);
    EXPECT_FALSE(FileUtils::exists(left));
    EXPECT_TRUE(partial.temporaryPath.empty());
    EXPECT_EQ(partial.bytes, 0);
}

}  // namespace
