/*
 * Turns the bare product codes found by the trackers into full records of installed Quill
 * products. Each candidate passes through the same steps: kind and architecture, home folder,
 * version, then the mode of a runtime. Every step starts from the cheapest source and falls back
 * to others, among them installer properties, registry values, the package database and the
 * product's own files. Later steps depend on earlier ones, since the version is refined with the
 * help of the home folder. A PackageHolder travels along with one candidate, so its package is
 * opened at most once successfully.
 */
#include "QuillEnvironment.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "files/FileUtils.h"
#include "sysinfo/Guid.h"
#include "msi/Msi.h"
#include "ProductCodeTrackers.h"
#include "registry/Registry.h"
#include "settings/SettingsConfig.h"
#include "unzip/ZipFile.h"
#include "errors/MrxError.h"
#include "inventory/Bundle.h"
#include "inventory/HomeFolder.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace {

// Ends in a backslash because the product code is appended to it directly.
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Holds no state, so one instance can serve all records.
class Uninstaller : public ProductUninstaller {
  public:
    void uninstall(const msi::ActionData& request) override { msi::removeProduct(request); }
};

// The package database of one candidate, opened on first use: the installed product's cached package,
// or the package file the holder was given.
struct PackageHolder {
    // Empty until getMsiProperty() first needs it. fromMsi() fills it beforehand, which makes the
    // properties come from the given package file.
    std::optional<msi::Database> database;
};

// A folder does not count as a file. detectHomeDir() passes this on as the probe with which
// homeFromPath() checks the disk.
bool isFile(const std::string& path) { return FileUtils::exists(path) && !FileUtils::isDirectory(path); }

}  // namespace

ProductUninstaller& defaultUninstaller() {
    // Built on the first call and kept until the process ends, so the plain pointers that records
    // hold to it stay valid as long as the records are used.
    static Uninstaller uninstaller;
    return uninstaller;
}

// The uninstall key of a product, from the 64-bit view when both views hold it.
static Registry getRegKey(const std::string& path) {
    std::optional<Registry> in32;
    std::optional<Registry> in64;
    // A key that cannot be opened counts as absent. Each view has its own try, so a miss in the
    // 32-bit view does not keep the 64-bit one from being looked at.
    try {
        in32.emplace(registryHKLM32.open(path));
    } catch (const std::exception&) {
    }
    if (registryIs64BitSystem()) {
        try {
            in64.emplace(registryHKLM64.open(path));
        } catch (const std::exception&) {
        }
    }
    if (in32 && in64) {
        LOG_WARNING(
            "Registry key [" << path
                             << "] exists in both 32bit and 64bit HKLM registry hives. Use from 64bit hive.");
        return std::move(*in64);
    }
    if (in64) return std::move(*in64);
    if (in32) return std::move(*in32);
    MRX_THROW(std::runtime_error, "Registry key '" << path << "' not found in none of HKLM hives");
}

static std::int32_t detectType(const TrackedProduct& candidate) {
    LOG_TRACE("Detect type of " << candidate.productCode << " Quill installation");
    // Every product whose name lacks this text is taken for a runtime, so this is asked only when
    // the tracker left the kind unknown.
    const std::string name = msi::getProductInfo(candidate.productCode, "ProductName");
    return name.find("Quill SE Development Kit") != std::string::npos ? quillkind::kDevelopmentKit
                                                                      : quillkind::kRuntime;
}

static std::int32_t detectBits(const TrackedProduct& candidate) {
    LOG_TRACE("Detect arch of " << candidate.productCode << " Quill installation");
    const Registry key = getRegKey(kUninstallKey + candidate.productCode);
    // The architecture follows from the registry view in which the uninstall key was found. A
    // product present in both views comes out as 64, since getRegKey() prefers that one.
    return key.viewFlags() == KEY_WOW64_64KEY ? 64 : 32;
}

