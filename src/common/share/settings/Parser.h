#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "settings/Config.h"
#include "settings/FileName.h"
#include "settings/KeyMapper.h"
#include "settings/Validators.h"

namespace settings_impl {

// Per-line results of the parser; 300 means the entry was accepted.
enum ParserCode : std::int32_t {
    kEntryAccepted = 300,
    kLineKeyWithoutValue = 301,
    kLineEmptyKey = 302,
    kLineInvalidKey = 303,
    kLineInvalidValue = 304,
    kLineInvalidComment = 305,
};

class IParserCursor {
  public:
    virtual ~IParserCursor() = default;
    std::int32_t line = 0;       // 0-based line index, blank and comment lines counted
    std::int32_t character = 0;  // 0-based index of the line's first non-blank character
};

class IParserErrorListener {
  public:
    virtual ~IParserErrorListener() = default;
    virtual void error(const IParserCursor& cursor, const std::string& message) = 0;
};

class IConfigParserCallback {
  public:
    virtual ~IConfigParserCallback() = default;
    virtual bool comment(const IParserCursor& cursor, const std::string& text) = 0;
    virtual std::int32_t entry(const IParserCursor& cursor, const std::string& key,
                               const std::optional<std::string>& value) = 0;
    virtual void error(const IParserCursor& cursor, std::int32_t code) = 0;
};

class IConfigParser {
  public:
    virtual ~IConfigParser() = default;
    virtual void setValidator(std::shared_ptr<const ConfigValidator> validator) = 0;
    virtual void setKeyMapper(std::shared_ptr<const KeyMapperChain> mapper) = 0;
    virtual void setErrorListener(IParserErrorListener* listener) = 0;
    virtual void setStopOnFirstError(bool stop) = 0;
    virtual void setAllowKeysWithoutValue(bool allow) = 0;
    // The configuration of the accepted entries, or null when a line failed and stop-on-first-error is
    // set. Exceptions thrown by the error listener pass through.
    virtual std::shared_ptr<const Config> parse() = 0;
};

// Parses `text` line by line, calling `callback`. Returns false when a line failed and parsing
// stopped there (stop-on-first-error); true otherwise, even when lines failed.
bool parseLines(const std::string& text, IConfigParserCallback& callback, bool stopOnFirstError,
                bool allowKeysWithoutValue, bool* anyLineFailed);

class PlainTextFileConfigParser : public IConfigParser {
  public:
    class Cursor : public IParserCursor {
      public:
        Cursor(std::int32_t lineIndex, std::int32_t characterIndex) {
            line = lineIndex;
            character = characterIndex;
        }
        // "line <line + 1>; char <character + 1>"
        std::string text() const;
    };

    class IBuffer {
      public:
        virtual ~IBuffer() = default;
        virtual std::string read() const = 0;
    };

    explicit PlainTextFileConfigParser(std::unique_ptr<IBuffer> buffer) : buffer_(std::move(buffer)) {}

    void setValidator(std::shared_ptr<const ConfigValidator> validator) override {
        validator_ = std::move(validator);
    }
    void setKeyMapper(std::shared_ptr<const KeyMapperChain> mapper) override { mapper_ = std::move(mapper); }
    void setErrorListener(IParserErrorListener* listener) override { listener_ = listener; }
    void setStopOnFirstError(bool stop) override { stopOnFirstError_ = stop; }
    void setAllowKeysWithoutValue(bool allow) override { allowKeysWithoutValue_ = allow; }
    std::shared_ptr<const Config> parse() override;

  private:
    std::unique_ptr<IBuffer> buffer_;
    std::shared_ptr<const ConfigValidator> validator_;
    std::shared_ptr<const KeyMapperChain> mapper_;
    IParserErrorListener* listener_ = nullptr;
    bool stopOnFirstError_ = true;
    bool allowKeysWithoutValue_ = false;
};

class StringBuffer : public PlainTextFileConfigParser::IBuffer {
  public:
    explicit StringBuffer(std::string text) : text_(std::move(text)) {}
    std::string read() const override { return text_; }

  private:
    std::string text_;
};

// Reads a canonical file through the platform when asked: 304 when it does not open, 307 on a read
// error, 315 for 1,048,576 bytes or more, 314 when the bytes are not plain text.
class FileBuffer : public PlainTextFileConfigParser::IBuffer {
  public:
    static constexpr std::size_t kMaxFileBytes = 1048576;

    explicit FileBuffer(FileName file) : file_(std::move(file)) {}
    std::string read() const override;

  private:
    FileName file_;
};

// Counts the reports and forwards them.
class ParserErrorCounter : public IParserErrorListener {
  public:
    explicit ParserErrorCounter(IParserErrorListener* target) : target_(target) {}
    void error(const IParserCursor& cursor, const std::string& message) override;
    int count() const noexcept { return count_; }

  private:
    IParserErrorListener* target_;
    int count_ = 0;
};

// Turns accepted entries into a configuration, through the key mapper and the validator.
class ConfigBuilder : public IConfigParserCallback {
  public:
    ConfigBuilder(std::shared_ptr<const ConfigValidator> validator,
                  std::shared_ptr<const KeyMapperChain> mapper, IParserErrorListener* listener)
        : validator_(std::move(validator)), mapper_(std::move(mapper)), counter_(listener) {}

    bool comment(const IParserCursor& cursor, const std::string& text) override;
    std::int32_t entry(const IParserCursor& cursor, const std::string& key,
                       const std::optional<std::string>& value) override;
    void error(const IParserCursor& cursor, std::int32_t code) override;

    std::shared_ptr<const Config> build() const { return std::make_shared<const Config>(entries_); }
    int errorCount() const noexcept { return counter_.count(); }

    // "Key without value", "Empty key", ... for a parser code.
    static const char* codeText(std::int32_t code);

  private:
    std::shared_ptr<const ConfigValidator> validator_;
    std::shared_ptr<const KeyMapperChain> mapper_;
    ParserErrorCounter counter_;
    Config::Entries entries_;
};

}  // namespace settings_impl
