#include "settings/Config.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "settings/PlainText.h"
#include "settings/SettingsCodes.h"

namespace settings_impl {

namespace {

// Lets the prefix tests in integerFromText() see the first digit despite leading blanks, and makes
// "0X" count as "0x". Trailing characters stay.
std::string strippedLower(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size() &&
           (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\v')) {
        ++start;
    }
    return asciiLower(text.substr(start));
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Guards merge() against a value whose type lies outside kRaw to kDouble; the exception leaves
// before a merged Config exists.
Value checkedCopy(const Value& value) {
    if (value.type < kRaw || value.type > kDouble) throw std::runtime_error("unexpected");
    return value;
}

}  // namespace

Value Value::raw(std::string text) {
    Value value;
    value.type = kRaw;
    value.text = std::move(text);
    return value;
}

// Differs from raw() only in its type, but that blocks conversion: integer() on the string "5"
// throws code 301, while the raw text "5" yields 5.
Value Value::string(std::string text) {
    Value value = raw(std::move(text));
    value.type = kString;
    return value;
}

// Number and text are stored as given, without checking that they agree, so the text can keep a
// spelling such as "0x10" for 16.
Value Value::ofInteger(std::int32_t number, std::string text) {
    Value value;
    value.type = kInteger;
    value.integer = number;
    value.text = std::move(text);
    return value;
}

Value Value::ofInteger(std::int32_t number) { return ofInteger(number, std::to_string(number)); }

Value Value::ofBoolean(bool flag) {
    Value value;
    value.type = kBoolean;
    value.boolean = flag;
    value.text = flag ? "true" : "false";
    return value;
}

Value Value::ofDouble(double number) {
    Value value;
    value.type = kDouble;
    value.real = number;
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    value.text = text;
    return value;
}

std::int32_t integerFromText(const std::string& text) {
    const std::string digits = strippedLower(text);
    int base = 10;
    std::size_t first = startsWith(digits, "-") || startsWith(digits, "+") ? 1 : 0;
    if (startsWith(digits, "0x") || startsWith(digits, "-0x")) {
        base = 16;
        first += 2;
    } else if (startsWith(digits, "0") || startsWith(digits, "-0")) {
        base = 8;
    }
    // A prefix alone, or a number past the 32 bits, is no number; what follows the digits is ignored.
    const auto isDigit = [base](char c) {
        if (c >= '0' && c <= '7') return true;
        if (c == '8' || c == '9') return base >= 10;
        return base == 16 && c >= 'a' && c <= 'f';
    };
    if (first >= digits.size() || !isDigit(digits[first])) throw settings::ExceptionCode<302>();
    errno = 0;
    const long long number = std::strtoll(digits.c_str(), nullptr, base);
    if (errno == ERANGE || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
        throw settings::ExceptionCode<302>();
    }
    return static_cast<std::int32_t>(number);
}

double doubleFromText(const std::string& text) {
    // The longest run that looks like a decimal number must be one: sign, digits, point, digits, then
    // an exponent's letter, sign and digits; "1e" is none, and neither are "inf", "nan" and hex.
    const std::string lower = strippedLower(text);
    std::size_t end = 0;
    const auto digitsFrom = [&lower, &end] {
        const std::size_t start = end;
        while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9') ++end;
        return end > start;
    };
    if (end < lower.size() && (lower[end] == '-' || lower[end] == '+')) ++end;
    bool any = digitsFrom();
    if (end < lower.size() && lower[end] == '.') {
        ++end;
        any = digitsFrom() || any;
    }
    if (!any) throw settings::ExceptionCode<302>();
    if (end < lower.size() && lower[end] == 'e') {
        ++end;
        if (end < lower.size() && (lower[end] == '-' || lower[end] == '+')) ++end;
        if (!digitsFrom()) throw settings::ExceptionCode<302>();
    }
    const std::string number = lower.substr(0, end);
    char* stop = nullptr;
    const double value = std::strtod(number.c_str(), &stop);
    if (stop != number.c_str() + number.size() || value == HUGE_VAL || value == -HUGE_VAL) {
        throw settings::ExceptionCode<302>();
    }
    return value;
}

bool booleanFromText(const std::string& text) {
    const std::string lower = asciiLower(text);
    if (lower == "yes" || lower == "true") return true;
    if (lower == "no" || lower == "false") return false;
    // Other text counts as a number: "2" is true, "0x0" is false, and "maybe" throws code 302.
    return integerFromText(text) != 0;
}

const std::optional<Value>& Config::find(const std::string& key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) throw settings::ExceptionCode<303>();
    return found->second;
}

std::int32_t Config::type(const std::string& key) const {
    const auto& value = find(key);
    return value ? value->type : kNoValue;
}

bool Config::hasValue(const std::string& key) const { return find(key).has_value(); }

// Works for each value type, since the factories fill in text for all of them. The pointer refers
// to the entry inside this Config and must not outlive it; stringCopy() returns an independent
// copy.
const std::string* Config::string(const std::string& key) const {
    const auto& value = find(key);
    if (!value) throw settings::ExceptionCode<301>();
    return &value->text;
}

std::int32_t Config::integer(const std::string& key) const {
    const auto& value = find(key);
    if (!value) throw settings::ExceptionCode<301>();
    if (value->type == kInteger) return value->integer;
    if (value->type == kRaw) return integerFromText(value->text);
    throw settings::ExceptionCode<301>();
}

double Config::real(const std::string& key) const {
    const auto& value = find(key);
    if (!value) throw settings::ExceptionCode<301>();
    if (value->type == kDouble) return value->real;
    if (value->type == kRaw) return doubleFromText(value->text);
    throw settings::ExceptionCode<301>();
}

bool Config::boolean(const std::string& key) const {
    const auto& value = find(key);
    // A key without a value reads as true, so naming it is enough to switch it on; the other typed
    // getters throw code 301 in that case.
    if (!value) return true;
    if (value->type == kBoolean) return value->boolean;
    if (value->type == kRaw) return booleanFromText(value->text);
    throw settings::ExceptionCode<301>();
}

std::string Config::stringCopy(const std::string& key) const { return *string(key); }

std::vector<std::string> Config::keys() const {
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) result.push_back(entry.first);
    return result;
}

