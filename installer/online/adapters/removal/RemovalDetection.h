#pragma once

// The installed-runtime detection as the removal reaches it: QuillEnvironment::detect, each record
// with its display name.

#include "removal/WindowsRemovalEnvironment.h"
#include "inventory/InstalledQuill.h"

namespace online {

// The removal's view of one detected record: kind, architecture, version, mode and product code as
// detected, the display name of its bundle (the version's text when the bundle has no name).
qscrub::InstalledRecord toRemovalRecord(const InstalledQuill& installed);

class RemovalDetection : public qscrub::RuntimeDetection {
  public:
    // QuillEnvironment::detect(filter); throws what it throws.
    std::vector<qscrub::InstalledRecord> detect(unsigned filter) override;
};

}  // namespace online
