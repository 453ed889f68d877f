/*
 * One decoder thread pulls bytes through read while the feeding thread pushes them in, and the two
 * meet in a queue guarded by one mutex, with one condition variable for every change. Three flags
 * end the exchange: the input is complete, the result is unwanted, or the decoder has stopped. run
 * keeps its output to itself until it publishes it under the lock, and take collects it after
 * joining the thread.
 */
#include "ArrivingDecode.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "ExtraUnCompression.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

ArrivingDecode::ArrivingDecode(std::string outputPath) : outputPath_(std::move(outputPath)) {
    // Started in the body, when every member is initialized, because the thread uses the mutex and
    // the queue right away.
    decoder_ = std::thread([this] { run(); });
}

ArrivingDecode::~ArrivingDecode() {
    // Must come before the join: a decoder waiting for bytes would otherwise never wake.
    abandon();
    if (decoder_.joinable()) decoder_.join();
    // Needed when the decoder finished before abandon was called, since run then stored its output
    // instead of deleting it.
    output_.file.deleteAndRelease();
}

void ArrivingDecode::feed(std::vector<unsigned char> chunk) {
    if (chunk.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue admits a chunk of any size; otherwise one above the limit would wait forever.
    // With 200000 of 262144 bytes queued, a chunk of 60000 enters and one of 70000 waits.
    changed_.wait(
        lock, [&] { return queued_.empty() || queuedBytes_ + chunk.size() <= kQueuedBytes || finished_; });
    if (finished_ || ended_) return;
    // Counted before the move, which empties the chunk.
    queuedBytes_ += chunk.size();
    queued_.push_back(std::move(chunk));
    changed_.notify_all();
}

void ArrivingDecode::feed(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    feed(std::vector<unsigned char>(bytes, bytes + size));
}

void ArrivingDecode::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void ArrivingDecode::abandon() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
}

DecodedFile ArrivingDecode::take() {
    end();
    // Joined without the lock, because run needs it to publish the output and would deadlock
    // against a holder.
    if (decoder_.joinable()) decoder_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(output_);
}

std::size_t ArrivingDecode::read(void* buffer, std::size_t capacity) {
    if (position_ == current_.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        waitingSince_ = std::chrono::steady_clock::now();
        waiting_ = true;
        changed_.wait(lock, [&] { return !queued_.empty() || ended_ || abandoned_; });
        waiting_ = false;
        waited_ += std::chrono::steady_clock::now() - waitingSince_;
        // Tested before the queue, so abandoning skips bytes still queued, whereas an ended stream
        // is drained before 0 reports its end.
        if (abandoned_) throw Abandoned{};
        if (queued_.empty()) return 0;
        current_ = std::move(queued_.front());
        queued_.pop_front();
        // The chunk being decoded no longer counts, so feed can refill the queue meanwhile.
        queuedBytes_ -= current_.size();
        position_ = 0;
        changed_.notify_all();
    }
    // A chunk of 100 bytes read with a capacity of 64 gives 64, then 36 without taking the lock.
    const std::size_t size = std::min(capacity, current_.size() - position_);
    std::memcpy(buffer, current_.data() + position_, size);
    position_ += size;
    return size;
}

std::chrono::steady_clock::duration ArrivingDecode::waited() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    return waited_ + (waiting_ ? now - waitingSince_ : std::chrono::steady_clock::duration{});
}

void ArrivingDecode::run() {
    const auto started = std::chrono::steady_clock::now();
    DecodedFile output;
    std::string failure;
    // An exception leaving a thread's function would end the process, so all are caught; Abandoned
    // leaves the failure text empty and is not logged.
    try {
        output = DecodeToNewFile(
            [this](void* buffer, std::size_t capacity) { return read(buffer, capacity); }, outputPath_);
    } catch (const Abandoned&) {
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    const auto seconds = [](std::chrono::steady_clock::duration duration) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 1000.0;
    };
    // Whether the decoder or the transfer set the pace shows in how long the decoder waited for bytes.
    if (output.file.isHeld()) {
        LOG_INFO("Un-compressed " << outputPath_ << " as it arrived in "
                                  << seconds(std::chrono::steady_clock::now() - started) << " s, "
                                  << seconds(waited_) << " s of them waiting for bytes");
    }
    if (!failure.empty()) {
        LOG_INFO("Un-compressing while the package arrived failed ("
                 << failure << "); it is un-compressed after its checks");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Releases a feed waiting for room that no further read would make.
    finished_ = true;
    queued_.clear();
    queuedBytes_ = 0;
    // Decided under the lock abandon takes: an earlier call has the output deleted here, a later
    // one finds it stored.
    if (abandoned_) {
        output.file.deleteAndRelease();
    } else {
        output_ = std::move(output);
    }
    changed_.notify_all();
}
