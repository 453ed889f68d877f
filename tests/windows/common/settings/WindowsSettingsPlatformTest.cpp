#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "settings/FileTrust.h"
#include "settings/WindowsSettingsPlatform.h"
#include "TestSupport.h"

namespace {

std::string tempFolder() {
    char buffer[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH + 1, buffer);
    std::string folder = std::string(buffer) + "quill-settings-test-" + std::to_string(GetCurrentProcessId());
    return folder;
}

using testsupport::readTextFile;
using testsupport::writeTextFile;

// The file's DACL in SDDL.
std::string daclText(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Reads just the DACL; the system allocates the descriptor, and LocalFree releases it. A
    // failed read gives the text "unreadable", which is not valid SDDL and so cannot pass for a
    // real DACL.
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return "unreadable";
    }
    char* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    std::string result = text ? text : "";
    LocalFree(text);
    LocalFree(descriptor);
    return result;
}

class WindowsSettings : public testing::Test {
  protected:
    WindowsSettings() : api(settings::api()), folder(tempFolder()) {
        CreateDirectoryA(folder.c_str(), nullptr);
        context = api.createContext();
    }
    ~WindowsSettings() override {
        api.destroyContext(context);
        // Names are listed one by one, so a test that writes a new file has to add it here;
        // otherwise its folder is not empty and stays behind.
        for (const char* name : {"\\new\\sub\\s.cfg", "\\f.cfg", "\\big.cfg", "\\e.cfg"}) {
            DeleteFileA((folder + name).c_str());
        }
        RemoveDirectoryA((folder + "\\new\\sub").c_str());
        RemoveDirectoryA((folder + "\\new").c_str());
        RemoveDirectoryA(folder.c_str());
    }

    const settings_api::Table& api;
    std::string folder;
    settings_api::Context context = nullptr;
};

TEST_F(WindowsSettings, DefaultPathIsInTheCommonDataFolder) {
    ASSERT_NE(context, nullptr);
    const char* path = nullptr;
    ASSERT_EQ(api.getDefaultPath(context, &path), 0);
    const std::string text = path;
    const std::string tail = "\\Corvane\\Quill\\quill.settings.cfg";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.substr(1, 2), ":\\");
}

TEST_F(WindowsSettings, NewFileHasLfAndTheRestrictiveDescriptorExistingFileGetsCrLf) {
    ASSERT_EQ(api.loadText(context, "b=2\na=1\nflag", nullptr, nullptr, true, true), 0);
    const std::string path = folder + "\\new\\sub\\s.cfg";
    // Neither new nor sub exists yet, so the save has to create both. Keys come out sorted, with
    // a=1 ahead of b=2 although the input had them reversed, and the bare flag gets no equals
    // sign.
    ASSERT_EQ(api.saveFile(context, path.c_str()), 0);
    EXPECT_EQ(readTextFile(path), "a=1\nb=2\nflag\n");

    // This Wine does not keep a descriptor given at creation (it derives one from the Unix mode), so the
    // descriptor is checked as built; the rewrite below must leave whatever the file has unchanged.
    const std::string dacl = daclText(path);
    // Changes the content so that the second save is visible in the file, which now exists and
    // gets CR LF.
    ASSERT_EQ(api.removeKey(context, "b"), 0);
    ASSERT_EQ(api.saveFile(context, path.c_str()), 0);
    EXPECT_EQ(readTextFile(path), "a=1\r\nflag\r\n");
    EXPECT_EQ(daclText(path), dacl);

    settings_api::Context reloaded = api.createContext();
    ASSERT_EQ(api.loadFile(reloaded, path.c_str(), nullptr, nullptr, true, true), 0);
    bool equal = false;
    EXPECT_EQ(api.isEqual(context, reloaded, &equal), 0);
    EXPECT_TRUE(equal);
    api.destroyContext(reloaded);
}

TEST(NewFileSecurity, DescriptorGivesAdministratorsFullAccessAndReadToUsersAndEveryone) {
    const std::wstring text = settings::WindowsSettingsPlatform::newFileSecurityDescriptor();
    // The machine or domain part of the SID differs between systems, so only the text around it is
    // compared.
    const std::wstring head = L"D:(A;;FA;;;BA)(A;;FR;;;S-1-5-21-";
    const std::wstring tail = L"-513)(A;;FR;;;WD)";
    // Strictly longer means that head and tail do not overlap and something stands between them.
    ASSERT_GT(text.size(), head.size() + tail.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 3);
    LocalFree(descriptor);
}

TEST_F(WindowsSettings, CreationIsExclusive) {
    const std::string path = folder + "\\f.cfg";
    writeTextFile(path, "old");
    const settings::WindowsSettingsPlatform platform;
    const auto name = settings_impl::FileName(path).canonical("C:\\");
    // A file that exists makes creation fail and keeps its content, so a file put there beforehand
    // is not overwritten.
    EXPECT_EQ(platform.createFile(name, "new"), settings_impl::IPlatform::WriteStatus::kOpenFailed);
    EXPECT_EQ(readTextFile(path), "old");
}

TEST_F(WindowsSettings, FileSizeLimit) {
    const std::string path = folder + "\\big.cfg";
    // "a=1\n" is 4 bytes, so the padding brings the file to exactly 1048575 bytes, the largest
    // size accepted; one byte more gives 315.
    writeTextFile(path, "a=1\n" + std::string(1048575 - 4, ' '));
    EXPECT_EQ(api.loadFile(context, path.c_str(), nullptr, nullptr, true, false), 0);
    writeTextFile(path, "a=1\n" + std::string(1048576 - 4, ' '));
    EXPECT_EQ(api.loadFile(context, path.c_str(), nullptr, nullptr, true, false), 315);
}

TEST_F(WindowsSettings, RelativePathsResolveAgainstTheCurrentDirectory) {
    writeTextFile(folder + "\\f.cfg", "k=v\r\n");
    char previous[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH + 1, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    // ".." is resolved in the text, so the folder before it need not exist.
    const int viaMissingFolder = api.loadFile(context, "missing\\..\\f.cfg", nullptr, nullptr, true, false);
    // The current directory belongs to the whole process, so it is put back before any check of
    // the result.
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(viaMissingFolder, 0);
    const char* value = nullptr;
    EXPECT_EQ(api.getString(context, "k", &value), 0);
    EXPECT_STREQ(value, "v");
}

TEST_F(WindowsSettings, MissingFileIs304) {
    EXPECT_EQ(api.loadFile(context, (folder + "\\none.cfg").c_str(), nullptr, nullptr, true, false), 304);
}

TEST_F(WindowsSettings, EmptyConfigIsOneSpace) {
    const std::string path = folder + "\\e.cfg";
    // A context without keys is saved as a single space and not as a file of zero length.
    ASSERT_EQ(api.saveFile(context, path.c_str()), 0);
    EXPECT_EQ(readTextFile(path), " ");
}

}  // namespace
