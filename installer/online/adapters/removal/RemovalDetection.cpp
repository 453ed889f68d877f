#include "RemovalDetection.h"

#include "inventory/QuillEnvironment.h"
#include "inventory/Bundle.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

qscrub::InstalledRecord toRemovalRecord(const InstalledQuill& installed) {
    qscrub::InstalledRecord record;
    record.kind = installed.kind;
    record.architecture = installed.architecture;
    record.version = installed.version;
    record.mode = installed.mode;
    record.productCode = installed.productCode;
    const bool named = runLogged<std::exception>(MRX_SITE, [&] {
        record.displayName = Bundle{installed.kind, installed.architecture, installed.version}.displayName();
    });
    if (!named) record.displayName = versionTextOrEmpty(installed.version);
    return record;
}

std::vector<qscrub::InstalledRecord> RemovalDetection::detect(unsigned filter) {
    std::vector<qscrub::InstalledRecord> records;
    for (const InstalledQuill& installed : QuillEnvironment::detect(filter))
        records.push_back(toRemovalRecord(installed));
    return records;
}

}  // namespace online
