#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/Config.h"
#include "settings/KeyMapper.h"
#include "settings/Parser.h"
#include "settings/Validators.h"

namespace settings_impl {

// The object behind a settings_api context handle: the current configuration, the runtime settings
// file's path and the error lines of the last load.
class Context : public IParserErrorListener {
  public:
    static constexpr const char* kRuntimeFileTail = "\\Corvane\\Quill\\quill.settings.cfg";

    // Computes the default path; settings::Exception 200 when the common data folder is unknown.
    Context();

    const Config& config() const noexcept { return *config_; }
    const std::string& defaultPath() const noexcept { return defaultPath_; }
    const std::vector<std::int32_t>& errorLines() const noexcept { return errorLines_; }

    // Parse and merge (parsed entries override). settings::Exception with the failure's code; a faulty
    // line is 313 and leaves the configuration as it was.
    void loadFile(const std::string& utf8Path, std::shared_ptr<const ConfigValidator> validator,
                  std::shared_ptr<const KeyMapperChain> mapper, bool stopOnFirstError,
                  bool allowKeysWithoutValue);
    void loadText(const std::string& text, std::shared_ptr<const ConfigValidator> validator,
                  std::shared_ptr<const KeyMapperChain> mapper, bool stopOnFirstError,
                  bool allowKeysWithoutValue);
    void mergeFrom(const Context& source);
    void removeKey(const std::string& key);
    void save(const std::string& utf8Path) const;

    // The first report records its line, goes to the standard error stream and ends the load (313).
    void error(const IParserCursor& cursor, const std::string& message) override;

  private:
    void load(std::unique_ptr<PlainTextFileConfigParser::IBuffer> buffer,
              std::shared_ptr<const ConfigValidator> validator, std::shared_ptr<const KeyMapperChain> mapper,
              bool stopOnFirstError, bool allowKeysWithoutValue);

    std::shared_ptr<const Config> config_;
    std::string defaultPath_;
    std::vector<std::int32_t> errorLines_;
};

}  // namespace settings_impl
