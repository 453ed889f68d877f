#pragma once

#include <cstdint>
#include <string>

#include "version/QuillVersion.h"

class Registry;

// The identity of a product kind and release: kind (0 runtime, 1 development kit, 2 companion toolkit),
// architecture (32 or 64) and version. The installer's own bundle is one.
struct Bundle {
    std::int32_t kind = 0;
    std::int32_t architecture = 32;
    QuillVersionDetails version;

    // The name the product is known by, " (64-bit)" added for 64 bits: "Quill 8 Update 65". Throws the
    // scheme error for a version of the wrong scheme, throwUnexpectedType for another kind.
    std::string displayName() const;
    // "Software\Quillworks\Quill Runtime Environment" or "...\Quill Development Kit";
    // throwUnexpectedType for other kinds.
    std::string registryKey() const;
    // registryKey + "\" + the release: "Software\Quillworks\Quill Runtime Environment\1.8.0_65".
    std::string productRegistryKey() const;
    // The HKLM root of the bundle's architecture (Windows build only); MrxError<std::runtime_error>
    // "Unexpected bundle arch: <value>" otherwise.
    const Registry& getRootKey() const;
    // "qvm", "qpt" or "glimmer", as folder names spell the kind; throwUnexpectedType otherwise.
    const char* folderKindName() const;

    // MrxError<std::runtime_error> "Unexpected type<kind> of <version text>".
    [[noreturn]] void throwUnexpectedType() const;
};
