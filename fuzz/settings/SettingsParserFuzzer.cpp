// Feeds arbitrary bytes to the settings parser as a text and as a file, with and without the
// install options' kind of validator and key mapper, then checks that whatever loaded survives a save
// and a reload unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "settings/Context.h"
#include "settings/Platform.h"
#include "settings/SettingsApi.h"
#include "settings/SettingsCodes.h"

namespace {

class MemoryPlatform : public settings_impl::IPlatform {
  public:
    mutable std::map<std::string, std::string> files;

    std::string currentDirectory() const override { return "C:\\fuzz"; }
    std::string commonDataFolder() const override { return "C:\\ProgramData"; }
    ReadStatus readFile(const settings_impl::FileName& file, std::size_t limit,
                        std::string& bytes) const override {
        const auto found = files.find(file.utf8());
        if (found == files.end()) return ReadStatus::kOpenFailed;
        bytes = found->second.substr(0, limit);
        return ReadStatus::kOk;
    }
    bool fileExists(const settings_impl::FileName& file) const override {
        return files.count(file.utf8()) != 0;
    }
    bool createFolder(const std::string&) const override { return true; }
    WriteStatus rewriteFile(const settings_impl::FileName& file, const std::string& bytes) const override {
        files[file.utf8()] = bytes;
        return WriteStatus::kOk;
    }
    WriteStatus createFile(const settings_impl::FileName& file, const std::string& bytes) const override {
        files[file.utf8()] = bytes;
        return WriteStatus::kOk;
    }
};

struct Rules {
    std::shared_ptr<const settings_impl::ConfigValidator> validator;
    std::shared_ptr<const settings_impl::KeyMapperChain> mapper;
};

const Rules& rules() {
    static const Rules built = [] {
        settings_impl::ConfigValidatorBuilder validators;
        validators.addFixedValues("INSTALL_SILENT",
                                  {{"Enable", 1, 1}, {"Disable", 0, 1}, {"1", 1, 1}, {"0", 0, 1}});
        validators.addFixedValues("LEVEL", {{"L", 1, 0}, {"VH", 4, 2}});
        validators.addTypeKey("N", settings_impl::kInteger);
        validators.addTypeKey("B", settings_impl::kBoolean);
        validators.addTypeKey("D", settings_impl::kDouble);
        validators.addTypeKey("S", settings_impl::kString);
        validators.addDirnameKey("INSTALLDIR", false);
        validators.addDirnameKey("ANYDIR", true);
        settings_impl::KeyMapperBuilder mappers;
        for (const char* key : {"INSTALL_SILENT", "LEVEL", "N", "B", "D", "S", "INSTALLDIR", "ANYDIR"}) {
            mappers.add(std::make_unique<settings_impl::KeyMapperFactory>(key, key, false));
        }
        return Rules{validators.build(), mappers.build()};
    }();
    return built;
}

void require(bool condition) {
    if (!condition) std::abort();
}

int codeOf(const std::function<void()>& body) {
    try {
        body();
        return 0;
    } catch (const settings::Exception& error) {
        return error.code();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryPlatform platform;
    settings_impl::setPlatform(&platform);
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool stopOnFirstError = flags & 1;
    const bool allowKeysWithoutValue = flags & 2;
    const bool withRules = flags & 4;
    const auto validator = withRules ? rules().validator : nullptr;
    const auto mapper = withRules ? rules().mapper : nullptr;

    settings_impl::Context fromText;
    const int textCode =
        codeOf([&] { fromText.loadText(text, validator, mapper, stopOnFirstError, allowKeysWithoutValue); });
    require(textCode == 0 || textCode == 313 || textCode == 314);
    require((textCode == 313) == !fromText.errorLines().empty());

    platform.files["C:/fuzz/in.cfg"] = text;
    settings_impl::Context fromFile;
    const int fileCode = codeOf(
        [&] { fromFile.loadFile("in.cfg", validator, mapper, stopOnFirstError, allowKeysWithoutValue); });
    require(fileCode == textCode || text.size() >= settings_impl::FileBuffer::kMaxFileBytes);
    require(settings_impl::Config::equal(fromText.config(), fromFile.config()));

    // Everything the parser accepted is written so that it reads back the same, raw.
    if (textCode == 0 && !withRules) {
        require(codeOf([&] { fromText.save("C:\\fuzz\\out.cfg"); }) == 0);
        settings_impl::Context reloaded;
        require(codeOf([&] { reloaded.loadFile("C:/fuzz/out.cfg", nullptr, nullptr, true, true); }) == 0);
        require(settings_impl::Config::equal(fromText.config(), reloaded.config()));
        // A second save over the existing file changes only the line ends.
        require(codeOf([&] { reloaded.save("C:\\fuzz\\out.cfg"); }) == 0);
        settings_impl::Context again;
        require(codeOf([&] { again.loadFile("C:/fuzz/out.cfg", nullptr, nullptr, true, true); }) == 0);
        require(settings_impl::Config::equal(fromText.config(), again.config()));
        platform.files.erase("C:/fuzz/out.cfg");
    }

    // The text as a path: either refused with a path code or made canonical (absolute, no "." or ".."
    // components, "/" separators only).
    try {
        const auto canonical = settings_impl::FileName(text).canonical("C:\\fuzz");
        const std::string& path = canonical.utf8();
        require(canonical.isCanonical() && canonical.isAbsolute());
        require(path.find('\\') == std::string::npos);
        require(path.find("/./") == std::string::npos && path.find("/../") == std::string::npos);
        require(path.size() < 2 || path.compare(path.size() - 2, 2, "/.") != 0);
        require(path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
        for (const std::string& folder : canonical.parentFolders())
            require(path.compare(0, folder.size(), folder) == 0);
    } catch (const settings::Exception& error) {
        require(error.code() == 200 || (error.code() >= 310 && error.code() <= 312));
    }

    // Reads of every key must answer with a code, never crash.
    settings_api::Table api{};
    settings_api::fillTable(api);
    for (const std::string& key : fromText.config().keys()) {
        const char* value = nullptr;
        bool flag = false;
        std::int32_t number = 0;
        double real = 0;
        api.getString(&fromText, key.c_str(), &value);
        api.getBool(&fromText, key.c_str(), &flag);
        api.getInt(&fromText, key.c_str(), &number);
        api.getDouble(&fromText, key.c_str(), &real);
    }
    return 0;
}
