#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/Config.h"

namespace settings_impl {

// Makes a value from the text read for one key (none for a key without a value). Rejections throw
// ConfigValidator::InavlidValueError or a settings::Exception.
class IConfigValueValidator {
  public:
    virtual ~IConfigValueValidator() = default;
    virtual std::optional<Value> validate(const std::optional<std::string>& text) const = 0;
};

class TypeValidator : public IConfigValueValidator {
  public:
    explicit TypeValidator(std::int32_t type) : type_(type) {}
    std::optional<Value> validate(const std::optional<std::string>& text) const override;

  private:
    std::int32_t type_;
};

class DirnameValidator : public IConfigValueValidator {
  public:
    explicit DirnameValidator(bool unchecked) : unchecked_(unchecked) {}
    std::optional<Value> validate(const std::optional<std::string>& text) const override;

  private:
    bool unchecked_;
};

struct FixedValue {
    enum Flags : std::uint32_t { kCaseSensitive = 1, kStoreEntryText = 2 };
    std::string text;
    std::int32_t code = 0;
    std::uint32_t flags = 0;
};

class FixedValueValidator : public IConfigValueValidator {
  public:
    explicit FixedValueValidator(std::vector<FixedValue> values) : values_(std::move(values)) {}
    std::optional<Value> validate(const std::optional<std::string>& text) const override;

  private:
    std::vector<FixedValue> values_;
};

// The validator of a whole configuration: one value validator per listed key.
class ConfigValidator {
  public:
    class Error : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };
    class InavlidValueError : public Error {
      public:
        using Error::Error;
    };
    class InavlidKeyError : public Error {
      public:
        using Error::Error;
    };

    ConfigValidator(std::map<std::string, std::shared_ptr<const IConfigValueValidator>> validators,
                    bool allowUnlistedKeys)
        : validators_(std::move(validators)), allowUnlistedKeys_(allowUnlistedKeys) {}

    // The value to store for `key` (exact lookup). An unlisted key is stored raw when allowed, otherwise
    // InavlidKeyError.
    std::optional<Value> validate(const std::string& key, const std::string& text) const;

  private:
    std::map<std::string, std::shared_ptr<const IConfigValueValidator>> validators_;
    bool allowUnlistedKeys_;
};

// Collects key rules; a key lives in one rule map only (the last rule given for it wins).
class ConfigValidatorBuilder {
  public:
    void addTypeKey(const std::string& key, std::int32_t type);
    void addDirnameKey(const std::string& key, bool unchecked);
    // Appends each entry to the key's list; an entry whose text is already there replaces its code and
    // flags instead.
    void addFixedValues(const std::string& key, const std::vector<FixedValue>& values);
    void setAllowUnlistedKeys(bool allow) { allowUnlistedKeys_ = allow; }

    std::shared_ptr<const ConfigValidator> build() const;

  private:
    void forget(const std::string& key);

    std::map<std::string, std::int32_t> typeKeys_;
    std::map<std::string, bool> dirnameKeys_;
    std::map<std::string, std::vector<FixedValue>> fixedValueKeys_;
    bool allowUnlistedKeys_ = false;
};

}  // namespace settings_impl
