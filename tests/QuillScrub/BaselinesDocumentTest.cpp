#include "QuillScrub/BaselinesDocument.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace qscrub {
namespace {

TEST(BaselinesDocument, ReadsTheFamiliesWithTheirRanges) {
    // The second family has only a latest version, which shows that missing attributes are
    // accepted at this stage and reported through hasId or empty text. The "other" element must
    // not add a third entry.
    const auto families = readBaselineFamilies(R"(<?xml version="1.0" encoding="UTF-8"?>
<qvmVersions>
  <family id="1.8.0_65" default="" baselineVersion="1.8.0_65" latestVersion="1.8.0_65-b17">
    <ranges><range minVersion="1.8.0" maxVersion="1.8.0_20"/><range minVersion="1.8.0_30"/></ranges>
    <range minVersion="1.8.0_40" maxVersion="1.8.0_50"/>
  </family>
  <family latestVersion="1.7.0_80-b15"/>
  <other id="1.6.0"/>
</qvmVersions>)");
    ASSERT_EQ(families.size(), 2u);
    EXPECT_TRUE(families[0].hasId);
    EXPECT_EQ(families[0].id, "1.8.0_65");
    EXPECT_TRUE(families[0].isDefault) << "the attribute's presence counts, not its value";
    EXPECT_EQ(families[0].baselineVersion, "1.8.0_65");
    EXPECT_EQ(families[0].latestVersion, "1.8.0_65-b17");
    // Only ranges below "ranges" count; a missing bound reads as empty text.
    ASSERT_EQ(families[0].ranges.size(), 2u);
    EXPECT_EQ(families[0].ranges[0].minVersion, "1.8.0");
    EXPECT_EQ(families[0].ranges[0].maxVersion, "1.8.0_20");
    EXPECT_EQ(families[0].ranges[1].minVersion, "1.8.0_30");
    EXPECT_EQ(families[0].ranges[1].maxVersion, "");
    EXPECT_FALSE(families[1].hasId);
    EXPECT_FALSE(families[1].isDefault);
    EXPECT_EQ(families[1].baselineVersion, "");
    EXPECT_EQ(families[1].latestVersion, "1.7.0_80-b15");
}

TEST(BaselinesDocument, AMalformedDocumentFailsTheLoad) {
    // The text breaks off inside an attribute, so no complete family could be returned.
    EXPECT_THROW(readBaselineFamilies("<qvmVersions><family id="), std::runtime_error);
}

TEST(BaselinesDocument, TheAddressIsTheBuildSettingUnlessTheTestRunPointsElsewhere) {
    // The variable belongs to the whole process. Clearing it first keeps an outside setting from
    // spoiling the default case, and clearing it at the end protects later tests. The checks are
    // EXPECT, so a mismatch does not skip that last step.
    SetEnvironmentVariableA("QUILL_TEST_BASELINE_URL", nullptr);
    EXPECT_EQ(baselinesAddress(), "https://localhost/applet/quillLatestVersion.xml");
    SetEnvironmentVariableA("QUILL_TEST_BASELINE_URL",
                            "https://localhost:4443/applet/quillLatestVersion.xml");
    EXPECT_EQ(baselinesAddress(), "https://localhost:4443/applet/quillLatestVersion.xml");
    SetEnvironmentVariableA("QUILL_TEST_BASELINE_URL", nullptr);
}

}  // namespace
}  // namespace qscrub
