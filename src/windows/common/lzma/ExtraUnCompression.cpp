#include "ExtraUnCompression.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "LzmaAloneDecoder.h"
#include "errors/SysError.h"
#include "errors/UniqueHandle.h"
#include "errors/MrxError.h"
#include "ipc/ParallelRegions.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

// The decoded output, held by its writer's handle from its creation until it is renamed into the
// package's place through the same handle.
class OutputFile {
  public:
    explicit OutputFile(const std::string& path)
        : path_(path),
          handle_(CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (!handle_) MRX_THROW_OBJECT(SysError("CreateFile(" + path + ") failed", GetLastError()));
        HeldFile::deleteUnlessRenamed(handle_.get(), path);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (size > 0) {
            DWORD written = 0;
            const DWORD piece = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
            if (!WriteFile(handle_.get(), bytes, piece, &written, nullptr) || written == 0) {
                MRX_THROW_OBJECT(SysError("WriteFile() failed", GetLastError()));
            }
            bytes += written;
            size -= written;
        }
    }
    // The file, still held, as a HeldFile under its own path; this object then holds nothing.
    HeldFile hold() { return HeldFile::adopt(path_, handle_.release()); }

  private:
    std::string path_;
    OwnedHandle handle_;
};

// Writes and hashes the decoded bytes on two threads of its own, so that the decoder never waits for
// the disk or the digests: one writes the blocks and takes the file's digest, the other the regions'.
// Blocks of 256 KiB, at most kBlocks of them in flight: while the package still arrives the decoder
// shares the memory with the transfer.
class OutputPipeline {
  public:
    OutputPipeline(OutputFile& file, HashSHA256& hash, std::vector<std::string>& regions)
        : file_(file), hash_(hash), regions_(regions) {
        for (std::size_t i = 0; i < kBlocks; ++i) {
            blocks_[i].reserve(kBlockSize);
            free_.push_back(i);
        }
        current_ = take();
        writer_ = std::thread([this] { work(kWriter); });
        regionHasher_ = std::thread([this] { work(kRegionHasher); });
    }
    ~OutputPipeline() {
        stop();
        join();
    }
    OutputPipeline(const OutputPipeline&) = delete;
    OutputPipeline& operator=(const OutputPipeline&) = delete;

    void append(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (size > 0) {
            std::vector<unsigned char>& block = blocks_[current_];
            const std::size_t piece = std::min(size, kBlockSize - block.size());
            block.insert(block.end(), bytes, bytes + piece);
            bytes += piece;
            size -= piece;
            if (block.size() == kBlockSize) {
                handOver();
                current_ = take();
            }
        }
    }

    // Waits until everything was written and hashed; rethrows a worker's failure.
    void finish() {
        if (!blocks_[current_].empty()) handOver();
        stop();
        join();
        if (failure_) std::rethrow_exception(failure_);
        if (regionBytes_ > 0) regions_.push_back(region_->getValue());
        region_.reset();
    }

  private:
    static constexpr std::size_t kBlockSize = 1 << 18;
    static constexpr std::size_t kBlocks = 4;
    static_assert(DecodedFile::kRegionSize % kBlockSize == 0, "regions end where blocks end");
    enum Worker { kWriter = 0, kRegionHasher = 1, kWorkers = 2 };

    std::size_t take() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !free_.empty() || failure_; });
        if (failure_) std::rethrow_exception(failure_);
        const std::size_t block = free_.back();
        free_.pop_back();
        blocks_[block].clear();
        return block;
    }
    void handOver() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
        pending_[current_] = kWorkers;
        for (auto& queue : full_) queue.push_back(current_);
        changed_.notify_all();
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    void join() {
        if (writer_.joinable()) writer_.join();
        if (regionHasher_.joinable()) regionHasher_.join();
    }
    void hashRegions(const std::vector<unsigned char>& block) {
        if (!region_) region_ = std::make_unique<HashSHA256>();
        region_->hashData(block.data(), block.size());
        regionBytes_ += block.size();
        if (regionBytes_ == DecodedFile::kRegionSize) {
            regions_.push_back(region_->getValue());
            region_.reset();
            regionBytes_ = 0;
        }
    }
    void work(Worker worker) {
        std::deque<std::size_t>& queue = full_[worker];
        for (;;) {
            std::size_t block = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return !queue.empty() || stopping_ || failure_; });
                if (failure_ || queue.empty()) return;
                block = queue.front();
                queue.pop_front();
            }
            try {
                const std::vector<unsigned char>& bytes = blocks_[block];
                if (worker == kWriter) {
                    file_.write(bytes.data(), bytes.size());
                    hash_.hashData(bytes.data(), bytes.size());
                } else {
                    hashRegions(bytes);
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_[block] == 0) free_.push_back(block);
            changed_.notify_all();
        }
    }

    OutputFile& file_;
    HashSHA256& hash_;
    std::vector<std::string>& regions_;
    std::unique_ptr<HashSHA256> region_;  // the region hasher's own until finish
    std::size_t regionBytes_ = 0;
    std::vector<unsigned char> blocks_[kBlocks];
    std::size_t pending_[kBlocks] = {};  // workers yet to take the block
    std::size_t current_ = 0;            // the block the decoder fills
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> full_[kWorkers];
    std::vector<std::size_t> free_;
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::thread writer_;
    std::thread regionHasher_;
};

}  // namespace

