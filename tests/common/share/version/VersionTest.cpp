#include <gtest/gtest.h>

#include "version/Version.h"
#include "RowName.h"

namespace {

using VersionDetails::FourPartVersion;

// The value is compared only when the piece is accepted; the refused rows carry 0 as a filler.
struct ComponentCase {
    const char* piece;
    bool accepted;
    std::int32_t value;
};

class Component : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(Component, IsOnePlainDecimalNumber) {
    const ComponentCase& c = GetParam();
    if (c.accepted) {
        EXPECT_EQ(VersionDetails::parseComponent(c.piece), c.value);
        return;
    }
    try {
        VersionDetails::parseComponent(c.piece);
        FAIL() << "accepted [" << c.piece << "]";
    } catch (const std::runtime_error& error) {
        const std::string expected =
            std::string("(): Failed to recognize version component in [") + c.piece + "]";
        const std::string text = error.what();
        // Only the end is compared, because the front of the message holds a source position that
        // moves with the code.
        EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << text;
        // A search from the back that may start only at position 0 finds a match only there, so
        // this tests how the message begins.
        EXPECT_EQ(text.rfind("Version(", 0), 0u) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, Component,
                         ::testing::Values(ComponentCase{"0", true, 0}, ComponentCase{"08", true, 8},
                                           ComponentCase{"2147483647", true, 2147483647},
                                           ComponentCase{"2147483648", false, 0},
                                           ComponentCase{"1a", false, 0}, ComponentCase{"", false, 0},
                                           ComponentCase{"+1", false, 0}, ComponentCase{"-1", false, 0},
                                           ComponentCase{" 1", false, 0},
                                           ComponentCase{"99999999999999999999", false, 0}),
                         [](const auto& info) { return rowname::of(rowname::exact(info.param.piece)); });

struct DottedCase {
    const char* text;
    std::size_t capacity;
    std::vector<std::int32_t> numbers;
    std::size_t unrecognised;
};

class Dotted : public ::testing::TestWithParam<DottedCase> {};

TEST_P(Dotted, StopsAtTheFirstPieceThatIsNotANumber) {
    const DottedCase& c = GetParam();
    // No row expects -7, so an element that is counted but was never written shows up in the
    // comparison.
    std::vector<std::int32_t> destination(c.capacity, -7);
    std::size_t count = c.capacity;
    EXPECT_EQ(VersionDetails::Parser::parse(c.text, count, destination.data()), c.unrecognised);
    destination.resize(count);
    EXPECT_EQ(destination, c.numbers);
}

INSTANTIATE_TEST_SUITE_P(Texts, Dotted,
                         ::testing::Values(DottedCase{"2.8.65.17.1", 4, {2, 8, 65, 17}, 2},
                                           DottedCase{"1.8.0_65-b17", 3, {1, 8}, 8},
                                           DottedCase{"2.8.65.17", 4, {2, 8, 65, 17}, 0},
                                           DottedCase{"", 4, {}, 0}, DottedCase{"1.8.", 3, {1, 8}, 0},
                                           DottedCase{"x.1", 4, {}, 3}, DottedCase{"1..2", 4, {1}, 2},
                                           DottedCase{"7", 1, {7}, 0}, DottedCase{"7.5", 1, {7}, 2}),
                         [](const auto& info) { return rowname::of(info.param.text, info.param.capacity); });

TEST(Dotted, RefusesAnEmptyDestination) {
    // The pointer is valid, so it is the capacity of zero alone that must cause the exception.
    std::size_t count = 0;
    std::int32_t unused = 0;
    try {
        VersionDetails::Parser::parse("1.2", count, &unused);
        FAIL() << "no exception";
    } catch (const std::length_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("(): Destination buffer can't be empty"), std::string::npos) << text;
    }
}

TEST(FourPart, ParsesOrdersAndIgnoresTheText) {
    const FourPartVersion newer("2.8.65.17");
    const FourPartVersion older("2.8.0.0");
    EXPECT_EQ(newer.items(), (FourPartVersion::Items{2, 8, 65, 17}));
    EXPECT_EQ(newer.text(), "2.8.65.17");
    EXPECT_LT(older, newer);
    EXPECT_GT(newer, older);
    EXPECT_LE(older, older);
    EXPECT_FALSE(newer < newer);
    // Equal by number although the spelling differs, so equality can't rest on the text.
    EXPECT_EQ(FourPartVersion("2.08.065.17"), newer);
    EXPECT_NE(FourPartVersion("2.8.65.18"), newer);
    // Compared as text, 10 would come before 9.
    EXPECT_LT(FourPartVersion("2.8.65.9"), FourPartVersion("2.8.65.10"));
    EXPECT_EQ(FourPartVersion().items(), (FourPartVersion::Items{0, 0, 0, 0}));
    EXPECT_EQ(FourPartVersion().text(), "");
}

std::string initFailure(const std::string& text) {
    FourPartVersion version;
    try {
        version.init(text);
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // Cuts the source position and the mark, which is four characters long, so that the
        // callers can compare the plain message.
        return message.substr(message.find("(): ") + 4);
    }
    return "(parsed)";
}

// 2.8.65 is read to its end but gives three numbers, so it is too short. 2.8.x.1 gives just two,
// yet the leftover "x.1" is reported first, with its 3 characters.
TEST(FourPart, ShortOrIncompleteTextsFail) {
    EXPECT_EQ(initFailure("2.8.65"), "Failed to parse [2.8.65] version string. The string is too short");
    EXPECT_EQ(
        initFailure("2.8.65.17.1"),
        "Failed to parse [2.8.65.17.1] version string completely. Number of unrecognised characters is 2");
    EXPECT_EQ(initFailure("2.8.x.1"),
              "Failed to parse [2.8.x.1] version string completely. Number of unrecognised characters is 3");
    EXPECT_EQ(initFailure(""), "Failed to parse [] version string. The string is too short");
}

TEST(FourPart, ReinitialisingReplacesEverything) {
    FourPartVersion version("9.9.9.9");
    version.init("1.2.3.4");
    EXPECT_EQ(version.items(), (FourPartVersion::Items{1, 2, 3, 4}));
    EXPECT_EQ(version.text(), "1.2.3.4");
    // A failed init() must leave the former text in place, so the new one may be stored only after
    // parsing has succeeded.
    EXPECT_THROW(version.init("1.2"), std::runtime_error);
    EXPECT_EQ(version.text(), "1.2.3.4");
}

}  // namespace
