/*
 * Names, filters, ranks and prints the records of installed products. filterAdmits tests a kind
 * and architecture against flag bits, while toFilterFlags yields the bit of an architecture alone
 * and throws for one it does not know. newerFirst orders a list and latestOf picks one record from
 * it; the two settle equal versions by architecture in opposite directions. describeForTrace joins
 * the fields of a record into one line, using kindTraceName and versionTextOrEmpty.
 */
#include "InstalledQuill.h"

#include <stdexcept>

#include "errors/MrxError.h"

const char* kindTraceName(std::int32_t kind) noexcept {
    switch (kind) {
        case quillkind::kRuntime:
            return "QVM";
        case quillkind::kDevelopmentKit:
            return "QPT";
        case quillkind::kCompanionToolkit:
            return "GLIMMER";
        default:
            return "Unknown";
    }
}

// An unknown kind or architecture leaves its bit at 0 and is refused under every filter. With
// filter 0x31, a 64-bit runtime passes because 0x31 & 0x01 and 0x31 & 0x20 are both non-zero; a
// development kit fails because 0x31 & 0x02 is 0.
bool filterAdmits(unsigned filter, std::int32_t kind, std::int32_t architecture) noexcept {
    unsigned kindBit = 0;
    if (kind == quillkind::kRuntime) kindBit = detectionfilter::kRuntime;
    if (kind == quillkind::kDevelopmentKit) kindBit = detectionfilter::kDevelopmentKit;
    if (kind == quillkind::kCompanionToolkit) kindBit = detectionfilter::kCompanionToolkit;
    unsigned architectureBit = 0;
    if (architecture == 32) architectureBit = detectionfilter::k32Bit;
    if (architecture == 64) architectureBit = detectionfilter::k64Bit;
    return (filter & kindBit) != 0 && (filter & architectureBit) != 0;
}

unsigned toFilterFlags(std::int32_t architecture) {
    if (architecture == 32) return detectionfilter::k32Bit;
    if (architecture == 64) return detectionfilter::k64Bit;
    MRX_THROW(std::runtime_error, "unexpected arch: " << architecture);
}

// Full ties give false in both directions, as a sort comparator must, so a stable sort leaves such
// records in list order.
bool newerFirst(const InstalledQuill& a, const InstalledQuill& b) {
    if (a.version != b.version) return a.version > b.version;
    if (a.architecture != b.architecture) return a.architecture > b.architecture;
    return a.kind > b.kind;
}

const InstalledQuill* latestOf(const std::vector<InstalledQuill>& records) {
    const InstalledQuill* latest = nullptr;
    for (const auto& record : records) {
        // The strict comparisons keep the earlier record on a full tie. With 64-bit and 32-bit
        // records of one version the 32-bit one wins, whereas newerFirst would put the 64-bit one
        // in front.
        if (!latest || record.version > latest->version ||
            (record.version == latest->version && record.architecture < latest->architecture)) {
            latest = &record;
        }
    }
    return latest;
}

std::string versionTextOrEmpty(const QuillVersionDetails& version) {
    const std::int32_t tag = version.tag();
    if (tag != QuillVersionDetails::kTagLegacy && tag != QuillVersionDetails::kTagGlimmer &&
        tag != QuillVersionDetails::kTagNvs) {
        return std::string();
    }
    return version.toString();
}

std::string describeForTrace(const InstalledQuill& record) {
    std::string text = "InstalledQuill(" + versionTextOrEmpty(record.version) + "|";
    text += record.version.itemCount() == 6 ? record.version.text() : std::string("Full version unknown");
    text += "|";
    text += kindTraceName(record.kind);
    text += "|" + std::to_string(record.architecture) + "bit|" + record.home + "|" + record.productCode +
            "|" + std::to_string(record.mode) + ")";
    return text;
}
