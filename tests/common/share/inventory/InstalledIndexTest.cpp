/*
 * Checks the index that keeps the best installation for each pair of kind and architecture, along
 * with the ordering, filter and trace helpers used with such records. Records made by the builder
 * functions go into an index, which is then read by slot, through narrowed views or by a search
 * with fallbacks. Slots 0 to 3 hold the 32-bit runtime, 64-bit runtime, 32-bit kit and 64-bit kit,
 * and the searches depend on that order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "RecordBuilder.h"
#include "inventory/InstalledIndex.h"

namespace {

// Gives an empty slot a readable name, so one string comparison covers both found and missing
// records.
std::string codeOf(const std::optional<InstalledQuill>& slot) { return slot ? slot->productCode : "none"; }

TEST(InstalledIndex, KeepsTheHighestVersionPerKindAndArchitecture) {
    auto first45 = runtime(32, "1.8.0_45-b14");
    auto second45 = runtime(32, "1.8.0_45-b14");
    // The builder derives the product code from version, kind and architecture, so equal records
    // would share one; this tells the two apart.
    second45.productCode = "second";
    // The companion toolkit has no slot and is passed over here, whereas itemIndex throws for the
    // same kind.
    const InstalledIndex index({first45, runtime(32, "1.8.0_60-b27"), second45, runtime(64, "1.7.0_80-b15"),
                                kit(32, "1.8.0_65-b17"), record(quillkind::kCompanionToolkit, 32, "2.2.40")});
    EXPECT_EQ(codeOf(index.slot(0)), "1.8.0_60-b27/0/32");
    EXPECT_EQ(codeOf(index.slot(1)), "1.7.0_80-b15/0/64");
    EXPECT_EQ(codeOf(index.slot(2)), "1.8.0_65-b17/1/32");
    EXPECT_EQ(codeOf(index.slot(3)), "none");
    // Of equal versions the first in the list stays.
    EXPECT_EQ(codeOf(InstalledIndex({first45, second45}).slot(0)), "1.8.0_45-b14/0/32");
}

TEST(InstalledIndex, ViewsCopySlotsAndTheSearchesFollowTheirOrder) {
    const InstalledIndex index(
        {runtime(64, "1.8.0_65-b17"), kit(32, "1.8.0_65-b17"), kit(64, "1.8.0_65-b17")});
    // Slot 0 is empty because there is no 32-bit runtime, so the search ends at slot 1.
    EXPECT_EQ(codeOf(index.firstFound()), "1.8.0_65-b17/0/64");
    // A view is a separate index: narrowing it leaves the original whole for the checks that
    // follow.
    EXPECT_EQ(codeOf(index.runtimesOnly().slot(2)), "none");
    EXPECT_EQ(codeOf(index.only32Bit().firstFound()), "1.8.0_65-b17/1/32");
    EXPECT_EQ(codeOf(index.ofKind(quillkind::kDevelopmentKit).firstFound()), "1.8.0_65-b17/1/32");
    EXPECT_EQ(codeOf(index.ofArchitecture(64).firstFound()), "1.8.0_65-b17/0/64");
    EXPECT_TRUE(InstalledIndex().empty());
    EXPECT_FALSE(index.empty());
    // (kind, arch), (kind, other arch), (other kind, arch), (other kind, other arch)
    EXPECT_EQ(codeOf(index.preferred(quillkind::kRuntime, 32)), "1.8.0_65-b17/0/64");
    EXPECT_EQ(codeOf(index.preferred(quillkind::kDevelopmentKit, 64)), "1.8.0_65-b17/1/64");
    // Just the 32-bit kit is left in this view, so it is found at the fourth and last step, where
    // both kind and architecture differ from the request.
    EXPECT_EQ(codeOf(index.only32Bit().preferred(quillkind::kRuntime, 64)), "1.8.0_65-b17/1/32");
    EXPECT_EQ(codeOf(InstalledIndex().preferred(quillkind::kRuntime, 32)), "none");
}

TEST(InstalledIndex, RefusesPairsWithoutASlot) {
    EXPECT_THROW(InstalledIndex::itemIndex(quillkind::kCompanionToolkit, 32), std::invalid_argument);
    EXPECT_THROW(InstalledIndex::itemIndex(quillkind::kRuntime, 16), std::invalid_argument);
    try {
        InstalledIndex::itemIndex(quillkind::kRuntime, 0);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("Unexpected 'tag'"), std::string::npos) << error.what();
    }
}

TEST(Ordering, NewerFirstAndLatestOf) {
    const auto r32 = runtime(32, "1.8.0_65-b17");
    const auto r64 = runtime(64, "1.8.0_65-b17");
    const auto k32 = kit(32, "1.8.0_65-b17");
    // The higher version comes first, and the build counts too, so b18 beats b17. At equal
    // versions a kit precedes a runtime, and of two runtimes the 64-bit one comes first.
    EXPECT_TRUE(newerFirst(r64, r32));
    EXPECT_FALSE(newerFirst(r32, r64));
    EXPECT_TRUE(newerFirst(k32, r32));
    EXPECT_TRUE(newerFirst(runtime(32, "1.8.0_65-b18"), r64));
    // A record must not precede itself; std::sort requires this of its comparison.
    EXPECT_FALSE(newerFirst(r32, r32));
    // Two runtimes of one version: the 32-bit one is the latest.
    const std::vector<InstalledQuill> both = {r64, r32};
    // The result points into the vector passed in, so it is usable just as long as that vector.
    // The choice of 32-bit is the reverse of newerFirst, which puts the 64-bit runtime ahead.
    EXPECT_EQ(latestOf(both), &both[1]);
    const std::vector<InstalledQuill> mixed = {runtime(32, "1.7.0_80-b15"), runtime(64, "9.0.1+11"), r32};
    // The version decides before the architecture does, so the 64-bit 9.0.1 wins.
    EXPECT_EQ(latestOf(mixed), &mixed[1]);
    EXPECT_EQ(latestOf({}), nullptr);
}

TEST(Filters, AdmitKindAndArchitectureTogether) {
    struct Row {
        unsigned filter;
        int kind;
        int architecture;
        bool admitted;
    };
    // The low digit of the filter selects kinds and the high digit architectures, and a record
    // must match in both. 0x30 names no kind and admits nothing, while 0x11 covers 32-bit runtimes
    // and so refuses a 64-bit one. Unknown values such as architecture 0 or kind -100 match no
    // bit.
    const Row rows[] = {
        {0x31, 0, 32, true}, {0x31, 0, 64, true},  {0x31, 1, 32, false},    {0x31, 2, 64, false},
        {0x33, 1, 64, true}, {0x30, 0, 32, false}, {0x11, 0, 64, false},    {0x21, 0, 64, true},
        {0x37, 2, 32, true}, {0x31, 0, 0, false},  {0x31, -100, 32, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.filter) + " " + std::to_string(row.kind) + " " +
                     std::to_string(row.architecture));
        EXPECT_EQ(filterAdmits(row.filter, row.kind, row.architecture), row.admitted);
    }
    EXPECT_EQ(toFilterFlags(32), 0x10u);
    // Adding works like a bitwise or here because the two flags share no bits: 0x20 + 0x01 = 0x21.
    EXPECT_EQ(toFilterFlags(64) + detectionfilter::kRuntime, 0x21u);
    EXPECT_THROW(toFilterFlags(0), std::runtime_error);
}

TEST(Trace, DescribesTheRecordWithItsFullVersionOrItsAbsence) {
    auto full = runtime(64, "1.8.0_65-b17");
    full.home = "C:\\Q\\rt8";
    full.productCode = "{5E81B3C7-2A6D-4F19-9C02-6B64180065F0}";
    EXPECT_EQ(describeForTrace(full),
              "InstalledQuill(1.8.0_65-b17|1.8.0_65-b17|QVM|64bit|C:\\Q\\rt8|{5E81B3C7-2A6D-4F19-9C02-"
              "6B64180065F0}|10)");
    auto partial = kit(32, "1.8.0_65");
    // Cut to four parts, the version still prints as 1.8.0_65 but no longer counts as full, so the
    // second field says so. The unset home leaves an empty field between two bars.
    partial.version = partial.version.truncate(4);
    partial.productCode = "{K}";
    EXPECT_EQ(describeForTrace(partial), "InstalledQuill(1.8.0_65|Full version unknown|QPT|32bit||{K}|-10)");
    // With no parts left the version prints as nothing, yet its field stays, so the positions of
    // the others do not shift.
    partial.version = QuillVersionDetails().truncate(0);
    EXPECT_EQ(describeForTrace(partial), "InstalledQuill(|Full version unknown|QPT|32bit||{K}|-10)");
}

}  // namespace
