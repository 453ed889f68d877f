#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordBuilder.h"
#include "inventory/ReinstallDecision.h"

namespace {

Bundle ownRuntime(int architecture = 32) {
    return Bundle{quillkind::kRuntime, architecture, QuillVersionDetails("1.8.0_65-b17")};
}
// A bundle of the version-9-and-later scheme, whose versions carry the build after a "+".
Bundle ownNinthRuntime() { return Bundle{quillkind::kRuntime, 32, QuillVersionDetails("9.0.4+11")}; }
Bundle ownKit() { return Bundle{quillkind::kDevelopmentKit, 32, QuillVersionDetails("1.8.0_65-b17")}; }

struct Case {
    const char* name;
    Bundle own;
    std::vector<InstalledQuill> installed;
    ReinstallOptions options;
    ReinstallCase code;
    std::vector<std::string> removed;  // product codes, in removal order
};

std::vector<Case> cases() {
    const ReinstallOptions plain;
    const ReinstallOptions staticOn{true, true};
    const ReinstallOptions kitWithoutRuntime{false, false};
    return {
        {"a newer build of the release",
         ownRuntime(),
         {runtime(32, "1.8.0_65-b18")},
         plain,
         ReinstallCase::NewerBuild,
         {}},
        {"the newer build only for the other architecture",
         ownRuntime(),
         {runtime(64, "1.8.0_65-b18")},
         plain,
         ReinstallCase::Runtime,
         {}},
        {"the own build, installed normally",
         ownRuntime(),
         {runtime(32, "1.8.0_65-b17")},
         plain,
         ReinstallCase::Runtime,
         {"1.8.0_65-b17/0/32"}},
        {"a static build, STATIC off",
         ownRuntime(),
         {runtime(32, "1.8.0_65-b13", quillmode::kStatic)},
         plain,
         ReinstallCase::StaticPresent,
         {}},
        {"a static build, STATIC on",
         ownRuntime(),
         {runtime(32, "1.8.0_65-b13", quillmode::kStatic)},
         staticOn,
         ReinstallCase::Runtime,
         {"1.8.0_65-b13/0/32"}},
        {"a static build of another release",
         ownRuntime(),
         {runtime(32, "1.8.0_60-b27", quillmode::kStatic)},
         plain,
         ReinstallCase::Runtime,
         {}},
        {"another release of the line",
         ownRuntime(),
         {runtime(32, "1.8.0_60-b27")},
         plain,
         ReinstallCase::Runtime,
         {}},
        {"another line",
         ownRuntime(),
         {runtime(32, "1.7.0_80-b15"), runtime(32, "9.0.1+11")},
         plain,
         ReinstallCase::Runtime,
         {}},
        {"a newer release is not a newer build",
         ownRuntime(),
         {runtime(32, "1.8.0_66-b01")},
         plain,
         ReinstallCase::Runtime,
         {}},
        {"development kits take no part for a runtime",
         ownRuntime(),
         {kit(32, "1.8.0_65-b18"), kit(32, "1.8.0_65-b17")},
         plain,
         ReinstallCase::Runtime,
         {}},
        {"older builds of the release, newest first",
         ownRuntime(),
         {runtime(32, "1.8.0_65-b02"), runtime(32, "1.8.0_65-b17"), runtime(32, "1.8.0_65-b09")},
         plain,
         ReinstallCase::Runtime,
         {"1.8.0_65-b17/0/32", "1.8.0_65-b09/0/32", "1.8.0_65-b02/0/32"}},
        {"a record without a version belongs to no line",
         ownRuntime(),
         {record(quillkind::kRuntime, 32, "1.8.0_65-b17"),
          [] {
              auto unknown = runtime(32, "1.8.0_65");
              unknown.version = QuillVersionDetails().truncate(0);
              unknown.productCode = "unknown";
              return unknown;
          }()},
         plain,
         ReinstallCase::Runtime,
         {"1.8.0_65-b17/0/32"}},
        {"kit: a newer runtime build alone is no newer build",
         ownKit(),
         {runtime(32, "1.8.0_65-b18")},
         plain,
         ReinstallCase::KitWithRuntime,
         {}},
        {"kit: a newer kit build", ownKit(), {kit(32, "1.8.0_65-b18")}, plain, ReinstallCase::NewerBuild, {}},
        {"kit with the public runtime removes runtimes first, then kits",
         ownKit(),
         {kit(32, "1.8.0_65-b17"), runtime(32, "1.8.0_65-b10"), runtime(32, "1.8.0_65-b17")},
         plain,
         ReinstallCase::KitWithRuntime,
         {"1.8.0_65-b17/0/32", "1.8.0_65-b10/0/32", "1.8.0_65-b17/1/32"}},
        {"kit without the public runtime removes kits only",
         ownKit(),
         {kit(32, "1.8.0_65-b17"), runtime(32, "1.8.0_65-b17")},
         kitWithoutRuntime,
         ReinstallCase::KitOnly,
         {"1.8.0_65-b17/1/32"}},
        {"kit with a static runtime of the release",
         ownKit(),
         {kit(32, "1.8.0_65-b17"), runtime(32, "1.8.0_65-b17", quillmode::kStatic)},
         plain,
         ReinstallCase::KitOnly,
         {"1.8.0_65-b17/1/32"}},
        {"kit: STATIC does not apply, the static runtime stays",
         ownKit(),
         {runtime(32, "1.8.0_65-b17", quillmode::kStatic)},
         staticOn,
         ReinstallCase::KitOnly,
         {}},
        {"a newer build of a version-9 release",
         ownNinthRuntime(),
         {runtime(32, "9.0.4+12")},
         plain,
         ReinstallCase::NewerBuild,
         {}},
        {"builds of a version-9 release, newest first; another release of its line stays",
         ownNinthRuntime(),
         {runtime(32, "9.0.4+10"), runtime(32, "9.0.1+11"), runtime(32, "9.0.4+11")},
         plain,
         ReinstallCase::Runtime,
         {"9.0.4+11/0/32", "9.0.4+10/0/32"}},
        {"a static build of a version-9 release, STATIC off",
         ownNinthRuntime(),
         {runtime(32, "9.0.4+03", quillmode::kStatic)},
         plain,
         ReinstallCase::StaticPresent,
         {}},
        {"nothing installed", ownRuntime(64), {}, plain, ReinstallCase::Runtime, {}},
    };
}

TEST(DecideReinstall, GivesTheCaseAndTheRemovalsInOrder) {
    for (const auto& c : cases()) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        const ReinstallDecision decision = decideReinstall(c.own, c.installed, c.options);
        EXPECT_EQ(static_cast<int>(decision.code), static_cast<int>(c.code));
        std::vector<std::string> removed;
        // Reducing the removals to their codes lets one vector comparison check both which records
        // go and in which order.
        for (const auto& r : decision.removals) removed.push_back(r.productCode);
        EXPECT_EQ(removed, c.removed);
    }
}

