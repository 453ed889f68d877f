#include "SegmentedFetch.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "ReadSize.h"

namespace {

struct Piece {
    std::int64_t first = 0;
    std::int64_t length = 0;
    std::int64_t done = 0;  // written from `first` on, without a gap
};

class SharedProgress {
  public:
    SharedProgress(std::int64_t base, std::int64_t total, HttpConnection::ProgressListener& listener)
        : sum_(base), total_(total), listener_(listener) {}

    // Records `bytes` more and reports the sum; throws what the listener throws.
    void add(std::int64_t bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        sum_ += bytes;
        listener_.progress(clamp(sum_), clamp(total_));
    }

  private:
    static std::int32_t clamp(std::int64_t value) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
    }
    std::mutex mutex_;
    std::int64_t sum_;
    const std::int64_t total_;
    HttpConnection::ProgressListener& listener_;
};

void writeAt(HANDLE file, std::int64_t offset, const char* data, std::uint32_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, &at) || written != size) {
        MRX_THROW_OBJECT(SysError("WriteFile failed", GetLastError()));
    }
}

std::int64_t lengthOf(const ByteRanges& ranges) {
    std::int64_t length = 0;
    for (const auto& range : ranges) length += range.second - range.first;
    return length;
}

class PieceFetch {
  public:
    PieceFetch(const std::string& url, HANDLE file, std::int64_t length, const ByteRanges& kept,
               const Segmenting& segmenting, std::int64_t firstFree, SharedProgress& progress,
               const SegmentBytes& seen)
        : url_(url),
          file_(file),
          length_(length),
          kept_(kept),
          keptLeft_(lengthOf(kept)),
          connections_(std::max(1u, segmenting.connections)),
          most_(std::max<std::int64_t>(1, segmenting.piece)),
          least_(std::max<std::int64_t>(1, most_ / 16)),
          next_(firstFree),
          progress_(progress),
          seen_(seen) {}

    // The pieces taken so far, in the order of their places in the file; entries stay where they are.
    std::deque<Piece>& pieces() { return pieces_; }

    // Copies the piece's bytes from `response`; stops early when another connection failed. An answer
    // that ends, properly, before the piece does (a cache may answer a range with less) keeps its bytes,
    // and the rest of the piece is asked for in a request of its own, as long as each answer brings some.
    // `size` is the calling thread's own: it carries the pace of its connection from piece to piece.
    void copy(HttpConnection::Response& first, Piece& piece, ReadSize& size) {
        std::vector<char> chunk;
        HttpConnection::Response* response = &first;
        std::optional<HttpConnection::Response> more;
        std::int64_t answered = 0;  // bytes of the current answer
        while (piece.done < piece.length && !stop_) {
            const std::uint32_t want =
                static_cast<std::uint32_t>(std::min<std::int64_t>(piece.length - piece.done, size.next()));
            if (chunk.size() < want) chunk.resize(want);
            const auto started = std::chrono::steady_clock::now();
            const std::uint32_t read = response->readContent(chunk.data(), want);
            size.took(read, std::chrono::steady_clock::now() - started);
            if (read == 0) {
                if (answered == 0) {
                    MRX_THROW_OBJECT(HttpConnection::network_error(HttpConnection::kErrorReadFile,
                                                                   "InternetReadFile failed",
                                                                   ERROR_INTERNET_CONNECTION_ABORTED));
                }
                more.reset();
                more.emplace(
                    connectRange(url_, piece.first + piece.done, piece.first + piece.length - 1, length_));
                response = &*more;
                answered = 0;
                continue;
            }
            const std::int64_t at = piece.first + piece.done;
            writeAt(file_, at, chunk.data(), read);
            piece.done += read;
            answered += read;
            if (seen_) seen_(at, chunk.data(), read);
            progress_.add(read);
        }
    }

    // Takes the next piece: its connections' share of what no one has taken yet, at most the largest
    // piece and at least a sixteenth of it, so that the pieces shrink towards the end and the
    // connections finish together. Null when nothing is left or another connection failed.
    // A piece ends where bytes already in the file begin.
    Piece* take() {
        std::lock_guard<std::mutex> guard(piecesLock_);
        while (nextKept_ < kept_.size() && kept_[nextKept_].first <= next_) {
            next_ = std::max(next_, kept_[nextKept_].second);
            keptLeft_ -= kept_[nextKept_].second - kept_[nextKept_].first;
            ++nextKept_;
        }
        if (stop_ || next_ >= length_) return nullptr;
        const std::int64_t remaining = length_ - next_ - keptLeft_;
        const std::int64_t share = (remaining + connections_ - 1) / connections_;
        const std::int64_t until = nextKept_ < kept_.size() ? kept_[nextKept_].first : length_;
        const std::int64_t size = std::min(until - next_, std::max(least_, std::min(most_, share)));
        pieces_.push_back(Piece{next_, size});
        next_ += size;
        return &pieces_.back();
    }

