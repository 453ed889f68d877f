/*
 * Tests Config as a typed key and value store: reading under the type rules, merging, equality and
 * removal. Most tests start from the entries of sample(), which cover every kind of value, and
 * codeOf turns a settings exception into its number so that failures can be compared like results.
 * Merging and removing are expected to hand back a new object.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/Config.h"
#include "settings/SettingsCodes.h"

using namespace settings_impl;

namespace {

// 0 means that nothing was thrown, so an expected code also fails when the call succeeds.
// Exceptions of other types pass through and fail the test.
int codeOf(const std::function<void()>& body) {
    try {
        body();
        return 0;
    } catch (const settings::Exception& error) {
        return error.code();
    }
}

Config sample() {
    Config::Entries entries;
    entries["raw"] = Value::raw("0x10");
    // The string looks like a number so that the tests can show it is not converted, unlike the
    // raw text above it.
    entries["str"] = Value::string("7");
    entries["int"] = Value::ofInteger(5, "5");
    entries["bool"] = Value::ofBoolean(false);
    entries["dbl"] = Value::ofDouble(0.5);
    // A key without a value, which is different from a missing key.
    entries["bare"] = std::nullopt;
    return Config(entries);
}

TEST(ConfigReads, FollowTheTypeRules) {
    const Config config = sample();
    // The prefix selects base 16, so "0x10" reads as 16.
    EXPECT_EQ(config.integer("raw"), 16);
    EXPECT_TRUE(config.boolean("raw"));
    EXPECT_DOUBLE_EQ(config.real("raw"), 0.0);  // doubles take no prefix: "0" then "x10" ignored
    EXPECT_EQ(config.integer("int"), 5);
    EXPECT_FALSE(config.boolean("bool"));
    EXPECT_DOUBLE_EQ(config.real("dbl"), 0.5);
    EXPECT_TRUE(config.boolean("bare"));
    for (const char* key : {"raw", "str", "int", "bool", "dbl"}) EXPECT_NE(config.string(key), nullptr);
    EXPECT_EQ(config.stringCopy("bool"), "false");

    // 301 is the answer for a value of the wrong type and 303 for a key that does not exist.
    // "bare" exists, so reading it as a string or an integer gives 301, while as a boolean it is
    // true.
    EXPECT_EQ(codeOf([&] { config.integer("str"); }), 301);
    EXPECT_EQ(codeOf([&] { config.integer("dbl"); }), 301);
    EXPECT_EQ(codeOf([&] { config.real("int"); }), 301);
    EXPECT_EQ(codeOf([&] { config.boolean("int"); }), 301);
    EXPECT_EQ(codeOf([&] { config.integer("bool"); }), 301);
    EXPECT_EQ(codeOf([&] { config.string("bare"); }), 301);
    EXPECT_EQ(codeOf([&] { config.integer("bare"); }), 301);
    EXPECT_EQ(codeOf([&] { config.string("missing"); }), 303);
    EXPECT_EQ(codeOf([&] { config.boolean("missing"); }), 303);
    EXPECT_EQ(config.type("bare"), kNoValue);
    EXPECT_EQ(config.type("dbl"), kDouble);
    // Keys come back in sorted order, whatever the order of insertion, and include the one without
    // a value.
    EXPECT_EQ(config.keys(), (std::vector<std::string>{"bare", "bool", "dbl", "int", "raw", "str"}));
}

TEST(ConfigMerge, SecondOverridesAndKeepsTypes) {
    Config::Entries second;
    second["int"] = std::nullopt;
    second["raw"] = Value::raw("new");
    second["extra"] = Value::ofInteger(1, "Enable");
    const auto merged = Config::merge(sample(), Config(second));
    // Six sample keys plus "extra" make seven; "int" and "raw" are replaced. An entry without a
    // value overrides too, so "int" stays as a key but loses its 5.
    EXPECT_EQ(merged->keys().size(), 7u);
    EXPECT_FALSE(merged->hasValue("int"));
    EXPECT_EQ(merged->stringCopy("raw"), "new");
    EXPECT_EQ(merged->integer("extra"), 1);
    EXPECT_EQ(merged->stringCopy("extra"), "Enable");
    EXPECT_EQ(merged->type("bool"), kBoolean);

    Config::Entries broken;
    Value odd = Value::raw("x");
    // The type is set by hand to a number that merging must refuse.
    odd.type = 7;
    broken["odd"] = odd;
    EXPECT_THROW(Config::merge(Config(), Config(broken)), std::runtime_error);
}

struct EqualityCase {
    const char* name;
    Config::Entries a;
    Config::Entries b;
    bool equal;
};

class ConfigEquality : public testing::TestWithParam<EqualityCase> {};

TEST_P(ConfigEquality, Compares) {
    EXPECT_EQ(Config::equal(Config(GetParam().a), Config(GetParam().b)), GetParam().equal);
    // The swapped comparison catches a check that walks the keys of one side only, which would
    // miss an extra key on the other.
    EXPECT_EQ(Config::equal(Config(GetParam().b), Config(GetParam().a)), GetParam().equal);
}

// The type counts, so raw "v" differs from string "v". Integers compare by number, so 1 written as
// "Enable" equals 1 written as "1". The names become part of the test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ConfigEquality,
    testing::Values(
        EqualityCase{"BothEmpty", {}, {}, true},
        EqualityCase{"EmptyAndOne", {}, {{"k", Value::raw("v")}}, false},
        EqualityCase{"SameRaw", {{"k", Value::raw("v")}}, {{"k", Value::raw("v")}}, true},
        EqualityCase{"RawTextDiffers", {{"k", Value::raw("v")}}, {{"k", Value::raw("V")}}, false},
        EqualityCase{"RawAgainstString", {{"k", Value::raw("v")}}, {{"k", Value::string("v")}}, false},
        EqualityCase{"IntegersByPayload",
                     {{"k", Value::ofInteger(1, "Enable")}},
                     {{"k", Value::ofInteger(1, "1")}},
                     true},
        EqualityCase{"IntegersDiffer", {{"k", Value::ofInteger(1)}}, {{"k", Value::ofInteger(0)}}, false},
        EqualityCase{
            "BooleansByPayload", {{"k", Value::ofBoolean(true)}}, {{"k", Value::ofBoolean(true)}}, true},
        EqualityCase{"DoublesExact", {{"k", Value::ofDouble(0.25)}}, {{"k", Value::ofDouble(0.25)}}, true},
        EqualityCase{
            "DoublesDiffer", {{"k", Value::ofDouble(0.1)}}, {{"k", Value::ofDouble(0.1000001)}}, false},
        EqualityCase{"BothWithoutValue", {{"k", std::nullopt}}, {{"k", std::nullopt}}, true},
        EqualityCase{"ValueAgainstNone", {{"k", std::nullopt}}, {{"k", Value::raw("")}}, false},
        EqualityCase{"KeysDiffer", {{"a", Value::raw("v")}}, {{"b", Value::raw("v")}}, false},
        EqualityCase{"KeyCaseMatters", {{"a", Value::raw("v")}}, {{"A", Value::raw("v")}}, false}),
    [](const testing::TestParamInfo<EqualityCase>& info) { return std::string(info.param.name); });

TEST(ConfigRemove, CopiesWithoutTheKey) {
    const Config config = sample();
    // The key must be gone from the copy and still present in the original.
    const auto smaller = config.without("int");
    EXPECT_FALSE(smaller->contains("int"));
    EXPECT_TRUE(config.contains("int"));
    EXPECT_EQ(codeOf([&] { config.without("missing"); }), 303);
}

}  // namespace
