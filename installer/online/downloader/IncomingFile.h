#pragma once

// A downloaded file while it is written. It is created under a temporary name beside its target and
// held by its writer's handle from its creation on: no one else may write, rename or delete it, so
// the SHA-256 taken of its bytes as they are written stays true of the file. When complete it is
// renamed through the same handle, and handed over still held with its digest, so that the checks
// need not read it again.
// One thread appends at a time; pieces written at their place may come from several threads at once.
// The digest follows the bytes from the start without a gap, on a thread of this object's own, so
// that the transfer never waits for the digest: bytes that continue the hashed ones are hashed from a
// copy, and bytes that arrived ahead of them are read back once the bytes before them are in.
// A package the checks will un-compress can be decoded from the same bytes as they are hashed (see
// ArrivingDecode): the decoding then runs beside the transfer and is handed over with the file.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "online/Services.h"

class ArrivingDecode;
class HashSHA256;

class IncomingFile {
  public:
    // Creates an empty file "<directory>\mrx<number>.tmp"; with `decode`, its bytes are also decoded
    // as they are hashed, into "<that name>.out". Throws MrxError<SysError> or
    // MrxError<std::runtime_error> "cannot create temp file".
    static std::shared_ptr<IncomingFile> create(const std::string& directory, bool decode = false);
    ~IncomingFile();
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;

    const std::string& path() const noexcept { return path_; }
    // The writer's handle (a HANDLE), for writes at a place of their own (segments).
    void* handle() const noexcept { return handle_; }

    // Cuts the file to `length` bytes and places writing at its end; what was written ahead is dropped.
    // Cutting into what was hashed starts the digest over. Throws MrxError<SysError>.
    void cutTo(std::int64_t length);
    // Places writing at `length` and keeps the file as it is, with the bytes written ahead of the ones
    // from the start (see aheadRanges): a transfer resumed in pieces leaves them out. Throws
    // MrxError<SysError>.
    void placeAt(std::int64_t length);
    // The ranges [first, end) written ahead, past a gap after the bytes from the start, in order.
    std::vector<std::pair<std::int64_t, std::int64_t>> aheadRanges();
    // How many bytes from the start were written without a gap (all of them go to the digest).
    std::int64_t frontier();
    // Writes `size` bytes at the place of writing and hashes them. Throws MrxError<SysError>.
    void append(const void* data, std::size_t size);
    // Tells that `size` bytes were written at `offset` through the handle by other means; they are
    // hashed from a copy when they continue the hashed bytes, else read back when the bytes before
    // them have come (or by hashUpTo). May be called from several threads at once.
    void written(std::int64_t offset, const void* data, std::size_t size);
    // How long the decoding of the file as it arrives has waited for its bytes so far (0 without one).
    std::chrono::steady_clock::duration decodingWaited();
    // Hashes the bytes from the hashed ones up to `length` by reading them back through the handle:
    // the one read left for bytes that arrived out of order. What was written ahead past `length` is
    // kept, and hashed when it continues the bytes from the start. Throws MrxError<SysError>.
    void hashUpTo(std::int64_t length);

    // The file complete at `length` bytes: hashes what is left, renames it to `localPath` through
    // its handle (replacing a file there) and hands it over held, with its digest and, when it is
    // decoded as it arrives, the decoding (which goes on from there). This object then
    // holds nothing. Throws MrxError<SysError>; the file then stays under its temporary name, no longer
    // held, for discard() to delete.
    online::ArrivedFile arrive(const std::string& localPath, std::int64_t length);
    // Deletes the file through its handle. Never throws.
    void discard() noexcept;

  private:
    IncomingFile(std::string path, void* handle, bool decode);
    void restartDigest();
    // Starts the decoding of the bytes as they are hashed, when asked for and possible.
    void startDecoding() noexcept;
    // Gives bytes that continue the hashed ones to the digest and the decoding; without a decoding the
    // chunk's memory is kept for the next copy or read.
    void consume(std::vector<unsigned char> chunk);
    // A chunk of `size` bytes, its contents undefined: memory a consumed chunk left, when there is some
    // (fresh memory costs this system a page fault every 4 KiB, about as much as the copy itself).
    std::vector<unsigned char> buffer(std::size_t size);
    // Reads the bytes from `from` to `to` back through the handle and consumes them.
    void consumeWritten(std::int64_t from, std::int64_t to);
    // Work for the hashing thread: a copy of bytes, or (no bytes) a range to read back.
    struct Pending {
        std::vector<unsigned char> bytes;
        std::int64_t from = 0;
        std::int64_t to = 0;
    };
    // Hands the work to the hashing thread, the lock held; waits while kQueued are waiting, or while
    // the copies not yet hashed would pass kQueuedBytes (kQueuedBytesDecoded) with this one.
    void queue(std::unique_lock<std::mutex>& lock, Pending pending);
    // Hands the bytes written ahead that now continue the hashed ones to the hashing thread, the lock held.
    void queueAheadAtFrontier(std::unique_lock<std::mutex>& lock);
    // Waits until every queued chunk is in the digest; rethrows the hashing thread's failure.
    void drain();
    void stopHashing() noexcept;
    // Drops the decoding under way and stops the hashing thread.
    void stopDigestAndDecoding() noexcept;
    void hashQueued();

    static constexpr std::size_t kQueued = 8;
    // Copies are as large as the transfer's reads (up to 1 MiB), counted until they are hashed. Four
    // let the connection at the frontier go on reading while the hashing thread reads back the bytes
    // ahead (a frontier that waits delays the very bytes the digest needs next); with a decoding, whose
    // own queue sets the pace, two of its 256 KiB reads, for the memory.
    static constexpr std::size_t kQueuedBytes = 4 << 20;
    static constexpr std::size_t kQueuedBytesDecoded = 1 << 19;
    // Read back in pieces as large as the transfer's reads; for a decoding, the size of its queue.
    static constexpr std::size_t kReadBack = 1 << 20;
    static constexpr std::size_t kReadBackDecoded = 1 << 18;
    // Chunks kept for reuse: as many as can wait in the queue, and the one being hashed.
    static constexpr std::size_t kSpare = kQueuedBytes / kReadBack + 1;

    std::string path_;
    void* handle_;
    std::unique_ptr<HashSHA256> hash_;
    const bool decodes_;
    std::shared_ptr<ArrivingDecode> decode_;  // follows the digest: the same bytes, in the same order
    std::int64_t hashed_ = 0;  // bytes from the start given to the digest (some may still be queued)
    std::int64_t end_ = 0;     // the place of writing for append

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> queued_;
    std::size_t queuedBytes_ = 0;  // of the copies queued or being hashed
    // Bytes written ahead of the hashed ones, start to end, adjacent ones joined.
    std::map<std::int64_t, std::int64_t> ahead_;
    std::vector<std::vector<unsigned char>> spare_;  // consumed chunks' memory, for reuse
    bool busy_ = false;                              // the hashing thread holds a chunk
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread hasher_;
};
