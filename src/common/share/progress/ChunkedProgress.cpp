/*
 * Converts progress inside one weighted chunk into a position on the target's scale. The sizes of
 * the chunks before cursor_ are summed in done_, inChunk_ is the part reached in the current one,
 * and update() passes on their share of total_. Public methods take the lock and leave the actual
 * move to completeCurrent() or update(), which rely on it being held. Because setChunkPositionIf()
 * calls setChunkPosition() with the lock held, ipc::Mutex must let its owner take it again.
 */
#include "progress/ChunkedProgress.h"

#include "progress/Operations.h"

namespace progress {

std::vector<Chunk> ChunkedProgress::chunksFor(const std::vector<OperationWeight>& operations) {
    std::vector<Chunk> chunks;
    chunks.reserve(operations.size());
    for (const OperationWeight& operation : operations) {
        chunks.push_back({operation.id, operation.durationSeconds * 1000u});
    }
    return chunks;
}

ChunkedProgress::ChunkedProgress(std::vector<Chunk> chunks, ProgressUpdater& target)
    : chunks_(std::move(chunks)), target_(target), range_(target.range()) {
    // Sums the member, because the parameter has already been moved from.
    for (const Chunk& chunk : chunks_) total_ += chunk.size;
    if (!chunks_.empty()) chunkSize_ = chunks_.front().size;
}

std::uint32_t ChunkedProgress::position() const {
    ipc::Mutex::Lock lock(lock_);
    return done_ + inChunk_;
}

std::uint32_t ChunkedProgress::range() const { return total_; }

void ChunkedProgress::setChunkPosition(std::uint32_t inChunk) {
    ipc::Mutex::Lock lock(lock_);
    if (cursor_ >= chunks_.size()) return;
    // An oversized value completes this chunk only; the excess is not carried into the next one.
    if (inChunk >= chunkSize_) {
        completeCurrent();
    } else if (inChunk != inChunk_) {
        inChunk_ = inChunk;
        update();
    }
}

bool ChunkedProgress::setChunkPositionIf(std::int32_t id, std::uint32_t inChunk) {
    ipc::Mutex::Lock lock(lock_);
    // The id test and the move share one lock, so a late timer tick cannot put the old operation's
    // elapsed time into the next chunk.
    if (cursor_ >= chunks_.size() || chunks_[cursor_].id != id) return false;
    setChunkPosition(inChunk);
    return true;
}

void ChunkedProgress::completeChunk() {
    ipc::Mutex::Lock lock(lock_);
    if (cursor_ < chunks_.size()) completeCurrent();
}

bool ChunkedProgress::moveTo(std::int32_t id) {
    ipc::Mutex::Lock lock(lock_);
    // The end position is the goal for id 0 and, for other ids, the sign that nothing was found.
    std::size_t found = chunks_.size();
    if (id != 0) {
        for (std::size_t i = cursor_; i < chunks_.size(); ++i) {
            if (chunks_[i].id == id) {
                found = i;
                break;
            }
        }
        if (found == chunks_.size()) return false;
    }
    while (cursor_ < found) completeCurrent();
    return true;
}

bool ChunkedProgress::isAhead(std::int32_t id) const {
    ipc::Mutex::Lock lock(lock_);
    for (std::size_t i = cursor_; i < chunks_.size(); ++i) {
        if (chunks_[i].id == id) return true;
    }
    return false;
}

std::int32_t ChunkedProgress::currentChunkId() const {
    ipc::Mutex::Lock lock(lock_);
    return cursor_ < chunks_.size() ? chunks_[cursor_].id : 0;
}

void ChunkedProgress::update() {
    const std::uint32_t value = done_ + inChunk_;
    // Also catches a total of 0, which would otherwise be the divisor below.
    if (value == total_) {
        target_.done();
        return;
    }
    // 20000 of 135000 on a range of 100 gives 14.8, rounded to 15; multiplying in 32 bits first
    // could overflow.
    const double share = static_cast<double>(value) / static_cast<double>(total_);
    target_.setPosition(static_cast<std::uint32_t>(share * range_ + 0.5));
}

void ChunkedProgress::completeCurrent() {
    const std::uint32_t size = chunks_[cursor_].size;
    ++cursor_;
    // The finished chunk is reported through inChunk_ while done_ still excludes it, so its size
    // counts once.
    inChunk_ = size;
    update();
    done_ += size;
    inChunk_ = 0;
    chunkSize_ = cursor_ < chunks_.size() ? chunks_[cursor_].size : 0;
}

}  // namespace progress
