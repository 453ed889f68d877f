#include <gtest/gtest.h>

#include <array>
#include <string>

#include "productcodes/ProductCodes.h"
#include "RowName.h"

namespace {

struct MatchCase {
    const char* code;
    // Rows count from 1 here so that 0 is free to mean no match; the rowIndex of a match counts
    // from 0.
    int row;  // 1-based row of the table, 0 for no match
    const char* versionText;
};

// The version text keeps the digits as the code has them, so 065 gives "1.8.0_065" while a
// two-digit field gives "_45". An update of all zeros is left out of the text: 000 gives "1.8.0".
const MatchCase kMatchCases[] = {
    // What the test world's packages carry: runtimes {..6B<bits>1<major><minor><update:03>F0}, kits
    // {<bits>D7E9B2-...-52A1F41<major><minor>650}, toolkits MNOO0<bits>.
    {"{5E81B3C7-2A6D-4F19-9C02-6B32180065F0}", 11, "1.8.0_065"},
    {"{5E81B3C7-2A6D-4F19-9C02-6B64170080F0}", 12, "1.7.0_080"},
    {"{32D7E9B2-C415-11E7-B93C-52A1F4180650}", 5, "1.8.0"},
    {"{11113B9E-58C1-4A6D-9E72-2240032A7C3E}", 15, "2.2.40"},
    {"{11113B9E-58C1-4A6D-9E72-2240064A7C3E}", 16, "2.2.40"},
    // Rows whose release digits are literal: the fields start with the row's texts.
    {"{719C21E5-7D4B-12E8-B36A-41C7E3142000}", 1, "1.4.2"},
    {"{719C21E5-7D4B-12E8-B36A-41C7E3142150}", 1, "1.4.2_15"},
    {"{35D7E9B2-C415-11E7-B93C-52A1F4142190}", 2, "1.4.2_19"},
    {"{32D7E9B2-C415-11E7-B93C-52A1F4150220}", 3, "1.5.0_22"},
    {"{64D7E9B2-C415-11E7-B93C-52A1F4150110}", 4, "1.5.0_11"},
    // Row 5 would take this too (as 1.5.0); the earlier row wins.
    {"{32D7E9B2-C415-11E7-B93C-52A1F4150650}", 3, "1.5.0_65"},
    {"{64D7E9B2-C415-11E7-B93C-52A1F4170DEA}", 6, "1.7.0"},
    {"{329C21E5-7D4B-12E8-B36A-41C7E3160200}", 7, "1.6.0_20"},
    {"{649C21E5-7D4B-12E8-B36A-41C7E3160000}", 8, "1.6.0"},
    {"{5E81B3C7-2A6D-4F19-9C02-6BA32170450F}", 9, "1.7.0_45"},
    {"{5E81B3C7-2A6D-4F19-9C02-6B964160011C}", 10, "1.6.0_01"},
    {"{5E81B3C7-2A6D-4F19-9C02-6B32180000F0}", 11, "1.8.0"},
    {"{11113B9E-58C1-4A6D-9E72-2203287A7C3E}", 13, "2.2.0"},
    {"{11113B9E-58C1-4A6D-9E72-2206487A7C3E}", 14, "2.2.0"},
    // Literal and X characters are upper case.
    {"{5e81b3c7-2a6d-4f19-9c02-6b32180065f0}", 0, ""},
    {"{5E81B3C7-2A6D-4F19-9C02-6B32180065f0}", 0, ""},
    // One character more or less.
    {"{5E81B3C7-2A6D-4F19-9C02-6B32180065F00}", 0, ""},
    {"{5E81B3C7-2A6D-4F19-9C02-6B32180065F}", 0, ""},
    {"5E81B3C7-2A6D-4F19-9C02-6B32180065F0", 0, ""},
    {"", 0, ""},
    // A field position needs a decimal digit, an X position a hexadecimal one.
    {"{5E81B3C7-2A6D-4F19-9C02-6B321800A5F0}", 0, ""},
    {"{5E81B3C7-2A6D-4F19-9C02-6B32180065G0}", 0, ""},
    {"{32D7E9B2-C415-11E7-B93C-52A1F418065-}", 0, ""},
    // A literal character differs.
    {"{5E81B3C7-2A6D-4F19-9C02-6B33180065F0}", 0, ""},
    {"{4A033B9E-58C1-4A6D-9E72-5F27487A7C3E}", 0, ""},
};

class ProductCodeMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ProductCodeMatching, FindsTheFirstRowAndItsVersionText) {
    const auto& c = GetParam();
    const auto match = matchProductCode(c.code);
    if (c.row == 0) {
        // The message is evaluated only when the check fails, which is when a match exists, so an
        // empty match is not dereferenced.
        EXPECT_FALSE(match.has_value()) << "matched row " << match->rowIndex + 1;
        return;
    }
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->rowIndex + 1, static_cast<std::size_t>(c.row));
    // The match must point into the table itself and not to a copy, so both calls have to work on
    // the same table.
    EXPECT_EQ(match->row, &productCodeTemplates()[match->rowIndex]);
    EXPECT_EQ(match->versionText, c.versionText);
}

INSTANTIATE_TEST_SUITE_P(Table, ProductCodeMatching, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return rowname::of(rowname::exact(info.param.code)); });

