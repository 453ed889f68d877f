#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "version/QuillVersion.h"

// One product-code template of the older releases. The pattern is a product code in registry form in
// which M, N, O and U stand for one decimal digit of the field of that name and X for one upper-case
// hexadecimal digit without meaning; every other character is literal. The fields start with the
// row's texts (empty where the release put the digit into the literal part).
struct ProductCodeTemplate {
    const char* pattern;
    std::int32_t kind;
    std::int32_t architecture;
    const char* m;
    const char* n;
    const char* o;
    const char* u;
};

// The sixteen templates in match order: the first row that matches wins.
const std::array<ProductCodeTemplate, 16>& productCodeTemplates();

struct ProductCodeMatch {
    const ProductCodeTemplate* row = nullptr;
    std::size_t rowIndex = 0;  // 0-based position in productCodeTemplates()
    // M.N.O (O "0" when empty), then "_" + U when U has a digit other than 0; empty without M or N.
    std::string versionText;
};

// The first template `code` follows, compared as exact text (lower-case hexadecimal never matches).
std::optional<ProductCodeMatch> matchProductCode(const std::string& code);

// The version a match stands for: kinds 0 and 1 must be of the legacy scheme and lose the build they
// never carried (four items); kind 2 keeps the parsed version. Throws as QuillVersionDetails's parser,
// or "<text> is not recognized as a legacy Quill version string" for a runtime or kit of another scheme.
QuillVersionDetails productCodeVersion(const ProductCodeMatch& match);

// The printf format of the per-release upgrade codes of a kind (0 runtime, 1 development kit), to be
// given the bits and the release counter; without braces. Throws MrxError<std::runtime_error>
// "Unrecognized product type" for other kinds.
const char* upgradeCodeFormat(std::int32_t kind);
// The format filled in: upgradeCodeText(0, 32, 9) is "6C2F81D4-9A57-4E3B-A16D-391463220009".
std::string upgradeCodeText(std::int32_t kind, std::int32_t bits, std::int32_t counter);

// The release counters the upgrade codes are formed for: 9 up to, not including, 100.
constexpr std::int32_t kFirstUpgradeCodeCounter = 9;
constexpr std::int32_t kUpgradeCodeCounterLimit = 100;
