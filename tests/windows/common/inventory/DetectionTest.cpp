// Detection against fixture packages installed in this test's own prefix: each way of finding the home
// and the version, both registry views, the filters, and the record of a package file.
#include <gtest/gtest.h>

#include <windows.h>

#include <msi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "msi/Msi.h"
#include "inventory/QuillEnvironment.h"
#include "inventory/ReinstallCase.h"
#include "registry/Registry.h"
#include "../support/TestSupport.h"

namespace {

// The folder is supplied as a macro, which must be defined as a string when this test is built.
const std::string kMsiFolder = QUILL_TESTWORLD_MSI;
const std::string kPrograms32 = "C:\\Program Files (x86)\\Quill\\";
const std::string kPrograms64 = "C:\\Program Files\\Quill\\";

// Product codes as the test world's package generator forms them (testworld/tools/make_package.py).
constexpr const char* kRuntime65 = "{5E81B3C7-2A6D-4F19-9C02-6B32180065F0}";
constexpr const char* kRuntime65x64 = "{5E81B3C7-2A6D-4F19-9C02-6B64180065F0}";
constexpr const char* kRemapped = "{5E81B3C7-2A6D-4F19-9C02-6B32180065E6}";
constexpr const char* kIcon = "{5E81B3C7-2A6D-4F19-9C02-6B32180045F0}";
constexpr const char* kReadme = "{5E81B3C7-2A6D-4F19-9C02-6B32180040F0}";
constexpr const char* kQuillHome = "{5E81B3C7-2A6D-4F19-9C02-6B32180030F0}";
constexpr const char* kFileVersion = "{5E81B3C7-2A6D-4F19-9C02-6B32180020F0}";
constexpr const char* kBothViews = "{5E81B3C7-2A6D-4F19-9C02-6B64180060F0}";
constexpr const char* kKit = "{32D7E9B2-C415-11E7-B93C-52A1F4180650}";
constexpr const char* kGlimmer = "{11113B9E-58C1-4A6D-9E72-2240032A7C3E}";
constexpr const char* kNvs9 = "{B86C31C6-179D-5306-AE67-86AE8E37C5C9}";

// The order matters: results() receives one code per file in this sequence, and SetUp pairs the
// two by index. The list holds the nine runtimes of expectedRuntimes(), plus one kit and the
// glimmer package, which the runtime filter must leave out.
const char* const kFixtures[] = {"qvm1.8.0_65full.msi",
                                 "qvm1.8.0_65-b18full64.msi",
                                 "qvm1.8.0_65full-remapped.msi",
                                 "qvm1.8.0_45full-icon.msi",
                                 "qvm1.8.0_40full-readme.msi",
                                 "qvm1.8.0_30full-quillhome.msi",
                                 "qvm1.8.0_20full-fileversion.msi",
                                 "qvm1.8.0_60full64-bothviews.msi",
                                 "qpt1.8.0_65.msi",
                                 "glimmer2.2.40.msi",
                                 "qvm9.0.1.msi"};

// One runtime that detection must find, looked up by its product code. An empty homeSource skips
// the check of the trace for that row.
struct Expected {
    const char* code;
    int kind;
    int architecture;
    const char* version;  // the full version detection must reach
    int mode;
    std::string home;
    const char* homeSource;  // the trace record of the source that must have named it, or ""
};

// The remapped row shows why the version cannot be read from the folder: its home is still named
// for 1.8.0_65 while 1.8.0_66 is expected. A fixture added to or removed from kFixtures needs the
// same change here, because the number of records is compared too.
const std::vector<Expected>& expectedRuntimes() {
    static const std::vector<Expected> expected = {
        {kRuntime65, 0, 32, "1.8.0_65-b17", 10, kPrograms32 + "qvm1.8.0_65", ""},
        {kRuntime65x64, 0, 64, "1.8.0_65-b18", 10, kPrograms64 + "qvm1.8.0_65_x64", ""},
        {kRemapped, 0, 32, "1.8.0_66", 10, kPrograms32 + "qvm1.8.0_65-remapped", ""},
        {kIcon, 0, 32, "1.8.0_45-b14", 10, kPrograms32 + "qvm1.8.0_45", "[DisplayIcon] registry value"},
        {kReadme, 0, 32, "1.8.0_40-b26", 10, kPrograms32 + "qvm1.8.0_40", "[Readme] registry value"},
        {kQuillHome, 0, 32, "1.8.0_30-b03", 10, kPrograms32 + "qvm1.8.0_30", "[QuillHome] registry value"},
        {kFileVersion, 0, 32, "1.8.0_20-b26", 10, kPrograms32 + "qvm1.8.0_20", ""},
        {kBothViews, 0, 64, "1.8.0_60-b27", 10, kPrograms64 + "qvm1.8.0_60_x64",
         "[DisplayIcon] registry value"},
        {kNvs9, 0, 32, "9.0.1+11", 10, kPrograms32 + "qvm-9.0.1", ""},
    };
    return expected;
}

// The result points into the given vector, so it is valid only while that vector lives unchanged.
// It is null when no record has the code.
const InstalledQuill* find(const std::vector<InstalledQuill>& records, const std::string& code) {
    const auto at = std::find_if(records.begin(), records.end(),
                                 [&](const InstalledQuill& record) { return record.productCode == code; });
    return at == records.end() ? nullptr : &*at;
}

bool anyContains(const std::vector<std::string>& messages, const std::string& part) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& message) { return message.find(part) != std::string::npos; });
}

