/*
 * Walks the Windows Installer's product lists one record at a time: a caller asks next() again and
 * again until it gets null. One tracker runs through the installed products and keeps those whose
 * code matches a template, the other runs through generated upgrade codes and asks for the
 * products related to each. Both fill a record of their own and return a pointer to it, so a
 * caller must copy what it wants to keep past the following next().
 */
#include "ProductCodeTrackers.h"

#include <windows.h>

#include <msi.h>

#include <cstdio>
#include <stdexcept>

#include "sysinfo/SysInfo.h"
#include "errors/MrxError.h"

namespace {

// A product code in registry form and its terminator.
constexpr DWORD kProductCodeBuffer = 39;

}  // namespace

const TrackedProduct* KnownProductCodeInstalledQuillTracker::next() {
    // Asked again after the end, the Windows Installer under Wine refuses the repeated index with
    // ERROR_INVALID_PARAMETER: an exhausted tracker answers from memory.
    while (!exhausted_) {
        char code[kProductCodeBuffer] = {};
        const UINT status = MsiEnumProductsA(index_, code);
        if (status == ERROR_NO_MORE_ITEMS) {
            exhausted_ = true;
            break;
        }
        if (status != ERROR_SUCCESS) {
            MRX_THROW(std::runtime_error,
                      "MsiEnumProducts(" << index_ << ") failed with error=[" << status << "]");
        }
        // Moves on before the match is judged, so a product that fits no template, or whose
        // version text fails to parse, is not asked for again.
        ++index_;
        const auto matched = match(code);
        if (!matched) {
            continue;
        }
        QuillVersionDetails version = productCodeVersion(*matched);
        current_.productCode = code;
        current_.kind = matched->row->kind;
        current_.architecture = matched->row->architecture;
        current_.version = version;
        current_.uninstaller = nullptr;
        return &current_;
    }
    return nullptr;
}

UpgradeCodeIterator::UpgradeCodeIterator(std::int32_t kind, std::int32_t bits)
    : format_(getTemplate(kind)), bits_(bits) {}

Guid UpgradeCodeIterator::next() {
    // The limit itself is not given out: the last code is made from limit_ - 1.
    if (counter_ >= limit_) {
        return Guid();
    }
    char text[64];
    std::snprintf(text, sizeof text, format_.c_str(), static_cast<int>(bits_), static_cast<int>(counter_));
    ++counter_;
    return Guid(std::string(text));
}

InstalledQuillTrackerBase::InstalledQuillTrackerBase(std::int32_t kind, std::int32_t bits)
    : upgradeCodes_(kind, bits) {
    current_.kind = kind;
    current_.architecture = bits;
    current_.version = unknownQuillVersion();
}

const TrackedProduct* InstalledQuillTrackerBase::next() {
    for (;;) {
        // An empty upgradeCode_ means that the previous code has run dry, or that none was taken
        // yet.
        if (upgradeCode_.empty()) {
            const Guid upgradeCode = upgradeCodes_.next();
            if (upgradeCode == Guid()) {
                return nullptr;
            }
            upgradeCode_ = upgradeCode.toString();
            // The Windows Installer counts related products from zero for each upgrade code.
            relatedIndex_ = 0;
        }
        char code[kProductCodeBuffer] = {};
        const UINT status = MsiEnumRelatedProductsA(upgradeCode_.c_str(), 0, relatedIndex_, code);
        ++relatedIndex_;
        if (status == ERROR_NO_MORE_ITEMS) {
            upgradeCode_.clear();
            continue;
        }
        if (status != ERROR_SUCCESS) {
            MRX_THROW(std::runtime_error, "MsiEnumRelatedProducts(" << upgradeCode_ << ", " << relatedIndex_
                                                                    << ") failed with error=[" << status
                                                                    << "]");
        }
        // Only the code changes between records; kind, architecture and the unknown version stay
        // as the constructor set them.
        current_.productCode = code;
        return &current_;
    }
}

const TrackedProduct* NvsUpgradeCodeInstalledQuillTracker::next() {
    // Chosen once, as a later call must go on with the same enumeration.
    if (!inner_) {
        if (SysInfo::is64BitOS()) {
            inner_ = std::make_unique<GroupTracker<NvsUpgradeCodes32, NvsUpgradeCodes64>>();
        } else {
            inner_ = std::make_unique<NvsUpgradeCodes32>();
        }
    }
    return inner_->next();
}

std::unique_ptr<InstalledQuillTracker> createInstalledQuillTracker() {
    return std::make_unique<TopInstalledQuillTracker>();
}
