#include "IncomingFile.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "lzma/ArrivingDecode.h"
#include "files/FileUtils.h"
#include "online/files/InstallerFiles.h"
#include "errors/HandleClosers.h"
#include "crypto/HashSHA256.h"
#include "crypto/HeldFile.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace {

constexpr DWORD kAttempts = 100;

void moveTo(HANDLE handle, std::int64_t offset, const std::string& path) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) {
        MRX_THROW_OBJECT(SysError("SetFilePointerEx(" + path + ") failed", GetLastError()));
    }
}

}  // namespace

std::shared_ptr<IncomingFile> IncomingFile::create(const std::string& directory, bool decode) {
    const DWORD base = GetTickCount();
    for (DWORD i = 0; i < kAttempts; ++i) {
        const std::string candidate = FileUtils::join(directory, "mrx" + std::to_string(base + i) + ".tmp");
        // Reading through the same handle serves the digest's catching up and the un-compression;
        // delete access serves the rename. Others may read, nothing more.
        HANDLE handle = CreateFileA(candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            LOG_TRACE("Created [" << candidate << "] file");
            HeldFile::deleteUnlessRenamed(handle, candidate);
            try {
                return std::shared_ptr<IncomingFile>(new IncomingFile(candidate, handle, decode));
            } catch (...) {
                CloseHandle(handle);
                DeleteFileA(candidate.c_str());
                throw;
            }
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            MRX_THROW_OBJECT(SysError("CreateFile(" + candidate + ") failed", code));
        }
    }
    MRX_THROW(std::runtime_error, "cannot create temp file");
}

IncomingFile::IncomingFile(std::string path, void* handle, bool decode)
    : path_(std::move(path)), handle_(handle), hash_(std::make_unique<HashSHA256>()), decodes_(decode) {
    startDecoding();
}

void IncomingFile::startDecoding() noexcept {
    if (!decodes_) return;
    if (!runLogged<std::exception>(MRX_SITE,
                                   [&] { decode_ = std::make_shared<ArrivingDecode>(path_ + ".out"); })) {
        // The package is then un-compressed after its checks, as the other packages are.
        decode_.reset();
    }
}

IncomingFile::~IncomingFile() {
    stopDigestAndDecoding();
    closeHANDLE(handle_);
}

void IncomingFile::stopDigestAndDecoding() noexcept {
    // The decoder first, so that the hashing thread need not wait for it to take the last bytes.
    if (decode_) decode_->abandon();
    stopHashing();
    decode_.reset();
}

void IncomingFile::consume(std::vector<unsigned char> chunk) {
    hash_->hashData(chunk.data(), chunk.size());
    if (decode_) {
        if (chunk.size() <= kReadBackDecoded) {
            decode_->feed(std::move(chunk));
            return;
        }
        // In pieces the size of the decoder's queue: a whole large read waiting there would double what
        // the transfer holds in memory while the decoder sets the pace.
        for (std::size_t at = 0; at < chunk.size(); at += kReadBackDecoded) {
            decode_->feed(chunk.data() + at, std::min(kReadBackDecoded, chunk.size() - at));
        }
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < kSpare) spare_.push_back(std::move(chunk));
}

std::vector<unsigned char> IncomingFile::buffer(std::size_t size) {
    std::vector<unsigned char> chunk;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
            chunk = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // Sizes only shrink once the transfer's reads have grown: resizing then writes nothing.
    chunk.resize(size);
    return chunk;
}

void IncomingFile::restartDigest() {
    stopDigestAndDecoding();
    startDecoding();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.clear();
        queuedBytes_ = 0;
        ahead_.clear();
        failure_ = nullptr;
        stopping_ = false;
    }
    hash_ = std::make_unique<HashSHA256>();
    hashed_ = 0;
}

void IncomingFile::queue(std::unique_lock<std::mutex>& lock, Pending pending) {
    if (failure_) std::rethrow_exception(failure_);
    const std::size_t size = pending.bytes.size();
    const std::size_t bound = decodes_ ? kQueuedBytesDecoded : kQueuedBytes;
    changed_.wait(lock, [&] {
        return (queued_.size() < kQueued && (queuedBytes_ == 0 || queuedBytes_ + size <= bound)) || failure_;
    });
    if (failure_) std::rethrow_exception(failure_);
    queuedBytes_ += size;
    queued_.push_back(std::move(pending));
    changed_.notify_all();
    if (!hasher_.joinable()) hasher_ = std::thread([this] { hashQueued(); });
}

void IncomingFile::hashQueued() {
    for (;;) {
        Pending pending;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !queued_.empty() || stopping_; });
            if (queued_.empty()) return;
            pending = std::move(queued_.front());
            queued_.pop_front();
            busy_ = true;
        }
        const std::size_t copied = pending.bytes.size();
        try {
            if (!pending.bytes.empty()) {
                consume(std::move(pending.bytes));
            } else {
                consumeWritten(pending.from, pending.to);
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::current_exception();
            queued_.clear();
            queuedBytes_ = 0;
            busy_ = false;
            changed_.notify_all();
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        queuedBytes_ -= copied;
        busy_ = false;
        changed_.notify_all();
    }
}

void IncomingFile::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (queued_.empty() && !busy_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
}

void IncomingFile::stopHashing() noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (hasher_.joinable()) hasher_.join();
}

