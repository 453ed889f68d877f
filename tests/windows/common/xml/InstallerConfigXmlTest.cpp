/*
 * Feeds small documents to InstallerConfigXml and checks which information element it picks, what
 * its getters return and which documents it refuses. The constructor takes the document text and a
 * language tag, and a bad document makes it throw. The element is chosen first, by version and tag
 * with English as the fallback, and the fields come from that element alone. A missing msi-url is
 * an error, other missing elements give defaults, and a bad sponsor digest is logged and dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "xml/InstallerConfigXml.h"
#include "TestSupport.h"

namespace {

// The default version is the one the reader accepts; a row passes another to get an element that
// must be skipped. The body is inserted unescaped, so it can hold child elements.
std::string information(const std::string& lang, const std::string& body,
                        const std::string& version = "1.0") {
    return "<information version=\"" + version + "\" xml:lang=\"" + lang + "\">" + body + "</information>";
}
// Adds the root element that the lookup expects. Rows about another root, broken markup or empty
// input write their text without it.
std::string document(const std::string& content) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quill-update>\n" + content + "\n</quill-update>\n";
}

// 64 lower-case hex digits, the length of a SHA-256 value written in hex. The bad sponsor values
// below are derived from it.
const std::string kDigest = "4f1c0d2b9e8a7f6e5d4c3b2a1908f7e6d5c4b3a29180f7e6d5c4b3a291807f6e";

// The text values all differ, so a getter that read a neighbouring element would be noticed. The
// unknown element shows that extra children do not make a document fail.
TEST(InstallerConfigXml, ReadsEveryField) {
    const InstallerConfigXml config(
        document(information("de",
                             "<msi-url>https://localhost/qvm</msi-url>"
                             "<online-options>SPWEB=https://localhost/sp AUTO=1</online-options>"
                             "<offline-options>OFF=1</offline-options>"
                             "<post-status>https://localhost/ping</post-status>"
                             "<cntry-lookup>https://localhost/country</cntry-lookup>"
                             "<sponsor-preference>offer</sponsor-preference>"
                             "<ignore-nbi>0</ignore-nbi>"
                             "<sponsor-info>" +
                                 kDigest +
                                 "</sponsor-info>"
                                 "<unknown>ignored</unknown>")),
        "de");
    EXPECT_EQ(config.msiUrl(), "https://localhost/qvm");
    EXPECT_EQ(config.onlineOptions(), "SPWEB=https://localhost/sp AUTO=1");
    EXPECT_EQ(config.offlineOptions(), "OFF=1");
    EXPECT_EQ(config.postStatus(), "https://localhost/ping");
    EXPECT_EQ(config.countryLookup(), "https://localhost/country");
    EXPECT_EQ(config.sponsorPreference(), "offer");
    EXPECT_EQ(config.sponsorInfo(), kDigest);
    EXPECT_FALSE(config.ignoreNbi());
}

// msi-url is the one element that cannot be left out, so it is given here and the rest is missing.
TEST(InstallerConfigXml, MissingOptionalElementsGiveTheirDefaults) {
    testsupport::LogWatch log;
    const InstallerConfigXml config(document(information("en", "<msi-url>u</msi-url>")), "en");
    EXPECT_EQ(config.msiUrl(), "u");
    EXPECT_EQ(config.onlineOptions(), "");
    EXPECT_EQ(config.offlineOptions(), "");
    EXPECT_EQ(config.postStatus(), "");
    EXPECT_EQ(config.countryLookup(), "");
    EXPECT_EQ(config.sponsorPreference(), "");
    EXPECT_EQ(config.sponsorInfo(), "");
    EXPECT_FALSE(config.ignoreNbi());
    EXPECT_TRUE(log.contains("TRACE", "found info for 'en'"));
}

// Which information element is chosen: the msi-url tells them apart.
struct ChoiceCase {
    const char* label;
    std::string content;
    // The language asked for, which need not occur in the document.
    std::string tag;
    std::string msiUrl;
    // Names the tag that was really used, so a request for "de" that falls back is traced as 'en'.
    const char* trace;
};

class InformationChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(InformationChoice, PicksTheElement) {
    const ChoiceCase& c = GetParam();
    testsupport::LogWatch log;
    const InstallerConfigXml config(document(c.content), c.tag);
    EXPECT_EQ(config.msiUrl(), c.msiUrl);
    EXPECT_TRUE(log.contains("TRACE", c.trace));
}

// In own_tag English comes first, which shows that a matching tag beats document order;
// first_of_two shows that order decides between equal tags. In other_version_skipped the German
// element has version 2.0, so the search goes on to English. In region_tag zh stands before zh_TW
// and is still not taken, because the tag is compared as a whole.
INSTANTIATE_TEST_SUITE_P(
    Table, InformationChoice,
    ::testing::Values(ChoiceCase{"own_tag",
                                 information("en", "<msi-url>en</msi-url>") +
                                     information("de", "<msi-url>de</msi-url>"),
                                 "de", "de", "found info for 'de'"},
                      ChoiceCase{"english_fallback", information("en", "<msi-url>en</msi-url>"), "de", "en",
                                 "found info for 'en'"},
                      ChoiceCase{"first_of_two",
                                 information("de", "<msi-url>first</msi-url>") +
                                     information("de", "<msi-url>second</msi-url>"),
                                 "de", "first", "found info for 'de'"},
                      ChoiceCase{"other_version_skipped",
                                 information("de", "<msi-url>v2</msi-url>", "2.0") +
                                     information("en", "<msi-url>en</msi-url>"),
                                 "de", "en", "found info for 'en'"},
                      ChoiceCase{"region_tag",
                                 information("zh", "<msi-url>zh</msi-url>") +
                                     information("zh_TW", "<msi-url>zh_TW</msi-url>"),
                                 "zh_TW", "zh_TW", "found info for 'zh_TW'"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.label); });

struct FlagCase {
    const char* label;
    // The complete element, or an empty string to leave it out of the document.
    std::string element;
    bool expected;
};

class IgnoreNbi : public ::testing::TestWithParam<FlagCase> {};

TEST_P(IgnoreNbi, SetUnlessExactlyZero) {
    const InstallerConfigXml config(document(information("en", "<msi-url>u</msi-url>" + GetParam().element)),
                                    "en");
    EXPECT_EQ(config.ignoreNbi(), GetParam().expected);
}

// An element that is present but empty has a text other than "0" and so gives true, while a
// missing element gives false. A default taken for empty text would mix up these two rows.
INSTANTIATE_TEST_SUITE_P(Table, IgnoreNbi,
                         ::testing::Values(FlagCase{"one", "<ignore-nbi>1</ignore-nbi>", true},
                                           FlagCase{"true", "<ignore-nbi>true</ignore-nbi>", true},
                                           FlagCase{"empty", "<ignore-nbi/>", true},
                                           FlagCase{"zero", "<ignore-nbi>0</ignore-nbi>", false},
                                           FlagCase{"missing", "", false}),
                         [](const ::testing::TestParamInfo<FlagCase>& info) {
                             return std::string(info.param.label);
                         });

struct SponsorCase {
    const char* label;
    std::string value;
    std::string expected;
    // The value follows this start directly in the message, so the string ends with a space.
    const char* logged;  // start of the logged failure, null when none
};

class SponsorInfo : public ::testing::TestWithParam<SponsorCase> {};

// A bad digest does not reject the document: sponsorInfo is empty, an error is logged, and the
// msi-url shows that the other fields are still read.
TEST_P(SponsorInfo, KeptOnlyWhenAValidDigest) {
    const SponsorCase& c = GetParam();
    testsupport::LogWatch log;
    const InstallerConfigXml config(
        document(information("en", "<msi-url>u</msi-url><sponsor-info>" + c.value + "</sponsor-info>")),
        "en");
    EXPECT_EQ(config.sponsorInfo(), c.expected);
    EXPECT_EQ(config.msiUrl(), "u");
    bool found = false;
    for (const std::string& message : log.messages("ERROR")) {
        // The null test comes first because a std::string must not be built from a null pointer.
        // The value and the next word are joined without a space, as they are in the logged
        // message.
        if (c.logged &&
            message.find(std::string(c.logged) + c.value + "sha256 hash string.") != std::string::npos)
            found = true;
    }
    EXPECT_EQ(found, c.logged != nullptr);
}

std::string upper(std::string text) {
    // toupper is defined for the values of unsigned char and EOF, so a char that may be negative
    // is converted first.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// Each bad value breaks a single rule: the upper-case digest still has 64 characters, and
// substr(2) leaves 62 characters that are all legal.
INSTANTIATE_TEST_SUITE_P(
    Table, SponsorInfo,
    ::testing::Values(SponsorCase{"valid", kDigest, kDigest, nullptr},
                      SponsorCase{"upper_case", upper(kDigest), "", "Illegal character in "},
                      SponsorCase{"short", kDigest.substr(2), "", "Unexpected length of "}),
    [](const ::testing::TestParamInfo<SponsorCase>& info) { return std::string(info.param.label); });

struct RejectCase {
    const char* label;
    std::string text;
    std::string tag;
    // Looked for as a part of the message, so whatever stands before it does not matter.
    const char* message;
};

class RejectedDocument : public ::testing::TestWithParam<RejectCase> {};

TEST_P(RejectedDocument, Throws) {
    const RejectCase& c = GetParam();
    // std::runtime_error and types derived from it are caught; any other exception leaves the body
    // and GoogleTest reports it as a failure.
    try {
        InstallerConfigXml config(c.text, c.tag);
        // By default FAIL records the failure and returns without throwing, so the handler below
        // does not take it for a rejected document.
        FAIL() << "parsed";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
}

// The "not found" message names the requested tag and then the fallback, even when both are en. In
// missing_msi_url_second the tag fr leads to English, the second information element, so the path
// ends in [2]; an only element has no index. That row also shows that a chosen element without
// msi-url is an error, not a reason to try the German one, which has it.
INSTANTIATE_TEST_SUITE_P(
    Table, RejectedDocument,
    ::testing::Values(
        RejectCase{"only_version_2",
                   document(information("de", "<msi-url>u</msi-url>", "2.0") +
                            information("en", "<msi-url>u</msi-url>", "2.0")),
                   "de", "(): info element not found: de, en"},
        RejectCase{"no_information", document(""), "fr", "(): info element not found: fr, en"},
        RejectCase{"other_root", "<other>" + information("en", "<msi-url>u</msi-url>") + "</other>", "en",
                   "(): info element not found: en, en"},
        RejectCase{"missing_msi_url", document(information("en", "<post-status>p</post-status>")), "en",
                   "(): Nothing matches xpath=[msi-url] executed on /quill-update/information node"},
        RejectCase{"missing_msi_url_second",
                   document(information("de", "<msi-url>u</msi-url>") + information("en", "")), "fr",
                   "(): Nothing matches xpath=[msi-url] executed on /quill-update/information[2] node"},
        RejectCase{"malformed", "<quill-update><information version=\"1.0\"></quill-update>", "en",
                   "(): xml parse error at line "},
        RejectCase{"empty", "", "en", "(): Invalid argument"}),
    [](const ::testing::TestParamInfo<RejectCase>& info) { return std::string(info.param.label); });

}  // namespace
