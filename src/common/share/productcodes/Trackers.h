#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "log/Logger.h"
#include "version/QuillVersion.h"

// Removes one installed product; the installed-runtime detection supplies the implementation.
class ProductUninstaller;

// One candidate as a tracker yields it.
struct TrackedProduct {
    std::string productCode;  // registry form, with braces
    std::int32_t kind = -100;
    std::int32_t architecture = 0;
    // What the tracker knows; unknown items are -1, so itemCount() tells how complete it is.
    QuillVersionDetails version;
    // Shared, not owned; null means the default uninstaller.
    ProductUninstaller* uninstaller = nullptr;
};

// A version record that knows nothing: all six items -1 and no text.
inline QuillVersionDetails unknownQuillVersion() { return QuillVersionDetails().truncate(0); }

class InstalledQuillTracker {
  public:
    virtual ~InstalledQuillTracker() = default;
    // The next candidate, or null when exhausted. The record belongs to the tracker and stays valid
    // until the next call or the tracker's destruction.
    virtual const TrackedProduct* next() = 0;
};

// A then B, each created when its turn begins and destroyed when exhausted, so that nothing is asked of
// the Windows Installer before it is needed. A product code handed out once is skipped afterwards.
template <class A, class B>
class GroupTracker : public InstalledQuillTracker {
  public:
    const TrackedProduct* next() override {
        while (stage_ < 2) {
            if (!member_) {
                member_ = createMember();
            }
            const TrackedProduct* product = member_->next();
            if (!product) {
                member_.reset();
                ++stage_;
                continue;
            }
            if (!handedOut_.insert(product->productCode).second) {
                LOG_WARNING("Product with ProductCode=[" << product->productCode
                                                         << "] is tracked multiple times");
                continue;
            }
            return product;
        }
        return nullptr;
    }

  private:
    std::unique_ptr<InstalledQuillTracker> createMember() const {
        if (stage_ == 0) {
            return std::make_unique<A>();
        }
        return std::make_unique<B>();
    }

    int stage_ = 0;
    std::unique_ptr<InstalledQuillTracker> member_;
    std::set<std::string> handedOut_;
};