struct FamilyCase {
    const char* installed;
    bool upgrade;
};

// An upgrade needs an installed runtime of an older family. 1.7.0_80 is one for the own 1.8.0_65;
// 1.8.0_20 is older but of the same family, and 9.0.1 is of a newer one.
TEST(IsFamilyUpgradeOf, ComparesFamiliesWithTheNewestRuntimeOfTheArchitecture) {
    const FamilyCase familyCases[] = {
        {"1.7.0_80-b15", true}, {"1.8.0_20-b26", false}, {"9.0.1+11", false}, {"1.8.0_65-b17", false}};
    for (const auto& c : familyCases) {
        SCOPED_TRACE(c.installed);
        EXPECT_EQ(isFamilyUpgradeOf(ownRuntime(), {runtime(32, c.installed)}), c.upgrade);
    }
    // The newest of the architecture decides; the other architecture and kits do not count.
    EXPECT_FALSE(isFamilyUpgradeOf(ownRuntime(), {runtime(32, "1.7.0_80-b15"), runtime(32, "1.8.0_20-b26")}));
    // Both records are of the older family, so either would turn the answer to true if it were
    // counted.
    EXPECT_FALSE(isFamilyUpgradeOf(ownRuntime(), {runtime(64, "1.7.0_80-b15"), kit(32, "1.7.0_80-b15")}));
    EXPECT_FALSE(isFamilyUpgradeOf(ownRuntime(), {}));
    // The question is defined for a runtime bundle only; a kit is refused even with an empty list.
    EXPECT_THROW(isFamilyUpgradeOf(ownKit(), {}), std::invalid_argument);
}

}  // namespace
