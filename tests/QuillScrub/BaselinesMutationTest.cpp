#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "QuillScrub/BaselinesDocument.h"
#include "XmlMutations.h"

namespace qscrub {
namespace {

// The baselines document comes from the network and MSXML parses it, out of libFuzzer's reach: a few
// thousand mutated copies, from a fixed seed, each end in checked baselines or in the documented
// exception (a text that does not parse, families that do not agree), never a crash, another
// exception or a growing process.
TEST(BaselinesDocument, MutatedDocumentsEndInBaselinesOrTheDocumentedError) {
    const std::vector<std::string> seeds = {
        R"(<?xml version="1.0" encoding="UTF-8"?>
<qvmVersions>
  <family id="1.8.0_65" default="" baselineVersion="1.8.0_65" latestVersion="1.8.0_65-b17">
    <ranges><range minVersion="1.8.0" maxVersion="1.8.0_20"/><range minVersion="1.8.0_30"/></ranges>
  </family>
  <family id="1.7.0_80" baselineVersion="1.7.0_80" latestVersion="1.7.0_80-b15"/>
</qvmVersions>)",
        R"(<qvmVersions><family id="1.6.0_45" baselineVersion="1.6.0_45" latestVersion="1.6.0_45-b06">)"
        R"(<ranges><range minVersion="1.6.0" maxVersion="1.6.0_10"/></ranges></family></qvmVersions>)",
    };
    const std::uint32_t seed = 31;
    testxml::runMutated(seed, seeds, 2000, [&](const std::string& text, int i) {
        const SecurityBaselines baselines(readBaselineFamilies(text));
        EXPECT_LE(baselines.families().size(), text.size()) << "seed " << seed << " document " << i;
    });
    PROCESS_MEMORY_COUNTERS memory{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory)));
    EXPECT_LT(memory.PeakPagefileUsage, static_cast<SIZE_T>(256) << 20);
}

}  // namespace
}  // namespace qscrub