// Lets only 32 and 64 through. A 0, which stands for a not yet detected architecture in a
// candidate, throws here instead of reaching a Bundle or a record.
static std::int32_t getArch(std::int32_t architecture) {
    if (architecture == 32 || architecture == 64) return architecture;
    MRX_THROW(std::runtime_error, "Unknown bits value: " << architecture);
}

// A value under the product's own registry key ("QuillHome", "MSI\MODE"), "" when absent.
static std::string productRegistryValue(const TrackedProduct& candidate, std::int32_t kind,
                                        std::int32_t architecture, const std::string& name) {
    if (kind != quillkind::kRuntime && kind != quillkind::kDevelopmentKit) {
        MRX_THROW(std::runtime_error, "Unknown Quill installation type: " << kind);
    }
    // Uses the candidate's version as the tracker gave it, before adjustVersion() or a full
    // version changes it. The architecture decides through getRootKey() which HKLM view is read.
    const Bundle bundle{kind, getArch(architecture), candidate.version};
    return bundle.getRootKey().getStringOrDefault(bundle.productRegistryKey() + "\\" + name, "");
}

// Tries the sources in a fixed order and stops at the first that gives a folder: InstallLocation,
// then the icon path, the Readme path and last the QuillHome value. The icon and Readme values
// name a file, so homeFromPath() has to derive the folder from them. The result may still be
// empty, which callers must expect.
static std::string detectHomeDir(const TrackedProduct& candidate, std::int32_t kind,
                                 std::int32_t architecture) {
    const std::string& code = candidate.productCode;
    LOG_TRACE("Find home dir of " << code << " Quill installation");
    std::string home = msi::tryGetProductInfo(code, "InstallLocation");
    if (!home.empty()) return home;
    LOG_WARNING("Unexpected empty value of [InstallLocation] product property of "
                << code << " Quill installation. Fall back to heuristic home directory detection.");
    const FileProbe probe = isFile;
    std::optional<Registry> uninstallKey;
    const auto uninstallValue = [&](const char* name) {
        // Opened at the first value asked for and then reused for the next. When ProductIcon
        // already leads to a home, the uninstall key is never opened; when it is needed and
        // neither view has it, the exception leaves detectHomeDir().
        if (!uninstallKey) uninstallKey.emplace(getRegKey(kUninstallKey + code));
        return uninstallKey->getStringOrDefault(name, "");
    };
    LOG_TRACE("Try home directory from [ProductIcon] product property of " << code << " Quill installation.");
    std::string path = msi::tryGetProductInfo(code, "ProductIcon");
    // DisplayIcon replaces only a missing ProductIcon. A ProductIcon that is present but leads to
    // no home goes straight on to Readme.
    if (path.empty()) {
        LOG_TRACE("Try home directory from [DisplayIcon] registry value of " << code
                                                                             << " Quill installation.");
        path = uninstallValue("DisplayIcon");
    }
    if (!path.empty()) {
        home = homeFromPath(path, kind, probe);
        if (!home.empty()) return home;
    }
    LOG_TRACE("Try home directory from [Readme] registry value of " << code << " Quill installation.");
    path = uninstallValue("Readme");
    if (!path.empty()) {
        home = homeFromPath(path, kind, probe);
        if (!home.empty()) return home;
    }
    LOG_TRACE("Try home directory from [QuillHome] registry value of " << code << " Quill installation.");
    return productRegistryValue(candidate, kind, architecture, "QuillHome");
}

