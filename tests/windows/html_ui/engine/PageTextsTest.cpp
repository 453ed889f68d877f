// The texts the host writes into pages and addresses: the script-string escaper, the page base
// address, the res:// reading and the navigation rule built on it.
#include <gtest/gtest.h>

#include <string>

#include "html_ui/engine/DialogContext.h"
#include "html_ui/engine/NavigationPolicy.h"
#include "html_ui/engine/ResourceAddress.h"
#include "html_ui/engine/ScriptText.h"

namespace {

TEST(ScriptTextTest, NoTextCanEndTheLiteral) {
    struct Case {
        // A std::string and not a char pointer, because one row holds a NUL byte: its explicit
        // length of 5 keeps "nul", the NUL and "x", where a plain literal would stop after three
        // characters.
        std::string text;
        std::string quoted;
    };
    // Other UTF-8 text passes through unchanged, but U+2028 and U+2029 are escaped because older
    // JavaScript engines take them as line ends, which a quoted literal cannot contain.
    const Case cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"C:\\Program Files\\Quill", "'C:\\\\Program Files\\\\Quill'"},
        {"it's", "'it\\'s'"},
        {"a\nb\rc", "'a\\nb\\rc'"},
        {"tab\there", "'tab\\u0009here'"},
        {std::string("nul\0x", 5), "'nul\\u0000x'"},
        {"\x7F", "'\\u007F'"},
        {"line\xE2\x80\xA8sep\xE2\x80\xA9para", "'line\\u2028sep\\u2029para'"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5", "'\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5'"},
        {"');alert(1);('", "'\\');alert(1);(\\''"},
        {"\\'", "'\\\\\\''"},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::quoteScriptText(c.text), c.quoted) << c.text;
}

TEST(PageBaseAddressTest, EscapesWhatWouldBreakTheAddress) {
    struct Case {
        const char* path;
        const char* address;
    };
    // The folder really named %5C must become %255C: one decoding then gives %5C again, not a
    // backslash. The colon after the drive letter stays as it is.
    const Case cases[] = {
        {"C:\\Downloads\\setup tool.exe", "res://C:%5CDownloads%5Csetup%20tool.exe/"},
        {"C:\\50% off\\setup.exe", "res://C:%5C50%25%20off%5Csetup.exe/"},
        {"C:\\a#b\\c?d\\setup.exe", "res://C:%5Ca%23b%5Cc%3Fd%5Csetup.exe/"},
        {"C:\\%5C\\setup.exe", "res://C:%5C%255C%5Csetup.exe/"},
    };
    for (const Case& c : cases) {
        const std::string address = ui::makePageBaseAddress(c.path);
        EXPECT_EQ(address, c.address);
        // What the address names is the executable itself.
        EXPECT_TRUE(ui::isResourceOf(address + "welcome.html", c.path)) << address;
        ui::ResourceAddress parts;
        ASSERT_TRUE(ui::parseResourceAddress(address + "WELCOME.HTML", parts));
        EXPECT_EQ(parts.modulePath, c.path);
        EXPECT_EQ(parts.resourceName, "WELCOME.HTML");
    }
}

TEST(NavigationPolicyTest, OnlyTheExecutablesOwnPagesAreShown) {
    const std::string own = "C:\\Downloads\\setup tool.exe";
    using V = ui::NavigationVerdict;
    struct Case {
        const char* address;
        V verdict;
    };
    // Scheme and module path match in either case, and an unescaped path is accepted too. A bare
    // "#" at the end is cancelled even on an address that would otherwise be allowed or opened in
    // the browser, while "#top" is not.
    const Case cases[] = {
        {"res://C:%5CDownloads%5Csetup%20tool.exe/welcome.html", V::Allow},
        {"RES://c:%5Cdownloads%5CSETUP%20TOOL.EXE/complete.html?x=1", V::Allow},
        {"res://C:\\Downloads\\setup tool.exe/welcome.html", V::Allow},
        {"res://C:%5CDownloads%5Csetup%20tool.exe/welcome.html#", V::Cancel},
        {"res://C:%5CDownloads%5Csetup%20tool.exe/welcome.html#top", V::Allow},
        {"about:blank", V::Allow},
        {"res://C:%5CWindows%5Csystem32%5Cshdoclc.dll/dnserror.htm", V::Cancel},
        {"res://C:%5CDownloads%5Csetup%20tool.exe/", V::Cancel},
        {"http://www.quill.example/verify", V::OpenInBrowser},
        {"HTTPS://www.quill.example/verify?lang=de", V::OpenInBrowser},
        {"https://www.quill.example/#", V::Cancel},
        {"file:///C:/Windows/win.ini", V::Cancel},
        {"javascript:alert(1)", V::Cancel},
        {"ftp://quill.example/x", V::Cancel},
        {"http:///nohost", V::Cancel},
        {"http://host/with space", V::Cancel},
        {"about:config", V::Cancel},
        {"", V::Cancel},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::judgeNavigation(c.address, own), c.verdict) << c.address;
}

TEST(ResourceAddressTest, DecodesOnlyWellFormedEscapes) {
    // "%zz" has no hex digits and "%4" lacks its second one, so both stay as typed.
    EXPECT_EQ(ui::decodePercent("a%20b%5c%zz%4"), "a b\\%zz%4");
    ui::ResourceAddress parts;
    // With no slash after it, "welcome.html" leaves no separate module and resource, so the parse
    // fails.
    EXPECT_FALSE(ui::parseResourceAddress("res://welcome.html", parts));
    EXPECT_FALSE(ui::parseResourceAddress("http://x/y", parts));
}

}  // namespace
