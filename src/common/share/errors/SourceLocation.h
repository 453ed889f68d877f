#pragma once

#include <string>

// Where a record was written or an exception thrown. The file is kept as compiled but without its
// extension, so records read "InstallerDownloader:179"; the function is the qualified name
// ("InstallerDownloader::cancel"), derived from the compiler's pretty name.
struct SourceLocation {
    std::string file;
    std::string function;
    int line = 0;

    SourceLocation() = default;
    SourceLocation(std::string file, std::string function, int line)
        : file(std::move(file)), function(std::move(function)), line(line) {}
};

namespace srcloc {

// The text after the last "\" or "/", or the whole text when there is none.
std::string baseName(const std::string& path);

// `path` without the extension of its last component ("a/b/SysInfo.cpp" -> "a/b/SysInfo").
std::string withoutExtension(const char* path);

// "void ns::Class::method(int) const" -> "ns::Class::method". The unnamed namespace is shown as
// "`anonymous-namespace'", the spelling the log readers know.
std::string qualifiedFunctionName(const char* prettyFunction);

}  // namespace srcloc

#define MRX_HERE                                           \
    ::SourceLocation(::srcloc::withoutExtension(__FILE__), \
                     ::srcloc::qualifiedFunctionName(__PRETTY_FUNCTION__), __LINE__)
