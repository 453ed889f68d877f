/*
 * Derives a product's display name, registry keys and folder name from its kind, architecture and
 * version. The kind selects the wording, and for runtimes and development kits the version's
 * scheme then decides which items are read. A kind that a method does not handle ends in
 * throwUnexpectedType instead of yielding a default text.
 */
#include "Bundle.h"

#include <stdexcept>

#include "errors/MrxError.h"

namespace {

// The product's wording changed between releases, so the limits matter: 1.7.0_5 gives "Quill(TM) 7
// Update 5", while 1.7.0_6 gives "Quill 7 Update 6". Item 1 is the major number, the 8 of
// 1.8.0_65.
std::string legacyRuntimeName(const QuillVersionDetails& legacy) {
    const std::int32_t major = legacy.item(1);
    const std::int32_t minor = legacy.item(2);
    const std::int32_t update = legacy.item(3);
    std::string name;
    // Returns at once, because this form carries the whole release text and must not get an "
    // Update" suffix as well.
    if (major < 5) return "Quill 2 Runtime Environment, SE v" + legacy.withoutBuild().toString();
    if (major == 5) {
        name = "Q2SE Runtime Environment 5.0";
    } else if (major == 6) {
        name = minor == 0 && update < 2 ? "Quill(TM) Runtime Environment 6" : "Quill(TM) 6";
    } else if (major == 7 && minor == 0 && update < 6) {
        name = "Quill(TM) 7";
    } else {
        name = "Quill " + std::to_string(major);
    }
    if (update >= 1) name += " Update " + std::to_string(update);
    return name;
}

}  // namespace

std::string Bundle::displayName() const {
    std::string name;
    if (kind == 0) {
        if (version.tag() == QuillVersionDetails::kTagNvs) {
            name = "Quill " + std::to_string(SpecializedVersion<BaseNvs>(version).item(1));
        } else {
            // Anything not tagged NVS is taken as legacy here, so a Glimmer version with kind 0
            // ends in the scheme error.
            name = legacyRuntimeName(SpecializedVersion<BaseLegacy>(version));
        }
    } else if (kind == 1) {
        if (version.tag() == QuillVersionDetails::kTagNvs) {
            name = "Quill SE Development Kit " + std::to_string(SpecializedVersion<BaseNvs>(version).item(1));
        } else {
            const SpecializedVersion<BaseLegacy> legacy(version);
            name = "Quill SE Development Kit " + std::to_string(legacy.item(1));
            if (legacy.item(3) >= 1) name += " Update " + std::to_string(legacy.item(3));
        }
    } else if (kind == 2) {
        const SpecializedVersion<BaseGlimmer> glimmer(version);
        const bool twoZero = glimmer.item(1) == 0 && glimmer.item(2) == 0;  // the text "2.0.0"
        name = "Glimmer " + (twoZero ? std::string("2.0") : glimmer.toString());
    } else {
        throwUnexpectedType();
    }
    if (architecture == 64) name += " (64-bit)";
    return name;
}

std::string Bundle::registryKey() const {
    if (kind == 0) return "Software\\Quillworks\\Quill Runtime Environment";
    if (kind == 1) return "Software\\Quillworks\\Quill Development Kit";
    // Needs no return after it, as throwUnexpectedType is declared [[noreturn]].
    throwUnexpectedType();
}

std::string Bundle::productRegistryKey() const {
    // The build is dropped because the key is named after the release alone.
    return registryKey() + "\\" + version.withoutBuild().toString();
}

const char* Bundle::folderKindName() const {
    static const char* const kNames[] = {"qvm", "qpt", "glimmer"};
    // The check must come before the table is indexed; kind is signed and can hold any value. A
    // new kind needs both a new entry and a new upper limit.
    if (kind < 0 || kind > 2) throwUnexpectedType();
    return kNames[kind];
}

void Bundle::throwUnexpectedType() const {
    MRX_THROW(std::runtime_error, "Unexpected type" << kind << " of " << version.text());
}