// Installs the packages once for the whole suite and lets the tests share them. The products stay
// installed between tests, so a test that removes one affects those that run after it.
class Detection : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The packages' custom action pauses after every progress step unless told not to.
        Registry(HKEY_CURRENT_USER, false, 0, "HKCU")
            .open("Software\\QuillTestWorld\\Package", Registry::Mode::Create)
            .setDword("StepMs", 0);
        MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        for (const char* file : kFixtures) {
            // Codes are stored instead of asserted, so that SetUp can report a failed package by
            // name in every test that relies on it.
            results().push_back(MsiInstallProductA((kMsiFolder + "/" + file).c_str(), ""));
        }
    }

    void SetUp() override {
        for (std::size_t i = 0; i < results().size(); ++i) {
            // Any code but 0 counts as failure, including the one by which Windows Installer
            // reports success with a restart pending. A fatal failure here keeps the test body
            // from running against an incomplete set of products.
            ASSERT_EQ(results()[i], 0u) << kFixtures[i] << " did not install";
        }
    }

    static std::vector<UINT>& results() {
        // The function-local static is shared by the suite's setup and the separate fixture object
        // that each test gets.
        static std::vector<UINT> installed;
        return installed;
    }
};

TEST_F(Detection, FindsEachRuntimeWithItsHomeVersionAndMode) {
    const testsupport::LogWatch log;
    const std::vector<InstalledQuill> records = QuillEnvironment::detect(detectionfilter::kRuntimes);
    // Equal counts rule out extra records: the kit and the glimmer package must be filtered away,
    // and the product with uninstall keys in both registry views must appear once.
    EXPECT_EQ(records.size(), expectedRuntimes().size());
    const auto traces = log.messages("TRACE");
    for (const auto& expected : expectedRuntimes()) {
        SCOPED_TRACE(expected.code);
        const InstalledQuill* record = find(records, expected.code);
        // A fatal check, since the lines below dereference the record.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, expected.kind);
        EXPECT_EQ(record->architecture, expected.architecture);
        EXPECT_EQ(record->version, QuillVersionDetails(expected.version)) << record->version.text();
        // Six items are expected even for 1.8.0_66 and 9.0.1+11, whose texts differ in form from
        // the versions with a -b build part.
        EXPECT_EQ(record->version.itemCount(), 6u);
        EXPECT_EQ(record->mode, expected.mode);
        EXPECT_EQ(record->home, expected.home);
        // Addresses are compared: the record must refer to the one shared default uninstaller, not
        // to an equal object.
        EXPECT_EQ(record->uninstaller, &defaultUninstaller());
        if (*expected.homeSource) {
            EXPECT_TRUE(anyContains(traces, std::string("Try home directory from ") + expected.homeSource +
                                                " of " + expected.code));
        }
        EXPECT_TRUE(anyContains(traces, describeForTrace(*record)));
    }
    // The archive's manifest moved the remapped product to another release.
    EXPECT_TRUE(log.contains("INFO", std::string(" Detected version mapping from 1.8.0_065 to 1.8.0_66 in ") +
                                         kRemapped + " Quill installation."));
    // The 32-bit view holds a second uninstall key of the 64-bit product; its decoy icon was not used.
    EXPECT_TRUE(log.contains(
        "WARNING", std::string("Registry key [SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                       kBothViews +
                       "] exists in both 32bit and 64bit HKLM registry hives. Use from 64bit hive."));
    // Only the product without the package property needed the launcher's file version.
    EXPECT_TRUE(anyContains(traces, std::string("detectFullVersionFromHomeDir(") + kFileVersion));
    // The counterpart to the check above: a runtime whose version was already complete must not
    // take this detour through its home directory.
    EXPECT_FALSE(anyContains(traces, std::string("detectFullVersionFromHomeDir(") + kRuntime65));
}

TEST_F(Detection, FiltersAdmitKindAndArchitecture) {
    struct Row {
        unsigned filter;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // The rows show how a filter is built. 0x33 differs from 0x31 by 0x02, which admits the kit;
    // 0x11 lacks 0x20 and loses the 64-bit runtimes; 0x04 selects the glimmer package. 0x30 gives
    // both architectures but no kind, so nothing matches.
    const Row rows[] = {
        {0x31, {kRuntime65, kRuntime65x64}, {kKit, kGlimmer}},
        {0x33, {kRuntime65, kKit}, {kGlimmer}},
        {0x11, {kRuntime65, kNvs9}, {kRuntime65x64, kBothViews, kKit}},
        {toFilterFlags(64) + detectionfilter::kRuntime, {kRuntime65x64, kBothViews}, {kRuntime65}},
        {0x04 | 0x10, {kGlimmer}, {kRuntime65, kKit}},
        {0x30, {}, {kRuntime65, kKit, kGlimmer}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.filter);
        const auto records = QuillEnvironment::detect(row.filter);
        for (const char* code : row.present) EXPECT_NE(find(records, code), nullptr) << code;
        for (const char* code : row.absent) EXPECT_EQ(find(records, code), nullptr) << code;
        // The listed codes are only samples, so the filter without a kind is also checked for
        // returning no record whatsoever.
        if (row.filter == 0x30) {
            EXPECT_TRUE(records.empty());
        }
    }
    const auto withKits = QuillEnvironment::detect(0x33);
    const InstalledQuill* kit = find(withKits, kKit);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->version, QuillVersionDetails("1.8.0_65-b17"));
    // The mode stays undetermined for a kit, whereas the runtimes above all have one.
    EXPECT_EQ(kit->mode, quillmode::kNotDetermined);
    EXPECT_EQ(kit->home, kPrograms32 + "qpt1.8.0_65");
}

TEST_F(Detection, LatestInstalledIsTheNewestRuntime) {
    const auto latest = latestInstalled();
    ASSERT_TRUE(latest);
    // 9.0.1 must rank above every 1.8.0 update, including the 64-bit ones, so the search spans
    // both architectures.
    EXPECT_EQ(latest->productCode, kNvs9);
}

TEST_F(Detection, FromMsiDescribesThePackageFilesProductWithoutUninstaller) {
    const InstalledQuill record = QuillEnvironment::fromMsi(kMsiFolder + "/qvm1.8.0_65-b18full64.msi");
    EXPECT_EQ(record.productCode, kRuntime65x64);
    EXPECT_EQ(record.version, QuillVersionDetails("1.8.0_65-b18"));
    // A record made from a package file has no uninstaller. Asking it to uninstall must therefore
    // return false instead of using the null pointer.
    EXPECT_EQ(record.uninstaller, nullptr);
    EXPECT_FALSE(record.uninstall(msi::ActionData::removalRequest(record.productCode)));
    try {
        // This package is not among the installed fixtures. The message holds its product code,
        // which shows that the code was read from the file before the search for an installed
        // product failed.
        QuillEnvironment::fromMsi(kMsiFolder + "/qvm1.6.0_45full.msi");
        FAIL() << "a product that is not installed was found";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(
            std::string(error.what())
                .find("No matching Quill found for {5E81B3C7-2A6D-4F19-9C02-6B32160045F0} Product Code"),
            std::string::npos)
            << error.what();
    }
}

TEST_F(Detection, DefaultFolderFollowsTheBundlesView) {
    // Architecture 32 selects the x86 program folder and 64 the other. Kind 0 gives a qvm folder
    // and kind 1 a qpt folder, and the build part -b17 does not enter the name.
    EXPECT_EQ(getDefaultInstallDir(Bundle{0, 32, QuillVersionDetails("1.8.0_65-b17")}),
              kPrograms32 + "qvm1.8.0_65");
    EXPECT_EQ(getDefaultInstallDir(Bundle{1, 64, QuillVersionDetails("1.8.0_65-b17")}),
              kPrograms64 + "qpt1.8.0_65");
}

// Last, since it changes what is installed: a detected record removes its product through the
// default uninstaller, and a second removal fails and is logged.
TEST_F(Detection, RecordsUninstallTheirProduct) {
    // This list is a snapshot taken before the removal. It keeps the record alive, so the same
    // record can be asked to uninstall a second time after its product has gone.
    const auto records = QuillEnvironment::detect(detectionfilter::kRuntimes);
    const InstalledQuill* record = find(records, kQuillHome);
    ASSERT_NE(record, nullptr);
    const testsupport::LogWatch log;
    // The request deliberately carries a text that is no product code. Success, and the logged
    // call with kQuillHome, prove that the record puts its own code in place of it.
    EXPECT_TRUE(record->uninstall(msi::ActionData::removalRequest("ignored: the record names its product")));
    EXPECT_TRUE(anyContains(log.messages("INFO"), std::string("MsiConfigureProductEx(") + kQuillHome));
    // Detection runs afresh here. The pointer into the temporary vector is compared with null
    // within the same expression, before the vector is destroyed.
    EXPECT_EQ(find(QuillEnvironment::detect(detectionfilter::kRuntimes), kQuillHome), nullptr);
    // The request now names the right product, so the failure comes from the product being gone.
    // It is returned as false and logged as an error, not thrown.
    EXPECT_FALSE(record->uninstall(msi::ActionData::removalRequest(kQuillHome)));
    EXPECT_FALSE(log.messages("ERROR").empty());
}

}  // namespace
