// The home-folder walk over a path that comes from the registry (an icon's or a readme's place). The
// first byte picks the kind; the rest is lines: the path, then the files that exist. The walk ends,
// asks about nothing but files under the folders it passes, and its answer is a folder at or above
// the path that holds the product's programs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "inventory/HomeFolder.h"
#include "inventory/InstalledQuill.h"

namespace {

[[noreturn]] void fail(const std::string& path, const char* what) {
    std::fprintf(stderr, "[%s]: %s\n", path.c_str(), what);
    std::abort();
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::int32_t kinds[] = {quillkind::kRuntime, quillkind::kDevelopmentKit, quillkind::kUnknown, 7};
    const std::int32_t kind = kinds[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t line = text.find('\n');
    const std::string path = text.substr(0, line);
    std::set<std::string> files;
    while (line != std::string::npos) {
        const std::size_t next = text.find('\n', line + 1);
        files.insert(text.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1));
        line = next;
    }
    std::size_t asked = 0;
    const FileProbe isFile = [&](const std::string& probe) {
        if (++asked > 2 * (path.size() + 2)) fail(path, "the walk does not end");
        return files.count(probe) != 0;
    };

    const std::string home = homeFromPath(path, kind, isFile);
    if (home.empty()) return 0;
    if (kind != quillkind::kRuntime && kind != quillkind::kDevelopmentKit) fail(path, "a home of no kind");
    if (!pathtext::isAbsolute(path)) fail(path, "a home for a relative path");
    if (isSeparator(home.back())) fail(path, "a home with a trailing separator");
    if (path.compare(0, home.size(), home) != 0 ||
        (path.size() > home.size() && !isSeparator(path[home.size()]))) {
        fail(path, "a home that is not at or above the path");
    }
    if (files.count(home + "\\bin\\quill.exe") == 0) fail(path, "a home without the program");
    if (kind == quillkind::kDevelopmentKit && files.count(home + "\\bin\\quillc.exe") == 0) {
        fail(path, "a kit's home without the compiler");
    }
    return 0;
}
