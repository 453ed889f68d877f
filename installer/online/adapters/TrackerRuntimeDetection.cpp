/*
 * Lists installed runtimes by walking the product-code tracker, dropping candidates the filter
 * does not admit and completing the others from their package, the registry and the product
 * information. admits is asked before describe, so the package and registry are read only for
 * wanted products.
 */
#include "TrackerRuntimeDetection.h"

#include <iomanip>

#include "Msi.h"
#include "ProductCodeTrackers.h"
#include "Registry.h"
#include "log/Logger.h"

namespace online {

namespace {

// A kind bit and an architecture bit must both match: filter 0x21 admits kind 0 at 64 bits but not
// at 32. An unknown kind or architecture gets the bit 0, which no filter can match.
bool admits(unsigned filter, int kind, int architecture) {
    const unsigned kindBit = kind == 0 ? 0x01u : kind == 1 ? 0x02u : kind == 2 ? 0x04u : 0u;
    const unsigned architectureBit = architecture == 32 ? 0x10u : architecture == 64 ? 0x20u : 0u;
    return (filter & kindBit) != 0 && (filter & architectureBit) != 0;
}

qscrub::InstalledRecord describe(const TrackedProduct& product) {
    qscrub::InstalledRecord record;
    record.kind = product.kind;
    record.architecture = product.architecture;
    record.productCode = product.productCode;
    record.version = product.version;
    // The package is opened only when the tracked version has fewer than six items. An empty
    // "FullVersion" leaves the shorter version in place.
    if (record.version.itemCount() < 6) {
        const std::string full = msi::Database::fromProduct(product.productCode).getProperty("FullVersion");
        if (!full.empty()) record.version = QuillVersionDetails(full);
    }
    if (record.kind == 0) {
        // The root follows the record's architecture, not that of the running process.
        const Registry& root = record.architecture == 64 ? registryHKLM64 : registryHKLM32;
        const std::string key =
            "Software\\Quillworks\\Quill Runtime Environment\\" + record.version.withoutBuild().toString();
        std::string mode;
        try {
            mode = root.open(key).getStringOrDefault("MSI\\MODE", "");
        } catch (const std::exception&) {
            // No product key: installed normally.
        }
        // Any other text, including the empty one left by a missing key, gives 10. Kinds other
        // than 0 keep the record's default mode.
        record.mode = (mode == "S" || mode == "s") ? qscrub::InstalledRecord::kModeStatic : 10;
    }
    record.displayName = msi::tryGetProductInfo(product.productCode, "ProductName");
    if (record.displayName.empty()) record.displayName = record.version.toString();
    return record;
}

}  // namespace

std::vector<qscrub::InstalledRecord> TrackerRuntimeDetection::detect(unsigned filter) {
    LOG_INFO("Stand-in QuillEnvironment::detect(0x" << std::hex << filter << ")");
    std::vector<qscrub::InstalledRecord> records;
    const auto tracker = createInstalledQuillTracker();
    while (const TrackedProduct* product = tracker->next()) {
        if (!admits(filter, product->kind, product->architecture)) continue;
        // Caught inside the loop, so one failing product does not end the search.
        try {
            records.push_back(describe(*product));
            const auto& record = records.back();
            LOG_INFO("Installed Quill detected: version="
                     << record.version.text() << "; arch=" << record.architecture
                     << "; productCode=" << record.productCode << "; mode=" << record.mode);
        } catch (const std::exception& error) {
            logCaughtException(error, MRX_HERE);
        } catch (...) {
            logUnknownException(MRX_HERE);
        }
    }
    return records;
}

}  // namespace online
