/*
 * Builds installed-product records from a few plain arguments, so that a test table can state
 * kind, architecture and version in one short call.
 */
#pragma once

#include <string>

#include "inventory/InstalledQuill.h"

// A record as detection would make it: the version text complete, mode 10 for runtimes unless given.
inline InstalledQuill record(int kind, int architecture, const std::string& version, int mode = 0,
                             const std::string& code = "") {
    InstalledQuill result;
    result.kind = kind;
    result.architecture = architecture;
    result.version = QuillVersionDetails(version);
    result.mode =
        mode != 0 ? mode : (kind == quillkind::kRuntime ? quillmode::kNormal : quillmode::kNotDetermined);
    // The default code joins version, kind and architecture: a 32-bit runtime 1.8.0_65-b17 becomes
    // "1.8.0_65-b17/0/32". Records alike in these three share a code, so pass one to tell them
    // apart.
    result.productCode =
        code.empty() ? version + "/" + std::to_string(kind) + "/" + std::to_string(architecture) : code;
    return result;
}

inline InstalledQuill runtime(int architecture, const std::string& version, int mode = 0) {
    return record(quillkind::kRuntime, architecture, version, mode);
}

inline InstalledQuill kit(int architecture, const std::string& version) {
    return record(quillkind::kDevelopmentKit, architecture, version);
}
