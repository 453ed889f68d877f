/*
 * Checks the msi wrapper on three levels: the command-line text a request yields, the properties
 * read from packages and products, and real installations and removals on the machine. The tests
 * that install share the machine's product registrations, so each first reads the product code
 * from its package and removes a product left by an earlier run. Failures arrive as msi::Error,
 * whose status and text are compared. Success is read from the installer's own product state and
 * from the log.
 */
#include <windows.h>

#include <msi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "msi/Msi.h"
#include "TestSupport.h"
#include "errors/MrxError.h"

namespace {

const std::string kPackages = QUILL_TESTWORLD_MSI;

// Converts every slash, also those in the folder part, because tests later look for this exact
// path in log and error text. "C:/t/msi" with "a.msi" gives "C:\t\msi\a.msi".
std::string package(const std::string& name) {
    std::string path = kPackages + "/" + name;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

struct Message {
    std::uint32_t kind;
    std::uint32_t flags;
    std::string text;
};

// Keeps the messages in the order they arrive, with copies of the text so that they can be checked
// after the installation. The request holds a plain pointer to the callback, so the object has to
// outlive installProduct().
class RecordingCallback : public msi::Callback {
  public:
    void message(std::uint32_t kind, std::uint32_t flags, const std::string& text) override {
        messages.push_back({kind, flags, text});
    }
    // The blank before and the dot after the name make it match as a whole word: "CostInitialize"
    // is found in "Action 10:15:00: CostInitialize." but not inside a longer action name.
    bool hasActionStart(const std::string& action) const {
        for (const Message& m : messages) {
            if (m.kind == INSTALLMESSAGE_ACTIONSTART &&
                m.text.find(" " + action + ".") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Compares the whole kind, which works because kinds arrive with the low 24 bits clear; the
    // installation test checks that as well.
    int count(std::uint32_t kind) const {
        int n = 0;
        for (const Message& m : messages) n += m.kind == kind ? 1 : 0;
        return n;
    }
    std::vector<Message> messages;
};

class ThrowingCallback : public msi::Callback {
  public:
    void message(std::uint32_t, std::uint32_t, const std::string&) override {
        // Counted before the throw, so a test can prove that the callback was reached and did
        // fail.
        ++calls;
        throw std::runtime_error("callback broke");
    }
    int calls = 0;
};

// Needs a readable package: a missing file or property surfaces as msi::Error. The temporary
// database is gone when the function returns, before a caller starts to install the package.
std::string productCodeOf(const std::string& packagePath) {
    return msi::Database(packagePath).getProperty("ProductCode");
}

// INSTALLSTATE_DEFAULT is the state of a product installed for the current user. Unknown, absent
// and merely advertised products all count as not installed.
bool isInstalled(const std::string& productCode) {
    return MsiQueryProductStateA(productCode.c_str()) == INSTALLSTATE_DEFAULT;
}

void removeIfInstalled(const std::string& productCode) {
    // Without this check the removal of an unknown product would throw ERROR_UNKNOWN_PRODUCT and
    // end the calling test.
    if (isInstalled(productCode)) {
        msi::removeProduct(msi::ActionData::removalRequest(productCode));
    }
}

// Returns all ones when the value is missing or is not a DWORD, so a comparison with an expected
// small number fails instead of passing by accident. A stored 0xFFFFFFFF looks the same as a
// missing value.
DWORD quillworksValue(const char* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillworks", name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return 0xFFFFFFFFu;
    }
    return value;
}

// Command line ------------------------------------------------------------------------------------

struct CommandLineCase {
    // Becomes the last part of the test's name, where googletest accepts only letters, digits and
    // underscores.
    const char* name;
    // Chooses the factory. A removal request starts with REBOOT=ReallySuppress among its
    // properties, an install request with none.
    bool removal;
    std::map<std::string, std::string> properties;
    std::string extra;
    std::string expected;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, BuildsTheText) {
    const CommandLineCase& c = GetParam();
    // The product code "{X}" and the package "p" are placeholders; neither may show up in the
    // command line, which holds only properties and the extra text.
    msi::ActionData request =
        c.removal ? msi::ActionData::removalRequest("{X}") : msi::ActionData::installRequest("p");
    for (const auto& property : c.properties) request.properties[property.first] = property.second;
    request.extraCommandLine = c.extra;
    EXPECT_EQ(c.expected, request.commandLine());
}

// The rows fix the rules of the text. A value is put in quotes when it is empty or holds a blank
// or tab, and a quote inside it is doubled either way: say "hi" becomes A="say ""hi""", while a"b
// becomes A=a""b without outer quotes. Properties follow in byte order of their names, so B (0x42)
// comes before b (0x62), and REBOOT takes its place among them. The extra text goes first, trimmed
// at both ends but unchanged inside.
INSTANTIATE_TEST_SUITE_P(
    Msi, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"EmptyInstall", false, {}, "", ""},
        CommandLineCase{"RemovalSuppressesReboot", true, {}, "", "REBOOT=ReallySuppress"},
        CommandLineCase{"BlankQuoted",
                        true,
                        {{"INSTALLDIR", "C:\\Program Files\\Quill\\qvm"}},
                        "",
                        "INSTALLDIR=\"C:\\Program Files\\Quill\\qvm\" REBOOT=ReallySuppress"},
        CommandLineCase{"TabQuoted", false, {{"A", "x\ty"}}, "", "A=\"x\ty\""},
        CommandLineCase{"NameOrderAfterReboot", true, {{"ZED", "1"}}, "", "REBOOT=ReallySuppress ZED=1"},
        CommandLineCase{"QuoteDoubled", false, {{"A", "say \"hi\""}}, "", "A=\"say \"\"hi\"\"\""},
        CommandLineCase{"QuoteDoubledNoBlank", false, {{"A", "a\"b"}}, "", "A=a\"\"b"},
        CommandLineCase{"EmptyValue", false, {{"A", ""}}, "", "A=\"\""},
        CommandLineCase{"ByteWiseOrder", false, {{"b", "1"}, {"B", "2"}, {"A", "3"}}, "", "A=3 B=2 b=1"},
        CommandLineCase{"ExtraFirstTrimmed",
                        true,
                        {},
                        " \t METHOD=x SPWEB=y \t",
                        "METHOD=x SPWEB=y REBOOT=ReallySuppress"},
        CommandLineCase{"ExtraAlone", false, {}, "  TRANSFORMS=:1031 ", "TRANSFORMS=:1031"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// Database and product information ---------------------------------------------------------------

TEST(MsiDatabase, ReadsPackageProperties) {
    msi::Database database(package("qvm1.8.0_65full.msi"));
    EXPECT_EQ("1.8.0_65-b17", database.getProperty("FullVersion"));
    EXPECT_EQ("full", database.getProperty("QTW_VARIANT"));
    // The failing package differs in this property, which shows that the value comes from the
    // opened file.
    EXPECT_EQ("fail", msi::Database(package("qvm1.8.0_65full-fail.msi")).getProperty("QTW_VARIANT"));
    const std::string code = database.getProperty("ProductCode");
    // A product code is a GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38
    // characters.
    EXPECT_EQ(38u, code.size()) << code;
    EXPECT_EQ('{', code.front());
}

TEST(MsiDatabase, MissingPropertyAndMissingFileThrow) {
    msi::Database database(package("qvm1.8.0_65full.msi"));
    try {
        database.getProperty("QTW_NO_SUCH_PROPERTY");
        FAIL() << "no exception";
    } catch (const msi::Error& error) {
        // A query for an unknown property is valid but yields no row, so the failure comes from
        // the fetch and not from opening or executing the view.
        EXPECT_EQ(static_cast<std::uint32_t>(ERROR_NO_MORE_ITEMS), error.status());
        EXPECT_NE(std::string::npos, std::string(error.what()).find("MsiViewFetch(")) << error.what();
    }
    try {
        msi::Database missing(package("no-such-package.msi"));
        FAIL() << "no exception";
    } catch (const msi::Error& error) {
        // The exact status is left open here; only a failure status and the text of the open call
        // are required.
        EXPECT_NE(0u, error.status());
        EXPECT_NE(std::string::npos, std::string(error.what()).find(", MSIDBOPEN_READONLY) failed"))
            << error.what();
    }
}

// The two lookups differ only in how they report failure: tryGetProductInfo() answers with an
// empty string, getProductInfo() throws with the status and the arguments in its text.
TEST(MsiProductInfo, UnknownProduct) {
    const std::string code = "{00000000-1111-2222-3333-444444444444}";
    EXPECT_EQ("", msi::tryGetProductInfo(code, "VersionString"));
    try {
        msi::getProductInfo(code, "VersionString");
        FAIL() << "no exception";
    } catch (const msi::Error& error) {
        EXPECT_EQ(static_cast<std::uint32_t>(ERROR_UNKNOWN_PRODUCT), error.status());
        EXPECT_NE(std::string::npos,
                  std::string(error.what()).find("MsiGetProductInfo(" + code + ", VersionString) failed"));
    }
}

// Installation and removal (these modify the prefix; the test runs in a copy of it) -------------------

TEST(MsiInstall, InstallsWithPropertiesCallbackAndLogThenRemoves) {
    const std::string path = package("qvm1.8.0_65full.msi");
    const std::string code = productCodeOf(path);
    removeIfInstalled(code);
    const std::string folder = testsupport::scratchFolder("log");
    // The blank in the file name shows that the log path reaches the installer whole.
    const std::string log = folder + "\\msi install.log";
    // Holds blanks and ends with a backslash, so the quoted value ends in \" on the command line.
    // The installer must take that backslash literally, which the InstallLocation check below
    // confirms.
    const std::string home = "C:\\Program Files (x86)\\Quill Test\\qvm home\\";

    RecordingCallback callback;
    msi::ActionData request = msi::ActionData::installRequest(path);
    request.properties["INSTALLDIR"] = home;
    request.extraCommandLine = " QTW_EXTRA=1 ";
    request.callback = &callback;
    request.logPath = log;
    // Has to exist before the call whose log lines it is asked for.
    testsupport::LogWatch watch;
    // Fatal on failure, since the checks below mean nothing without an installed product.
    ASSERT_NO_THROW(msi::installProduct(request));

    EXPECT_TRUE(isInstalled(code));
    EXPECT_EQ("8.0.650.17", msi::getProductInfo(code, "VersionString"));
    EXPECT_EQ(home, msi::getProductInfo(code, "InstallLocation"));
    EXPECT_EQ("full", msi::Database::fromProduct(code).getProperty("QTW_VARIANT"));
    EXPECT_TRUE(callback.hasActionStart("CostInitialize"));
    EXPECT_TRUE(callback.hasActionStart("InstallInitialize"));
    EXPECT_TRUE(callback.hasActionStart("CreateFolders"));
    EXPECT_GT(callback.count(INSTALLMESSAGE_PROGRESS), 0);
    // The message type sits in the top byte. Button and icon bits, which Windows Installer packs
    // into the same number, must have been taken out of the kind.
    for (const Message& m : callback.messages) EXPECT_EQ(0u, m.kind & 0x00FFFFFFu);

    std::ifstream in(log, std::ios::binary);
    ASSERT_TRUE(in.good()) << log;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(content.size(), 100u);
    // Shows both parts of the command line in order: the extra text without its outer blanks, then
    // the quoted property. No REBOOT appears, because an install request does not add it.
    EXPECT_TRUE(watch.containsPrefix(
        "INFO", "MsiInstallProduct(" + path + ", QTW_EXTRA=1 INSTALLDIR=\"" + home + "\") succeeded"));

    // The callback and the log were the request's only: a later request without them reaches neither.
    const std::size_t seen = callback.messages.size();
    msi::removeProduct(msi::ActionData::removalRequest(code));
    EXPECT_FALSE(isInstalled(code));
    EXPECT_EQ(seen, callback.messages.size());
    // 65535 is INSTALLLEVEL_MAXIMUM and 2 is INSTALLSTATE_ABSENT: a removal is a configuration of
    // the whole product to the absent state.
    EXPECT_TRUE(watch.containsPrefix(
        "INFO", "MsiConfigureProductEx(" + code + ", 65535, 2, REBOOT=ReallySuppress) succeeded"));
}

TEST(MsiInstall, RebootRequiredIsSuccess) {
    const std::string path = package("qvm1.8.0_65full-reboot.msi");
    const std::string code = productCodeOf(path);
    removeIfInstalled(code);
    testsupport::LogWatch watch;
    ASSERT_NO_THROW(msi::installProduct(msi::ActionData::installRequest(path)));
    EXPECT_TRUE(isInstalled(code));
    // 3010 is ERROR_SUCCESS_REBOOT_REQUIRED. It must not throw, but the log keeps the number in
    // brackets so that the pending restart stays visible. The empty command line leaves ", )" in
    // the text.
    EXPECT_TRUE(watch.containsPrefix("INFO", "MsiInstallProduct(" + path + ", ) succeeded [3010]"));
    removeIfInstalled(code);
}

TEST(MsiInstall, FailingPackageThrowsItsStatus) {
    const std::string path = package("qvm1.8.0_65full-fail.msi");
    const std::string code = productCodeOf(path);
    removeIfInstalled(code);
    try {
        msi::installProduct(msi::ActionData::installRequest(path));
        FAIL() << "no exception";
    } catch (const msi::Error& error) {
        // 1603 is ERROR_INSTALL_FAILURE, the installer's general answer when an action of the
        // package fails.
        EXPECT_EQ(1603u, error.status());
        const std::string text = error.what();
        EXPECT_NE(std::string::npos, text.find("MsiInstallProduct(" + path + ", ) failed. MSI error [1603]"))
            << text;
    }
    EXPECT_FALSE(isInstalled(code));
    // The details behind the general 1603 are read from the registry after the failure. A missing
    // value would read as 0xFFFFFFFF and fail the comparison.
    EXPECT_EQ(25025u, quillworksValue("MSIStatusError"));
    EXPECT_EQ(2u, quillworksValue("MSIStatusExtendedError"));
}

TEST(MsiInstall, MissingPackageAndUnknownRemoval) {
    // The system's message library is optional; without it the text keeps the status alone.
    HMODULE messages = LoadLibraryExW(L"msimsg.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Only the fact that the library could be loaded matters; the handle is later compared with
    // null and not used again.
    if (messages) FreeLibrary(messages);
    testsupport::LogWatch watch;
    try {
        msi::installProduct(msi::ActionData::installRequest(package("no-such-package.msi")));
        FAIL() << "no exception";
    } catch (const msi::Error& error) {
        // Windows answers 1619, Wine the file-system status.
        EXPECT_NE(0u, error.status());
        // A package that cannot be opened must stay distinguishable from one that was opened and
        // then failed.
        EXPECT_NE(1603u, error.status());
        const std::string status = std::to_string(error.status());
        EXPECT_NE(std::string::npos, std::string(error.what()).find(") failed. MSI error [" + status + "]"))
            << error.what();
    }
    // Holds in both directions: the error is logged when the library is absent and must not be
    // logged when it is present.
    EXPECT_EQ(messages == nullptr, watch.containsPrefix("ERROR", "LoadLibraryExW(msimsg.dll) failed with "));
    // The process-wide interface level is the request's only while it runs, also when it fails.
    const INSTALLUILEVEL before = MsiSetInternalUI(INSTALLUILEVEL_BASIC, nullptr);
    try {
        msi::removeProduct(msi::ActionData::removalRequest("{00000000-1111-2222-3333-444444444444}"));
        FAIL() << "no exception";
    } catch (const msi::Error& error) {
        EXPECT_EQ(static_cast<std::uint32_t>(ERROR_UNKNOWN_PRODUCT), error.status()) << error.what();
    }
    // MsiSetInternalUI returns the level it replaces, so this one call checks that the failed
    // removal put the basic level back and also restores the level from before the test.
    EXPECT_EQ(INSTALLUILEVEL_BASIC, MsiSetInternalUI(before, nullptr));
}

// An exception must not pass through the installer's own frames. The wrapper has to stop it at the
// callback, and the installation goes on to succeed.
TEST(MsiInstall, CallbackFailureDoesNotReachTheInstaller) {
    const std::string path = package("qvm1.8.0_65full.msi");
    const std::string code = productCodeOf(path);
    removeIfInstalled(code);
    ThrowingCallback callback;
    msi::ActionData request = msi::ActionData::installRequest(path);
    request.callback = &callback;
    ASSERT_NO_THROW(msi::installProduct(request));
    // Without this check the test would also pass if the callback were not called at all.
    EXPECT_GT(callback.calls, 0);
    EXPECT_TRUE(isInstalled(code));
    removeIfInstalled(code);
}

}  // namespace
