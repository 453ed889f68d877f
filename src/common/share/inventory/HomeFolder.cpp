/*
 * Finds a product's home by climbing from a known path and testing each folder for the program
 * files its kind must have. The path helpers work on text alone; the disk is reached only through
 * the given probe.
 */
#include "HomeFolder.h"

#include "inventory/InstalledQuill.h"

namespace pathtext {

namespace {
bool isSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

std::string stripTrailingSeparators(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

std::string dirName(const std::string& path) {
    const auto at = path.find_last_of("\\/");
    if (at == std::string::npos) return ".\\";
    return path.substr(0, at + 1);
}

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // Only one leading separator is taken off `b`, while `a` loses all its trailing ones: "C:\Q\"
    // and "\bin" give "C:\Q\bin".
    const std::string tail = isSeparator(b.front()) ? b.substr(1) : b;
    return stripTrailingSeparators(a) + "\\" + tail;
}

bool isAbsolute(const std::string& path) {
    // One leading separator is enough, which also admits network paths. "C:" and "C:x" are not
    // absolute.
    if (!path.empty() && isSeparator(path.front())) return true;
    return path.size() > 2 && path[1] == ':' && isSeparator(path[2]);
}

}  // namespace pathtext

bool isHomeDir(const std::string& folder, std::int32_t kind, const FileProbe& isFile) {
    if (kind != quillkind::kRuntime && kind != quillkind::kDevelopmentKit) return false;
    const std::string bin = pathtext::join(folder, "bin");
    if (!isFile(pathtext::join(bin, "quill.exe"))) return false;
    return kind != quillkind::kDevelopmentKit || isFile(pathtext::join(bin, "quillc.exe"));
}

// The path itself is tested first, then each parent: "C:\Q\bin\quill.exe", "C:\Q\bin", then
// "C:\Q", which is returned if it holds the files.
std::string homeFromPath(const std::string& path, std::int32_t kind, const FileProbe& isFile) {
    if (kind == quillkind::kUnknown || !pathtext::isAbsolute(path)) return std::string();
    std::string current = path;
    for (;;) {
        // dirName keeps the trailing separator and would return such a text unchanged, so the walk
        // climbs only because it is stripped here.
        current = pathtext::stripTrailingSeparators(current);
        if (current.empty()) return std::string();
        if (isHomeDir(current, kind, isFile)) return current;
        const std::string parent = pathtext::dirName(current);
        if (parent == ".\\" || parent == "./") return std::string();
        // A drive root ("C:\") strips to "C:", whose parent has no separator: the walk ends there.
        if (pathtext::stripTrailingSeparators(parent) == current) return std::string();
        current = parent;
    }
}
