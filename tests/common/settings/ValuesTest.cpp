#include <gtest/gtest.h>

#include <string>

#include "settings/Config.h"
#include "settings/PlainText.h"
#include "settings/SettingsCodes.h"
#include "RowName.h"

using namespace settings_impl;

namespace {

// Returns 0 when body comes back normally, so 0 stands for "nothing was thrown". An exception of
// another type is not caught here and fails the test. Because body is a plain function pointer,
// just lambdas without captures can be passed.
int codeOf(void (*body)(const std::string&), const std::string& text) {
    try {
        body(text);
        return 0;
    } catch (const settings::Exception& error) {
        return error.code();
    }
}

struct IntegerCase {
    std::string text;
    std::int32_t value;
};

class IntegerText : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerText, Converts) { EXPECT_EQ(integerFromText(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Values, IntegerText,
                         testing::Values(IntegerCase{"0x1F", 31}, IntegerCase{"0X1f", 31},
                                         IntegerCase{"010", 8}, IntegerCase{"-0x10", -16},
                                         IntegerCase{"-010", -8}, IntegerCase{"12abc", 12},
                                         IntegerCase{"08", 0}, IntegerCase{"0", 0},
                                         IntegerCase{" \t\n\v42", 42}, IntegerCase{"-7", -7},
                                         IntegerCase{"2147483647", 2147483647},
                                         IntegerCase{"-2147483648", -2147483647 - 1}),
                         [](const auto& info) { return rowname::of(rowname::exact(info.param.text)); });

TEST(IntegerText, FailuresAre302) {
    const auto read = [](const std::string& text) { integerFromText(text); };
    // "0x" fails although "0" alone converts, "2147483648" is one above the largest 32-bit value,
    // and "- 1" has a blank between sign and digit.
    for (const char* text : {"abc", "", "  ", "0x", "2147483648", "- 1"}) {
        EXPECT_EQ(codeOf(read, text), 302) << text;
    }
}

TEST(DoubleText, ConvertsAndFails) {
    // Leading blanks are skipped and reading stops at the 'x', which leaves 1.5e2.
    EXPECT_DOUBLE_EQ(doubleFromText("  1.5e2xyz"), 150.0);
    EXPECT_DOUBLE_EQ(doubleFromText("-0.25"), -0.25);
    EXPECT_EQ(codeOf([](const std::string& text) { doubleFromText(text); }, "x1"), 302);
}

struct BooleanCase {
    std::string text;
    bool value;
};

class BooleanText : public testing::TestWithParam<BooleanCase> {};

TEST_P(BooleanText, Converts) { EXPECT_EQ(booleanFromText(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Values, BooleanText,
                         testing::Values(BooleanCase{"Yes", true}, BooleanCase{"TRUE", true},
                                         BooleanCase{"no", false}, BooleanCase{"False", false},
                                         BooleanCase{"2", true}, BooleanCase{"0", false},
                                         BooleanCase{"0x0", false}, BooleanCase{"-1", true}),
                         [](const auto& info) { return rowname::of(info.param.text); });

TEST(BooleanText, OtherTextIsReadAsAnInteger) {
    // The whole text must equal a known word, so this one goes on to the integer reading and fails
    // with that reading's code.
    EXPECT_EQ(codeOf([](const std::string& text) { booleanFromText(text); }, "yes please"), 302);
    EXPECT_EQ(codeOf([](const std::string& text) { booleanFromText(text); }, "on"), 302);
}

TEST(PayloadText, IsWrittenOut) {
    EXPECT_EQ(Value::ofInteger(-12).text, "-12");
    EXPECT_EQ(Value::ofBoolean(true).text, "true");
    EXPECT_EQ(Value::ofBoolean(false).text, "false");
    // Doubles keep six significant digits, so the text does not always give the same value when
    // read back.
    EXPECT_EQ(Value::ofDouble(3.14159265).text, "3.14159");
    EXPECT_EQ(Value::ofDouble(1e20).text, "1e+20");
}

struct PlainCase {
    std::string bytes;
    bool plain;
};

class PlainTextCheck : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainTextCheck, Decides) { EXPECT_EQ(isPlainText(GetParam().bytes), GetParam().plain); }

INSTANTIATE_TEST_SUITE_P(
    Bytes, PlainTextCheck,
    testing::Values(PlainCase{"", true}, PlainCase{"ascii\t\r\n", true}, PlainCase{"\xE2\x82\xAC", true},
                    PlainCase{"\xAC", false}, PlainCase{"a\xC3", false}, PlainCase{"\xE2\x82", false},
                    PlainCase{"\xC3\xA9", true}, PlainCase{"\xF0\x9F\x98\x80", true},
                    PlainCase{"\xF8\x80\x80\x80\x80", true}, PlainCase{"\xFC\x80\x80\x80\x80\x80", true},
                    PlainCase{"\xFE", false}, PlainCase{"\xFF", false}, PlainCase{"\xC0\x80", true},
                    PlainCase{"\xE2\x28\xA1", false}, PlainCase{std::string("a\0b", 3), true}),
    [](const auto& info) { return rowname::of(info.param.bytes); });

TEST(Utf16, RoundTripsAndRefusesMalformed) {
    // Mixes sequences of one, two, three and four bytes, so each UTF-8 length makes the round
    // trip.
    const std::string text = "C:\\d\xC3\xA9j\xC3\xA0\\\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
    // This character lies above U+FFFF and needs a surrogate pair, hence two units.
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
    const auto convert = [](const std::string& bytes) { utf8ToUtf16(bytes); };
    // Stricter than isPlainText, which accepts the first and third of these. "\xED\xA0\x80" would
    // encode the surrogate U+D800.
    for (const char* bytes : {"\xC0\x80", "\xED\xA0\x80", "\xF8\x80\x80\x80\x80", "\x80"}) {
        EXPECT_EQ(codeOf(convert, bytes), 200);
    }
    EXPECT_THROW(utf16ToUtf8(std::u16string(1, u'\xD800')), settings::Exception);
}

}  // namespace
