// The package digests of the installer the signature-failure scenarios run: the runtime package's is
// that of its self-signed variant, which the site serves on request, so that this installer takes the
// variant's bytes as its own and goes on to check its signature. Every other unit is the product's.
#include <quill/testworld/digests.h>
#include <quill/testworld/variant_digests.h>

#include "online/files/InstallerFiles.h"

ChecksumTable builtInChecksumTable() {
    return makeChecksumTable(quill::testworld::kChecksumPatch, quill::testworld::kChecksumFullSelfSigned,
                             quill::testworld::kChecksumAu);
}
