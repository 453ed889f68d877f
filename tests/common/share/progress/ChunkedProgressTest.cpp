/*
 * Drives a chunked progress through scripted steps and compares what reaches the target behind it.
 * The chunks come from the installation operations and lie end to end on one scale; a cursor moves
 * forward over them, and passing a chunk reports its end. Each case builds a fresh target and
 * progress, plays its steps in order and then checks the positions, the number of done calls and
 * the chunk left current.
 */
#include "progress/ChunkedProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingTarget.h"

namespace {

using progress::ChunkedProgress;

// One scripted call. MoveTo reads only id, Set only value, SetIf both and Complete neither; fields
// a kind does not read are filled with 0 or false.
struct Step {
    enum Kind { MoveTo, Complete, Set, SetIf } kind;
    std::int32_t id;
    std::uint32_t value;
    bool answer;  // expected answer of MoveTo and SetIf
};

struct ChunkCase {
    const char* name;
    std::uint32_t targetRange;
    std::vector<Step> steps;
    std::vector<std::uint32_t> positions;  // every position the target received, in order
    int doneCalls;
    std::int32_t currentChunk;
};

class ChunkedProgressCases : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedProgressCases, MovesTheTarget) {
    const ChunkCase& c = GetParam();
    RecordingTarget target(c.targetRange);
    ChunkedProgress chunks(ChunkedProgress::chunksFor(progress::installationOperations()), target);
    // The expected positions rest on this total, so a change to the operations is caught here
    // before the steps run.
    ASSERT_EQ(135000u, chunks.range());
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        switch (step.kind) {
            case Step::MoveTo:
                EXPECT_EQ(step.answer, chunks.moveTo(step.id)) << "step " << i;
                break;
            case Step::Complete:
                chunks.completeChunk();
                break;
            case Step::Set:
                chunks.setChunkPosition(step.value);
                break;
            case Step::SetIf:
                EXPECT_EQ(step.answer, chunks.setChunkPositionIf(step.id, step.value)) << "step " << i;
                break;
        }
    }
    EXPECT_EQ(c.positions, target.positions());
    EXPECT_EQ(c.doneCalls, target.doneCalls());
    EXPECT_EQ(c.currentChunk, chunks.currentChunkId());
}

// With the target's range equal to the total of 135 000, each position is the chunk value itself.
const std::uint32_t kUnits = 135000;

// The chunks end at 20000, 30000, 60000, 100000, 120000, 130000 and 135000. On a target of 1000
// steps a position is scaled and rounded to the nearest: 100000 * 1000 / 135000 = 740.7 gives 741.
// A value above the size of a chunk is held at its end, so 25000 in the first chunk gives 20000
// and makes chunk 2 current. The end of the last chunk arrives as a done call, not as position
// 135000.
INSTANTIATE_TEST_SUITE_P(
    Progress, ChunkedProgressCases,
    ::testing::Values(
        ChunkCase{"Operation5RightAfter2CompletesChunks3And4AtOnce",
                  kUnits,
                  {{Step::MoveTo, 2, 0, true}, {Step::Complete, 0, 0, false}, {Step::MoveTo, 5, 0, true}},
                  {20000, 30000, 60000, 100000},
                  0,
                  5},
        ChunkCase{"TheSameIn1000Steps",
                  1000,
                  {{Step::MoveTo, 2, 0, true}, {Step::Complete, 0, 0, false}, {Step::MoveTo, 5, 0, true}},
                  {148, 222, 444, 741},
                  0,
                  5},
        ChunkCase{"PositionInsideAChunkThenItsSizeCompletesIt",
                  kUnits,
                  {{Step::Set, 0, 5000, false},
                   {Step::Set, 0, 5000, false},
                   {Step::Set, 0, 19999, false},
                   {Step::Set, 0, 25000, false}},
                  {5000, 19999, 20000},
                  0,
                  2},
        ChunkCase{"AChunkBehindTheCursorIsNotFound",
                  kUnits,
                  {{Step::MoveTo, 2, 0, true}, {Step::MoveTo, 1, 0, false}, {Step::MoveTo, 9, 0, false}},
                  {20000},
                  0,
                  2},
        ChunkCase{"MovingToTheCurrentChunkCompletesNothing", kUnits, {{Step::MoveTo, 1, 0, true}}, {}, 0, 1},
        ChunkCase{"TheTimerOfAnotherChunkChangesNothing",
                  kUnits,
                  {{Step::MoveTo, 2, 0, true}, {Step::SetIf, 1, 4000, false}, {Step::SetIf, 2, 4000, true}},
                  {20000, 24000},
                  0,
                  2},
        ChunkCase{"IdZeroCompletesAllAndTheLastStepIsDoneNotAPosition",
                  kUnits,
                  {{Step::MoveTo, 0, 0, true}, {Step::Set, 0, 10, false}, {Step::Complete, 0, 0, false}},
                  {20000, 30000, 60000, 100000, 120000, 130000},
                  1,
                  0}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// With no chunks the current id is 0 from the start. Setting a position has no effect, moving to 0
// succeeds, and the target hears nothing, not even a done call.
TEST(ChunkedProgress, WithoutChunksEveryUpdateIsDone) {
    RecordingTarget target(1000);
    ChunkedProgress chunks({}, target);
    chunks.setChunkPosition(1);
    EXPECT_TRUE(chunks.moveTo(0));
    EXPECT_EQ(0, chunks.currentChunkId());
    EXPECT_TRUE(target.positions().empty());
    EXPECT_EQ(0, target.doneCalls());
}

}  // namespace