TEST(ProductCodeTemplates, AreProductCodesInRegistryForm) {
    for (const auto& row : productCodeTemplates()) {
        const std::string pattern = row.pattern;
        // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters. A template of another
        // length could not match a code of this form.
        EXPECT_EQ(pattern.size(), 38u) << pattern;
        EXPECT_EQ(pattern.front(), '{');
        EXPECT_EQ(pattern.back(), '}');
        EXPECT_TRUE(row.architecture == 32 || row.architecture == 64) << pattern;
    }
}

struct VersionCase {
    const char* code;
    int kind;
    int architecture;
    // Always six places; those beyond itemCount are expected as -1.
    std::array<int, 6> items;
    std::size_t itemCount;
};

// An update missing from the text still counts as an item: the code with 000 has the text "1.8.0"
// but the items 1, 8, 0, 0 and a count of 4. A toolkit fills all six places, so 2.2.40 becomes 2,
// 2, 40, 0, 0, 0.
const VersionCase kVersionCases[] = {
    {"{5E81B3C7-2A6D-4F19-9C02-6B32180065F0}", 0, 32, {1, 8, 0, 65, -1, -1}, 4},
    {"{5E81B3C7-2A6D-4F19-9C02-6B32180000F0}", 0, 32, {1, 8, 0, 0, -1, -1}, 4},
    {"{5E81B3C7-2A6D-4F19-9C02-6B64170080F0}", 0, 64, {1, 7, 0, 80, -1, -1}, 4},
    {"{719C21E5-7D4B-12E8-B36A-41C7E3142000}", 0, 32, {1, 4, 2, 0, -1, -1}, 4},
    {"{32D7E9B2-C415-11E7-B93C-52A1F4180650}", 1, 32, {1, 8, 0, 0, -1, -1}, 4},
    {"{11113B9E-58C1-4A6D-9E72-2240032A7C3E}", 2, 32, {2, 2, 40, 0, 0, 0}, 6},
};

class ProductCodeVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ProductCodeVersion, IsTheTemplatesKindArchitectureAndVersion) {
    const auto& c = GetParam();
    const auto match = matchProductCode(c.code);
    // The checks below dereference the match, so the test must end here without one.
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->row->kind, c.kind);
    EXPECT_EQ(match->row->architecture, c.architecture);
    const QuillVersionDetails version = productCodeVersion(*match);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(version.item(i), c.items[i]) << "item " << i;
    }
    EXPECT_EQ(version.itemCount(), c.itemCount);
}

INSTANTIATE_TEST_SUITE_P(Table, ProductCodeVersion, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return rowname::of(info.param.code); });

TEST(ProductCodeVersion, RefusesARuntimeOfTheNvsScheme) {
    // The digits 901 fit the same fields that take 180 for 1.8.0, so the match succeeds with
    // "9.0.1". The refusal comes only when the version is made.
    const auto match = matchProductCode("{5E81B3C7-2A6D-4F19-9C02-6B32901000F0}");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->versionText, "9.0.1");
    try {
        productCodeVersion(*match);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // The search starts at the closing "): ", which leaves the function name in front of it
        // free to change.
        EXPECT_NE(text.find("): 9.0.1 is not recognized as a legacy Quill version string"), std::string::npos)
            << text;
    }
}

// Here too the code matches and the text is formed, but "5.0.1" cannot be parsed. The exception
// has to reach the caller; its exact type is left open.
TEST(ProductCodeVersion, PassesOnATextThatDoesNotParse) {
    const auto match = matchProductCode("{5E81B3C7-2A6D-4F19-9C02-6B32501000F0}");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->versionText, "5.0.1");
    EXPECT_THROW(productCodeVersion(*match), std::exception);
}

struct UpgradeCase {
    int kind;
    int bits;
    int counter;
    const char* text;
};

// A runtime code carries the bits in its last group and ends with the counter: 9 gives ...0009. A
// kit code starts with the bits and has one more 0 after the counter, so 17 gives ...0170. The
// texts have no braces, unlike product codes.
const UpgradeCase kUpgradeCases[] = {
    {0, 32, 9, "6C2F81D4-9A57-4E3B-A16D-391463220009"},  {1, 32, 9, "32D7E9B2-C415-11E7-B93C-52A1F4200090"},
    {0, 64, 99, "6C2F81D4-9A57-4E3B-A16D-391466420099"}, {1, 64, 17, "64D7E9B2-C415-11E7-B93C-52A1F4200170"},
    {0, 32, 11, "6C2F81D4-9A57-4E3B-A16D-391463220011"},
};

class UpgradeCodes : public ::testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeCodes, FollowTheKindsFormat) {
    const auto& c = GetParam();
    EXPECT_EQ(upgradeCodeText(c.kind, c.bits, c.counter), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, UpgradeCodes, ::testing::ValuesIn(kUpgradeCases), [](const auto& info) {
    return rowname::of(info.param.kind, info.param.bits, info.param.counter);
});

TEST(UpgradeCodes, ExistForRuntimesAndKitsOnly) {
    // Kind 2 is a valid kind in the template table, yet it has no upgrade code and fails like the
    // unknown kinds -100 and 3.
    for (int kind : {2, -100, 3}) {
        try {
            upgradeCodeFormat(kind);
            FAIL() << "kind " << kind;
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            const std::string tail = "(): Unrecognized product type";
            // Without this check a message shorter than the tail would make the unsigned
            // subtraction below wrap around.
            ASSERT_GE(text.size(), tail.size());
            EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        }
    }
}

}  // namespace
