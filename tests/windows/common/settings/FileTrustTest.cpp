/*
 * Checks settings::isWritableOnlyByAdministrators on a real file two folders deep in the temporary
 * directory. The tests replace the access list of the file, or of one of the folders above it, and
 * ask again after each change. The answer has to follow the folders as well, because whoever may
 * write to a folder can replace the file in it.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <string>

#include "settings/FileTrust.h"

namespace {

class FileTrust : public testing::Test {
  protected:
    FileTrust() {
        char buffer[MAX_PATH + 1] = {};
        GetTempPathA(MAX_PATH + 1, buffer);
        top = std::string(buffer) + "quill-trust-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(top.c_str(), nullptr);
        CreateDirectoryA((top + "\\Quill").c_str(), nullptr);
        file = top + "\\Quill\\quill.settings.cfg";
        std::ofstream(file) << "EULA=Enable\n";
    }
    ~FileTrust() override {
        // From the inside out, since RemoveDirectoryA removes only empty folders.
        DeleteFileA(file.c_str());
        RemoveDirectoryA((top + "\\Quill").c_str());
        RemoveDirectoryA(top.c_str());
    }

    // Replaces the object's DACL with the given SDDL one.
    static bool setDacl(const std::string& path, const char* sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                                  nullptr)) {
            return false;
        }
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        // The list points into the descriptor, so the descriptor is freed only after this call.
        const DWORD status =
            SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr);
        LocalFree(descriptor);
        return status == ERROR_SUCCESS;
    }

    std::string top;
    std::string file;
};

// A file that does not exist counts as acceptable, even when its folder is missing too.
TEST_F(FileTrust, MissingFileIsSafe) {
    EXPECT_TRUE(settings::isWritableOnlyByAdministrators(top + "\\Quill\\none.cfg"));
    EXPECT_TRUE(settings::isWritableOnlyByAdministrators(top + "\\Missing\\none.cfg"));
}

// This Wine keeps only what the Unix mode can hold: the owner's entry and one for Everyone (WD). The
// cases use Everyone for the accounts that must not write.
TEST_F(FileTrust, OwnFileIsSafeUntilOthersMayWriteIt) {
    EXPECT_TRUE(settings::isWritableOnlyByAdministrators(file));
    // In these strings BA is the administrators group, SY the system account and WD everyone; FA
    // is full access, FR read and FW write. Everyone may read here without changing the answer,
    // while full access or FRFW turns it to false.
    ASSERT_TRUE(setDacl(file, "D:(A;;FA;;;BA)(A;;FA;;;SY)(A;;FR;;;WD)"));
    EXPECT_TRUE(settings::isWritableOnlyByAdministrators(file));
    ASSERT_TRUE(setDacl(file, "D:(A;;FA;;;BA)(A;;FA;;;WD)"));
    EXPECT_FALSE(settings::isWritableOnlyByAdministrators(file));
    ASSERT_TRUE(setDacl(file, "D:(A;;FA;;;BA)(A;;FRFW;;;WD)"));
    EXPECT_FALSE(settings::isWritableOnlyByAdministrators(file));
}

TEST_F(FileTrust, FoldersThatLetOthersReplaceTheFileAreUnsafe) {
    // Each round ends with a list that gives Everyone read access only, so the round for the outer
    // folder is not decided by what the inner one was given before.
    for (const std::string& folder : {top + "\\Quill", top}) {
        ASSERT_TRUE(setDacl(folder, "D:(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)"));
        EXPECT_FALSE(settings::isWritableOnlyByAdministrators(file)) << folder;
        ASSERT_TRUE(setDacl(folder, "D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FR;;;WD)"));
        EXPECT_TRUE(settings::isWritableOnlyByAdministrators(file)) << folder;
    }
}

}  // namespace
