/*
 * Checks the names a Bundle derives from its kind, architecture and version: the display name, the
 * registry keys and the folder kind. Kinds 0, 1 and 2 each have their own naming, and combinations
 * without a name or key are expected to throw std::runtime_error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "inventory/Bundle.h"

namespace {

TEST(Bundle, DisplayNamesByKindSchemeAndRelease) {
    struct Row {
        int kind;
        int architecture;
        const char* version;
        const char* name;
    };
    // The wording depends on the release and, within one release, on the update: 1.7.0_5 still has
    // "(TM)" and 1.7.0_6 does not. Build numbers are left out, "Update" appears just when there is
    // one, and 2.0.0 shortens to 2.0 while 2.2.40 stays whole.
    const Row rows[] = {
        {0, 32, "1.8.0_65-b17", "Quill 8 Update 65"},
        {0, 64, "1.7.0_5", "Quill(TM) 7 Update 5 (64-bit)"},
        {0, 32, "1.7.0_6", "Quill 7 Update 6"},
        {0, 32, "1.6.0_1", "Quill(TM) Runtime Environment 6 Update 1"},
        {0, 32, "1.6.0_45", "Quill(TM) 6 Update 45"},
        {0, 32, "1.5.0_22", "Q2SE Runtime Environment 5.0 Update 22"},
        {0, 32, "1.4.2_19", "Quill 2 Runtime Environment, SE v1.4.2_19"},
        {0, 32, "1.8.0", "Quill 8"},
        {0, 64, "9.0.1+11", "Quill 9 (64-bit)"},
        {1, 32, "1.8.0_65-b17", "Quill SE Development Kit 8 Update 65"},
        {1, 64, "9.0.1", "Quill SE Development Kit 9 (64-bit)"},
        {2, 32, "2.0.0", "Glimmer 2.0"},
        {2, 32, "2.2.40", "Glimmer 2.2.40"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro argument at the commas inside the braces.
        EXPECT_EQ((Bundle{row.kind, row.architecture, QuillVersionDetails(row.version)}.displayName()),
                  row.name);
    }
    // Kind 2 has no name for a 1.8 version, and kind 3 has none at all.
    EXPECT_THROW((Bundle{2, 32, QuillVersionDetails("1.8.0_65")}.displayName()), std::runtime_error);
    EXPECT_THROW((Bundle{3, 32, QuillVersionDetails("1.8.0_65")}.displayName()), std::runtime_error);
}

TEST(Bundle, RegistryKeysAndFolderNames) {
    const Bundle runtime{0, 32, QuillVersionDetails("1.8.0_65-b17")};
    // The key keeps the update but drops the build, whether it is written as -b17 or as +11.
    EXPECT_EQ(runtime.productRegistryKey(), "Software\\Quillworks\\Quill Runtime Environment\\1.8.0_65");
    EXPECT_EQ((Bundle{1, 64, QuillVersionDetails("9.0.1+11")}.productRegistryKey()),
              "Software\\Quillworks\\Quill Development Kit\\9.0.1");
    EXPECT_STREQ(runtime.folderKindName(), "qvm");
    EXPECT_STREQ((Bundle{2, 32, QuillVersionDetails("2.2.40")}.folderKindName()), "glimmer");
    try {
        // Kind 2 has a folder name but no registry key, and the message must name the version
        // concerned.
        Bundle{2, 32, QuillVersionDetails("2.2.40")}.registryKey();
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Unexpected type2 of 2.2.40"), std::string::npos)
            << error.what();
    }
}

}  // namespace
