#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "version/QuillVersion.h"

namespace msi {
struct ActionData;
}

// Kinds and architectures are numbered the same everywhere in the installer.
namespace quillkind {
constexpr std::int32_t kRuntime = 0;
constexpr std::int32_t kDevelopmentKit = 1;
constexpr std::int32_t kCompanionToolkit = 2;
constexpr std::int32_t kUnknown = -100;
}  // namespace quillkind

// Installation modes of a record.
namespace quillmode {
constexpr std::int32_t kNotDetermined = -10;  // development kits and companion toolkits
constexpr std::int32_t kNormal = 10;
constexpr std::int32_t kStatic = 20;  // the runtime's recorded installation mode is "S"
}  // namespace quillmode

// Detection filter bits: a candidate passes when its kind bit and its architecture bit are both set.
namespace detectionfilter {
constexpr unsigned kRuntime = 0x01;
constexpr unsigned kDevelopmentKit = 0x02;
constexpr unsigned kCompanionToolkit = 0x04;
constexpr unsigned k32Bit = 0x10;
constexpr unsigned k64Bit = 0x20;
constexpr unsigned kRuntimes = 0x31;         // runtimes of both architectures
constexpr unsigned kRuntimesAndKits = 0x33;  // runtimes and development kits of both architectures
}  // namespace detectionfilter

// Removes one installed product; the request's target is already the product code. Implementations
// throw on failure.
class ProductUninstaller {
  public:
    virtual ~ProductUninstaller() = default;
    virtual void uninstall(const msi::ActionData& request) = 0;
};

// The description of one installed product, a value type.
struct InstalledQuill {
    std::int32_t kind = quillkind::kRuntime;
    std::int32_t architecture = 32;
    QuillVersionDetails version;
    std::int32_t mode = quillmode::kNotDetermined;
    std::string productCode;  // braced upper-case registry form
    std::string home;         // without trailing separators; may be empty
    // Shared, not owned; null for records that are never uninstalled (the record of a package file).
    ProductUninstaller* uninstaller = nullptr;

    bool isStaticRuntime() const noexcept {
        return kind == quillkind::kRuntime && mode == quillmode::kStatic;
    }

    // Removes the product through its uninstaller with `request` aimed at the product code; false
    // (the failure logged at "InstalledQuill::uninstall") when that fails or there is no uninstaller.
    // Defined by the Windows build, which has the Windows Installer's request type.
    bool uninstall(msi::ActionData request) const;
};

// "QVM", "QPT", "GLIMMER" or "Unknown", as trace records name the kinds.
const char* kindTraceName(std::int32_t kind) noexcept;

// Whether `filter` admits a product of that kind and architecture.
bool filterAdmits(unsigned filter, std::int32_t kind, std::int32_t architecture) noexcept;

// 0x10 for 32, 0x20 for 64; MrxError<std::runtime_error> "unexpected arch: <value>" otherwise.
unsigned toFilterFlags(std::int32_t architecture);

// True when `a` is to come before `b`: the higher version, then the higher architecture, then the
// higher kind.
bool newerFirst(const InstalledQuill& a, const InstalledQuill& b);

// The record with the highest version; of equal versions the smaller architecture; of full ties the
// first. Null for an empty list. The pointer is into `records`.
const InstalledQuill* latestOf(const std::vector<InstalledQuill>& records);

// The trace text of a record: "InstalledQuill(<version>|<full version or 'Full version unknown'>|
// <kind>|<arch>bit|<home>|<product code>|<mode>)".
std::string describeForTrace(const InstalledQuill& record);

// The version's display text, or "" when it has no scheme.
std::string versionTextOrEmpty(const QuillVersionDetails& version);
