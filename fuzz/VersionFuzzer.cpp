// Arbitrary text through both version records. A text either fails with the documented exceptions
// or parses into a record whose display form reads back as the same version.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "version/QuillVersion.h"
#include "version/Version.h"

namespace {

// Ends the run through abort, which the fuzzer records as a crash for this input; the printed text
// stops at its first NUL.
[[noreturn]] void fail(const std::string& text, const char* what) {
    std::fprintf(stderr, "[%s]: %s\n", text.c_str(), what);
    std::abort();
}

void checkProduct(const std::string& text) {
    QuillVersionDetails version;
    try {
        // Only a std::runtime_error counts as a refusal; an exception of another type escapes and
        // ends the run.
        version.init(text);
    } catch (const std::runtime_error&) {
        return;
    }
    const std::int32_t tag = version.tag();
    if (tag < 1 || tag > 3) fail(text, "parsed without a scheme");
    const std::string display = version.toString();
    try {
        // fail aborts rather than throws, so the catch below sees only exceptions from parsing or
        // comparing the display form.
        if (QuillVersionDetails(display) != version) fail(text, "display form reads back differently");
    } catch (const std::runtime_error&) {
        fail(text, "display form does not parse");
    }
    if (tag != QuillVersionDetails::kTagGlimmer) {
        const QuillVersionDetails family = version.family();
        // The family must hold exactly two items and sort strictly below the version it came from.
        if (family.itemCount() != 2 || !(family < version)) fail(text, "family out of order");
        // The results are dropped: these calls sit outside a try block, so anything they throw
        // ends the run.
        version.majorMinor().toString();
        version.withoutBuild().toString();
    }
}

void checkFourPart(const std::string& text) {
    try {
        const VersionDetails::FourPartVersion version(text);
        const VersionDetails::FourPartVersion again(
            std::to_string(version.item(0)) + "." + std::to_string(version.item(1)) + "." +
            std::to_string(version.item(2)) + "." + std::to_string(version.item(3)));
        if (again != version) fail(text, "four-part version reads back differently");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The explicit size keeps embedded NUL bytes, and data needs no terminator.
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkProduct(text);
    checkFourPart(text);
    return 0;
}
