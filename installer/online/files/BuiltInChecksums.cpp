/*
 * Builds the checksum table from the build's three digest constants.
 */
#include "InstallerFiles.h"
#include "quill/PackageDigests.h"

ChecksumTable builtInChecksumTable() {
    return makeChecksumTable(quill::build::kChecksumPatch, quill::build::kChecksumFull,
                             quill::build::kChecksumAu);
}