void IncomingFile::cutTo(std::int64_t length) {
    moveTo(handle_, length, path_);
    if (!SetEndOfFile(handle_)) {
        MRX_THROW_OBJECT(SysError("SetEndOfFile(" + path_ + ") failed", GetLastError()));
    }
    end_ = length;
    {
        // What was written ahead is read back by hashUpTo, if it is still there.
        std::lock_guard<std::mutex> lock(mutex_);
        ahead_.clear();
    }
    if (length < hashed_) restartDigest();
}

void IncomingFile::placeAt(std::int64_t length) {
    moveTo(handle_, length, path_);
    end_ = length;
}

std::vector<std::pair<std::int64_t, std::int64_t>> IncomingFile::aheadRanges() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {ahead_.begin(), ahead_.end()};
}

std::int64_t IncomingFile::frontier() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hashed_;
}

void IncomingFile::append(const void* data, std::size_t size) {
    DWORD done = 0;
    if (!WriteFile(handle_, data, static_cast<DWORD>(size), &done, nullptr) || done != size) {
        MRX_THROW_OBJECT(SysError("WriteFile(" + path_ + ") failed", GetLastError()));
    }
    written(end_, data, size);
    end_ += static_cast<std::int64_t>(size);
}

void IncomingFile::written(std::int64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::int64_t end = offset + static_cast<std::int64_t>(size);
    std::unique_lock<std::mutex> lock(mutex_);
    if (offset != hashed_) {
        if (offset < hashed_ || size == 0) return;
        auto next = ahead_.lower_bound(offset);
        if (next != ahead_.begin() && std::prev(next)->second == offset) {
            std::prev(next)->second = end;
        } else {
            ahead_.emplace_hint(next, offset, end);
        }
        return;
    }
    // No other thread writes these bytes, nor those ahead that follow them, and only the writer at the
    // frontier moves it: the place stays ours while the copy is made without the lock and while the
    // queue makes us wait.
    lock.unlock();
    std::vector<unsigned char> copy = buffer(size);
    // Through memcpy: the copy of a range inlined by the size-optimised build moves one byte at a
    // time, which costs the transfer a tenth of its time.
    if (size > 0) std::memcpy(copy.data(), bytes, size);
    lock.lock();
    queue(lock, Pending{std::move(copy)});
    hashed_ = end;
    queueAheadAtFrontier(lock);
}

void IncomingFile::queueAheadAtFrontier(std::unique_lock<std::mutex>& lock) {
    while (!ahead_.empty() && ahead_.begin()->first <= hashed_) {
        const std::int64_t to = ahead_.begin()->second;
        ahead_.erase(ahead_.begin());
        if (to <= hashed_) continue;
        queue(lock, Pending{{}, hashed_, to});
        hashed_ = to;
    }
}

std::chrono::steady_clock::duration IncomingFile::decodingWaited() {
    return decode_ ? decode_->waited() : std::chrono::steady_clock::duration{};
}

void IncomingFile::consumeWritten(std::int64_t from, std::int64_t to) {
    // Each piece read goes to the digest and the decoding as it is, without a copy; pieces for a
    // decoding are the size of its queue, which bounds the memory they hold.
    const std::size_t piece = decode_ ? kReadBackDecoded : kReadBack;
    while (from < to) {
        const DWORD want = static_cast<DWORD>(std::min<std::int64_t>(to - from, piece));
        std::vector<unsigned char> chunk = buffer(want);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD read = 0;
        if (!ReadFile(handle_, chunk.data(), want, &read, &at)) {
            MRX_THROW_OBJECT(SysError("ReadFile(" + path_ + ") failed", GetLastError()));
        }
        if (read == 0) MRX_THROW_OBJECT(SysError("ReadFile(" + path_ + ") failed", ERROR_HANDLE_EOF));
        chunk.resize(read);
        consume(std::move(chunk));
        from += read;
    }
}

void IncomingFile::hashUpTo(std::int64_t length) {
    drain();
    if (hashed_ < length) {
        consumeWritten(hashed_, length);
        // A positioned read moves the place of writing; put it back.
        moveTo(handle_, end_, path_);
        std::lock_guard<std::mutex> lock(mutex_);
        hashed_ = length;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    queueAheadAtFrontier(lock);
}

online::ArrivedFile IncomingFile::arrive(const std::string& localPath, std::int64_t length) {
    hashUpTo(length);
    stopHashing();
    if (hashed_ != length) {
        MRX_THROW(std::logic_error, path_ << ": " << hashed_ << " bytes hashed of " << length);
    }
    const std::string digest = hash_->getValue();
    if (decode_) decode_->end();
    // From here the hold owns the handle; when the rename fails it closes it, and the discard deletes
    // the file by its temporary name.
    auto held = std::make_shared<HeldFile>(HeldFile::adopt(path_, handle_, digest));
    handle_ = nullptr;
    held->renameTo(localPath);
    return online::ArrivedFile{localPath, digest, std::move(held), std::move(decode_)};
}

void IncomingFile::discard() noexcept {
    stopDigestAndDecoding();
    if (!handle_) {
        if (MayDeleteInUserFolder(path_)) FileUtils::deleteFile(path_, false);
        return;
    }
    HeldFile held = HeldFile::adopt(path_, handle_);
    handle_ = nullptr;
    held.deleteAndRelease();
}