    // Takes pieces one at a time, each over a request of its own; the requests go over the connection
    // the last one left alive.
    void takePieces(ReadSize& size) {
        while (Piece* piece = take()) {
            HttpConnection::Response part =
                connectRange(url_, piece->first, piece->first + piece->length - 1, length_);
            copy(part, *piece, size);
        }
    }

    // Runs `work`, keeping the first failure of all and stopping the others on it.
    void guarded(const std::function<void()>& work) noexcept {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> guard(failureLock_);
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
        }
    }

    void rethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    const std::string& url_;
    const HANDLE file_;
    const std::int64_t length_;
    const ByteRanges& kept_;
    std::size_t nextKept_ = 0;  // the first of `kept_` not yet passed
    std::int64_t keptLeft_;     // the bytes of `kept_` from nextKept_ on
    const std::int64_t connections_;
    const std::int64_t most_;
    const std::int64_t least_;
    std::mutex piecesLock_;
    std::deque<Piece> pieces_;  // a deque: taking a piece leaves the others' places as they were
    std::int64_t next_;         // the first byte no one has taken
    SharedProgress& progress_;
    const SegmentBytes& seen_;
    std::atomic<bool> stop_{false};
    std::mutex failureLock_;
    std::exception_ptr failure_;
};

}  // namespace

void throwUnexpectedRange() {
    MRX_THROW_OBJECT(HttpConnection::network_error(
        HttpConnection::kErrorReadFile, "Unexpected range in the answer", ERROR_INTERNET_INVALID_OPERATION));
}

HttpConnection::Response connectRange(const std::string& url, std::int64_t first, std::int64_t last,
                                      std::int64_t length) {
    HttpConnection connection(url);
    connection.setAllowPlainHttp(true);
    connection.setRange(first, last);
    HttpConnection::Response answer = HttpConnection::connect(connection, true);
    std::int64_t answeredFirst = -1, answeredLength = -1;
    if (!answer.contentRange(answeredFirst, answeredLength) || answeredFirst != first ||
        answeredLength != length) {
        throwUnexpectedRange();
    }
    return answer;
}

void fetchPieces(const std::string& url, HttpConnection::Response* lead, std::int64_t from,
                 std::int64_t leadEnd, void* file, std::int64_t length, const ByteRanges& kept,
                 const Segmenting& segmenting, HttpConnection::ProgressListener& listener,
                 std::int64_t& written, const SegmentBytes& seen) {
    const unsigned connections = std::max(1u, segmenting.connections);
    if (!lead) leadEnd = from;
    const std::int64_t inFile = from + lengthOf(kept);
    if (inFile > from) {
        LOG_INFO("Downloading the " << (length - inFile) << " bytes from byte " << from
                                    << " on that are not in " << kept.size()
                                    << " ranges already received, in pieces over " << connections
                                    << " connections");
    } else {
        LOG_INFO("Downloading the " << (length - from) << " bytes from byte " << from << " on in pieces over "
                                    << connections << " connections");
    }
    SharedProgress progress(inFile, length, listener);
    PieceFetch fetch(url, static_cast<HANDLE>(file), length, kept, segmenting, leadEnd, progress, seen);
    Piece* first = nullptr;
    if (lead) {
        fetch.pieces().push_back(Piece{from, leadEnd - from});
        first = &fetch.pieces().back();
    }
    std::vector<std::thread> others;
    const std::int64_t rest = length - leadEnd;
    const std::size_t helpers = static_cast<std::size_t>(std::min<std::int64_t>(connections - 1, rest));
    for (std::size_t i = 0; i < helpers; ++i) {
        // A connection that gets no thread fails the transfer; the others stop and are waited for.
        fetch.guarded([&] {
            others.emplace_back([&] {
                ReadSize size(segmenting.largestRead);
                fetch.guarded([&] { fetch.takePieces(size); });
            });
        });
    }
    ReadSize size(segmenting.largestRead);
    fetch.guarded([&] {
        if (lead) {
            fetch.copy(*lead, *first, size);
            // Read to its end, the answer lets its connection go back to be used again.
            HttpConnection::Response finished = std::move(*lead);
        }
        fetch.takePieces(size);
    });
    for (std::thread& thread : others) thread.join();

    // The pieces and the ranges kept, in the order of their places, from `from` on while there is no gap.
    ByteRanges inOrder(kept);
    for (const Piece& piece : fetch.pieces()) {
        if (piece.done > 0) inOrder.emplace_back(piece.first, piece.first + piece.done);
    }
    std::sort(inOrder.begin(), inOrder.end());
    written = from;
    for (const auto& range : inOrder) {
        if (range.first > written) break;
        written = std::max(written, range.second);
    }
    fetch.rethrowFailure();
    LOG_INFO("Downloaded the bytes from byte " << from << " on in " << fetch.pieces().size() << " pieces");
}