std::shared_ptr<const Config> Config::merge(const Config& first, const Config& second) {
    Entries merged;
    for (const Config* source : {&first, &second}) {
        for (const auto& entry : source->entries_) {
            std::optional<Value> copy;
            if (entry.second) copy = checkedCopy(*entry.second);
            // The second source is applied last and wins on a shared key, even when its entry has
            // no value: that entry then replaces a value from the first.
            merged[entry.first] = std::move(copy);
        }
    }
    return std::make_shared<const Config>(std::move(merged));
}

bool Config::equal(const Config& a, const Config& b) {
    if (&a == &b) return true;
    if (a.entries_.size() != b.entries_.size()) return false;
    // Walking both in step relies on equal key sets being iterated in the same order.
    for (auto left = a.entries_.begin(), right = b.entries_.begin(); left != a.entries_.end();
         ++left, ++right) {
        if (left->first != right->first) return false;
        const auto& x = left->second;
        const auto& y = right->second;
        if (x.has_value() != y.has_value()) return false;
        if (!x) continue;
        // Types are compared before contents, so the raw text "1" and the integer 1 differ
        // although integer() returns 1 for both.
        if (x->type != y->type) return false;
        switch (x->type) {
            case kRaw:
            case kString:
                if (x->text != y->text) return false;
                break;
            case kInteger:
                // The text is left out of the comparison: 16 written as "0x10" equals 16 written
                // as "16".
                if (x->integer != y->integer) return false;
                break;
            case kBoolean:
                if (x->boolean != y->boolean) return false;
                break;
            case kDouble:
                // NaN is unequal even to itself, so a Config holding one equals only the very same
                // object, through the address test above.
                if (!(x->real == y->real)) return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

std::shared_ptr<const Config> Config::without(const std::string& key) const {
    Entries copy = entries_;
    // erase() returns the number of entries removed, so 0 means the key was unknown.
    if (copy.erase(key) == 0) throw settings::ExceptionCode<303>();
    return std::make_shared<const Config>(std::move(copy));
}

}  // namespace settings_impl
