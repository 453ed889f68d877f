#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "inventory/InstalledQuill.h"

// Four slots, one per (kind, architecture) of runtimes and development kits, each holding the record
// with the highest version of that pair. A value type.
class InstalledIndex {
  public:
    static constexpr std::size_t kSlots = 4;

    InstalledIndex() = default;
    // For each slot the record of that pair with the highest version; of equal versions the first in
    // the list stays. Records of other kinds (companion toolkits) have no slot and are passed over.
    explicit InstalledIndex(const std::vector<InstalledQuill>& records);

    // Slot 0 runtime 32, 1 runtime 64, 2 kit 32, 3 kit 64; MrxError<std::invalid_argument>
    // "Unexpected 'tag'" for any other pair.
    static std::size_t itemIndex(std::int32_t kind, std::int32_t architecture);

    const std::optional<InstalledQuill>& slot(std::size_t index) const { return slots_.at(index); }
    // The slot of a pair; throws as itemIndex does.
    const std::optional<InstalledQuill>& get(std::int32_t kind, std::int32_t architecture) const {
        return slots_[itemIndex(kind, architecture)];
    }
    bool empty() const noexcept;

    // Views: copies of some slots in an otherwise empty index.
    InstalledIndex runtimesOnly() const;                             // slots 0 and 1
    InstalledIndex only32Bit() const;                                // slots 0 and 2
    InstalledIndex ofKind(std::int32_t kind) const;                  // its two slots
    InstalledIndex ofArchitecture(std::int32_t architecture) const;  // its two slots

    // The first non-empty slot in the order 0, 1, 2, 3.
    std::optional<InstalledQuill> firstFound() const;
    // The first non-empty slot among (kind, arch), (kind, other arch), (other kind, arch), (other kind,
    // other arch); the other kind is 1 for kind 0 and 0 otherwise. Throws as itemIndex does.
    std::optional<InstalledQuill> preferred(std::int32_t kind, std::int32_t architecture) const;

  private:
    InstalledIndex copyOf(std::initializer_list<std::size_t> indices) const;

    std::array<std::optional<InstalledQuill>, kSlots> slots_;
};
