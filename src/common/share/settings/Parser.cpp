/*
 * Reads configuration text and builds a Config from its lines. parse() fetches the whole text from
 * the buffer, and parseLines() cuts it into lines and sends each comment or key/value pair to a
 * callback. ConfigBuilder is that callback: it maps the key, validates the value, stores the entry
 * and answers with a line code. Any code other than 300 goes back to its error(), which words a
 * message and forwards it through the counter to the listener.
 */
#include "settings/Parser.h"

#include "settings/PlainText.h"
#include "settings/Platform.h"
#include "settings/SettingsCodes.h"

namespace settings_impl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimTrailingBlanks(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string trimBlanks(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    return trimTrailingBlanks(text.substr(start));
}

// The result code of one non-blank line (300 when it counts as good).
std::int32_t parseLine(const std::string& line, std::size_t first, const IParserCursor& cursor,
                       IConfigParserCallback& callback, bool allowKeysWithoutValue) {
    if (line[first] == '#') {
        return callback.comment(cursor, line.substr(first)) ? kEntryAccepted : kLineInvalidComment;
    }
    // The first of either separator splits the line, so "a:b=c" has the key "a" and the value
    // "b=c".
    const std::size_t separator = line.find_first_of("=:", first);
    if (separator == std::string::npos) {
        if (!allowKeysWithoutValue) return kLineKeyWithoutValue;
        callback.entry(cursor, trimTrailingBlanks(line.substr(first)), std::nullopt);
        return kEntryAccepted;
    }
    const std::string key = trimTrailingBlanks(line.substr(first, separator - first));
    if (key.empty()) return kLineEmptyKey;
    // "key=" arrives here with an empty text, which is a value to be validated, unlike a line
    // without a separator, which passes std::nullopt.
    return callback.entry(cursor, key, trimBlanks(line.substr(separator + 1)));
}

}  // namespace

bool parseLines(const std::string& text, IConfigParserCallback& callback, bool stopOnFirstError,
                bool allowKeysWithoutValue, bool* anyLineFailed) {
    if (anyLineFailed) *anyLineFailed = false;
    std::int32_t lineIndex = 0;
    std::size_t start = 0;
    // The bound is inclusive so that empty text, or the end after a final line break, still runs
    // as one blank line and leaves through the break below.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first])) ++first;
        if (first < line.size()) {
            const PlainTextFileConfigParser::Cursor cursor(lineIndex, static_cast<std::int32_t>(first));
            const std::int32_t code = parseLine(line, first, cursor, callback, allowKeysWithoutValue);
            if (code != kEntryAccepted) {
                if (anyLineFailed) *anyLineFailed = true;
                callback.error(cursor, code);
                if (stopOnFirstError) return false;
            }
        }
        if (end == text.size()) break;
        // "\r\n" counts as one line break, and a lone "\r" or "\n" also ends a line. In
        // "a=1\r\nb=2" the first line ends at 3 and the next starts at 5.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        ++lineIndex;
    }
    return true;
}

std::string PlainTextFileConfigParser::Cursor::text() const {
    // Widened before adding 1, so the largest 32-bit index cannot overflow.
    return "line " + std::to_string(static_cast<std::int64_t>(line) + 1) + "; char " +
           std::to_string(static_cast<std::int64_t>(character) + 1);
}

std::shared_ptr<const Config> PlainTextFileConfigParser::parse() {
    const std::string text = buffer_->read();
    ConfigBuilder builder(validator_, mapper_, listener_);
    bool failed = false;
    parseLines(text, builder, stopOnFirstError_, allowKeysWithoutValue_, &failed);
    // Without stop-on-first-error, the failed lines are simply left out and the accepted entries
    // still form a configuration.
    if (failed && stopOnFirstError_) return nullptr;
    return builder.build();
}

std::string FileBuffer::read() const {
    std::string bytes;
    switch (platform().readFile(file_, kMaxFileBytes, bytes)) {
        case IPlatform::ReadStatus::kOpenFailed:
            throw settings::ExceptionCode<304>();
        case IPlatform::ReadStatus::kReadError:
            throw settings::ExceptionCode<307>();
        case IPlatform::ReadStatus::kOk:
            break;
    }
    // The limit itself is refused, so the largest accepted file has 1,048,575 bytes.
    if (bytes.size() >= kMaxFileBytes) throw settings::ExceptionCode<315>();
    if (!isPlainText(bytes)) throw settings::ExceptionCode<314>();
    return bytes;
}

void ParserErrorCounter::error(const IParserCursor& cursor, const std::string& message) {
    // Counted before forwarding, because the target may throw, as Context does; a null target
    // leaves only the count.
    ++count_;
    if (target_) target_->error(cursor, message);
}

bool ConfigBuilder::comment(const IParserCursor&, const std::string&) { return true; }

std::int32_t ConfigBuilder::entry(const IParserCursor&, const std::string& rawKey,
                                  const std::optional<std::string>& text) {
    // Mapping comes first, so validation and storage see the new key. Two source keys mapped to
    // the same name share one entry, and the later line wins.
    const std::string key = mapper_ ? mapper_->map(rawKey) : rawKey;
    if (!text) {
        // Stored without consulting the validator. It also replaces a value that an earlier line
        // gave the same key.
        entries_[key] = std::nullopt;
        return kEntryAccepted;
    }
    std::optional<Value> value;
    // Validation failures become line codes here so that parseLines() can report them with their
    // position. Without a validator, text that is not plain throws 302 and ends up as
    // kLineInvalidValue.
    try {
        if (validator_) {
            value = validator_->validate(key, *text);
        } else {
            if (!isPlainText(*text)) throw settings::ExceptionCode<302>();
            value = Value::raw(*text);
        }
    } catch (const ConfigValidator::InavlidKeyError&) {
        return kLineInvalidKey;
    } catch (const ConfigValidator::InavlidValueError&) {
        return kLineInvalidValue;
    } catch (const settings::Exception&) {
        return kLineInvalidValue;
    }
    entries_[key] = std::move(value);
    return kEntryAccepted;
}

const char* ConfigBuilder::codeText(std::int32_t code) {
    switch (code) {
        case kLineKeyWithoutValue:
            return "Key without value";
        case kLineEmptyKey:
            return "Empty key";
        case kLineInvalidKey:
            return "Invalid key";
        case kLineInvalidValue:
            return "Invalid value";
        case kLineInvalidComment:
            return "Invalid comment";
        default:
            return "Unknown error";
    }
}

void ConfigBuilder::error(const IParserCursor& cursor, std::int32_t code) {
    const PlainTextFileConfigParser::Cursor at(cursor.line, cursor.character);
    counter_.error(cursor, std::string("\"") + codeText(code) + "\" at " + at.text());
}

}  // namespace settings_impl
