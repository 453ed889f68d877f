#include "settings/Serializer.h"

#include "settings/FileName.h"
#include "settings/Platform.h"
#include "settings/SettingsCodes.h"

namespace settings_impl {

namespace {

// Turns "a=1\nb\n" into "a=1\r\nb\r\n". The extra eighth is only a size guess; more line ends than
// that just make the string grow.
std::string withCrLf(const std::string& text) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

void check(IPlatform::WriteStatus status) {
    switch (status) {
        case IPlatform::WriteStatus::kOk:
            return;
        case IPlatform::WriteStatus::kOpenFailed:
            throw settings::ExceptionCode<304>();
        case IPlatform::WriteStatus::kShortWrite:
            throw settings::ExceptionCode<306>();
    }
}

}  // namespace

std::string serialize(const Config& config) {
    if (config.empty()) return " ";
    std::string out;
    PlainTextEntrySerializer serializer(out);
    for (const auto& entry : config.entries()) {
        if (entry.second) {
            serializer.keyAndValue(entry.first, entry.second->text);
        } else {
            serializer.key(entry.first);
        }
    }
    return out;
}

void saveConfig(const Config& config, const std::string& utf8Path) {
    const IPlatform& system = platform();
    const FileName file = FileName(utf8Path).canonical(system.currentDirectory());
    // Serialized before any folder or file is touched, so a failure here leaves the disk as it
    // was.
    const std::string text = serialize(config);
    for (const std::string& folder : file.parentFolders()) {
        if (!system.createFolder(folder)) throw settings::ExceptionCode<311>();
    }
    if (system.fileExists(file)) {
        check(system.rewriteFile(file, withCrLf(text)));
    } else {
        check(system.createFile(file, text));
    }
}

}  // namespace settings_impl
