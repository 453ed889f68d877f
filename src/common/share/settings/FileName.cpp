/*
 * Turns a UTF-8 path into checked components and, on request, into an absolute path with "/"
 * separators. The constructor splits the text at either slash and validates each piece, but keeps
 * ".." components and the text as given. canonical() then puts the current directory in front of a
 * relative path, resolves the ".." components and rebuilds the text from what remains.
 * parentFolders() depends on that result and refuses a name that has not gone through canonical().
 */
#include "settings/FileName.h"

#include <stdexcept>

#include "settings/PlainText.h"
#include "settings/SettingsCodes.h"

namespace settings_impl {

namespace {

// Matches the two characters exactly: "C:" is a drive, but "C:x" is not and is later refused for
// its colon.
bool isDriveComponent(const std::string& component) {
    if (component.size() != 2 || component[1] != ':') return false;
    const char letter = component[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

bool isReservedName(const std::string& component) {
    static const char* const kReserved[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                            "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                            "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    for (const char* name : kReserved) {
        if (component == name) return true;
    }
    return false;
}

bool hasForbiddenCharacter(const std::string& component) {
    for (const char c : component) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass for control characters without this cast.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32) return true;
        switch (c) {
            case '<':
            case '>':
            case ':':
            case '"':
            case '|':
            case '?':
            case '*':
            case '/':
            case '\\':
                return true;
            default:
                break;
        }
    }
    return false;
}

// Joins only the first `count` components, which must not exceed the vector's size;
// parentFolders() uses this to cut off the tail.
std::string join(const std::vector<std::string>& components, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += '/';
        text += components[i];
    }
    return text;
}

}  // namespace

// Doubled or leading separators give empty pieces, but a trailing one adds none: "C:/a//b/"
// becomes "C:", "a", "", "b". The constructor drops the empty ones.
std::vector<std::string> FileName::split(const std::string& path) {
    std::vector<std::string> components;
    std::string current;
    for (const char c : path) {
        if (c == '\\' || c == '/') {
            components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) components.push_back(current);
    return components;
}

FileName::FileName(const std::string& utf8Path) {
    if (!isPlainText(utf8Path)) throw settings::ExceptionCode<312>();
    if (utf8Path.size() >= kMaxPathBytes) throw settings::ExceptionCode<310>();
    if (utf8Path.empty()) throw settings::ExceptionCode<311>();
    const std::vector<std::string> pieces = split(utf8Path);
    absolute_ = !pieces.empty() && isDriveComponent(pieces.front());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.empty() || piece == ".") continue;
        // Only the leading drive is exempt from the character check, since its colon is forbidden
        // in other components.
        if (!(i == 0 && absolute_) && (isReservedName(piece) || hasForbiddenCharacter(piece))) {
            throw settings::ExceptionCode<311>();
        }
        components_.push_back(piece);
    }
    setText(utf8Path);
}

// Sets both encodings together so they describe the same path. The conversion is stricter than
// isPlainText(), so a path that passed that check can still fail here with 200.
void FileName::setText(const std::string& text) {
    utf8_ = text;
    utf16_ = utf8ToUtf16(text);
}

FileName FileName::canonical(const std::string& currentDirectory) const {
    std::vector<std::string> components;
    if (!absolute_) {
        // Built in a lambda so that a fault in the current directory surfaces as 200 and is not
        // mistaken for the 310, 311 or 312 of the caller's own path.
        FileName base = [&] {
            try {
                return FileName(currentDirectory);
            } catch (const settings::Exception&) {
                throw settings::ExceptionCode<200>();
            }
        }();
        if (!base.absolute_) throw settings::ExceptionCode<200>();
        components = base.components_;
    }
    components.insert(components.end(), components_.begin(), components_.end());
    // Each round takes the leftmost "..", so the component before it is an ordinary folder, and
    // erases both. With "C:/work" as current directory, "../cfg/a.cfg" starts as C:, work, ..,
    // cfg, a.cfg and ends as "C:/cfg/a.cfg".
    for (;;) {
        std::size_t at = 0;
        while (at < components.size() && components[at] != "..") ++at;
        if (at == components.size()) break;
        // Climbing onto or above the drive would leave a path relative to whatever folder is current
        // when the file is opened.
        if (at == 0 || (at == 1 && isDriveComponent(components[0]))) throw settings::ExceptionCode<311>();
        components.erase(components.begin() + static_cast<std::ptrdiff_t>(at - 1),
                         components.begin() + static_cast<std::ptrdiff_t>(at + 1));
    }
    if (components.empty()) throw settings::ExceptionCode<311>();
    FileName result;
    result.components_ = components;
    result.absolute_ = isDriveComponent(components.front());
    result.canonical_ = true;
    result.setText(join(components, components.size()));
    return result;
}

std::vector<std::string> FileName::parentFolders() const {
    if (!canonical_) throw std::logic_error("canonicalized file name expected");
    std::vector<std::string> folders;
    // The first folder needs the drive plus one component, so "C:/f.cfg" has no parent folders to
    // report.
    const std::size_t first = absolute_ ? 2 : 1;
    for (std::size_t count = first; count < components_.size(); ++count)
        folders.push_back(join(components_, count));
    return folders;
}

}  // namespace settings_impl
