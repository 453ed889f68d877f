#pragma once

#include <optional>
#include <string>
#include <vector>

#include "inventory/InstalledQuill.h"

// The runtimes, development kits and companion toolkits installed on this machine, described from the
// Windows Installer, the registry and the products' own files. Everything here reads only and runs on
// the installer's main flow.
class QuillEnvironment {
  public:
    // Every tracked product the filter admits, in tracker order, each with the default uninstaller. A
    // candidate whose description fails is logged and left out; a failure of the trackers, or of
    // finding a candidate's kind or architecture, is thrown.
    static std::vector<InstalledQuill> detect(unsigned filter);

    // The installed product whose product code is the "ProductCode" of the package file at
    // `packagePath`, its package properties read from that file; no uninstaller. Throws when the package
    // cannot be read, or MrxError<std::runtime_error> "No matching Quill found for <code> Product Code".
    static InstalledQuill fromMsi(const std::string& packagePath);
};

// The installed runtime of either architecture with the highest version (32 bits before 64 of equal
// versions), or none.
std::optional<InstalledQuill> latestInstalled();

// The process-wide uninstaller of detected records: removes the product through the Windows Installer.
ProductUninstaller& defaultUninstaller();
