#pragma once

// A progress made of chunks, one per operation, each weighted by its size. The chunks are completed in
// list order; the target receives the share of the whole, scaled to the target's range.
//
// One lock guards every field: the progress worker moves through the list while the operation timer
// sets the position inside the current chunk, and both must see one consistent state. The target is
// called under that lock, so it must not call back into this object from another thread.

#include <cstdint>
#include <vector>

#include "ipc/Mutex.h"
#include "progress/Operations.h"
#include "progress/Progress.h"

namespace progress {

struct Chunk {
    std::int32_t id;
    std::uint32_t size;
};

class ChunkedProgress : public ProgressUpdater {
  public:
    // One chunk per operation, sized duration × 1000 (milliseconds).
    static std::vector<Chunk> chunksFor(const std::vector<OperationWeight>& operations);

    // Takes the target's range now; `target` must outlive this object. Throws what ipc::Mutex throws.
    ChunkedProgress(std::vector<Chunk> chunks, ProgressUpdater& target);

    // The position in chunk units: the sizes of the completed chunks plus the position inside the
    // current one; the range is the sum of all sizes.
    std::uint32_t position() const override;
    std::uint32_t range() const override;
    // Same as setChunkPosition.
    void setPosition(std::uint32_t value) override { setChunkPosition(value); }
    // Completes every remaining chunk.
    void done() override { moveTo(0); }

    // Sets the position inside the current chunk; reaching its size completes it. Nothing without a
    // current chunk.
    void setChunkPosition(std::uint32_t inChunk);
    // As setChunkPosition, but only while `id` is still the current chunk; answers whether it was.
    bool setChunkPositionIf(std::int32_t id, std::uint32_t inChunk);
    // Completes the current chunk; nothing at the end.
    void completeChunk();
    // Completes every chunk before the one with `id`, searching from the current one on, and answers
    // true; false (and no change) when no chunk ahead has that id. Id 0 completes all remaining chunks.
    bool moveTo(std::int32_t id);
    // Whether a chunk with `id` is the current one or one after it.
    bool isAhead(std::int32_t id) const;
    // The id of the current chunk, 0 when all are complete.
    std::int32_t currentChunkId() const;

  private:
    void update();
    void completeCurrent();

    mutable ipc::Mutex lock_;
    std::vector<Chunk> chunks_;
    std::size_t cursor_ = 0;
    ProgressUpdater& target_;
    std::uint32_t range_;
    std::uint32_t total_ = 0;
    std::uint32_t done_ = 0;
    std::uint32_t chunkSize_ = 0;
    std::uint32_t inChunk_ = 0;
};

}  // namespace progress
