/*
 * Keeps the newest installed product for each pairing of runtime or development kit with 32 or 64
 * bits, in four slots numbered by itemIndex. The narrowing methods return new indexes holding
 * copies of the chosen slots at their old positions, so they can be chained and leave the source
 * unchanged.
 */
#include "InstalledIndex.h"

#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "errors/MrxError.h"

InstalledIndex::InstalledIndex(const std::vector<InstalledQuill>& records) {
    for (const auto& record : records) {
        const bool indexed =
            (record.kind == quillkind::kRuntime || record.kind == quillkind::kDevelopmentKit) &&
            (record.architecture == 32 || record.architecture == 64);
        // Other kinds and architectures are passed over here, since itemIndex would throw for
        // them.
        if (!indexed) continue;
        auto& slot = slots_[itemIndex(record.kind, record.architecture)];
        // On equal versions the earlier record stays.
        if (!slot || record.version > slot->version) slot = record;
    }
}

// The literal slot numbers in runtimesOnly and only32Bit depend on this numbering, so they must
// change together.
std::size_t InstalledIndex::itemIndex(std::int32_t kind, std::int32_t architecture) {
    if (kind == quillkind::kRuntime && architecture == 32) return 0;
    if (kind == quillkind::kRuntime && architecture == 64) return 1;
    if (kind == quillkind::kDevelopmentKit && architecture == 32) return 2;
    if (kind == quillkind::kDevelopmentKit && architecture == 64) return 3;
    MRX_THROW(std::invalid_argument, "Unexpected 'tag'");
}

bool InstalledIndex::empty() const noexcept {
    for (const auto& slot : slots_) {
        if (slot) return false;
    }
    return true;
}

InstalledIndex InstalledIndex::copyOf(std::initializer_list<std::size_t> indices) const {
    InstalledIndex view;
    for (std::size_t index : indices) view.slots_[index] = slots_[index];
    return view;
}

InstalledIndex InstalledIndex::runtimesOnly() const { return copyOf({0, 1}); }

InstalledIndex InstalledIndex::only32Bit() const { return copyOf({0, 2}); }

InstalledIndex InstalledIndex::ofKind(std::int32_t kind) const {
    // A kind other than runtime or development kit throws here instead of giving an empty index.
    return copyOf({itemIndex(kind, 32), itemIndex(kind, 64)});
}

InstalledIndex InstalledIndex::ofArchitecture(std::int32_t architecture) const {
    return copyOf(
        {itemIndex(quillkind::kRuntime, architecture), itemIndex(quillkind::kDevelopmentKit, architecture)});
}

std::optional<InstalledQuill> InstalledIndex::firstFound() const {
    // Slot order decides, not version: a 32-bit runtime is returned before a newer 64-bit one.
    for (const auto& slot : slots_) {
        if (slot) return slot;
    }
    return std::nullopt;
}

// Gives up the architecture before the kind. For a 64-bit runtime the slots are tried in the order
// 1, 0, 3, 2. The requested pair comes first, so an invalid kind or architecture throws before any
// fallback is tried.
std::optional<InstalledQuill> InstalledIndex::preferred(std::int32_t kind, std::int32_t architecture) const {
    const std::int32_t otherKind =
        kind == quillkind::kRuntime ? quillkind::kDevelopmentKit : quillkind::kRuntime;
    const std::int32_t otherArchitecture = architecture == 32 ? 64 : 32;
    for (const auto& [k, a] : {std::pair{kind, architecture}, std::pair{kind, otherArchitecture},
                               std::pair{otherKind, architecture}, std::pair{otherKind, otherArchitecture}}) {
        const auto& slot = slots_[itemIndex(k, a)];
        if (slot) return slot;
    }
    return std::nullopt;
}
