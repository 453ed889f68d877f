#include "SegmentedFetch.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

namespace {

struct Segment {
    std::int64_t first = 0;
    std::int64_t length = 0;
    std::int64_t done = 0;  // written from `first` on, without a gap
};

class SharedProgress {
  public:
    SharedProgress(std::vector<Segment>& segments, std::int64_t base, std::int64_t total,
                   HttpConnection::ProgressListener& listener)
        : segments_(segments), base_(base), total_(total), listener_(listener) {}

    // Records `bytes` more for the segment and reports the sum; throws what the listener throws.
    void add(std::size_t segment, std::int64_t bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        segments_[segment].done += bytes;
        std::int64_t sum = base_;
        for (const Segment& each : segments_) sum += each.done;
        listener_.progress(clamp(sum), clamp(total_));
    }

  private:
    static std::int32_t clamp(std::int64_t value) {
        return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
    }
    std::mutex mutex_;
    std::vector<Segment>& segments_;
    const std::int64_t base_;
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

// Copies `segment.length` bytes of `response` to the segment's place; stops early when `stop` is set.
void copySegment(HttpConnection::Response& response, HANDLE file, std::size_t index,
                 std::vector<Segment>& segments, SharedProgress& progress, const std::atomic<bool>& stop,
                 const SegmentBytes& seen = SegmentBytes()) {
    std::vector<char> chunk(65536);
    const Segment& segment = segments[index];
    std::int64_t copied = 0;
    while (copied < segment.length && !stop) {
        const std::uint32_t want =
            static_cast<std::uint32_t>(std::min<std::int64_t>(segment.length - copied, chunk.size()));
        const std::uint32_t read = response.readContent(chunk.data(), want);
        if (read == 0) {
            MRX_THROW_OBJECT(HttpConnection::network_error(HttpConnection::kErrorReadFile,
                                                           "InternetReadFile failed",
                                                           ERROR_INTERNET_CONNECTION_ABORTED));
        }
        writeAt(file, segment.first + copied, chunk.data(), read);
        if (seen) seen(segment.first + copied, chunk.data(), read);
        copied += read;
        progress.add(index, read);
    }
}

}  // namespace

void fetchSegments(const std::string& url, HttpConnection::Response& response, void* file,
                   std::int64_t length, unsigned connections, HttpConnection::ProgressListener& listener,
                   std::int64_t& written, const SegmentBytes& leading, std::int64_t from) {
    const unsigned count = std::max(1u, connections);
    std::vector<Segment> segments(count);
    const std::int64_t rest = length - from;
    const std::int64_t size = (rest + count - 1) / count;
    for (unsigned i = 0; i < count; ++i) {
        segments[i].first = from + std::min<std::int64_t>(rest, size * i);
        segments[i].length = std::min<std::int64_t>(size, length - segments[i].first);
    }
    if (from == 0) {
        LOG_INFO("Downloading " << length << " bytes in " << count << " segments");
    } else {
        LOG_INFO("Downloading the " << rest << " bytes from byte " << from << " on in " << count
                                    << " segments");
    }
    SharedProgress progress(segments, from, length, listener);
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto guarded = [&](const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
            std::lock_guard<std::mutex> guard(failureLock);
            if (!failure) failure = std::current_exception();
            stop = true;
        }
    };
    std::vector<std::thread> others;
    for (unsigned i = 1; i < count && !stop; ++i) {
        if (segments[i].length == 0) continue;
        // A segment that gets no thread fails the transfer; the others stop and are waited for.
        guarded([&] {
            others.emplace_back([&, i] {
                guarded([&] {
                    HttpConnection connection(url);
                    connection.setAllowPlainHttp(true);
                    connection.setRange(segments[i].first, segments[i].first + segments[i].length - 1);
                    HttpConnection::Response part = HttpConnection::connect(connection, true);
                    std::int64_t first = -1, complete = -1;
                    if (!part.contentRange(first, complete) || first != segments[i].first ||
                        complete != length) {
                        MRX_THROW_OBJECT(HttpConnection::network_error(HttpConnection::kErrorReadFile,
                                                                       "Unexpected range in the answer",
                                                                       ERROR_INTERNET_INVALID_OPERATION));
                    }
                    copySegment(part, static_cast<HANDLE>(file), i, segments, progress, stop);
                });
            });
        });
    }
    guarded([&] { copySegment(response, static_cast<HANDLE>(file), 0, segments, progress, stop, leading); });
    for (std::thread& thread : others) thread.join();

    written = from;
    for (const Segment& segment : segments) {
        written += segment.done;
        if (segment.done < segment.length) break;
    }
    if (failure) std::rethrow_exception(failure);
}
