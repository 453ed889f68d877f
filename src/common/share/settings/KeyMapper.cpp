/*
 * Renames configuration keys: a builder turns its factories into a chain of mappers, and the chain
 * passes a key through them until one matches.
 */
#include "settings/KeyMapper.h"

#include "settings/PlainText.h"

namespace settings_impl {

std::pair<std::string, bool> SimpleKeyMapper::map(const std::string& key) const {
    const bool matches = caseSensitive_ ? key == fromKey_ : asciiLower(key) == asciiLower(fromKey_);
    return matches ? std::make_pair(toKey_, true) : std::make_pair(key, false);
}

std::string KeyMapperChain::map(const std::string& key) const {
    std::string current = key;
    // Stopping at a match keeps a new name from being renamed again: with B to C added first and A
    // to B second, A becomes B, not C.
    for (auto mapper = mappers_.rbegin(); mapper != mappers_.rend(); ++mapper) {
        auto result = (*mapper)->map(current);
        current = std::move(result.first);
        if (result.second) break;
    }
    return current;
}

std::shared_ptr<const KeyMapperChain> KeyMapperBuilder::build() const {
    std::vector<std::unique_ptr<IKeyMapper>> mappers;
    mappers.reserve(factories_.size());
    for (const auto& factory : factories_) mappers.push_back(factory->create());
    return std::make_shared<const KeyMapperChain>(std::move(mappers));
}

}  // namespace settings_impl