// Corrects a runtime's version by the manifest of lib\rt.qar in its home, for products whose
// installer version differs from the release they really contain. Development kits keep the
// candidate's version. So does a runtime without that archive or one whose manifest cannot be
// read.
static QuillVersionDetails adjustVersion(const TrackedProduct& candidate, std::int32_t kind,
                                         const std::string& home) {
    if (kind == quillkind::kDevelopmentKit) return candidate.version;
    return loggedOr(MRX_SITE, candidate.version, [&]() -> QuillVersionDetails {
        const std::string archive = FileUtils::join(FileUtils::join(home, "lib"), "rt.qar");
        if (!FileUtils::exists(archive)) return candidate.version;
        const std::string manifest = ZipFile(archive).extractEntryAsUtf8String("META-INF/MANIFEST.MF");
        settings::SettingsConfig parsed(nullptr, nullptr);
        const std::int32_t loaded = parsed.loadText(manifest);
        // The parser reports errors as codes. Throwing turns them into the same logged fallback as
        // a failed unzip, so one path handles all failures.
        if (loaded != 0)
            MRX_THROW(std::runtime_error, "manifest of " << archive << " not loaded: " << loaded);
        std::string text;
        const std::int32_t read = parsed.getString("Implementation-Version", text);
        if (read != 0)
            MRX_THROW(std::runtime_error, "no Implementation-Version in " << archive << ": " << read);
        const QuillVersionDetails manifestVersion(text);
        // Builds are left out of the comparison: a manifest that differs from the candidate only
        // in its build number is no mapping, and the candidate's version stands. The build is then
        // looked for by detectFullVersion().
        if (manifestVersion.withoutBuild() != candidate.version.withoutBuild()) {
            LOG_INFO(" Detected version mapping from " << candidate.version.text() << " to "
                                                       << manifestVersion.text() << " in "
                                                       << candidate.productCode << " Quill installation.");
            return manifestVersion;
        }
        return candidate.version;
    });
}

static std::string getMsiProperty(PackageHolder& holder, const TrackedProduct& candidate,
                                  const std::string& name) {
    // A failure becomes an empty string, which callers treat like an absent property, so the next
    // source is tried.
    return loggedOr(MRX_SITE, std::string(), [&]() -> std::string {
        // If opening throws, the holder stays empty and the next property asked for tries to open
        // the package again.
        if (!holder.database) holder.database.emplace(msi::Database::fromProduct(candidate.productCode));
        return holder.database->getProperty(name);
    });
}

static QuillVersionDetails detectFullVersionFromMsi(const TrackedProduct& candidate,
                                                    const QuillVersionDetails& given, PackageHolder& holder) {
    LOG_TRACE("detectFullVersionFromMsi(" << candidate.productCode << ")");
    return loggedOr(MRX_SITE, given, [&]() -> QuillVersionDetails {
        std::string property = "FullVersion";
        std::string value = getMsiProperty(holder, candidate, property);
        // QPT_VERSION is read only when FullVersion is empty. The name is kept in `property` so
        // that the warning below can say which of the two the value came from.
        if (value.empty()) {
            property = "QPT_VERSION";
            value = getMsiProperty(holder, candidate, property);
        }
        if (value.empty()) return given;
        const QuillVersionDetails parsed(value);
        // The property wins only if it has more items than the given version. With 4 items given,
        // a value of 5 is taken, while one of 4 or fewer leaves the given version as it was, even
        // if the numbers differ.
        if (parsed.itemCount() > given.itemCount()) {
            // A different family is only warned about, and the longer version is still returned. A
            // given version with empty text or a tag of 0 has nothing to compare, so it raises no
            // warning.
            if (!given.text().empty() && given.tag() > 0 && !(given.family() == parsed.family())) {
                LOG_WARNING(candidate.productCode << ": Given version is [" << given.text()
                                                  << "]; Value of \"" << property << "\" MSI property is ["
                                                  << value << "]. Should have the same family.");
            }
            return parsed;
        }
        return given;
    });
}

