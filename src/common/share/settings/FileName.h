#pragma once

#include <string>
#include <vector>

namespace settings_impl {

// A checked path in UTF-8 and UTF-16. Construction applies the path rules (plain text 312, shorter
// than 260 bytes 310, no reserved or ill-formed component 311); canonical() resolves a relative path
// against the given current directory and removes "." and ".." components.
class FileName {
  public:
    static constexpr std::size_t kMaxPathBytes = 260;

    explicit FileName(const std::string& utf8Path);

    const std::string& utf8() const noexcept { return utf8_; }
    const std::u16string& utf16() const noexcept { return utf16_; }
    bool isCanonical() const noexcept { return canonical_; }
    // True when the first component is an ASCII letter followed by ":".
    bool isAbsolute() const noexcept { return absolute_; }

    // The canonical form, components joined with "/" ("C:/Dir/File.cfg"). `currentDirectory` (UTF-8)
    // is used only for a relative path and must itself be absolute (else 200). A ".." that would
    // climb above the first component, or an empty result, is 311.
    FileName canonical(const std::string& currentDirectory) const;

    // The leading folders of a canonical path, shortest first, drive and file name excluded
    // ("C:/a/b/f.cfg" gives "C:/a" and "C:/a/b"). std::logic_error for a name that is not canonical.
    std::vector<std::string> parentFolders() const;

  private:
    FileName() = default;
    static std::vector<std::string> split(const std::string& path);
    void setText(const std::string& text);

    std::string utf8_;
    std::u16string utf16_;
    std::vector<std::string> components_;
    bool absolute_ = false;
    bool canonical_ = false;
};

}  // namespace settings_impl
