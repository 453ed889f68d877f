#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sysinfo/Guid.h"
#include "productcodes/ProductCodes.h"
#include "productcodes/Trackers.h"

// Installed products whose product code follows one of the templates of the older releases, in the
// Windows Installer's enumeration order.
class KnownProductCodeInstalledQuillTracker : public InstalledQuillTracker {
  public:
    // Throws MrxError<std::runtime_error> "MsiEnumProducts(<index>) failed with error=[<status>]", and
    // passes on the failure to parse a template's version text.
    const TrackedProduct* next() override;

    static std::optional<ProductCodeMatch> match(const std::string& productCode) {
        return matchProductCode(productCode);
    }

  private:
    std::uint32_t index_ = 0;
    bool exhausted_ = false;
    TrackedProduct current_;
};

// The per-release upgrade codes of one kind and architecture, releases 9 to 99.
class UpgradeCodeIterator {
  public:
    // Throws MrxError<std::runtime_error> "Unrecognized product type" for kinds other than 0 and 1.
    UpgradeCodeIterator(std::int32_t kind, std::int32_t bits);

    // The next upgrade code; the all-zero Guid once every release has been given.
    Guid next();

    static const char* getTemplate(std::int32_t kind) { return upgradeCodeFormat(kind); }

  private:
    std::string format_;
    std::int32_t bits_;
    std::int32_t counter_ = kFirstUpgradeCodeCounter;
    std::int32_t limit_ = kUpgradeCodeCounterLimit;
};

// Products related to the upgrade codes of one kind and architecture. Such a product carries its
// version nowhere the tracker looks, so the record's version is unknown.
class InstalledQuillTrackerBase : public InstalledQuillTracker {
  public:
    // Throws MrxError<std::runtime_error> "MsiEnumRelatedProducts(<upgrade code>, <index>) failed with
    // error=[<status>]", the index being the one after the failed call.
    const TrackedProduct* next() override;

  protected:
    InstalledQuillTrackerBase(std::int32_t kind, std::int32_t bits);

  private:
    UpgradeCodeIterator upgradeCodes_;
    std::string upgradeCode_;  // braced; empty between two upgrade codes
    std::uint32_t relatedIndex_ = 0;
    TrackedProduct current_;
};

template <std::int32_t Kind, std::int32_t Bits>
class UpgradeCodeInstalledQuillTracker : public InstalledQuillTrackerBase {
  public:
    UpgradeCodeInstalledQuillTracker() : InstalledQuillTrackerBase(Kind, Bits) {}
};

using NvsUpgradeCodes32 =
    GroupTracker<UpgradeCodeInstalledQuillTracker<0, 32>, UpgradeCodeInstalledQuillTracker<1, 32>>;
using NvsUpgradeCodes64 =
    GroupTracker<UpgradeCodeInstalledQuillTracker<0, 64>, UpgradeCodeInstalledQuillTracker<1, 64>>;

// The Nvs releases' runtimes and kits: the 32-bit upgrade codes, then on a 64-bit system the 64-bit ones.
class NvsUpgradeCodeInstalledQuillTracker : public InstalledQuillTracker {
  public:
    const TrackedProduct* next() override;

  private:
    std::unique_ptr<InstalledQuillTracker> inner_;
};

// What one detection walks: the template products first, then the upgrade-code products.
using TopInstalledQuillTracker =
    GroupTracker<KnownProductCodeInstalledQuillTracker, NvsUpgradeCodeInstalledQuillTracker>;

// A new top tracker; nothing is asked of the Windows Installer before its first next().
std::unique_ptr<InstalledQuillTracker> createInstalledQuillTracker();
