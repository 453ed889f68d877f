#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace settings_impl {

class IKeyMapper {
  public:
    virtual ~IKeyMapper() = default;
    // The resulting key and whether this mapper matched (an unmatched key comes back unchanged).
    virtual std::pair<std::string, bool> map(const std::string& key) const = 0;
};

class SimpleKeyMapper : public IKeyMapper {
  public:
    SimpleKeyMapper(std::string fromKey, std::string toKey, bool caseSensitive)
        : fromKey_(std::move(fromKey)), toKey_(std::move(toKey)), caseSensitive_(caseSensitive) {}
    std::pair<std::string, bool> map(const std::string& key) const override;

  private:
    std::string fromKey_;
    std::string toKey_;
    bool caseSensitive_;
};

// The mappers of one load. The last one added is tried first; the first that matches decides.
class KeyMapperChain {
  public:
    explicit KeyMapperChain(std::vector<std::unique_ptr<IKeyMapper>> mappers)
        : mappers_(std::move(mappers)) {}
    std::string map(const std::string& key) const;

  private:
    std::vector<std::unique_ptr<IKeyMapper>> mappers_;
};

class KeyMapperBuilder {
  public:
    class IKeyMapperFactory {
      public:
        virtual ~IKeyMapperFactory() = default;
        virtual std::unique_ptr<IKeyMapper> create() const = 0;
    };

    void add(std::unique_ptr<IKeyMapperFactory> factory) { factories_.push_back(std::move(factory)); }
    // One mapper from each factory, in the order the factories were added.
    std::shared_ptr<const KeyMapperChain> build() const;

  private:
    std::vector<std::unique_ptr<IKeyMapperFactory>> factories_;
};

class KeyMapperFactory : public KeyMapperBuilder::IKeyMapperFactory {
  public:
    KeyMapperFactory(std::string fromKey, std::string toKey, bool caseSensitive)
        : fromKey_(std::move(fromKey)), toKey_(std::move(toKey)), caseSensitive_(caseSensitive) {}
    std::unique_ptr<IKeyMapper> create() const override {
        return std::make_unique<SimpleKeyMapper>(fromKey_, toKey_, caseSensitive_);
    }

  private:
    std::string fromKey_;
    std::string toKey_;
    bool caseSensitive_;
};

}  // namespace settings_impl
