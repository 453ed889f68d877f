/*
 * Checks the text read for a key and turns it into a typed value. ConfigValidatorBuilder collects
 * one rule per key, and build() turns the rules into value validators inside an immutable
 * ConfigValidator, which looks up the key and passes the text on. Value validators fetch their
 * text through requireText, so an absent or badly encoded text is refused before it is
 * interpreted.
 */
#include "settings/Validators.h"

#include "settings/FileName.h"
#include "settings/PlainText.h"
#include "settings/SettingsCodes.h"

namespace settings_impl {

namespace {

// The result refers into the caller's optional and is valid only as long as that is. A missing
// text and a malformed one fail differently: InavlidValueError for the first, code 302 for the
// second.
const std::string& requireText(const std::optional<std::string>& text) {
    if (!text) throw ConfigValidator::InavlidValueError("value expected");
    if (!isPlainText(*text)) throw settings::ExceptionCode<302>();
    return *text;
}

}  // namespace

std::optional<Value> TypeValidator::validate(const std::optional<std::string>& text) const {
    // A boolean is the one type that may stand without a value; this has to come before
    // requireText, which would throw.
    if (!text && type_ == kBoolean) return std::nullopt;
    const std::string& value = requireText(text);
    switch (type_) {
        case kString:
            return Value::string(value);
        case kInteger:
            return Value::ofInteger(integerFromText(value), value);
        case kBoolean: {
            Value result = Value::ofBoolean(booleanFromText(value));
            // Keeps the spelling that was read, since the text member is what serialize writes
            // back.
            result.text = value;
            return result;
        }
        case kDouble: {
            Value result = Value::ofDouble(doubleFromText(value));
            result.text = value;
            return result;
        }
        // An unknown type number is not an error: the text is stored raw.
        default:
            return Value::raw(value);
    }
}

std::optional<Value> DirnameValidator::validate(const std::optional<std::string>& text) const {
    const std::string& value = requireText(text);
    // The unchecked form skips only the path test; the text must still be present and well formed.
    if (!unchecked_) {
        try {
            if (!FileName(value).isAbsolute())
                throw ConfigValidator::InavlidValueError("absolute path expected");
        } catch (const settings::Exception&) {
            // Only failures from FileName are translated here. The error thrown just above is not
            // a settings::Exception and passes through unchanged.
            throw ConfigValidator::InavlidValueError("invalid path");
        }
    }
    return Value::string(value);
}

std::optional<Value> FixedValueValidator::validate(const std::optional<std::string>& text) const {
    const std::string& value = requireText(text);
    const std::string lower = asciiLower(value);
    // Searched from the back, so the later entry wins when several match. With "On" (code 1, flags
    // 0) followed by "ON" (code 2, case-sensitive), the text "ON" gives 2 and "on" gives 1.
    for (auto entry = values_.rbegin(); entry != values_.rend(); ++entry) {
        const bool matches = (entry->flags & FixedValue::kCaseSensitive) ? entry->text == value
                                                                         : asciiLower(entry->text) == lower;
        if (matches) {
            // For an entry "Yes" matched by "YES", the stored text is "Yes" with kStoreEntryText
            // set and "YES" without it.
            return Value::ofInteger(entry->code,
                                    (entry->flags & FixedValue::kStoreEntryText) ? entry->text : value);
        }
    }
    throw ConfigValidator::InavlidValueError("value not in the list");
}

std::optional<Value> ConfigValidator::validate(const std::string& key, const std::string& text) const {
    const auto found = validators_.find(key);
    if (found == validators_.end()) {
        if (!allowUnlistedKeys_) throw InavlidKeyError("key not allowed");
        if (!isPlainText(text)) throw settings::ExceptionCode<302>();
        return Value::raw(text);
    }
    // An empty text is passed on as a present value, not as a missing one.
    return found->second->validate(text);
}

// Called before each new rule so that a key never sits in two maps, where the order of the loops
// in build() would decide which rule counts.
void ConfigValidatorBuilder::forget(const std::string& key) {
    typeKeys_.erase(key);
    dirnameKeys_.erase(key);
    fixedValueKeys_.erase(key);
}

void ConfigValidatorBuilder::addTypeKey(const std::string& key, std::int32_t type) {
    forget(key);
    typeKeys_[key] = type;
}

void ConfigValidatorBuilder::addDirnameKey(const std::string& key, bool unchecked) {
    forget(key);
    dirnameKeys_[key] = unchecked;
}

void ConfigValidatorBuilder::addFixedValues(const std::string& key, const std::vector<FixedValue>& values) {
    std::vector<FixedValue> list;
    const auto existing = fixedValueKeys_.find(key);
    // Copied first because forget() erases the stored list.
    if (existing != fixedValueKeys_.end()) list = existing->second;
    forget(key);
    for (const FixedValue& value : values) {
        bool replaced = false;
        for (FixedValue& entry : list) {
            // Exact comparison, so "on" and "ON" remain separate entries. A replaced entry keeps
            // its position and with it its rank in the backward search.
            if (entry.text == value.text) {
                entry.code = value.code;
                entry.flags = value.flags;
                replaced = true;
                break;
            }
        }
        if (!replaced) list.push_back(value);
    }
    fixedValueKeys_[key] = std::move(list);
}

// The rules are copied into the validators, so later changes to the builder do not affect one
// already built.
std::shared_ptr<const ConfigValidator> ConfigValidatorBuilder::build() const {
    std::map<std::string, std::shared_ptr<const IConfigValueValidator>> validators;
    for (const auto& entry : typeKeys_)
        validators[entry.first] = std::make_shared<TypeValidator>(entry.second);
    for (const auto& entry : dirnameKeys_) {
        validators[entry.first] = std::make_shared<DirnameValidator>(entry.second);
    }
    for (const auto& entry : fixedValueKeys_) {
        validators[entry.first] = std::make_shared<FixedValueValidator>(entry.second);
    }
    return std::make_shared<const ConfigValidator>(std::move(validators), allowUnlistedKeys_);
}

}  // namespace settings_impl
