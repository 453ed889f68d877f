#pragma once

// Un-compresses a package while its bytes arrive, on a thread of its own. The downloader hands over
// the bytes in order as it hashes them, so that decoding overlaps the transfer instead of following
// it, and the compressed file is not read again for it. The bytes are not checked yet: the output is
// for use only once the digest of the same bytes has matched (see ExtraUnCompression).
// What the decoder has not taken yet waits in a bounded queue: a decoder slower than the network holds
// the transfer back rather than letting the memory grow.
// feed and end belong to one thread at a time; take to any one thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ExtraUnCompression.h"

class ArrivingDecode {
  public:
    // Starts decoding into the new file `outputPath`.
    explicit ArrivingDecode(std::string outputPath);
    // Stops the decoder and deletes an output that was not taken. Never throws.
    ~ArrivingDecode();
    ArrivingDecode(const ArrivingDecode&) = delete;
    ArrivingDecode& operator=(const ArrivingDecode&) = delete;

    // The next bytes of the stream; waits while kQueuedBytes wait. Once the decoder has stopped
    // (its stream ended, it failed, or abandon was called) bytes are dropped.
    void feed(std::vector<unsigned char> chunk);
    void feed(const void* data, std::size_t size);
    // No more bytes come: a stream not ended by then fails as truncated.
    void end();
    // How long the decoder has waited for bytes so far, the wait under way included.
    std::chrono::steady_clock::duration waited();
    // Stops the decoder without waiting for its input to be decoded.
    void abandon() noexcept;
    // Ends the input, waits for the decoder and hands over its output, held by its writer with its
    // digests. Not held when the decoding failed or was abandoned (a failure is logged). The output is
    // handed over once.
    DecodedFile take();

  private:
    struct Abandoned {};
    void run();
    std::size_t read(void* buffer, std::size_t capacity);

    static constexpr std::size_t kQueuedBytes = 1 << 18;

    const std::string outputPath_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<unsigned char>> queued_;
    std::size_t queuedBytes_ = 0;
    bool ended_ = false;
    bool abandoned_ = false;
    bool finished_ = false;  // the decoder has stopped
    DecodedFile output_;
    // The decoder thread's own: the chunk it reads from and how far.
    std::vector<unsigned char> current_;
    std::size_t position_ = 0;
    std::chrono::steady_clock::duration waited_{};
    std::chrono::steady_clock::time_point waitingSince_{};  // while it waits
    bool waiting_ = false;
    std::thread decoder_;
};
