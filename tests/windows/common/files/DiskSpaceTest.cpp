#include <gtest/gtest.h>

#include "files/DiskSpace.h"
#include "TestSupport.h"
#include "RowName.h"

namespace {

struct SpaceCase {
    unsigned long long bytes;
    bool enough;
};

class FreeSpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(FreeSpace, NeedsFifteenMebibytes) {
    EXPECT_EQ(isEnoughFreeSpace(GetParam().bytes), GetParam().enough);
}

INSTANTIATE_TEST_SUITE_P(Table, FreeSpace,
                         ::testing::Values(SpaceCase{15ull << 20, true}, SpaceCase{(15ull << 20) - 1, false},
                                           SpaceCase{(149ull << 20) / 10, false}, SpaceCase{0, false},
                                           SpaceCase{16ull << 20, true}, SpaceCase{1ull << 40, true}),
                         [](const auto& info) { return rowname::of(info.param.bytes); });

TEST(DiskSpace, AnswersForARealDriveAndPassesWhenTheSystemCannotTell) {
    ULARGE_INTEGER available{};
    const std::string folder = testsupport::temporaryFolder();
    ASSERT_TRUE(GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(hasEnoughDiskSpace(folder), available.QuadPart >= (15ull << 20));
    // No such drive: both queries fail, and the check does not block the run.
    EXPECT_TRUE(hasEnoughDiskSpace("B:\\"));
}

}  // namespace
