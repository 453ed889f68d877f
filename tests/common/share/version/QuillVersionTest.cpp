#include <gtest/gtest.h>

#include "version/QuillVersion.h"
#include "RowName.h"

namespace {

using Items = QuillVersionDetails::Items;

// What follows "(): " in a decorated message.
std::string messageOf(const std::exception& error) {
    const std::string text = error.what();
    const std::size_t at = text.find("(): ");
    // The 4 is the length of the searched mark. A message without the mark is returned whole, so a
    // failed comparison still shows it.
    return at == std::string::npos ? text : text.substr(at + 4);
}

// The count is the number of pieces found in the text, not of items filled: it leaves out the
// added 3 of texts like 9.0.1, and it includes a suffix that stores nothing.
struct ParseCase {
    const char* text;
    Items items;
    std::size_t count;
    const char* display;
};

class ProductParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ProductParse, YieldsItemsCountAndDisplay) {
    const ParseCase& c = GetParam();
    Items destination{};
    // Goes in as the capacity of the destination and comes back as the number of pieces.
    std::size_t count = destination.size();
    EXPECT_EQ(QuillVersionParser::parse(c.text, count, destination.data()), 0u);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(destination, c.items);

    const QuillVersionDetails version(c.text);
    EXPECT_EQ(version.items(), c.items);
    // The text keeps its first spelling, including suffixes such as -ea that toString() drops.
    EXPECT_EQ(version.text(), c.text);
    // A parsed record is always complete, with zeros for absent parts, so this is 6 even where the
    // text had three pieces.
    EXPECT_EQ(version.itemCount(), 6u);
    EXPECT_EQ(version.toString(), c.display);
    // The display form reads back as the same version.
    EXPECT_EQ(QuillVersionDetails(version.toString()), version);
}

INSTANTIATE_TEST_SUITE_P(Texts, ProductParse,
                         ::testing::Values(ParseCase{"1.8.0_65-b17", {1, 8, 0, 65, 17, 0}, 5, "1.8.0_65-b17"},
                                           ParseCase{"1.8.0_65", {1, 8, 0, 65, 0, 0}, 4, "1.8.0_65"},
                                           ParseCase{"1.8.0", {1, 8, 0, 0, 0, 0}, 3, "1.8.0"},
                                           ParseCase{"1.8.0-ea-b17", {1, 8, 0, 0, 17, 0}, 5, "1.8.0-b17"},
                                           ParseCase{"1.8.0_65-ea", {1, 8, 0, 65, 0, 0}, 5, "1.8.0_65"},
                                           ParseCase{"1.8.0_65-b00", {1, 8, 0, 65, 0, 0}, 5, "1.8.0_65"},
                                           ParseCase{"1.8.0_5-b7", {1, 8, 0, 5, 7, 0}, 5, "1.8.0_05-b07"},
                                           ParseCase{"1.8.0_00-b17", {1, 8, 0, 0, 17, 0}, 5, "1.8.0-b17"},
                                           ParseCase{
                                               "1.7.0_80-ea-rc1-b05", {1, 7, 0, 80, 5, 0}, 6, "1.7.0_80-b05"},
                                           ParseCase{"1.6.0_1-foo-bar", {1, 6, 0, 1, 0, 0}, 5, "1.6.0_01"},
                                           ParseCase{"2.2.40", {2, 2, 40, 0, 0, 0}, 3, "2.2.40"},
                                           ParseCase{"9.0.1", {3, 9, 0, 1, 0, 0}, 3, "9.0.1"},
                                           ParseCase{"9.0.1+11", {3, 9, 0, 1, 0, 11}, 4, "9.0.1+11"},
                                           ParseCase{"9.0.1.2", {3, 9, 0, 1, 2, 0}, 4, "9.0.1.2"},
                                           ParseCase{"9.0.1-ea+11", {3, 9, 0, 1, 0, 11}, 5, "9.0.1+11"},
                                           ParseCase{"9.0.1-ea", {3, 9, 0, 1, 0, 0}, 4, "9.0.1"},
                                           ParseCase{"11.0.2.3+7-lts", {3, 11, 0, 2, 3, 7}, 6, "11.0.2.3+7"},
                                           ParseCase{"10.0.0.0+5", {3, 10, 0, 0, 0, 5}, 5, "10.0.0+5"}),
                         [](const auto& info) { return rowname::of(rowname::exact(info.param.text)); });

