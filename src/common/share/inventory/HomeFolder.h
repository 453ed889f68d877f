#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Where a product's home folder is when only a path inside it is known (its icon, its readme). The
// file system is reached through `isFile`, which answers whether a path names an existing file that is
// not a directory.
using FileProbe = std::function<bool(const std::string& path)>;

// Whether `folder` is the home of a product of `kind`: "bin\quill.exe" is a file in it, and for a
// development kit "bin\quillc.exe" too. False for other kinds.
bool isHomeDir(const std::string& folder, std::int32_t kind, const FileProbe& isFile);

// The nearest folder at or above `path` that isHomeDir accepts, without trailing separators; "" when
// the kind is unknown, the path is not absolute or the walk reaches the top without a home.
std::string homeFromPath(const std::string& path, std::int32_t kind, const FileProbe& isFile);

// Path text helpers with the file layer's meaning ("\" and "/" both separate).
namespace pathtext {
std::string stripTrailingSeparators(const std::string& path);
// Up to and including the last separator, or ".\" when there is none.
std::string dirName(const std::string& path);
std::string join(const std::string& a, const std::string& b);
bool isAbsolute(const std::string& path);
}  // namespace pathtext
