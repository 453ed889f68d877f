#include "settings/Context.h"

#include <cstdio>

#include "settings/FileName.h"
#include "settings/PlainText.h"
#include "settings/Platform.h"
#include "settings/Serializer.h"
#include "settings/SettingsCodes.h"

namespace settings_impl {

// Starts from an empty Config rather than a null pointer, because config() and the merges
// dereference config_ without a check.
Context::Context()
    : config_(std::make_shared<const Config>()),
      defaultPath_(platform().commonDataFolder() + kRuntimeFileTail) {}

void Context::load(std::unique_ptr<PlainTextFileConfigParser::IBuffer> buffer,
                   std::shared_ptr<const ConfigValidator> validator,
                   std::shared_ptr<const KeyMapperChain> mapper, bool stopOnFirstError,
                   bool allowKeysWithoutValue) {
    PlainTextFileConfigParser parser(std::move(buffer));
    parser.setValidator(std::move(validator));
    parser.setKeyMapper(std::move(mapper));
    parser.setErrorListener(this);
    parser.setStopOnFirstError(stopOnFirstError);
    parser.setAllowKeysWithoutValue(allowKeysWithoutValue);
    const std::shared_ptr<const Config> parsed = parser.parse();
    if (!errorLines_.empty() || !parsed) throw settings::ExceptionCode<313>();
    // Assigned last, so an exception from reading, parsing or merging leaves the old configuration
    // in place.
    config_ = Config::merge(*config_, *parsed);
}

void Context::loadFile(const std::string& utf8Path, std::shared_ptr<const ConfigValidator> validator,
                       std::shared_ptr<const KeyMapperChain> mapper, bool stopOnFirstError,
                       bool allowKeysWithoutValue) {
    // Cleared before the path is checked, so a load that fails on its path does not keep the
    // previous load's error lines.
    errorLines_.clear();
    FileName file = FileName(utf8Path).canonical(platform().currentDirectory());
    load(std::make_unique<FileBuffer>(std::move(file)), std::move(validator), std::move(mapper),
         stopOnFirstError, allowKeysWithoutValue);
}

void Context::loadText(const std::string& text, std::shared_ptr<const ConfigValidator> validator,
                       std::shared_ptr<const KeyMapperChain> mapper, bool stopOnFirstError,
                       bool allowKeysWithoutValue) {
    errorLines_.clear();
    if (!isPlainText(text)) throw settings::ExceptionCode<314>();
    load(std::make_unique<StringBuffer>(text), std::move(validator), std::move(mapper), stopOnFirstError,
         allowKeysWithoutValue);
}

void Context::mergeFrom(const Context& source) { config_ = Config::merge(*config_, *source.config_); }

void Context::removeKey(const std::string& key) { config_ = config_->without(key); }

void Context::save(const std::string& utf8Path) const { saveConfig(*config_, utf8Path); }

void Context::error(const IParserCursor& cursor, const std::string& message) {
    if (!errorLines_.empty()) return;
    errorLines_.push_back(cursor.line);
    std::fprintf(stderr, "Error reading config file: %s\n", message.c_str());
    std::fflush(stderr);
    throw settings::ExceptionCode<313>();
}

}  // namespace settings_impl
