#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pings/PingBody.h"

#ifdef _WIN32
// Under Wine the records go to a log of this process's own, so that they cannot crowd out the records
// of tests that read the shared one.
#include "TestSupport.h"
#endif
#include "pings/PingFields.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The blank after the declaration and the one after <request> belong to the expected text:
// parseBody compares the header byte for byte and starts reading elements right behind the second
// blank.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <request> ";

// A strict reader of the body's shape: the header, then only "<name>text</name>" elements whose text
// holds no markup, then "</request>". Fails the test for anything else; entities stay as written.
Fields parseBody(const std::string& body) {
    // On a failure the fields read so far are returned, so the caller's own expectations still run
    // and add their messages.
    Fields fields;
    if (body.compare(0, kHeader.size(), kHeader) != 0) {
        ADD_FAILURE() << "no header: " << body;
        return fields;
    }
    std::size_t at = kHeader.size();
    // The position never passes the end of the body, because it only moves over text that has been
    // matched; compare() would throw beyond the end. If the closing tag is missing, the position
    // equals the size, compare() sees an empty piece, and the check below reports the failure.
    while (body.compare(at, 10, "</request>") != 0) {
        const auto nameEnd = body.find('>', at);
        // The order of the tests matters: body[at + 1] is read only once a '<' at this place and a
        // later '>' are known. A closing tag other than </request> is refused here as well.
        if (body[at] != '<' || nameEnd == std::string::npos || body[at + 1] == '/') {
            ADD_FAILURE() << "not an element at " << at << ": " << body.substr(at);
            return fields;
        }
        const std::string name = body.substr(at + 1, nameEnd - at - 1);
        // For "<evar8>US</evar8>" at position 0, nameEnd is 6 and the name is the 5 characters
        // from 1. valueEnd is 9, the value is the 2 characters from 7, and the 8 characters of the
        // closing tag move the position to 17.
        const auto valueEnd = body.find('<', nameEnd);
        const std::string closing = "</" + name + ">";
        if (valueEnd == std::string::npos || body.compare(valueEnd, closing.size(), closing) != 0) {
            ADD_FAILURE() << "element " << name << " is not closed where its text ends";
            return fields;
        }
        fields.emplace_back(name, body.substr(nameEnd + 1, valueEnd - nameEnd - 1));
        at = valueEnd + closing.size();
    }
    // The closing tag has 10 characters, so the body must end exactly there, without even a
    // trailing line break.
    EXPECT_EQ(at + 10, body.size()) << "text after </request>";
    return fields;
}

// Returns the first field of that name; a duplicate shows up only in a comparison of the whole
// list or its size. The answer for a missing field cannot be mistaken for a parsed value, since
// parsed text stops before any '<', and it differs from "", which means a field that is there but
// empty.
std::string fieldOf(const Fields& fields, const std::string& name) {
    for (const auto& field : fields) {
        if (field.first == name) return field.second;
    }
    return "<absent>";
}

// The address has no comma, so the suite id falls back to the default seen in the first test. The
// old versions, the removal report, the OEM flag and the 64-bit flag are not set here, and rows
// further down rely on that: they set one of them and expect a single effect.
pings::PingValues typicalValues() {
    pings::PingValues v;
    v.postStatusAddress = "https://metrics.example/ping";
    v.visitorId = "1a2b3c4d-5e6f7a8b9";
    v.prop20 = "0a1b2c";
    v.deployStatus = "YY";
    v.statusError = 1603;
    v.statusExtendedError = -5;
    v.ownVersion = "1.8.0_65-b17";
    v.version = "1.8.0_65-b17";
    v.offeredSpCount = -1;
    v.auStatus = 0;
    v.newAuVersion = "2.8.65.17";
    v.auVersion = "XX";
    v.systemArchitecture = "amd64";
    v.osName = "win10";
    v.installMethod = "qchrome";
    v.country = "US";
    v.installAttempts = "1";
    v.machineCounted = "false";
    v.updateCount = "0";
    v.defaultBrowserCode = 3;
    v.spStatus = -1;
    v.architectureLabel = "32bit";
    v.installedBrowsers = "BDMS10100";
    v.products = ";qvm|0~32bit";
    return v;
}

