// A folder (from the command line or a configuration file) through the INSTALLDIR guard. The first
// byte picks the capacity and whether there is a folder at all; the rest, cut at its first NUL, is
// the command line built so far and the folder. Whatever the folder, the property appended is one
// quoted value that no quote of the folder ends early, the line keeps within its bound, and a
// refusal leaves the line as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "inventory/InstallDirProperty.h"

namespace {

[[noreturn]] void fail(const std::string& folder, const char* what) {
    std::fprintf(stderr, "[%s]: %s\n", folder.c_str(), what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string before = nul == std::string::npos ? std::string() : rest.substr(0, nul);
    const std::string text = nul == std::string::npos ? rest : rest.substr(nul + 1);
    const std::optional<std::string> folder = (choice & 0x80) != 0 ? std::nullopt : std::optional(text);
    // Small capacities reach the bound with short inputs; 0 and the product's own are among them.
    const std::size_t capacity = (choice & 0x40) != 0 ? kMsiCommandLineCapacity : (choice & 0x3F) * 4u;

    std::string line = before;
    const InstallDirOutcome outcome = appendInstallDirProperty(folder, line, capacity);
    if (outcome != InstallDirOutcome::Appended) {
        if (line != before) fail(text, "a refusal changed the line");
        if ((outcome == InstallDirOutcome::NoFolder) != !folder) fail(text, "no folder told wrongly");
        if (outcome == InstallDirOutcome::InnerQuote &&
            withoutOuterQuotes(text).find('"') == std::string::npos)
            fail(text, "refused for a quote it does not hold");
        if (outcome == InstallDirOutcome::DoesNotFit &&
            withoutOuterQuotes(text).find('"') != std::string::npos)
            fail(text, "a quote not refused as such");
        return 0;
    }
    if (!folder) fail(text, "appended without a folder");
    if (line.size() + 1 > capacity) fail(text, "the line is past its bound");
    if (line.compare(0, before.size(), before) != 0) fail(text, "the line before changed");
    // The appended text reads back as exactly one property with one quoted value.
    const std::string added = line.substr(before.size());
    const std::string opening = " INSTALLDIR=\"";
    if (added.compare(0, opening.size(), opening) != 0 || added.size() < opening.size() + 2 ||
        added.compare(added.size() - 2, 2, "\" ") != 0) {
        fail(text, "not one INSTALLDIR property");
    }
    const std::string value = added.substr(opening.size(), added.size() - opening.size() - 2);
    if (value.find('"') != std::string::npos) fail(text, "a quote ends the value early");
    if (value != withoutOuterQuotes(text)) fail(text, "a value other than the folder");
    return 0;
}
