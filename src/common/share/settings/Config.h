#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace settings_impl {

enum ValueType : std::int32_t {
    kNoValue = 0,  // what type() answers for a key stored without a value
    kRaw = 100,
    kString = 101,
    kInteger = 102,
    kBoolean = 103,
    kDouble = 104,
};

// One stored value: its type, the payload of typed values and the text, which is always present.
struct Value {
    std::int32_t type = kRaw;
    std::int32_t integer = 0;
    bool boolean = false;
    double real = 0.0;
    std::string text;

    static Value raw(std::string text);
    static Value string(std::string text);
    static Value ofInteger(std::int32_t value, std::string text);
    static Value ofInteger(std::int32_t value);
    static Value ofBoolean(bool value);
    static Value ofDouble(double value);
};

// Text conversions of raw values. Each throws settings::ExceptionCode<302> when no number can be read.
std::int32_t integerFromText(const std::string& text);
double doubleFromText(const std::string& text);
bool booleanFromText(const std::string& text);

// A built configuration: an ordered map from key to value or to nothing. Reads follow the library's
// rules: an absent key throws ExceptionCode<303>; a key without a value or a value of another type
// throws ExceptionCode<301> (a boolean read of a key without a value yields true).
class IConfig {
  public:
    virtual ~IConfig() = default;
    virtual std::int32_t type(const std::string& key) const = 0;
    virtual bool hasValue(const std::string& key) const = 0;
    virtual const std::string* string(const std::string& key) const = 0;
    virtual std::int32_t integer(const std::string& key) const = 0;
    virtual double real(const std::string& key) const = 0;
    virtual bool boolean(const std::string& key) const = 0;
    virtual std::string stringCopy(const std::string& key) const = 0;
    virtual std::vector<std::string> keys() const = 0;
};

class Config : public IConfig {
  public:
    using Entries = std::map<std::string, std::optional<Value>>;

    Config() = default;
    explicit Config(Entries entries) : entries_(std::move(entries)) {}

    std::int32_t type(const std::string& key) const override;
    bool hasValue(const std::string& key) const override;
    const std::string* string(const std::string& key) const override;
    std::int32_t integer(const std::string& key) const override;
    double real(const std::string& key) const override;
    bool boolean(const std::string& key) const override;
    std::string stringCopy(const std::string& key) const override;
    std::vector<std::string> keys() const override;

    const Entries& entries() const noexcept { return entries_; }
    bool empty() const noexcept { return entries_.empty(); }
    bool contains(const std::string& key) const { return entries_.count(key) != 0; }

    // A new configuration with every entry of `first`, then of `second` replacing equal keys. A value of
    // an unknown type cannot be copied (std::runtime_error "unexpected").
    static std::shared_ptr<const Config> merge(const Config& first, const Config& second);
    // Same keys, and per key both without a value or both with equal values of the same type.
    static bool equal(const Config& a, const Config& b);
    // A copy without `key`; ExceptionCode<303> when it is absent.
    std::shared_ptr<const Config> without(const std::string& key) const;

  private:
    const std::optional<Value>& find(const std::string& key) const;

    Entries entries_;
};

}  // namespace settings_impl