DecodedFile DecodeToNewFile(const lzma::ReadFunction& read, const std::string& outputPath) {
    OutputFile output(outputPath);
    HashSHA256 written;
    DecodedFile decoded;
    try {
        OutputPipeline pipeline(output, written, decoded.regions);
        decoded.size =
            lzma::decodeAlone(read, [&](const void* data, std::size_t size) { pipeline.append(data, size); });
        pipeline.finish();
    } catch (...) {
        output.hold().deleteAndRelease();
        throw;
    }
    decoded.file = output.hold();
    decoded.file.setDigest(written.getValue());
    return decoded;
}

namespace {

// Decodes the held package into `outputPath`; returns the output still held by its writer, with its
// digests.
DecodedFile decodeInto(const HeldFile& package, const std::string& outputPath) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(package.handle(), start, nullptr, FILE_BEGIN)) {
        MRX_THROW_OBJECT(SysError("SetFilePointerEx(" + package.path() + ") failed", GetLastError()));
    }
    return DecodeToNewFile(
        [&](void* buffer, std::size_t capacity) -> std::size_t {
            DWORD read = 0;
            if (!ReadFile(package.handle(), buffer, static_cast<DWORD>(capacity), &read, nullptr)) {
                MRX_THROW_OBJECT(SysError("ReadFile(" + package.path() + ") failed", GetLastError()));
            }
            return read;
        },
        outputPath);
}

// The Windows Installer waits for the read-back: up to 8 regions at once halve it on a 56 MB package
// against 4, for 256 KiB of buffer each.
constexpr std::size_t kReadBackThreads = 8;

// Whether the held file is `decoded.size` bytes whose regions have the digests taken as they were
// written, reading several regions at a time. Throws MrxError<SysError>.
bool matchesRegions(const HeldFile& file, const DecodedFile& decoded) {
    const std::uint64_t regionSize = DecodedFile::kRegionSize;
    const std::size_t count = static_cast<std::size_t>((decoded.size + regionSize - 1) / regionSize);
    if (file.size() != decoded.size || decoded.regions.size() != count) return false;
    return ipc::allInParallel(count, kReadBackThreads, [&](std::uint64_t index) {
        const std::uint64_t first = index * regionSize;
        HashSHA256 hash;
        hash.hashRange(file, first, std::min(regionSize, decoded.size - first));
        return hash.getValue() == decoded.regions[static_cast<std::size_t>(index)];
    });
}

// Puts `output` (the decoded content, held by its writer, with its digests) in the package's place,
// deleting the package through its hold; `package` then holds the content for reading. False when the
// bytes read back through the new hold are not those decoded (the file is then gone). Throws
// MrxError<SysError>.
bool replacePackage(HeldFile& package, DecodedFile& output) {
    const std::string packagePath = package.path();
    const std::string decodedDigest = output.file.digest();
    package.deleteAndRelease();
    // Through the writer's handle: what takes the package's place is the file just written.
    output.file.renameTo(packagePath);
    // The Windows Installer and the loader deny write sharing, so the writer's hold must give way to
    // a reader's, and nothing closes the moment between the two: the bytes are read once more
    // through the new hold and must be those decoded.
    output.file.release();
    package = HeldFile::open(packagePath);
    if (matchesRegions(package, output)) {
        package.setDigest(decodedDigest);
        return true;
    }
    LOG_ERROR("\"" << packagePath << "\" changed between its un-compression and its hold");
    package.release();
    DeleteFileA(packagePath.c_str());
    SetLastError(ERROR_INVALID_DATA);
    return false;
}

}  // namespace

bool ExtraUnCompression(const std::string& workDirectory, HeldFile& package, DecodedFile* decoded) {
    std::string outputPath;
    // Hand-written: a failure also lets the package go and deletes the decoded file.
    try {
        if (workDirectory.empty() || !package.isHeld()) {
            if (decoded) decoded->file.deleteAndRelease();
            package.release();
            return false;
        }
        bool done = false;
        // Hand-written: each kind of failure leaves its own last-error code for the caller's record.
        try {
            if (decoded && decoded->file.isHeld()) {
                outputPath = decoded->file.path();
                done = replacePackage(package, *decoded);
            } else {
                outputPath = tstrings::format("%s\\msi.tmp", workDirectory.c_str());
                if (GetFileAttributesA(outputPath.c_str()) != INVALID_FILE_ATTRIBUTES &&
                    !DeleteFileA(outputPath.c_str())) {
                    logit(tstrings::format(
                        "ExtraUnCompression: Unable to delete temporary un-compressed file: %s",
                        outputPath.c_str()));
                    package.release();
                    return false;
                }
                DecodedFile output = decodeInto(package, outputPath);
                done = replacePackage(package, output);
            }
        } catch (const lzma::DecodeError& error) {
            logCaughtException(error, MRX_HERE);
            SetLastError(ERROR_INVALID_DATA);
        } catch (const SysError& error) {
            logCaughtException(error, MRX_HERE);
            SetLastError(error.errorCode());
        } catch (const std::exception& error) {
            logCaughtException(error, MRX_HERE);
            SetLastError(ERROR_GEN_FAILURE);
        }
        if (done) return true;
        const DWORD code = GetLastError();
        package.release();
        if (decoded) decoded->file.deleteAndRelease();
        DeleteFileA(outputPath.c_str());
        logit(tstrings::format("ExtraUnCompression: Failed with error %d", static_cast<int>(code)));
        return false;
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    if (decoded) decoded->file.deleteAndRelease();
    package.release();
    return false;
}
