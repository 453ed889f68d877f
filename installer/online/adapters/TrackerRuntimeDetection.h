#pragma once

// Stand-in for the installed-runtime detection until it lands: the product-code trackers' candidates,
// completed from what each installed product records (its package's "FullVersion", its "MSI\MODE"
// registry value, its product name). Logs "Stand-in QuillEnvironment::detect(<filter>)".

#include "WindowsRemovalEnvironment.h"

namespace online {

class TrackerRuntimeDetection : public qscrub::RuntimeDetection {
  public:
    // Candidates of unknown kind or architecture are left out; a candidate whose record cannot be
    // completed is logged and left out. Throws what the trackers throw.
    std::vector<qscrub::InstalledRecord> detect(unsigned filter) override;
};

}  // namespace online