TEST(PingBodyTest, TheBodyHasEveryFieldInTheCollectorsOrder) {
    const auto built = pings::buildPingBody(typicalValues());
    const Fields fields = parseBody(built.body.text());
    // The comparison covers order, names and number of fields at once, so a new, moved or renamed
    // field has to be entered here. The visitor id is expected twice, as visitorid and as prop21.
    const Fields expected = {
        {"sc_xml_ver", "1.0"},
        {"reportsuiteid", "helioninstallstat"},
        {"visitorid", "1a2b3c4d-5e6f7a8b9"},
        {"prop21", "1a2b3c4d-5e6f7a8b9"},
        {"prop20", "0a1b2c"},
        {"pagename", "ic"},
        {"evar42", "YY"},
        {"evar24", "1603"},
        {"evar25", "-5"},
        {"evar2", "1.8.0_65-b17"},
        {"evar15", "1.8.0_65-b17"},
        {"evar40", "-1"},
        {"evar26", "0"},
        {"evar27", "2.8.65.17"},
        {"evar28", "XX"},
        {"evar4", "i586"},
        {"evar5", "amd64"},
        {"evar6", "win10"},
        {"evar7", "qchrome"},
        {"evar8", "US"},
        {"events", "event6,event7"},
        {"evar17", "1"},
        {"evar18", "false"},
        {"evar19", "0"},
        {"evar29", "3"},
        {"evar30", "-1"},
        {"evar31", "32bit"},
        {"evar33", "XX"},
        {"evar43", "0"},
        {"evar50", "BDMS10100"},
        {"products", ";qvm|0~32bit"},
    };
    EXPECT_EQ(fields, expected);
    EXPECT_FALSE(built.removalListDropped);
}

// Markup in an input must arrive as escaped text in its own field. The count of 31 is that of the
// full list in the test above, so an added element would be noticed even under a name not looked
// up here.
TEST(PingBodyTest, OutsideValuesCannotForgeAField) {
    pings::PingValues v = typicalValues();
    // With 18 characters this value stays below the cut at 19 that installMethod is subject to, so
    // it is expected back whole.
    v.installMethod = "a</evar7><evar43>1";
    v.postStatusAddress = "https://metrics.example/ping,s&<x>\"'";
    v.products = ";qvm|0~32bit<list1>forged</list1>";
    const Fields fields = parseBody(pings::buildPingBody(v).body.text());
    EXPECT_EQ(fieldOf(fields, "evar7"), "a&lt;/evar7&gt;&lt;evar43&gt;1");
    EXPECT_EQ(fieldOf(fields, "evar43"), "0");
    // Escaping comes after the cut to 19 characters: the suite id has 7 characters as given but 27
    // once escaped, and still arrives complete. Cutting the escaped text could split an entity.
    EXPECT_EQ(fieldOf(fields, "reportsuiteid"), "s&amp;&lt;x&gt;&quot;&apos;");
    EXPECT_EQ(fieldOf(fields, "list1"), "<absent>");
    EXPECT_EQ(fields.size(), 31u);
}

// Escaping is not idempotent: "&amp;" becomes "&amp;amp;". A value must therefore pass through
// escapeXml exactly once.
TEST(PingBodyTest, EscapingTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"plain text 1.0", "plain text 1.0"},         {"a&b", "a&amp;b"},
        {"<>", "&lt;&gt;"}, {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"}, {"&amp;", "&amp;amp;"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(pings::escapeXml(in), out) << in;
}

