#pragma once

#include <cstddef>
#include <optional>
#include <string>

// How appendInstallDirProperty treated a folder.
enum class InstallDirOutcome {
    NoFolder,    // nothing to append
    Appended,    // " INSTALLDIR="<folder>" " appended
    InnerQuote,  // refused: a double quote inside the folder would end the value early
    DoesNotFit,  // refused: the command line would exceed its bound
};

// The whole command line the Windows Installer is given is bounded by this many bytes, its end
// included, as the buffer it was built in always was.
constexpr std::size_t kMsiCommandLineCapacity = 2048;

// Appends " INSTALLDIR="<folder>" " to `commandLine`. One outer pair of double quotes around the folder
// is taken off first, so a folder given already quoted is quoted once. A folder that still holds a
// double quote is refused, since it could end the value and add properties of its own; a command line
// that would no longer fit `capacity` - 1 characters is refused rather than cut, since a cut can drop
// the closing quote. A refusal leaves `commandLine` as it was.
InstallDirOutcome appendInstallDirProperty(const std::optional<std::string>& folder, std::string& commandLine,
                                           std::size_t capacity = kMsiCommandLineCapacity);

// The folder without one outer pair of double quotes.
std::string withoutOuterQuotes(const std::string& folder);
