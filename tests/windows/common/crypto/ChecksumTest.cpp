#include <gtest/gtest.h>

#include <string>

#include "crypto/Checksum.h"
#include "crypto/HashSHA256.h"

namespace {

struct DigestCase {
    const char* label;
    std::string text;
    const char* error;  // null when the text is valid
};

class DigestRule : public ::testing::TestWithParam<DigestCase> {};

TEST_P(DigestRule, AcceptsOnlySixtyFourLowerCaseHexadecimalCharacters) {
    const DigestCase& c = GetParam();
    if (!c.error) {
        EXPECT_EQ(Checksum<HashSHA256>::verify(c.text), c.text);
        return;
    }
    try {
        Checksum<HashSHA256>::verify(c.text);
        FAIL() << "accepted " << c.text;
    } catch (const std::runtime_error& error) {
        const std::string expected = std::string(c.error) + c.text + "sha256 hash string.";
        const std::string what = error.what();
        ASSERT_GE(what.size(), expected.size());
        EXPECT_EQ(what.substr(what.size() - expected.size()), expected);
        EXPECT_NE(what.find("Checksum("), std::string::npos) << what;
    }
}

const std::string kValid = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

INSTANTIATE_TEST_SUITE_P(
    Table, DigestRule,
    ::testing::Values(DigestCase{"valid", kValid, nullptr},
                      DigestCase{"all_digits", std::string(64, '0'), nullptr},
                      DigestCase{"one_upper_case", "E" + kValid.substr(1), "Illegal character in "},
                      DigestCase{"all_upper_case",
                                 "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855",
                                 "Illegal character in "},
                      DigestCase{"not_hexadecimal", kValid.substr(0, 63) + "g", "Illegal character in "},
                      DigestCase{"space", " " + kValid.substr(1), "Illegal character in "},
                      DigestCase{"one_short", kValid.substr(1), "Unexpected length of "},
                      DigestCase{"one_long", kValid + "0", "Unexpected length of "},
                      DigestCase{"empty", "", "Unexpected length of "}),
    [](const ::testing::TestParamInfo<DigestCase>& info) { return std::string(info.param.label); });

}  // namespace
