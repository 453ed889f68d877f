/*
 * Reads and writes 32-bit settings in the registry, hiding where each value lives and whether it
 * is protected. A call turns the descriptor and layout into a key and a form, then either uses a
 * plain number or goes through the protection functions. Opened keys are cached in the object, and
 * failures are logged here and rethrown for the caller to handle.
 */
#include "RegData.h"

#include <stdexcept>

#include "Protection.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

namespace au {

const char* RegData::keyPath(int location) const {
    if (location != 0 && location != 1) MRX_THROW(std::logic_error, "unknown reg location");
    // In the legacy layout, location 1 falls through to the policy key, because both locations
    // share it there.
    if (location == 1 && layout_ == Layout::Current) return kCheckerPolicyKey;
    return kPolicyKey;
}

const Registry& RegData::key(int location, bool forWriting) {
    const char* path = keyPath(location);
    // The slot follows the path, not the location, so the legacy layout opens its shared key once
    // per mode. Comparing pointers is enough because keyPath() returns these same constants.
    const int slot = path == kCheckerPolicyKey ? 1 : 0;
    auto& key = keys_[slot][forWriting ? 1 : 0];
    // If opening throws, the slot stays empty and the next call tries again.
    if (!key)
        key.emplace(registryHKLM32.open(path, forWriting ? Registry::Mode::Create : Registry::Mode::Read));
    return *key;
}

int RegData::form(const ValueDescriptor& descriptor) const {
    // Checked before the layout is considered, so a bad descriptor also fails in the legacy
    // layout, where its form is ignored.
    if (descriptor.form != 0 && descriptor.form != 1) MRX_THROW(std::logic_error, "unknown encryptionType");
    return layout_ == Layout::Legacy ? 0 : descriptor.form;
}

std::uint32_t RegData::getValue(const ValueDescriptor& descriptor) {
    try {
        const Registry& from = key(descriptor.location, false);
        if (form(descriptor) == 0) return from.getDword(descriptor.name);
        const auto plain = protection::unprotect(protection::fromBase64(from.getString(descriptor.name)));
        // Guards the indexing below; an empty stored string decodes to zero bytes and is rejected
        // here too.
        if (plain.size() != 4) MRX_THROW(std::runtime_error, "decrypted data has wrong size");
        // The lowest byte comes first: bytes 04 10 00 00 give 0x1004. setValue() writes the same
        // order, so the two must change together.
        return static_cast<std::uint32_t>(plain[0]) | static_cast<std::uint32_t>(plain[1]) << 8 |
               static_cast<std::uint32_t>(plain[2]) << 16 | static_cast<std::uint32_t>(plain[3]) << 24;
    } catch (const std::exception& error) {
        LOG_ERROR("getValue(DWORD) failed: " << error.what());
        throw;
    }
}

void RegData::setValue(const ValueDescriptor& descriptor, std::uint32_t value) {
    try {
        const Registry& to = key(descriptor.location, true);
        if (form(descriptor) == 0) {
            to.setDword(descriptor.name, value);
            return;
        }
        // Splits the value by shifts, so the stored order does not depend on the processor: 0x1004
        // becomes 04 10 00 00.
        const std::vector<std::uint8_t> plain{
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        to.setString(descriptor.name, protection::toBase64(protection::protect(plain)));
    } catch (const std::exception& error) {
        LOG_ERROR("setValue(DWORD) failed: " << error.what());
        throw;
    }
}

}  // namespace au