// Takes the missing build number from the file version of bin\quill.exe. An empty home would make
// that a relative path, so it is turned away before any file is read.
static QuillVersionDetails detectFullVersionFromHomeDir(const TrackedProduct& candidate,
                                                        const QuillVersionDetails& given,
                                                        const std::string& home) {
    LOG_TRACE("detectFullVersionFromHomeDir(" << candidate.productCode << ", " << home << ")");
    if (home.empty()) return given;
    return loggedOr(MRX_SITE, given, [&]() -> QuillVersionDetails {
        const std::string exe = FileUtils::join(FileUtils::join(home, "bin"), "quill.exe");
        const FileUtils::FileVersion fv = FileUtils::getFileVersion(exe);
        const SpecializedVersion<BaseLegacy> legacy(given);
        if (fv.major == legacy.item(1) && fv.minor == legacy.item(2)) {
            return QuillVersionDetails(given.toString() + "-b" + std::to_string(fv.revision));
        }
        LOG_WARNING(candidate.productCode
                    << ": Given version is [" << given.text() << "]; Value of file version extracted from "
                    << exe << " is [" << fv.major << "." << fv.minor << "." << fv.build << "." << fv.revision
                    << "]. Unexpected components in file version.");
        return given;
    });
}

static QuillVersionDetails detectFullVersion(const TrackedProduct& candidate,
                                             const QuillVersionDetails& given, const std::string& home,
                                             PackageHolder& holder) {
    LOG_TRACE("Detect full version of " << candidate.productCode << " Quill installation");
    const QuillVersionDetails fromMsi = detectFullVersionFromMsi(candidate, given, holder);
    // Both helpers return the given version when they learn nothing, so a higher item count is the
    // sign of success. The executable is consulted only if the package gave no longer version.
    if (given.itemCount() < fromMsi.itemCount()) return fromMsi;
    const QuillVersionDetails fromHome = detectFullVersionFromHomeDir(candidate, given, home);
    return given.itemCount() < fromHome.itemCount() ? fromHome : given;
}

// Only "S" or "s" in MSI\MODE means static. An absent value, any other text and a failed read all
// give the normal mode, so this never prevents a record from being made.
static std::int32_t detectQvmMode(const TrackedProduct& candidate, std::int32_t architecture) {
    LOG_TRACE("Detect mode of " << candidate.productCode << " Quill installation");
    return loggedOr(MRX_SITE, quillmode::kNormal, [&]() -> std::int32_t {
        const std::string value =
            productRegistryValue(candidate, quillkind::kRuntime, architecture, "MSI\\MODE");
        if (value == "S" || value == "s") return quillmode::kStatic;
        return quillmode::kNormal;
    });
}

static InstalledQuill getInstalledQuill(const TrackedProduct& candidate, PackageHolder& holder) {
    // detect() has already settled both values, as its filter needs them. fromProductCodeImpl()
    // hands over the tracker's record untouched, so unknown values are resolved here.
    std::int32_t kind = candidate.kind == quillkind::kUnknown ? detectType(candidate) : candidate.kind;
    std::int32_t architecture = candidate.architecture == 0 ? detectBits(candidate) : candidate.architecture;
    const std::string home = FileUtils::stripTrailingSeparators(detectHomeDir(candidate, kind, architecture));
    std::int32_t mode = quillmode::kNotDetermined;
    QuillVersionDetails version = candidate.version;
    // Products of other kinds keep the tracker's version, and their mode stays undetermined.
    if (kind == quillkind::kRuntime || kind == quillkind::kDevelopmentKit) {
        // Comes before the full version search, which takes the adjusted version as its base: a
        // build number must be added to the release the product really contains.
        if (!home.empty()) version = adjustVersion(candidate, kind, home);
        // A version of 6 items is taken as complete and saves opening the package and the
        // executable; one of 5 is still searched for more.
        if (version.itemCount() < 6) version = detectFullVersion(candidate, version, home, holder);
        if (kind == quillkind::kRuntime) mode = detectQvmMode(candidate, architecture);
    }
    InstalledQuill record;
    record.kind = kind;
    record.architecture = getArch(architecture);
    record.version = version;
    record.mode = mode;
    // Written through Guid so that records spell the code alike, whichever tracker it came from.
    record.productCode = Guid(candidate.productCode).toString();
    record.home = home;
    record.uninstaller = candidate.uninstaller;
    LOG_TRACE(describeForTrace(record));
    return record;
}

