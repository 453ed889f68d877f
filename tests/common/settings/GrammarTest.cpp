/*
 * Feeds configuration text to the line parser and compares what comes out. The first tests call
 * parseLines with a Recorder, which flattens each callback into a string, so order, position and
 * content are checked together. The later ones go through PlainTextFileConfigParser, where the
 * same events become a config object and readable messages for a listener. Positions in the
 * callbacks count from zero, while those in the messages count from one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/Parser.h"

using namespace settings_impl;

namespace {

// Writes every callback as one text: "c <line>:<char> <text>", "e <line>:<char> [key]=[value]" or
// "e <line>:<char> [key]" for a key without value, "! <line>:<char> <code>".
class Recorder : public IConfigParserCallback {
  public:
    std::vector<std::string> events;
    bool acceptComments = true;
    // Returned for each entry; a result other than kEntryAccepted makes the parser report an error
    // for a line that has a value.
    std::int32_t entryResult = kEntryAccepted;

    bool comment(const IParserCursor& cursor, const std::string& text) override {
        events.push_back("c " + at(cursor) + " " + text);
        return acceptComments;
    }
    std::int32_t entry(const IParserCursor& cursor, const std::string& key,
                       const std::optional<std::string>& value) override {
        // An absent value and an empty one must stay distinct: "key" records [key], while "k="
        // records [k]=[].
        events.push_back("e " + at(cursor) + " [" + key + "]" + (value ? "=[" + *value + "]" : ""));
        return entryResult;
    }
    void error(const IParserCursor& cursor, std::int32_t code) override {
        events.push_back("! " + at(cursor) + " " + std::to_string(code));
    }

  private:
    static std::string at(const IParserCursor& cursor) {
        return std::to_string(cursor.line) + ":" + std::to_string(cursor.character);
    }
};

struct GrammarCase {
    const char* name;
    std::string text;
    bool allowKeysWithoutValue;
    std::vector<std::string> events;
};

class Grammar : public testing::TestWithParam<GrammarCase> {};

TEST_P(Grammar, ProducesTheCallbacks) {
    const GrammarCase& param = GetParam();
    Recorder recorder;
    // Parsing continues past errors here, so the expected list can hold an error together with
    // entries around it. The last argument, the failure flag, may be null.
    parseLines(param.text, recorder, false, param.allowKeysWithoutValue, nullptr);
    EXPECT_EQ(recorder.events, param.events);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Grammar,
    testing::Values(
        GrammarCase{"BlanksAroundSeparators", "key = a = b", false, {"e 0:0 [key]=[a = b]"}},
        GrammarCase{"ColonSeparator", "name: value", false, {"e 0:0 [name]=[value]"}},
        GrammarCase{"FirstSeparatorWins", "C:\\dir=x", false, {"e 0:0 [C]=[\\dir=x]"}},
        GrammarCase{"LeadingBlanksGiveTheCharIndex", " \t k=v \t", false, {"e 0:3 [k]=[v]"}},
        GrammarCase{"EmptyValue", "k=", false, {"e 0:0 [k]=[]"}},
        GrammarCase{"BlankLinesSkippedButCounted", "\n  \n\t\nk=v\n", false, {"e 3:0 [k]=[v]"}},
        GrammarCase{"CommentFromTheHash",
                    "  # note = x\nk=v # not a comment",
                    false,
                    {"c 0:2 # note = x", "e 1:0 [k]=[v # not a comment]"}},
        GrammarCase{"CrLfLfAndLoneCrAlike",
                    "a=1\r\nb=2\nc=3\rd=4",
                    false,
                    {"e 0:0 [a]=[1]", "e 1:0 [b]=[2]", "e 2:0 [c]=[3]", "e 3:0 [d]=[4]"}},
        GrammarCase{"CrCrIsTwoBreaks", "a=1\r\rb=2", false, {"e 0:0 [a]=[1]", "e 2:0 [b]=[2]"}},
        GrammarCase{"LfCrIsTwoBreaks", "a=1\n\rb=2", false, {"e 0:0 [a]=[1]", "e 2:0 [b]=[2]"}},
        GrammarCase{"EmptyKey", "=value", false, {"! 0:0 302"}},
        GrammarCase{"BlankKeyIsEmpty", "  \t: v", false, {"! 0:3 302"}},
        GrammarCase{"KeyWithoutValueRefused", "x=1\n  key  ", false, {"e 0:0 [x]=[1]", "! 1:2 301"}},
        GrammarCase{"KeyWithoutValueAllowed", "  key \t", true, {"e 0:2 [key]"}},
        GrammarCase{"NoQuotingOrEscapes", "k=\"a\\=b\"", false, {"e 0:0 [k]=[\"a\\=b\"]"}},
        GrammarCase{"ByteOrderMarkIsText", "\xEF\xBB\xBFk=v", false, {"e 0:0 [\xEF\xBB\xBFk]=[v]"}},
        GrammarCase{"SectionsAreKeys", "[main]", true, {"e 0:0 [[main]]"}},
        GrammarCase{"EmptyText", "", false, {}}),
    [](const testing::TestParamInfo<GrammarCase>& info) { return std::string(info.param.name); });

TEST(GrammarFailures, RefusedCommentAndEntryResultsBecomeLineErrors) {
    Recorder recorder;
    recorder.acceptComments = false;
    recorder.entryResult = kLineInvalidValue;
    bool failed = false;
    // With stopping switched off the result is true in spite of the errors, so the flag is the
    // only sign of failure. Each refused line yields its own callback first and the error after
    // it.
    EXPECT_TRUE(parseLines("#x\nk=v\nk2", recorder, false, true, &failed));
    EXPECT_TRUE(failed);
    // A key without value always counts as good, whatever the callback answers.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"c 0:0 #x", "! 0:0 305", "e 1:0 [k]=[v]",
                                                         "! 1:0 304", "e 2:0 [k2]"}));
}

TEST(GrammarFailures, StopOnFirstErrorEndsTheParse) {
    Recorder recorder;
    bool failed = false;
    EXPECT_FALSE(parseLines("a=1\n=2\nb=3", recorder, true, false, &failed));
    EXPECT_TRUE(failed);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"e 0:0 [a]=[1]", "! 1:0 302"}));
}

class MessageListener : public IParserErrorListener {
  public:
    std::vector<std::string> messages;
    // The cursor is ignored because the message text already contains the position.
    void error(const IParserCursor&, const std::string& message) override { messages.push_back(message); }
};

TEST(ConfigBuilderMessages, NameTheCodeAndTheCursor) {
    MessageListener listener;
    PlainTextFileConfigParser parser(std::make_unique<StringBuffer>("ok=1\n\n   key\n=x\nk=v"));
    parser.setErrorListener(&listener);
    // Needed to get a config at all from text with bad lines; the good lines are then kept and the
    // faulty ones only reported.
    parser.setStopOnFirstError(false);
    const auto config = parser.parse();
    ASSERT_NE(config, nullptr);
    // Keys come back sorted rather than in file order, so k precedes ok although it was read last.
    EXPECT_EQ(config->keys(), (std::vector<std::string>{"k", "ok"}));
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"\"Key without value\" at line 3; char 4",
                                                           "\"Empty key\" at line 4; char 1"}));
}

TEST(ConfigBuilderMessages, UnknownCodesHaveAText) {
    EXPECT_STREQ(ConfigBuilder::codeText(303), "Invalid key");
    EXPECT_STREQ(ConfigBuilder::codeText(304), "Invalid value");
    EXPECT_STREQ(ConfigBuilder::codeText(305), "Invalid comment");
    EXPECT_STREQ(ConfigBuilder::codeText(999), "Unknown error");
}

TEST(ConfigBuilderResults, LastOccurrenceWinsAndFailedParseGivesNoConfig) {
    PlainTextFileConfigParser good(std::make_unique<StringBuffer>("k=1\nk=2\n"));
    const auto config = good.parse();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->stringCopy("k"), "2");
    // Without a validator a value keeps the raw type and is not interpreted while loading.
    EXPECT_EQ(config->type("k"), kRaw);

    // Uses the defaults: keys without a value are refused and the first error discards the whole
    // result, including the valid k=1.
    PlainTextFileConfigParser bad(std::make_unique<StringBuffer>("k=1\nbroken\n"));
    EXPECT_EQ(bad.parse(), nullptr);
}

}  // namespace
