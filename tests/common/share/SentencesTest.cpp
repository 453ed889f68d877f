#include <gtest/gtest.h>

#include "errors/Sentences.h"
#include "RowName.h"

namespace {

struct JoinCase {
    const char* first;
    const char* second;
    const char* expected;
};

class JoinSentences : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinSentences, Joins) {
    EXPECT_EQ(joinSentences(GetParam().first, GetParam().second), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JoinSentences,
    ::testing::Values(JoinCase{"CreateDirectory(C:\\Temp\\x) failed", "System error [5](x)",
                               "CreateDirectory(C:\\Temp\\x) failed. System error [5](x)"},
                      JoinCase{"Done.", "Next", "Done. Next"}, JoinCase{"a;", "b", "a; b"},
                      JoinCase{"a,", "b", "a, b"}, JoinCase{"a:", "b", "a: b"}, JoinCase{"a!", "b", "a! b"},
                      JoinCase{"a?", "b", "a? b"}, JoinCase{"first  \t", "  second \n", "first. second"},
                      JoinCase{"  first ", "", "  first"}, JoinCase{"first", " \t ", "first"},
                      JoinCase{"", "  second ", "second"}, JoinCase{" \n", "x", "x"}, JoinCase{"", "", ""}),
    [](const auto& info) {
        return rowname::of(rowname::exact(info.param.first), rowname::exact(info.param.second));
    });

// A first part that ends in a NUL byte has no sentence mark at its end.
TEST(JoinSentencesNul, NulIsNoSentenceMark) {
    // The explicit lengths keep the NUL in both strings. A strchr search in a list of marks would
    // also match the list's own terminator.
    EXPECT_EQ(joinSentences(std::string("a\0", 2), "b"), std::string("a\0. b", 5));
}

}  // namespace
