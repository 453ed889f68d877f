/*
 * Checks how the home folder of an installation is found from some path inside it. The search
 * climbs from the path towards the drive and asks a FileProbe at each level whether the launcher
 * is there. The tests supply that probe themselves, so no real files are touched.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "inventory/HomeFolder.h"
#include "inventory/InstalledQuill.h"

namespace {

// Builds a probe that knows just the given files. The set is copied into the lambda, so the probe
// stays valid after this call.
FileProbe filesOf(std::set<std::string> files) {
    // As the file system does, either separator names the same file.
    return [files](std::string path) {
        // Asked paths are changed to backslashes before the lookup, so names in the set must be
        // written with backslashes.
        for (auto& c : path) c = c == '/' ? '\\' : c;
        return files.count(path) != 0;
    };
}

TEST(HomeFromPath, WalksUpToTheFolderWithTheLauncher) {
    const auto files =
        filesOf({"C:\\Q\\rt8\\bin\\quill.exe", "C:\\Q\\kit8\\bin\\quill.exe", "C:\\Q\\kit8\\bin\\quillc.exe",
                 "C:\\Q\\half\\bin\\quill.exe", "D:\\Q\\fwd\\bin\\quill.exe"});
    struct Row {
        const char* path;
        int kind;
        const char* home;
    };
    // An empty home means none was found. The result is a leading piece of the given path:
    // trailing separators go, and "D:/Q/fwd" keeps its forward slashes. The path need not name an
    // existing file, as README.txt shows.
    const Row rows[] = {
        {"C:\\Q\\rt8\\bin\\quill.exe", quillkind::kRuntime, "C:\\Q\\rt8"},
        {"C:\\Q\\rt8\\README.txt", quillkind::kRuntime, "C:\\Q\\rt8"},
        {"C:\\Q\\rt8\\\\", quillkind::kRuntime, "C:\\Q\\rt8"},
        {"C:\\Q\\kit8\\bin\\quillc.exe", quillkind::kDevelopmentKit, "C:\\Q\\kit8"},
        // A kit needs the compiler as well.
        {"C:\\Q\\half\\bin\\quill.exe", quillkind::kDevelopmentKit, ""},
        {"C:\\Q\\half\\bin\\quill.exe", quillkind::kRuntime, "C:\\Q\\half"},
        {"D:/Q/fwd/bin/quill.exe", quillkind::kRuntime, "D:/Q/fwd"},
        // Relative paths, the top of the drive, kinds without a launcher.
        {"Q\\rt8\\bin\\quill.exe", quillkind::kRuntime, ""},
        {"C:", quillkind::kRuntime, ""},
        {"C:\\elsewhere\\bin\\quill.exe", quillkind::kRuntime, ""},
        {"C:\\Q\\rt8\\bin\\quill.exe", quillkind::kCompanionToolkit, ""},
        {"C:\\Q\\rt8\\bin\\quill.exe", quillkind::kUnknown, ""},
        {"", quillkind::kRuntime, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " kind " + std::to_string(row.kind));
        EXPECT_EQ(homeFromPath(row.path, row.kind, files), row.home);
    }
}

TEST(HomeFromPath, AsksOnlyForLaunchersUpTheTree) {
    std::set<std::string> asked;
    const FileProbe probe = [&asked](const std::string& path) {
        asked.insert(path);
        // Answering no each time forces the search up to the top of the drive.
        return false;
    };
    EXPECT_EQ(homeFromPath("C:\\a\\b", quillkind::kRuntime, probe), "");
    // The given path is itself tried as a home first, then each parent. The set compares which
    // files were asked for, not their order or how often.
    EXPECT_EQ(asked, (std::set<std::string>{"C:\\a\\b\\bin\\quill.exe", "C:\\a\\bin\\quill.exe",
                                            "C:\\bin\\quill.exe"}));
}

}  // namespace