std::vector<InstalledQuill> QuillEnvironment::detect(unsigned filter) {
    MRX_TRACE_SCOPE();
    std::vector<InstalledQuill> result;
    const auto tracker = createInstalledQuillTracker();
    while (const TrackedProduct* tracked = tracker->next()) {
        // Copied because the fields are filled in below, while the tracker keeps its record for
        // the next product.
        TrackedProduct candidate = *tracked;
        if (!candidate.uninstaller) candidate.uninstaller = &defaultUninstaller();
        LOG_TRACE("Installed Quill detected: version="
                  << candidate.version.text() << "; arch=" << candidate.architecture
                  << "; productCode=" << candidate.productCode << "; type=" << candidate.kind);
        // Must be known before filterAdmits() can judge the candidate. Both calls stand outside
        // runLogged(), so their failure ends the whole detection and not just this candidate.
        if (candidate.kind == quillkind::kUnknown) candidate.kind = detectType(candidate);
        if (candidate.architecture == 0) candidate.architecture = detectBits(candidate);
        if (!filterAdmits(filter, candidate.kind, candidate.architecture)) continue;
        runLogged(MRX_SITE, [&] {
            // A fresh holder for each candidate, so that a package opened for one product never
            // answers for another. It is released before the next product is described.
            PackageHolder holder;
            result.push_back(getInstalledQuill(candidate, holder));
        });
    }
    return result;
}

static InstalledQuill fromProductCodeImpl(const Guid& productCode, PackageHolder& holder) {
    MRX_TRACE_SCOPE();
    const auto tracker = createInstalledQuillTracker();
    while (const TrackedProduct* tracked = tracker->next()) {
        // Compared as Guid values and not as text, since the package and the tracker may write the
        // same code differently.
        if (Guid(tracked->productCode) != productCode) continue;
        const TrackedProduct candidate = *tracked;
        // The candidate goes on as the tracker gave it, without the default uninstaller that
        // detect() adds. Calling uninstall() on such a record is logged as a failure and answers
        // false.
        return getInstalledQuill(candidate, holder);
    }
    MRX_THROW(std::runtime_error,
              "No matching Quill found for " << productCode.toString() << " Product Code");
}

InstalledQuill QuillEnvironment::fromMsi(const std::string& packagePath) {
    MRX_TRACE_SCOPE();
    PackageHolder holder;
    // Filled before the search, so getMsiProperty() later reads this file and does not open the
    // installed product's package. A package that cannot be opened throws before any product is
    // enumerated.
    holder.database.emplace(packagePath);
    const Guid productCode(holder.database->getProperty("ProductCode"));
    return fromProductCodeImpl(productCode, holder);
}

std::optional<InstalledQuill> latestInstalled() {
    const std::vector<InstalledQuill> records = QuillEnvironment::detect(detectionfilter::kRuntimes);
    const InstalledQuill* latest = latestOf(records);
    if (!latest) return std::nullopt;
    // latestOf() points into `records`, which ends with this function, so the record is returned
    // by value.
    return *latest;
}

const Registry& Bundle::getRootKey() const {
    if (architecture == 32) return registryHKLM32;
    if (architecture == 64) return registryHKLM64;
    MRX_THROW(std::runtime_error, "Unexpected bundle arch: " << architecture);
}

bool InstalledQuill::uninstall(msi::ActionData request) const {
    // Any failure inside is logged and becomes false. The missing uninstaller is thrown in here
    // for that reason: the caller sees one kind of failure and no exception.
    return runLogged(MRX_SITE, [&] {
        if (!uninstaller) MRX_THROW(std::logic_error, "no uninstaller for " << productCode);
        // Overwrites whatever target the caller's request carried, so a record can only remove its
        // own product. The request is taken by value, which leaves the caller's copy unchanged.
        request.target = productCode;
        uninstaller->uninstall(request);
    });
}
