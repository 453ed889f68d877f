/*
 * Feeds the time since construction into one chunk at each timer tick, leaving it to
 * ChunkedProgress to reject ticks for a chunk that is no longer current.
 */
#include "progress/ProgressUpdaterRunnable.h"

#include <limits>

namespace progress {

ProgressUpdaterRunnable::ProgressUpdaterRunnable(ChunkedProgress& chunks, std::int32_t chunkId,
                                                 const Clock& clock)
    : chunks_(chunks), chunkId_(chunkId), clock_(clock), start_(clock()) {}

void ProgressUpdaterRunnable::run(ipc::Timer&) { advance(); }

bool ProgressUpdaterRunnable::advance() {
    const std::uint64_t now = clock_();
    const std::uint64_t elapsed = now > start_ ? now - start_ : 0;
    // Without the cap, an elapsed time of 2^32 + 5 would be cut to 5 and throw the bar back.
    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    return chunks_.setChunkPositionIf(chunkId_,
                                      static_cast<std::uint32_t>(elapsed < limit ? elapsed : limit));
}

}  // namespace progress
