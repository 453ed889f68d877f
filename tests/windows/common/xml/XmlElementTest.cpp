/*
 * Checks xml::Element: loading a document from text, selecting nodes by XPath, reading names,
 * attributes and text, and the wording of its errors. Most tests load the same small document and
 * select from its root, and a selected element can itself be the start of a further selection. COM
 * has to be initialised before the first load, which the fixture takes care of.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <regex>
#include <string>

#include "sysinfo/ComInitializer.h"
#include "xml/XmlElement.h"

namespace {

// Items 1 and 2 are children of the root and item 3 lies deeper, so relative and whole-document
// searches give different results.
const char kDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<root kind=\"test\" xml:lang=\"de\">\n"
    "  <item id=\"1\">one</item>\n"
    "  <item id=\"2\">t<b>w</b>o</item>\n"
    "  text between\n"
    "  <group><item id=\"3\">three</item><leaf/></group>\n"
    "</root>\n";

class XmlElementTest : public ::testing::Test {
  protected:
    // As a fixture member it outlives the elements that a test body creates: those are destroyed
    // when the body ends, the fixture after it.
    ComInitializer com;
};

// Returns a fixed text when nothing is thrown, so the searches in the callers fail and print it
// where they print the message.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

TEST_F(XmlElementTest, RootNameAndAttributes) {
    const xml::Element root = xml::Element::load(kDocument);
    EXPECT_EQ(root.name(), "root");
    EXPECT_EQ(root.attributes().size(), 2u);
    EXPECT_EQ(root.attributes().at("kind"), "test");
    EXPECT_EQ(root.attributes().at("xml:lang"), "de");
}

TEST_F(XmlElementTest, SelectionsRelativeToTheElement) {
    const xml::Element root = xml::Element::load(kDocument);
    EXPECT_EQ(root.selectElement("item").attributes().at("id"), "1");
    // The text of nested elements is included: t, w and o give "two".
    EXPECT_EQ(root.selectElement("item[2]").text(), "two");
    EXPECT_EQ(root.selectElement("group").selectElement("item").text(), "three");
    // A leading slash starts at the document, not at the group element the call is made on.
    EXPECT_EQ(root.selectElement("group").selectElement("/root/item[@id=\"2\"]").attributes().at("id"), "2");
    EXPECT_FALSE(root.selectElementIfExist("missing").has_value());
    EXPECT_EQ(root.childText("item", "none"), "one");
    EXPECT_EQ(root.childText("missing", "none"), "none");
    // The leaf exists but is empty, so its own text is returned and not the default.
    EXPECT_EQ(root.childText("group/leaf", "none"), "");
}

TEST_F(XmlElementTest, SelectElementsKeepsElementsInDocumentOrder) {
    const xml::Element root = xml::Element::load(kDocument);
    // The expression also matches text and attribute nodes; these are dropped, which leaves the
    // three items.
    const auto all = root.selectElements("//item | //text() | //@id");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].attributes().at("id"), "1");
    EXPECT_EQ(all[1].attributes().at("id"), "2");
    EXPECT_EQ(all[2].attributes().at("id"), "3");
    EXPECT_TRUE(root.selectElements("nothing").empty());
}

TEST_F(XmlElementTest, NothingMatchesNamesThePathOfTheElement) {
    const xml::Element root = xml::Element::load(kDocument);
    const xml::Element second = root.selectElement("item[2]");
    // The index appears only where siblings share the name; the single item inside the group has
    // none.
    EXPECT_EQ(second.path(), "/root/item[2]");
    EXPECT_EQ(root.selectElement("group/item").path(), "/root/group/item");
    const std::string message = messageOf([&] { second.selectElement("missing"); });
    EXPECT_NE(message.find("(): Nothing matches xpath=[missing] executed on /root/item[2] node"),
              std::string::npos)
        << message;
}

TEST_F(XmlElementTest, LoadFailures) {
    EXPECT_NE(messageOf([] { xml::Element::load("", 0); }).find("(): Invalid argument"), std::string::npos);
    // The position is the parser's: this Wine's parser reports line 0, pos 0 and a short reason.
    const std::string parse = messageOf([] { xml::Element::load("<a>\n<b></a>"); });
    EXPECT_TRUE(
        std::regex_search(parse, std::regex("\\(\\): xml parse error at line [0-9]+, pos [0-9]+: .+")))
        << parse;
}

TEST_F(XmlElementTest, BadXPathIsAComErrorNamingTheOperation) {
    const xml::Element root = xml::Element::load(kDocument);
    const std::string message = messageOf([&] { root.selectElements("item[["); });
    // A failed HRESULT has its top bit set, so its hex form starts with 8 or higher; only that
    // first digit is fixed here.
    EXPECT_NE(message.find("(): _com_error [0x8"), std::string::npos) << message;
    EXPECT_NE(message.find("'; selectElements(item[[) failed"), std::string::npos) << message;
    const std::string single = messageOf([&] { root.selectElementIfExist("///"); });
    EXPECT_NE(single.find("'; selectElementIfExist(///) failed"), std::string::npos) << single;
}

TEST_F(XmlElementTest, CopiesShareTheNodeBeyondTheOriginal) {
    std::optional<xml::Element> kept;
    {
        const xml::Element root = xml::Element::load(kDocument);
        kept = root.selectElement("group");
    }
    xml::Element copy = *kept;
    // The root and the first handle are now gone, so the copy alone must keep the node and its
    // document alive.
    kept.reset();
    EXPECT_EQ(copy.selectElement("item").text(), "three");
}

TEST_F(XmlElementTest, TextOutsideTheCodePageIsReplaced) {
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape before it.
    const xml::Element root = xml::Element::load(
        "<r>A\xE4\xB8\xAD"
        "B</r>");
    const std::string text = root.text();
    // The three bytes E4 B8 AD are one character and become one '?', so the length is 3 and not 5.
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], 'A');
    EXPECT_EQ(text[1], '?');
    EXPECT_EQ(text[2], 'B');
}

}  // namespace