struct FailureCase {
    const char* text;
    const char* message;
};

class ProductFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ProductFailure, IsReportedWithTheText) {
    try {
        const QuillVersionDetails version(GetParam().text);
        FAIL() << "parsed as " << version.toString();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(messageOf(error), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ProductFailure,
    ::testing::Values(
        FailureCase{"", "Failed to parse [] version string. The string is too short"},
        FailureCase{"9", "Failed to parse [9] version string. The string is too short"},
        FailureCase{"9.1", "Failed to parse [9.1] version string. The string is too short"},
        FailureCase{"1.8", "Failed to parse [1.8] version string. The string is too short"},
        FailureCase{"2.2", "Failed to parse [2.2] version string. The string is too short"},
        FailureCase{"1.8.", "Failed to parse [1.8.] version string. The string is too short"},
        FailureCase{
            "3.1.2",
            "Failed to parse [3.1.2] version string completely. Number of unrecognised characters is 5"},
        FailureCase{
            "5.0.1",
            "Failed to parse [5.0.1] version string completely. Number of unrecognised characters is 5"},
        FailureCase{
            "0.9.1",
            "Failed to parse [0.9.1] version string completely. Number of unrecognised characters is 5"},
        FailureCase{
            "1.0.2",
            "Failed to parse [1.0.2] version string completely. Number of unrecognised characters is 4"},
        FailureCase{
            "2.2.40-b11",
            "Failed to parse [2.2.40-b11] version string completely. Number of unrecognised characters is 6"},
        FailureCase{
            "9.0.1.",
            "Failed to parse [9.0.1.] version string completely. Number of unrecognised characters is 1"},
        FailureCase{
            "9.0.1.x",
            "Failed to parse [9.0.1.x] version string completely. Number of unrecognised characters is 2"},
        FailureCase{
            "9.0.1+0",
            "Failed to parse [9.0.1+0] version string completely. Number of unrecognised characters is 2"},
        FailureCase{
            "1.8.0_65-",
            "Failed to parse [1.8.0_65-] version string completely. Number of unrecognised characters is 1"},
        FailureCase{
            "1.8.x_65",
            "Failed to parse [1.8.x_65] version string completely. Number of unrecognised characters is 4"},
        FailureCase{
            "1.8.0.1",
            "Failed to parse [1.8.0.1] version string completely. Number of unrecognised characters is 2"},
        FailureCase{
            "v1.8.0",
            "Failed to parse [v1.8.0] version string completely. Number of unrecognised characters is 6"}),
    [](const auto& info) { return rowname::of(rowname::exact(info.param.text)); });

// Capacity is checked against the full six items, not against what the text needs: 1.8.0 has three
// numbers and 5 is still refused. A plain TEST can share the fixture's name because the
// parameterised suite is registered as Texts/ProductParse.
TEST(ProductParse, RefusesASmallDestination) {
    Items destination{};
    std::size_t count = 5;
    try {
        QuillVersionParser::parse("1.8.0", count, destination.data());
        FAIL() << "no exception";
    } catch (const std::length_error& error) {
        EXPECT_EQ(messageOf(error), "Insufficient size of destination buffer");
    }
}

// The parser itself doesn't throw on a partial result: it returns the leftover count, and the item
// it did recognise is already in the destination.
TEST(ProductParse, LegacyMajorBelowOneRecognisesOnlyTheLeadingOne) {
    Items destination{};
    std::size_t count = destination.size();
    EXPECT_EQ(QuillVersionParser::parse("1.0.2", count, destination.data()), 4u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(destination[0], 1);
}

// Items are compared as numbers from the left, so 2.2.40 is below 2.10.1. Item 0 comes first,
// which puts 2.10.1 below 9.0.1, and the update outweighs the build: _65-b17 is below _66-b01.
TEST(ProductOrder, SchemesAndNeighboursOrder) {
    // Each below the next.
    const char* ascending[] = {"1.6.0_1", "1.8.0",  "1.8.0_20", "1.8.0_65-b17", "1.8.0_66-b01",
                               "2.2.40",  "2.10.1", "9.0.1",    "9.0.1.2",      "9.0.1.2+3",
                               "9.0.2",   "10.0.1", "11.0.1+1", "11.0.1+2"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const QuillVersionDetails lower(ascending[i]);
        const QuillVersionDetails higher(ascending[i + 1]);
        EXPECT_LT(lower, higher) << ascending[i] << " < " << ascending[i + 1];
        // Checked in both directions, since an operator that always returned true would pass the
        // line before.
        EXPECT_FALSE(higher < lower) << ascending[i + 1];
        EXPECT_NE(lower, higher);
    }
}

// The -ea suffix is kept in the text only, so it affects neither equality nor order.
TEST(ProductOrder, EqualityIgnoresTheText) {
    EXPECT_EQ(QuillVersionDetails("1.8.0_65-ea"), QuillVersionDetails("1.8.0_65"));
    EXPECT_EQ(QuillVersionDetails("9.0.1-ea+11"), QuillVersionDetails("9.0.1+11"));
    EXPECT_FALSE(QuillVersionDetails("1.8.0_65-b17") < QuillVersionDetails("1.8.0_65-b17"));
}

TEST(ProductForms, TruncationKeepsTheLeadingItems) {
    const QuillVersionDetails legacy("1.8.0_65-b17");
    // Cut items become -1, not 0. That keeps "absent" apart from a parsed zero and places a
    // shortened record below a complete one: {1, 8, 0, 65, -1, -1} is less than {1, 8, 0, 65, 0,
    // 0}.
    EXPECT_EQ(legacy.family().items(), (Items{1, 8, -1, -1, -1, -1}));
    EXPECT_EQ(legacy.family().itemCount(), 2u);
    EXPECT_EQ(legacy.family().toString(), "1.8");
    // Shortening leaves the text alone, which lets a full version be rebuilt from it later.
    EXPECT_EQ(legacy.family().text(), "1.8.0_65-b17");
    EXPECT_EQ(legacy.majorMinor().items(), (Items{1, 8, 0, -1, -1, -1}));
    EXPECT_EQ(legacy.majorMinor().toString(), "1.8.0");
    EXPECT_EQ(legacy.withoutBuild().items(), (Items{1, 8, 0, 65, -1, -1}));
    EXPECT_EQ(legacy.withoutBuild().toString(), "1.8.0_65");
    EXPECT_EQ(legacy.truncate(4).itemCount(), 4u);

    const QuillVersionDetails nvs("9.0.1+11");
    // Two items are kept here as well, but the first is the scheme number and isn't printed, so
    // the family reads "9" where the legacy one reads "1.8".
    EXPECT_EQ(nvs.family().items(), (Items{3, 9, -1, -1, -1, -1}));
    EXPECT_EQ(nvs.family().toString(), "9");
    EXPECT_EQ(nvs.majorMinor().items(), (Items{3, 9, 0, -1, -1, -1}));
    EXPECT_EQ(nvs.majorMinor().toString(), "9.0");
    // Five items stay, against four for the legacy scheme, because the build sits one place
    // further back. Item 4 is a real zero here and is not shown by toString().
    EXPECT_EQ(nvs.withoutBuild().items(), (Items{3, 9, 0, 1, 0, -1}));
    EXPECT_EQ(nvs.withoutBuild().toString(), "9.0.1");
    EXPECT_EQ(nvs.withoutBuild().itemCount(), 5u);

    EXPECT_TRUE(legacy.isSameFamily(QuillVersionDetails("1.8.0_20")));
    EXPECT_EQ(legacy.family(), QuillVersionDetails("1.8.0_20").family());
    EXPECT_FALSE(legacy.isSameFamily(QuillVersionDetails("1.7.0_80")));
    // A truncated record orders below every complete one of its family.
    EXPECT_LT(legacy.withoutBuild(), QuillVersionDetails("1.8.0_65"));
}

TEST(ProductForms, GlimmerAndUnsetRecordsHaveNoNamedForms) {
    const QuillVersionDetails glimmer("2.2.40");
    // The three methods share one signature, so their member pointers fit in one list and can be
    // called through the same expression.
    for (auto form : {&QuillVersionDetails::family, &QuillVersionDetails::majorMinor,
                      &QuillVersionDetails::withoutBuild}) {
        try {
            (glimmer.*form)();
            FAIL() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(messageOf(error), "unknown version tag");
            // The full message also carries a source position and the throwing function in front
            // of the mark, which messageOf() cuts off.
            EXPECT_NE(std::string(error.what())
                          .find(") at QuillVersionDetails::Base::throwUnrecognizedVersionType(): unknown "
                                "version tag"),
                      std::string::npos);
        }
    }
    // truncate() takes a plain number of items and so works for this scheme too; only the named
    // forms depend on knowing what the items mean.
    EXPECT_EQ(glimmer.truncate(2).items(), (Items{2, 2, -1, -1, -1, -1}));
    // A default record has tag 0, which belongs to no scheme, so even toString() has no format to
    // use. These are logic errors, unlike the runtime errors for unreadable texts.
    const QuillVersionDetails unset;
    EXPECT_EQ(unset.tag(), 0);
    EXPECT_THROW(unset.toString(), std::logic_error);
    EXPECT_THROW(unset.family(), std::logic_error);
}

template <class S>
std::string specialisationFailure(const char* text) {
    try {
        // The braces matter: with parentheses this line would declare a function that takes a
        // parameter called text.
        const SpecializedVersion<S> version{QuillVersionDetails(text)};
        // Unexpected success is returned as text too, so the caller's comparison fails and shows
        // which version was accepted.
        return "(accepted " + version.toString() + ")";
    } catch (const std::runtime_error& error) {
        return messageOf(error);
    }
}

TEST(Specialized, AcceptsOnlyItsScheme) {
    const SpecializedVersion<BaseLegacy> legacy{QuillVersionDetails("1.8.0_65-b17")};
    EXPECT_EQ(legacy.items(), (Items{1, 8, 0, 65, 17, 0}));
    EXPECT_EQ(legacy.text(), "1.8.0_65-b17");
    const SpecializedVersion<BaseNvs> nvs{QuillVersionDetails("9.0.1+11")};
    EXPECT_EQ(nvs.tag(), 3);
    const SpecializedVersion<BaseGlimmer> glimmer{QuillVersionDetails("2.2.40")};
    EXPECT_EQ(glimmer.toString(), "2.2.40");
    // Rebuilt from the text, so a truncated record comes back whole.
    const SpecializedVersion<BaseLegacy> whole{QuillVersionDetails("1.8.0_65-b17").family()};
    // family() kept two items, but all six are back after the text is parsed again.
    EXPECT_EQ(whole.itemCount(), 6u);

    // These texts are valid versions of another scheme, so QuillVersionDetails accepts them and
    // the refusal comes from SpecializedVersion.
    EXPECT_EQ(specialisationFailure<BaseLegacy>("9.0.1"),
              "9.0.1 is not recognized as a legacy Quill version string");
    EXPECT_EQ(specialisationFailure<BaseNvs>("2.2.40"),
              "2.2.40 is not recognized as a Nvs Quill version string");
    EXPECT_EQ(specialisationFailure<BaseGlimmer>("1.8.0"),
              "1.8.0 is not recognized as a Glimmer Quill version string");
}

}  // namespace