// Each row changes one input and names the field that must follow it.
TEST(PingBodyTest, EachFieldFollowsItsSource) {
    struct Row {
        const char* what;
        void (*change)(pings::PingValues&);
        const char* field;
        const char* expected;
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Row; a
    // row that captured a variable would not compile. The 64-bit label moves the old version from
    // evar33 to evar34, so for each label one row expects the other field to be absent.
    const std::vector<Row> rows = {
        {"suite after a comma", [](auto& v) { v.postStatusAddress = "https://m.example/path,suite7"; },
         "reportsuiteid", "suite7"},
        {"suite cut at 19",
         [](auto& v) { v.postStatusAddress = "https://m.example/p,abcdefghijklmnopqrstuvwxyz"; },
         "reportsuiteid", "abcdefghijklmnopqrs"},
        {"no deploy status", [](auto& v) { v.deployStatus.reset(); }, "evar42", "XX"},
        {"no version", [](auto& v) { v.version.reset(); }, "evar15", "XX"},
        {"version of one character", [](auto& v) { v.version = "1"; }, "evar15", "XX"},
        {"64-bit process", [](auto& v) { v.is64BitProcess = true; }, "evar4", "amd64"},
        {"method cut at 19", [](auto& v) { v.installMethod = "abcdefghijklmnopqrstuvwxyz"; }, "evar7",
         "abcdefghijklmnopqrs"},
        {"country cut at 2", [](auto& v) { v.country = "USA"; }, "evar8", "US"},
        {"empty country", [](auto& v) { v.country = ""; }, "evar8", ""},
        {"old version", [](auto& v) { v.oldVersion = "1.8.0_51-b16"; }, "evar33", "1.8.0_51-b16"},
        {"old version NA", [](auto& v) { v.oldVersion = "NA"; }, "evar33", "XX"},
        {"old version too short", [](auto& v) { v.oldVersion = "1"; }, "evar33", "XX"},
        {"no label, 32-bit process", [](auto& v) { v.architectureLabel.reset(); }, "evar31", "32bit"},
        {"no label, 64-bit process",
         [](auto& v) {
             // Without a label the process itself decides between "32bit" and "64bit", so both
             // inputs have to change in this row.
             v.architectureLabel.reset();
             v.is64BitProcess = true;
         },
         "evar31", "64bit"},
        {"64-bit label has no evar33", [](auto& v) { v.architectureLabel = "64bit"; }, "evar33", "<absent>"},
        {"64-bit label, no old 64-bit version", [](auto& v) { v.architectureLabel = "64bit"; }, "evar34",
         "XX"},
        {"32-bit label has no evar34", [](auto& v) { v.oldVersion64 = "1.7.0_80-b15"; }, "evar34",
         "<absent>"},
        {"OEM update", [](auto& v) { v.oemUpdate = true; }, "evar43", "1"},
        {"removal report", [](auto& v) { v.removalReport = "uninstaller~ua102~XX"; }, "list1",
         "uninstaller~ua102~XX"},
        {"empty removal report", [](auto& v) { v.removalReport = ""; }, "list1", "<absent>"},
    };
    for (const auto& row : rows) {
        // Every row starts from fresh values, so no change carries over into the next one.
        pings::PingValues v = typicalValues();
        row.change(v);
        const Fields fields = parseBody(pings::buildPingBody(v).body.text());
        EXPECT_EQ(fieldOf(fields, row.field), row.expected) << row.what;
    }
}

// The removal list is the part that gives way when the body would exceed kMaxLength. It is left
// out as a whole, never shortened, and removalListDropped tells the caller about it.
TEST(PingBodyTest, ARemovalListThatDoesNotFitIsLeftOutAndTheRestStaysWhole) {
    pings::PingValues v = typicalValues();
    // One piece has 26 characters, so the loop stops at 70 pieces or 1820 characters. None of them
    // needs escaping, so the list would take up just as much room in the body.
    std::string report;
    while (report.size() < 1800) report += "unqvm~-22~1.8.0_60-b27:64;";
    v.removalReport = report;
    const auto built = pings::buildPingBody(v);
    const std::string body = built.body.text();
    EXPECT_TRUE(built.removalListDropped);
    EXPECT_LE(body.size(), pings::PingBody::kMaxLength);
    const Fields fields = parseBody(body);
    EXPECT_EQ(fieldOf(fields, "list1"), "<absent>");
    EXPECT_EQ(fieldOf(fields, "products"), ";qvm|0~32bit");

    // The cut at 600 falls inside a piece, after 23 whole ones (598 characters). The list is
    // opaque text to buildPingBody, so it must come back unchanged.
    v.removalReport = report.substr(0, 600);
    const auto fits = pings::buildPingBody(v);
    EXPECT_FALSE(fits.removalListDropped);
    EXPECT_EQ(fieldOf(parseBody(fits.body.text()), "list1"), report.substr(0, 600));
    EXPECT_LE(fits.body.text().size(), pings::PingBody::kMaxLength);
}

// Only the removal list is optional. Other long values stay complete and the body may exceed
// kMaxLength, so a caller that depends on the limit has to compare the size itself.
TEST(PingBodyTest, ABodyTooLongEvenWithoutTheListIsNotCut) {
    pings::PingValues v = typicalValues();
    v.products = std::string(2100, 'p');
    const auto built = pings::buildPingBody(v);
    EXPECT_GT(built.body.text().size(), pings::PingBody::kMaxLength);
    EXPECT_EQ(fieldOf(parseBody(built.body.text()), "products"), std::string(2100, 'p'));
}

TEST(PingBodyTest, TheLogCopyMasksTheTokenWhateverComesBefore) {
    pings::PingValues v = typicalValues();
    // A suite id that holds the field's name cannot move the mask onto another value.
    v.postStatusAddress = "https://m.example/p,prop20>x";
    const auto built = pings::buildPingBody(v);
    const std::string copy = built.body.logText("prop20");
    // rfind() with position 0 can match only at the start, which makes this a test for a prefix.
    // The '>' within the suite id shows as '$' in the log copy, hence "prop20$x".
    EXPECT_EQ(copy.rfind("Ping Values: $sc_xml_ver#1.0$reportsuiteid#prop20$x$visitorid#", 0), 0u) << copy;
    EXPECT_NE(copy.find("$prop20#XXXXXX$pagename#ic"), std::string::npos) << copy;
    EXPECT_EQ(copy.find("0a1b2c"), std::string::npos) << copy;
    EXPECT_NE(copy.find("$evar8#US$events#event6,event7"), std::string::npos) << copy;
}

// A field is written as '$', its name, '#' and its value, so an empty value leaves '#' directly
// before the next '$'. Blanks inside a value also turn into '$', as in "winxp$sp3"; the copy is
// for reading and cannot be split back into fields reliably.
TEST(PingBodyTest, TheLogCopyWritesAnEmptyValueAsALoneHash) {
    pings::PingBody body;
    body.add("sc_xml_ver", "1.0");
    body.add("evar8", "");
    body.add("evar6", "winxp sp3");
    EXPECT_EQ(body.logText("prop20"), "Ping Values: $sc_xml_ver#1.0$evar8#$evar6#winxp$sp3");
}

// In these cases 1602 and 1603 become -128 only together with the status "exists", while 1638 does
// so whatever the status. Other codes pass through, even with "exists", as -62 shows.
TEST(PingFieldsTest, ExitCodeMapping) {
    const std::vector<std::tuple<int, const char*, int>> cases = {
        {0, "", 0},       {1603, "", 1603},        {1603, "exists", -128}, {1602, "exists", -128},
        {1638, "", -128}, {1638, "decline", -128}, {1602, "", 1602},       {-62, "exists", -62},
    };
    for (const auto& [code, status, mapped] : cases) {
        EXPECT_EQ(pings::mapExitCode(code, status), mapped) << code << " " << status;
    }
}

TEST(PingFieldsTest, ProductsText) {
    // This text brings its own leading comma, so it can be appended to the product entry as it
    // stands. A plain status word such as "exists" is not appended.
    const std::string s300 = ",;s300|-149;;;event7=1";
    EXPECT_EQ(pings::productsText(std::string("32bit"), 0, s300), ";qvm|0~32bit,;s300|-149;;;event7=1");
    EXPECT_EQ(pings::productsText(std::string("32bit"), 0, "exists"), ";qvm|0~32bit");
    // Each architecture in the comma-separated list gets an entry of its own with the same exit
    // code. A missing list, as in the last case, counts as "64bit".
    EXPECT_EQ(pings::productsText(std::string("32bit,64bit"), -128, ""), ";qvm|-128~32bit,;qvm|-128~64bit");
    EXPECT_EQ(pings::productsText(std::string("64bit"), 1603, ""), ";qvm|1603~64bit");
    EXPECT_EQ(pings::productsText(std::nullopt, 0, ""), ";qvm|0~64bit");
}

TEST(PingFieldsTest, TheTokenGoesOnlyToTheProductionHost) {
    const std::string endpoint = "https://metrics.example/ping";
    const auto prop20 = [&](const std::string& address) {
        return pings::prop20Value(address, endpoint, "0a1b2c", "markerthirtee", "markerfourteen");
    };
    EXPECT_EQ(prop20("https://metrics.example/ping"), "0a1b2c");
    EXPECT_EQ(prop20("https://metrics.example:8443/other,suite7"), "0a1b2c");
    EXPECT_EQ(prop20("HTTPS://Metrics.Example/ping"), "0a1b2c");
    EXPECT_EQ(prop20("https://metrics.example.evil.test/ping"), "markerthirtee");
    EXPECT_EQ(prop20("https://evil.test/?https://metrics.example/ping"), "markerthirtee");
    EXPECT_EQ(prop20("https://metrics.example@evil.test/ping"), "markerthirtee");
    // The request goes to evil.example: the authority ends at the backslash.
    EXPECT_EQ(prop20("https://evil.example\\@metrics.example/ping"), "markerthirtee");
    EXPECT_EQ(prop20("https://metrics.example\\evil.test/ping"), "markerthirtee");
    EXPECT_EQ(prop20("https://user:pw@metrics.example/ping"), "markerthirtee");
    EXPECT_EQ(prop20("https://@metrics.example/ping"), "markerthirtee");
    EXPECT_EQ(prop20("https://metrics.example:port/ping"), "markerthirtee");
    EXPECT_EQ(prop20("https://metrics.example/ping\\x@y"), "0a1b2c");
    EXPECT_EQ(prop20("http://metrics.example/ping"), "markerfourteen");
    EXPECT_EQ(prop20("metrics.example/https://"), "markerfourteen");
    EXPECT_EQ(prop20(""), "markerfourteen");
}

TEST(PingFieldsTest, VisitorIdForm) {
    // 8 + 8 + 1 hexadecimal characters: no padding, split 8 and 9.
    EXPECT_EQ(pings::formVisitorId(0x12345678u, 0x5f001234ull), "12345678-5f0012340");
    // "1", "2", "0": padded with 8 "f" only, so 11 characters, split 5 and 6.
    EXPECT_EQ(pings::formVisitorId(1u, 2ull), "120ff-ffffff");
    // 14 characters get 2 "f"; the high half of the time comes last.
    EXPECT_EQ(pings::formVisitorId(0xabcdefu, 0x1234567ull), "abcdef12-345670ff");
    // The low half "2" precedes the high half "1", which gives "abcdef21" with 8 characters. Eight
    // "f" bring it to 16, split 8 and 8.
    EXPECT_EQ(pings::formVisitorId(0xabcdefu, 0x100000002ull), "abcdef21-ffffffff");
}

}  // namespace
