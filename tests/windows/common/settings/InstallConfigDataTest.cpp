/*
 * Feeds command lines to InstallConfigData::LoadConfigSettings, which merges them with the runtime
 * settings file and an optional install configuration file, and checks the options, return codes,
 * message boxes and log records that result. The fixture replaces the message box with a callback
 * that collects captions and texts, and reduces the log to the records of the current test. Export
 * and restore act on what a load has gathered, so those tests load first, then export the runtime
 * options to the file, then bring the earlier content back. The last tests compare the message
 * texts and look for them in each supported language.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/FileTrust.h"
#include "settings/InstallConfigData.h"
#include "text/MessageBoxRequest.h"
#include "text/Resource.h"
#include "log/Logger.h"
#include "resources/StringIds.h"
#include "tstrings/tstrings.h"
#include "TestSupport.h"
#include "RowName.h"

namespace {

using testsupport::readTextFile;
using testsupport::writeTextFile;

// True for folders as well as files.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The runtime settings file of the test prefix, removed before and after every test; the log records
// written during the test; the message boxes the option set asked for.
class InstallOptions : public testing::Test {
  protected:
    // One message box as the callback received it.
    struct Box {
        std::string caption;
        std::string text;
    };

    InstallOptions() {
        // The expected texts are English, so the language is fixed before the first message is
        // built.
        StringResource::setLanguage(1033);
        // With an empty name tempPath gives the folder itself, ending in a backslash.
        CreateDirectoryA(tempPath("").c_str(), nullptr);
        // Taken before the option set is constructed, so records its constructor may write belong
        // to the test.
        logStart = readTextFile(Logger::instance().path()).size();
        // The callback writes to boxes through this. boxes is declared before options and is
        // therefore destroyed after it, so the callback's target outlives its caller.
        options = std::make_unique<InstallConfigData>(
            GetModuleHandleA(nullptr), [this](const std::string& caption, const std::string& text) {
                boxes.push_back({caption, text});
            });
        // The path comes from the object under test, so the tests look at the very file it uses.
        runtimeFile = options->workingSet().defaultPath();
        DeleteFileA(runtimeFile.c_str());
    }
    // The files go before their folder, because RemoveDirectoryA fails on a folder that is not
    // empty. Names that do not exist are passed over.
    ~InstallOptions() override {
        DeleteFileA(runtimeFile.c_str());
        DeleteFileA(tempPath("install.cfg").c_str());
        DeleteFileA(tempPath("rules.xml").c_str());
        RemoveDirectoryA(tempPath("").c_str());
    }

    // The process id in the folder name keeps runs at the same time apart.
    static std::string tempPath(const std::string& name) {
        char buffer[MAX_PATH + 1] = {};
        GetTempPathA(MAX_PATH + 1, buffer);
        return std::string(buffer) + "quill-options-" + std::to_string(GetCurrentProcessId()) + "\\" + name;
    }
    // This process's records written since the test began (a program the test starts may share the log), with
    // the file's CR LF line ends as LF.
    std::string log() const {
        // Relies on the log only growing during a test; if it had become shorter than logStart,
        // substr would throw.
        const std::string bytes = readTextFile(Logger::instance().path()).substr(logStart);
        std::string text;
        for (std::size_t at = 0; at < bytes.size(); ++at) {
            // Drops a CR only in front of an LF, so a lone CR stays in the text.
            if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') continue;
            text += bytes[at];
        }
        // The comma ends the number, so process 120 does not pick up the records of process 1205.
        const std::string marker = "(PID: " + std::to_string(GetCurrentProcessId()) + ",";
        std::string own;
        // A record runs from a "[" at the start of a line to the next such line, which keeps
        // records of several lines, such as the listed configuration, in one piece. A line within
        // a message must therefore not begin with "[", or it would count as a new record.
        for (std::size_t start = text.find('['); start != std::string::npos;) {
            std::size_t next = text.find("\n[", start);
            const std::size_t end = next == std::string::npos ? text.size() : next + 1;
            const std::string record = text.substr(start, end - start);
            // Only the first line is searched, so a process id quoted further down in a message
            // does not decide whose record it is.
            if (record.substr(0, record.find('\n')).find(marker) != std::string::npos) own += record;
            // Steps over the line break to the next "["; without a next record, npos ends the
            // loop.
            start = next == std::string::npos ? next : next + 1;
        }
        return own;
    }
    // CreateDirectoryA makes one level at a time, so the outer folder comes first. If a folder is
    // already there the call fails, which does no harm here.
    void seedRuntimeFile(const std::string& bytes) {
        const std::string folder = runtimeFile.substr(0, runtimeFile.find_last_of('\\'));
        CreateDirectoryA(folder.substr(0, folder.find_last_of('\\')).c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        writeTextFile(runtimeFile, bytes);
    }
    // LoadConfigSettings takes a whole command line, so the program name goes first; it is not
    // treated as an option.
    std::int32_t load(const std::wstring& arguments) {
        return options->LoadConfigSettings(L"setup.exe " + arguments);
    }
    // The marker "<absent>" tells an option that was never set from one set to an empty text.
    std::string text(const std::string& name) const {
        return options->IsOptionSet(name) ? options->GetOptionText(name) : "<absent>";
    }

    std::size_t logStart = 0;
    std::vector<Box> boxes;
    std::unique_ptr<InstallConfigData> options;
    std::string runtimeFile;
};

TEST_F(InstallOptions, NoArgumentsGiveTheDefaults) {
    ASSERT_EQ(options->LoadConfigSettings(L""), 0);
    for (const char* name : {"INSTALL_SILENT", "STATIC", "EULA", "OEMUPDATE"}) {
        EXPECT_EQ(text(name), "Disable") << name;
        EXPECT_FALSE(options->IsOptionEnabled(name)) << name;
    }
    // These three are on by default, unlike the four above.
    for (const char* name : {"AUTO_UPDATE", "WEB_ANALYTICS", "SPONSORS"})
        EXPECT_TRUE(options->IsOptionEnabled(name));
    EXPECT_FALSE(options->IsSilent());
    // Options without a default stay unset; they are not "Disable".
    EXPECT_FALSE(options->IsOptionSet("CMDLINE"));
    EXPECT_FALSE(options->IsOptionSet("MSI_CMDLINE"));
    EXPECT_FALSE(options->IsOptionSet("INSTALLDIR"));
    // The defaults go into the working set only. The export set holds what was really given, which
    // is nothing here.
    EXPECT_TRUE(options->exportSet().isEmpty());
    EXPECT_TRUE(boxes.empty());
    const std::string records = log();
    EXPECT_TRUE(contains(
        records, "Runtime configuration file doesn't exist. It will be created later by settings_api."));
    // This check and the next pin both ends of the listing: INSTALL_SILENT first, OEMUPDATE last.
    EXPECT_TRUE(contains(records, "|------!!!!Working config!!!!--------|\n\nINSTALL_SILENT = Disable\n"));
    EXPECT_TRUE(contains(records, "OEMUPDATE = Disable\n|-------------------------------------|"));
}

TEST_F(InstallOptions, KnownKeysInAnyCaseAndForwardedInCmdline) {
    ASSERT_EQ(
        load(L"install_silent=Enable \"installdir=C:\\Program Files\\Q\" /installmethod=\"web\" no_verify=1"),
        0);
    EXPECT_EQ(text("INSTALL_SILENT"), "Enable");
    EXPECT_TRUE(options->IsSilent());
    EXPECT_TRUE(options->IsOptionEnabled("NO_VERIFY"));
    // CMDLINE is rebuilt, not copied: known keys appear in capitals, values are quoted, and
    // no_verify=1 is left out although the option itself is set.
    EXPECT_EQ(text("CMDLINE"),
              "INSTALL_SILENT=\"Enable\" INSTALLDIR=\"C:\\Program Files\\Q\" /installmethod=\"web\"");
    // Only the runtime's own options survive in the export set.
    std::string value;
    // 0 means found. INSTALLDIR is known to the working set but is no runtime option, so the
    // export set answers 303.
    EXPECT_EQ(options->exportSet().getString("INSTALL_SILENT", value), 0);
    EXPECT_EQ(options->exportSet().getString("INSTALLDIR", value), 303);
    EXPECT_TRUE(contains(log(), "|------Config to export--------|\n\nINSTALL_SILENT = Enable\n|"));
}

// The argument arrives as the single value a" EVIL="1. In CMDLINE each inner quote is doubled, so
// it remains one value; undoubled, it would end after the a, and EVIL would read as a property of
// its own.
TEST_F(InstallOptions, QuotesInForwardedValuesAreDoubled) {
    ASSERT_EQ(load(L"\"/installmethod=a\\\" EVIL=\\\"1\""), 0);
    EXPECT_EQ(text("/installmethod"), "a\" EVIL=\"1");
    EXPECT_EQ(text("CMDLINE"), "/installmethod=\"a\"\" EVIL=\"\"1\"");
}

// Option texts are UTF-8, where U+00E9 is the two bytes C3 A9. GetOptionAnsi returns the same text
// converted to the ANSI code page.
TEST_F(InstallOptions, CmdlineKeepsCharactersOutsideAscii) {
    ASSERT_EQ(load(L"INSTALLDIR=C:\\Programme\\Caf\u00e9"), 0);
    EXPECT_EQ(text("CMDLINE"), "INSTALLDIR=\"C:\\Programme\\Caf\xC3\xA9\"");
    EXPECT_EQ(options->GetOptionAnsi("CMDLINE"),
              tstrings::utf8ToAnsi("INSTALLDIR=\"C:\\Programme\\Caf\xC3\xA9\""));
}

struct RefusedCase {
    const char* name;
    std::wstring arguments;
    std::int32_t code;
    std::string listed;  // expected in the one message
    std::string record;  // expected in the log
};

class RefusedArguments : public InstallOptions, public testing::WithParamInterface<RefusedCase> {};

// All refused arguments share one box. Each is quoted and followed by a semicolon, so bogus and
// INSTALLDIR appear as "bogus";"INSTALLDIR"; with the sentence's full stop after them.
TEST_P(RefusedArguments, AreReportedTogether) {
    EXPECT_EQ(load(GetParam().arguments), GetParam().code);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Quill Installation Not Completed");
    EXPECT_EQ(boxes[0].text, "Unable to install Quill\n\nThere are errors in the following switches:\n" +
                                 GetParam().listed + ".\n\nCheck that the commands are valid and try again.");
    EXPECT_TRUE(contains(log(), GetParam().record)) << GetParam().record;
}

// Keys may come in any case, but fixed values and switches may not, so EULA=enable and /S are
// refused. A bare INSTALLDIR fails because it needs a value, and a relative one because the folder
// must be a full path. The last row has its own code, 3090, and its box lists the key without the
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArguments,
    testing::Values(RefusedCase{"ValueNotInTheList", L"INSTALL_SILENT=yes", 313, "\"INSTALL_SILENT=yes\";",
                                "Loading arg INSTALL_SILENT=yes failed with 313"},
                    RefusedCase{"CaseOfFixedValues", L"EULA=enable", 313, "\"EULA=enable\";",
                                "Loading arg EULA=enable failed"},
                    RefusedCase{"UnknownAndKeyWithoutValue", L"bogus INSTALLDIR", 313,
                                "\"bogus\";\"INSTALLDIR\";", "arg INSTALLDIR is not supported"},
                    RefusedCase{"LogSwitchWithoutPath", L"/l", 313, "\"/l\";", "arg /l is incorrect"},
                    RefusedCase{"RelativeInstallDir", L"INSTALLDIR=relative\\dir", 313,
                                "\"INSTALLDIR=relative\\dir\";",
                                "Loading arg INSTALLDIR=relative\\dir failed with 313"},
                    RefusedCase{"SwitchInOtherCase", L"/S", 313, "\"/S\";", "Loading arg /S failed with 313"},
                    RefusedCase{"EnterpriseOnlyOption", L"DEPLOYMENT_RULE_SET=C:\\rules.xml", 3090,
                                "\"DEPLOYMENT_RULE_SET\";", "The param is not supported."}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// /s changes only how the error is shown. The return code stays 313, and the text the box would
// have held goes to the log.
TEST_F(InstallOptions, SilentRunsShowNoBoxButLogTheMessage) {
    EXPECT_EQ(load(L"/s bogus"), 313);
    EXPECT_TRUE(boxes.empty());
    const std::string records = log();
    EXPECT_TRUE(contains(records, "arg bogus is not supported"));
    EXPECT_TRUE(contains(records, "There are errors in the following switches:\n\"bogus\";."));
    EXPECT_TRUE(contains(records, "Error occurred while importing important args. Exiting installer."));
}

// The objects here are built without a callback, so they use the real message box. The script
// variable has it answered and logged, so that no window waits for a user.
TEST_F(InstallOptions, TheRealMessageBoxShowsOnlyInInteractiveRuns) {
    ASSERT_TRUE(SetEnvironmentVariableA(MessageBoxRequest::kScriptVariable, "1"));
    const std::string box =
        "Message box answered by script with 1: flags 0x2010, caption 'Quill Installation Not "
        "Completed', text 'Unable to install Quill\n\nThere are errors in the following switches:\n";
    {
        // The silent run has to come first. log() returns everything since the start of the test,
        // so after the interactive run its record would be found here as well.
        InstallConfigData silent(GetModuleHandleA(nullptr));
        EXPECT_EQ(silent.LoadConfigSettings(L"setup.exe /s bogus"), 313);
        EXPECT_FALSE(contains(log(), "Message box answered by script"));
    }
    {
        InstallConfigData interactive(GetModuleHandleA(nullptr));
        EXPECT_EQ(interactive.LoadConfigSettings(L"setup.exe bogus"), 313);
        EXPECT_TRUE(contains(log(), box + "\"bogus\";.")) << log();
    }
    // The variable belongs to the whole process and would otherwise affect later tests.
    SetEnvironmentVariableA(MessageBoxRequest::kScriptVariable, nullptr);
}

TEST_F(InstallOptions, WindowsInstallerArguments) {
    // /qn is filed under /q, so asking for /qn finds nothing. /l takes the next argument as its
    // path, and the pair is left out of MSI_CMDLINE, where the other arguments appear as given.
    ASSERT_EQ(load(L"/qn /l C:\\logs\\msi.log ADDLOCAL=PublicqvmFeature,Core REBOOT=ReallySuppress"), 0);
    EXPECT_TRUE(options->IsSwitchSet("/q"));
    EXPECT_FALSE(options->IsSwitchSet("/qn"));
    EXPECT_EQ(options->GetMsiLogPath(), "C:\\logs\\msi.log");
    EXPECT_EQ(text("MSI_CMDLINE"), "/qn ADDLOCAL=PublicqvmFeature,Core REBOOT=ReallySuppress");
    EXPECT_EQ(options->GetAddLocalOrDefault("ALL"), "PublicqvmFeature,Core");
    EXPECT_TRUE(options->IsPublicFeatureSelected());
    // /qn alone does not make IsSilent true.
    EXPECT_FALSE(options->IsSilent());
}

TEST_F(InstallOptions, FeatureSelection) {
    ASSERT_EQ(load(L"ADDLOCAL=Core"), 0);
    EXPECT_FALSE(options->IsPublicFeatureSelected());
    // A second object is needed because the first already holds an ADDLOCAL. Without one, the
    // fallback is returned and the public feature counts as selected.
    InstallConfigData defaults(GetModuleHandleA(nullptr), [](const std::string&, const std::string&) {});
    ASSERT_EQ(defaults.LoadConfigSettings(L"setup.exe"), 0);
    EXPECT_EQ(defaults.GetAddLocalOrDefault("ALL"), "ALL");
    EXPECT_TRUE(defaults.IsPublicFeatureSelected());
}

TEST_F(InstallOptions, SwitchesAndIntegers) {
    ASSERT_EQ(load(L"-download -no_override /h /lang=1031 WEB_QUILL_SECURITY_LEVEL=VH "
                   L"TEST_CONFIG_FILE_ERRORS=0x139"),
              0);
    EXPECT_TRUE(options->IsSwitchSet("-download"));
    EXPECT_TRUE(options->IsSwitchSet("-no_override"));
    EXPECT_TRUE(options->IsSwitchSet("/h"));
    EXPECT_FALSE(options->IsSwitchSet("/s"));
    // True without /s, because -download alone is enough.
    EXPECT_TRUE(options->IsSilent());  // "-download"
    EXPECT_EQ(options->GetOptionInt("/lang"), 1031);
    // The level names have numbers, and VH is 4. The next line shows that hexadecimal is accepted
    // too: 0x139 is 3 * 16 * 16 / 3 + 57 = 313.
    EXPECT_EQ(options->GetOptionInt("WEB_QUILL_SECURITY_LEVEL"), 4);
    EXPECT_EQ(options->GetOptionInt("TEST_CONFIG_FILE_ERRORS"), 313);
    // An option that is not set raises an exception, so a caller cannot mistake it for 0.
    EXPECT_THROW(options->GetOptionInt("COUNTRYOVERRIDE"), settings::Exception);
}

TEST_F(InstallOptions, InstallConfigurationFileAndRuntimeFileOrder) {
    // EULA is in both files, SPONSORS is here and on the command line, and WEB_QUILL is here only,
    // so each of the three shows a different step of the order.
    seedRuntimeFile("EULA=Enable\r\nSPONSORS=Disable\r\nWEB_QUILL=1\r\n");
    writeTextFile(tempPath("install.cfg"),
                  "# administrator's options\nEULA=Disable\nINSTALLDIR=D:\\Quill\nnostartmenu=Enable\n");
    const std::string file = tempPath("install.cfg");
    // The path is widened character by character, which is exact for ASCII paths.
    ASSERT_EQ(load(L"\"INSTALLCFG=" + std::wstring(file.begin(), file.end()) + L"\" /s SPONSORS=1"), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(text("EULA"), "Disable");  // the install file overrides the runtime file
    EXPECT_EQ(text("SPONSORS"), "1");    // the command line overrides both
    EXPECT_EQ(text("WEB_QUILL"), "1");   // from the runtime file
    EXPECT_EQ(text("INSTALLDIR"), "D:\\Quill");
    EXPECT_EQ(text("NOSTARTMENU"), "Enable");
    std::string value;
    // The backup set keeps what the runtime file said, Enable, although the working set now says
    // Disable. RestoreConfigSettings relies on that earlier state.
    EXPECT_EQ(options->backupSet().getString("EULA", value), 0);
    EXPECT_EQ(value, "Enable");
    const std::string records = log();
    EXPECT_TRUE(contains(records, "Path to the install configuration file is set to "));
    // INSTALL_SILENT is still Disable although /s was given: the switch and the option are stored
    // separately.
    EXPECT_TRUE(contains(records, "!!!!Working config!!!!--------|\n\nINSTALL_SILENT = Disable\n"));
    EXPECT_TRUE(contains(records, "INSTALLDIR = D:\\Quill\n"));
}

TEST_F(InstallOptions, RuntimeFileWithAnUnknownKeyNamesFileAndLine) {
    seedRuntimeFile("EULA=Enable\nfoo=bar\n");
    EXPECT_EQ(load(L""), 313);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to install Quill\n\nConfiguration file " + runtimeFile +
                                 " is malformed in line 2.\nCheck data and formatting of the file.");
    EXPECT_TRUE(contains(log(), "Runtime configuration file import failed with 313"));
}

// The two passes judge the same line differently. The working set accepts the bare NO_VERIFY as a
// switch, while the export set refuses it, and the load ends with 313.
TEST_F(InstallOptions, KeyWithoutValueInAFilePassesTheWorkingSetButFailsTheExportSet) {
    const std::string file = tempPath("install.cfg");
    writeTextFile(file, "EULA=Enable\nNO_VERIFY\n");
    EXPECT_EQ(load(L"INSTALLCFG=" + std::wstring(file.begin(), file.end())), 313);
    EXPECT_TRUE(boxes.empty());  // the export-set pass is silent
    EXPECT_TRUE(options->IsSwitchSet("NO_VERIFY"));
    EXPECT_TRUE(contains(
        log(), "Error occurred while importing configuration files without defaults. Exiting installer."));
}

TEST_F(InstallOptions, ElevatedRunRefusesARuntimeFileOthersMayWrite) {
    // Expects an elevated process, as the test is about how such a run treats the file.
    ASSERT_TRUE(settings::isProcessElevated()) << "the test prefix runs programs as an administrator";
    seedRuntimeFile("EULA=Enable\n");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;FA;;;BA)(A;;FA;;;WD)",
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // Gives Everyone full access to the file. The list lies inside the descriptor, which is why
    // LocalFree comes after this call.
    ASSERT_EQ(SetNamedSecurityInfoA(const_cast<char*>(runtimeFile.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(descriptor);

    // The command line is valid, yet the load fails with 305 because of the file's access list
    // alone.
    EXPECT_EQ(load(L"EULA=Disable"), 305);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Unable to install Quill\n\nCannot read configuration file " + runtimeFile +
                  " due to invalid permissions.\nCheck that you have sufficient permissions to read "
                  "this file.");
    // The load stopped before CMDLINE was composed, so nothing would be forwarded from a refused
    // run.
    EXPECT_FALSE(options->IsOptionSet("CMDLINE"));
}

// A configuration file that is named but missing is an error, whereas a missing runtime file is
// merely logged.
TEST_F(InstallOptions, MissingInstallConfigurationFile) {
    EXPECT_EQ(load(L"INSTALLCFG=C:\\nowhere\\install.cfg"), 304);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Unable to install Quill\n\nUnable to open file C:\\nowhere\\install.cfg.\nCheck that the "
              "configuration file exists and that the path to the file is correct.");
    EXPECT_TRUE(contains(log(), "Install Configuration file import failed with 304"));
}

// The file does not exist, but the answer is 3090 and not 304: the option is refused for this kind
// of installer whatever its value.
TEST_F(InstallOptions, UsageTrackerIsForEnterpriseInstallersOnly) {
    EXPECT_EQ(load(L"USAGETRACKER_CFG=C:\\none.cfg"), 3090);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(contains(boxes[0].text, "\"USAGETRACKER_CFG\";."));
    EXPECT_TRUE(contains(log(), "CheckParams(USAGETRACKER_CFG) failed with 3090"));
}

// What the export leaves in the runtime settings file and what the restore brings back. A null file
// text is a file that does not exist.
struct ExportCase {
    const char* name;
    const char* seeded;
    const wchar_t* arguments;
    const char* record;  // a record the export writes, or null
    const char* exported;
    // When false, the test ends after the export and restored is not looked at.
    bool restores;
    const char* restored;
};

class ExportAndRestore : public InstallOptions, public testing::WithParamInterface<ExportCase> {};

TEST_P(ExportAndRestore, LeaveTheRuntimeFileAsExpected) {
    const ExportCase& c = GetParam();
    // Has to come before the load, which reads the file and takes the backup from it.
    if (c.seeded) seedRuntimeFile(c.seeded);
    ASSERT_EQ(load(c.arguments), 0);
    // Exports what the load gathered, so a failed load ends the test before this point.
    ASSERT_EQ(options->ExportConfigSettings(), 0);
    if (c.record) {
        EXPECT_TRUE(contains(log(), c.record)) << log();
    }
    if (c.exported) {
        EXPECT_EQ(readTextFile(runtimeFile), c.exported);
    } else {
        EXPECT_FALSE(exists(runtimeFile));
    }
    if (!c.restores) return;
    // Undoes the export from the backup: a file that existed gets its options back, and one that
    // did not is removed.
    ASSERT_EQ(options->RestoreConfigSettings(), 0);
    if (c.restored) {
        EXPECT_EQ(readTextFile(runtimeFile), c.restored);
    } else {
        EXPECT_FALSE(exists(runtimeFile));
    }
}

// File texts are compared byte for byte, so line ends count. In the third row the existing file is
// rewritten with CR LF, INSTALLDIR is left out, and the restore gives EULA=Enable with CR LF
// although it was seeded with a plain LF. The new file of the fourth row ends in LF.
INSTANTIATE_TEST_SUITE_P(
    InstallOptions, ExportAndRestore,
    testing::Values(ExportCase{"NothingNewLeavesTheFile", "AUTO_UPDATE=Enable\n", L"INSTALLDIR=C:\\Q",
                               "Nothing new to export to runtime.", "AUTO_UPDATE=Enable\n", false, nullptr},
                    ExportCase{"AnEmptySetDeletesTheFile", "STATIC=Enable\n", L"",
                               "Removing runtime config file IF EXIST.", nullptr, false, nullptr},
                    ExportCase{"WritesTheRuntimeOptionsAndRestoreBringsTheOldFileBack", "EULA=Enable\n",
                               L"EULA=Disable SPONSORS=0 INSTALLDIR=C:\\Q", nullptr,
                               "EULA=Disable\r\nSPONSORS=0\r\n", true, "EULA=Enable\r\n"},
                    ExportCase{"CreatesAMissingFileAndRestoreRemovesIt", nullptr, L"AUTO_UPDATE=Disable",
                               nullptr, "AUTO_UPDATE=Disable\n", true, nullptr}),
    [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

// A settings code, the text handed over with it, usually a file name, and the complete message
// expected.
struct MessageCase {
    std::int32_t code;
    std::string text;
    std::string message;
};

class SettingsCodeMessages : public InstallOptions, public testing::WithParamInterface<MessageCase> {};

// No line number is passed, only a null pointer, so the message for 313 keeps the words "<line
// number>" in its place.
TEST_P(SettingsCodeMessages, AreTheEnglishTexts) {
    EXPECT_EQ(options->SettingsCodeMessage(GetParam().code, GetParam().text, nullptr), GetParam().message);
}

// Not every message uses the text: 200 gets "x" and does not show it. Both 0, which is success,
// and the unknown 999 give an empty message.
INSTANTIATE_TEST_SUITE_P(
    Codes, SettingsCodeMessages,
    testing::Values(
        MessageCase{200, "x",
                    "Unable to install Quill\n\nAn internal error occurred.\nCheck that configuration files "
                    "are valid "
                    "and that all settings are correct."},
        MessageCase{305, "C:\\f.cfg",
                    "Unable to install Quill\n\nCannot read configuration file C:\\f.cfg due to invalid "
                    "permissions.\nCheck that you have sufficient permissions to read this file."},
        MessageCase{306, "",
                    "Unable to install Quill\n\nWriting to the runtime configuration file failed.\nCheck "
                    "permissions and settings."},
        MessageCase{
            307, "C:\\f.cfg",
            "Unable to install Quill\n\nAn error occurred while reading file C:\\f.cfg.\nCheck that the file "
            "is valid and that all settings are correct."},
        MessageCase{310, "",
                    "Unable to install Quill\n\nThe path to the install configuration file is too "
                    "long.\nCheck that the path is correct."},
        MessageCase{311, "",
                    "Unable to install Quill\n\nThe path to the install configuration file is "
                    "invalid.\nCheck that the path is correct."},
        MessageCase{312, "",
                    "Unable to install Quill\n\nThe path to the install configuration file is not in plain "
                    "text.\nCheck that the path is correct."},
        MessageCase{
            313, "<path_to_config_file>",
            "Unable to install Quill\n\nConfiguration file <path_to_config_file> is malformed in line <line "
            "number>.\nCheck data and formatting of the file."},
        MessageCase{314, "f",
                    "Unable to install Quill\n\nConfiguration file f is not in plain text.\nCheck formatting "
                    "and try again."},
        MessageCase{
            315, "f",
            "Unable to install Quill\n\nConfiguration file f is too long.\nCheck that the file is correct."},
        MessageCase{0, "f", ""}, MessageCase{999, "f", ""}),
    [](const auto& info) { return rowname::of(info.param.code); });

// The result tells whether the code is known, not whether it is an error: only 999 gives false,
// and it leaves a record in the log. Codes 300, 308 and 309 are known but open no box.
TEST_F(InstallOptions, ReportingRules) {
    EXPECT_TRUE(options->ReportSettingsCode(0, "x", false));
    EXPECT_FALSE(options->ReportSettingsCode(999, "x", false));
    EXPECT_TRUE(options->ReportSettingsCode(300, "x", false));  // logged only
    EXPECT_TRUE(options->ReportSettingsCode(308, "x", false));
    EXPECT_TRUE(options->ReportSettingsCode(309, "x", false));
    EXPECT_TRUE(boxes.empty());
    // The name of 2000 characters would make the message far longer than the limit, so the box
    // text is cut to 1023 characters.
    EXPECT_TRUE(options->ReportSettingsCode(315, std::string(2000, 'a'), false));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.size(), 1023u);
    EXPECT_TRUE(contains(log(), "Unknown Error code 999"));
}

// Needs no fixture, since the language is passed with each lookup and the current one plays no
// part.
TEST(InstallOptionStrings, EveryLanguageHasEveryMessage) {
    const unsigned ids[] = {IDS_CONFIG_ERROR_CAPTION,
                            3074,
                            3075,
                            3076,
                            3077,
                            3078,
                            3079,
                            3080,
                            3081,
                            3082,
                            3083,
                            3084,
                            3086,
                            3087,
                            3088,
                            3089};
    const StringResource::LangId languages[] = {1033, 1028, 2052, 1041, 1042, 1046,
                                                1031, 1034, 1036, 1040, 1053};
    // Tries all 16 messages in all 11 languages, 176 lookups. The EXPECT forms let the loops go on
    // after a failure, so one run reports every gap with its language and id.
    for (const auto language : languages) {
        for (const unsigned id : ids) {
            std::wstring text;
            EXPECT_NO_THROW(text = StringResource(id, language).utf16()) << language << " " << id;
            EXPECT_FALSE(text.empty()) << language << " " << id;
        }
        // Messages that take a text keep their "%s".
        EXPECT_NE(StringResource(IDS_ERROR_SWITCHES, language).utf16().find(L"%s"), std::wstring::npos)
            << language;
    }
}

}  // namespace
