#include <gtest/gtest.h>

#include <string>

#include "settings/KeyMapper.h"
#include "settings/Parser.h"
#include "settings/SettingsCodes.h"
#include "settings/Validators.h"
#include "RowName.h"

using namespace settings_impl;

namespace {

// The value made for (key, text) as "<type>:<payload>:<text>", or "key" / "value" for a rejection.
std::string validated(const ConfigValidator& validator, const std::string& key, const std::string& text) {
    try {
        const auto value = validator.validate(key, text);
        if (!value) return "none";
        std::string payload;
        // Raw and string values have no payload, which leaves two colons in a row, as in
        // "101::text".
        if (value->type == kInteger) payload = std::to_string(value->integer);
        if (value->type == kBoolean) payload = value->boolean ? "1" : "0";
        if (value->type == kDouble) payload = std::to_string(value->real);
        return std::to_string(value->type) + ":" + payload + ":" + value->text;
    } catch (const ConfigValidator::InavlidKeyError&) {
        return "key";
    } catch (const ConfigValidator::InavlidValueError&) {
        return "value";
    } catch (const settings::Exception& error) {
        // A failed conversion ends up here instead of as an invalid value error, so "ten" for an
        // integer key becomes "code 302".
        return "code " + std::to_string(error.code());
    }
}

std::shared_ptr<const ConfigValidator> sampleValidator(bool allowUnlisted) {
    ConfigValidatorBuilder builder;
    builder.addTypeKey("s", kString);
    builder.addTypeKey("i", kInteger);
    builder.addTypeKey("b", kBoolean);
    builder.addTypeKey("d", kDouble);
    builder.addDirnameKey("dir", false);
    builder.addDirnameKey("any", true);
    // The entries cover the matching modes: the first two need the exact case, while "on" ignores
    // case and keeps the text as given. "High" ignores case too but stores its own spelling, so
    // "high" becomes "102:3:High".
    builder.addFixedValues("mode", {{"Enable", 1, FixedValue::kCaseSensitive},
                                    {"Disable", 0, FixedValue::kCaseSensitive},
                                    {"on", 1, 0},
                                    {"High", 3, FixedValue::kStoreEntryText}});
    builder.setAllowUnlistedKeys(allowUnlisted);
    return builder.build();
}

struct ValidationCase {
    std::string key;
    std::string text;
    std::string result;
};

class Validation : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, MakesOrRejects) {
    EXPECT_EQ(validated(*sampleValidator(false), GetParam().key, GetParam().text), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Validation,
    testing::Values(
        ValidationCase{"s", "text", "101::text"}, ValidationCase{"i", "0x10", "102:16:0x10"},
        ValidationCase{"i", "ten", "code 302"}, ValidationCase{"b", "Yes", "103:1:Yes"},
        ValidationCase{"b", "0", "103:0:0"}, ValidationCase{"d", "2.5", "104:2.500000:2.5"},
        ValidationCase{"s", "\xAC", "code 302"},
        ValidationCase{"dir", "C:\\Program Files\\Q", "101::C:\\Program Files\\Q"},
        ValidationCase{"dir", "c:/x/../y", "101::c:/x/../y"}, ValidationCase{"dir", "relative\\x", "value"},
        ValidationCase{"dir", "\\\\server\\share", "value"}, ValidationCase{"dir", "C:\\a?b", "value"},
        ValidationCase{"dir", "", "value"}, ValidationCase{"any", "relative?", "101::relative?"},
        ValidationCase{"mode", "Enable", "102:1:Enable"}, ValidationCase{"mode", "enable", "value"},
        ValidationCase{"mode", "Disable", "102:0:Disable"}, ValidationCase{"mode", "ON", "102:1:ON"},
        ValidationCase{"mode", "high", "102:3:High"}, ValidationCase{"mode", "yes", "value"},
        ValidationCase{"Mode", "Enable", "key"}, ValidationCase{"unknown", "x", "key"}),
    [](const auto& info) { return rowname::of(info.param.key, info.param.text); });

TEST(Validation, UnlistedKeysStoredRawWhenAllowed) {
    EXPECT_EQ(validated(*sampleValidator(true), "unknown", "x"), "100::x");
    // Allowing unlisted keys does not loosen the rules for listed ones.
    EXPECT_EQ(validated(*sampleValidator(true), "mode", "nope"), "value");
}

TEST(Validation, MissingTextRejectedExceptForBooleans) {
    // For a boolean, missing text is no error but yields no value; the other validators throw.
    EXPECT_FALSE(TypeValidator(kBoolean).validate(std::nullopt).has_value());
    EXPECT_THROW(TypeValidator(kInteger).validate(std::nullopt), ConfigValidator::InavlidValueError);
    EXPECT_THROW(DirnameValidator(true).validate(std::nullopt), ConfigValidator::InavlidValueError);
    EXPECT_THROW(FixedValueValidator({}).validate(std::nullopt), ConfigValidator::InavlidValueError);
}

TEST(ValidatorBuilder, AKeyLivesInOneMapAndRepeatedTextsReplace) {
    ConfigValidatorBuilder builder;
    builder.addFixedValues("k", {{"a", 1, 0}, {"b", 2, 0}});
    // A second list for the same key is merged into the first. "a" is replaced, now giving 5 and
    // needing exact case, while "b" keeps its number 2 and still matches "B".
    builder.addFixedValues("k", {{"a", 5, FixedValue::kCaseSensitive}});
    const auto fixed = builder.build();
    EXPECT_EQ(validated(*fixed, "k", "a"), "102:5:a");
    EXPECT_EQ(validated(*fixed, "k", "A"), "value");
    EXPECT_EQ(validated(*fixed, "k", "B"), "102:2:B");

    // Giving the key a type drops its fixed values, so "b" is now read as an integer and fails to
    // convert. The directory rule then replaces the type in the same way, and "7" is refused as a
    // relative path.
    builder.addTypeKey("k", kInteger);
    EXPECT_EQ(validated(*builder.build(), "k", "b"), "code 302");
    builder.addDirnameKey("k", false);
    EXPECT_EQ(validated(*builder.build(), "k", "7"), "value");
    // The list starts empty again: the earlier "a" does not return, and only "x" is accepted.
    builder.addFixedValues("k", {{"x", 9, 0}});
    EXPECT_EQ(validated(*builder.build(), "k", "a"), "value");
    EXPECT_EQ(validated(*builder.build(), "k", "x"), "102:9:x");
    // A validator already built does not change with its builder.
    EXPECT_EQ(validated(*fixed, "k", "a"), "102:5:a");
}

TEST(ValidatorBuilder, LaterEntriesWinOnEqualTextsAfterLowerCasing) {
    ConfigValidatorBuilder builder;
    // Both entries ignore case and so collide as "yes". The later number 2 wins, while the stored
    // text keeps the caller's spelling "Yes".
    builder.addFixedValues("k", {{"yes", 1, 0}, {"YES", 2, 0}});
    EXPECT_EQ(validated(*builder.build(), "k", "Yes"), "102:2:Yes");
}

// Each tuple holds the source key, the target key and whether case matters; the tuples are added
// in the order given.
std::string mapped(const std::vector<std::tuple<std::string, std::string, bool>>& mappings,
                   const std::string& key) {
    KeyMapperBuilder builder;
    for (const auto& mapping : mappings) {
        builder.add(std::make_unique<KeyMapperFactory>(std::get<0>(mapping), std::get<1>(mapping),
                                                       std::get<2>(mapping)));
    }
    return builder.build()->map(key);
}

TEST(KeyMapping, CaseRulesAndOrder) {
    EXPECT_EQ(mapped({{"INSTALL_SILENT", "INSTALL_SILENT", false}}, "install_silent"), "INSTALL_SILENT");
    // With case taken into account the key does not match and passes through unchanged.
    EXPECT_EQ(mapped({{"INSTALL_SILENT", "INSTALL_SILENT", true}}, "install_silent"), "install_silent");
    EXPECT_EQ(mapped({{"a", "b", true}}, "a"), "b");
    EXPECT_EQ(mapped({}, "a"), "a");
    // The last added mapper is tried first and decides.
    EXPECT_EQ(mapped({{"a", "first", false}, {"a", "second", false}}, "A"), "second");
    // An unmatched mapper passes the key on unchanged; a match stops the walk.
    EXPECT_EQ(mapped({{"b", "c", false}, {"a", "b", false}}, "a"), "b");
}

TEST(ConfigBuilderWithRules, MapsThenValidates) {
    const auto validator = sampleValidator(false);
    KeyMapperBuilder mappers;
    mappers.add(std::make_unique<KeyMapperFactory>("mode", "mode", false));
    const auto mapper = mappers.build();
    // MODE is accepted only because it is mapped to mode before validation, which would otherwise
    // refuse it as an unlisted key.
    PlainTextFileConfigParser parser(std::make_unique<StringBuffer>("MODE=Enable\nDIR\n"));
    parser.setValidator(validator);
    parser.setKeyMapper(mapper);
    parser.setAllowKeysWithoutValue(true);
    const auto config = parser.parse();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->integer("mode"), 1);
    // Keys without a value skip validation, even unlisted ones.
    EXPECT_FALSE(config->hasValue("DIR"));

    // The key is listed but the value has the wrong case, so the single line fails and the parser
    // returns no config.
    PlainTextFileConfigParser refused(std::make_unique<StringBuffer>("mode=enable"));
    refused.setValidator(validator);
    refused.setKeyMapper(mapper);
    EXPECT_EQ(refused.parse(), nullptr);
}

}  // namespace
