/*
 * Reads a product's version out of its product code and builds upgrade codes from a kind, a bit
 * width and a counter. matchProductCode tries the pattern table from the top and keeps the first
 * row that matchRow accepts, together with the version text gathered from the code;
 * productCodeVersion then parses that text. The upgrade code functions use their own formats and
 * do not touch the table.
 */
#include "productcodes/ProductCodes.h"

#include <cstdio>
#include <stdexcept>

#include "errors/MrxError.h"

namespace {

const std::array<ProductCodeTemplate, 16> kTemplates{{
    {"{719C21E5-7D4B-12E8-B36A-41C7E3142UUX}", 0, 32, "1", "4", "2", ""},
    {"{35D7E9B2-C415-11E7-B93C-52A1F4142UUX}", 1, 32, "1", "4", "2", ""},
    {"{32D7E9B2-C415-11E7-B93C-52A1F415OUUX}", 1, 32, "1", "5", "", ""},
    {"{64D7E9B2-C415-11E7-B93C-52A1F415OUUX}", 1, 64, "1", "5", "", ""},
    {"{32D7E9B2-C415-11E7-B93C-52A1F4MNOXXX}", 1, 32, "", "", "", ""},
    {"{64D7E9B2-C415-11E7-B93C-52A1F4MNOXXX}", 1, 64, "", "", "", ""},
    {"{329C21E5-7D4B-12E8-B36A-41C7E3MNOUUX}", 0, 32, "", "", "", ""},
    {"{649C21E5-7D4B-12E8-B36A-41C7E3MNOUUX}", 0, 64, "", "", "", ""},
    {"{5E81B3C7-2A6D-4F19-9C02-6BX32MNOUUXX}", 0, 32, "", "", "", ""},
    {"{5E81B3C7-2A6D-4F19-9C02-6BX64MNOUUXX}", 0, 64, "", "", "", ""},
    {"{5E81B3C7-2A6D-4F19-9C02-6B32MNOUUUXX}", 0, 32, "", "", "", ""},
    {"{5E81B3C7-2A6D-4F19-9C02-6B64MNOUUUXX}", 0, 64, "", "", "", ""},
    {"{11113B9E-58C1-4A6D-9E72-MNO3287A7C3E}", 2, 32, "", "", "", ""},
    {"{11113B9E-58C1-4A6D-9E72-MNO6487A7C3E}", 2, 64, "", "", "", ""},
    {"{11113B9E-58C1-4A6D-9E72-MNOO032A7C3E}", 2, 32, "", "", "", ""},
    {"{11113B9E-58C1-4A6D-9E72-MNOO064A7C3E}", 2, 64, "", "", "", ""},
}};

const std::string kMeaninglessDigits = "ABCDEF1234567890";

bool isDecimal(char c) { return c >= '0' && c <= '9'; }

// Compares position by position: M, N, O and U collect decimal digits, X accepts an upper-case
// hexadecimal digit and drops it, and other characters must be equal. No value means no match,
// whereas an empty string is a match without a version.
std::optional<std::string> matchRow(const ProductCodeTemplate& row, const std::string& code) {
    const std::string pattern = row.pattern;
    if (code.size() != pattern.size()) {
        return std::nullopt;
    }
    std::string m = row.m, n = row.n, o = row.o, u = row.u;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char p = pattern[i];
        const char c = code[i];
        if (c == p) {
            continue;
        }
        // Repeated letters append, so OO over "12" gives 12. A preset is the starting text of its
        // field, which is why rows with a preset have no such letter in the pattern.
        std::string* field = p == 'M' ? &m : p == 'N' ? &n : p == 'O' ? &o : p == 'U' ? &u : nullptr;
        if (field) {
            if (!isDecimal(c)) {
                return std::nullopt;
            }
            *field += c;
        } else if (p != 'X' || kMeaninglessDigits.find(c) == std::string::npos) {
            return std::nullopt;
        }
    }
    if (m.empty() || n.empty()) {
        return std::string();
    }
    std::string text = m + "." + n + "." + (o.empty() ? std::string("0") : o);
    // Zeros alone, or no digits, add no suffix. Otherwise leading zeros stay: "05" becomes "_05".
    if (u.find_first_not_of('0') != std::string::npos) {
        text += "_" + u;
    }
    return text;
}

}  // namespace

const std::array<ProductCodeTemplate, 16>& productCodeTemplates() { return kTemplates; }

std::optional<ProductCodeMatch> matchProductCode(const std::string& code) {
    for (std::size_t i = 0; i < kTemplates.size(); ++i) {
        // The condition tests whether there is a value, not whether the text is empty, so a match
        // without a version also ends the search.
        if (auto text = matchRow(kTemplates[i], code)) {
            // The row pointer refers to the constant table and stays valid for the rest of the
            // run.
            return ProductCodeMatch{&kTemplates[i], i, *text};
        }
    }
    return std::nullopt;
}

QuillVersionDetails productCodeVersion(const ProductCodeMatch& match) {
    const QuillVersionDetails parsed(match.versionText);
    // Kinds 0 and 1 are reduced to four version parts under the legacy scheme; other kinds keep
    // the version as parsed.
    if (match.row->kind == 0 || match.row->kind == 1) {
        return SpecializedVersion<BaseLegacy>(parsed).truncate(4);
    }
    return parsed;
}

// Both formats take the bit width first and the counter second, as upgradeCodeText passes them,
// and yield the code without braces.
const char* upgradeCodeFormat(std::int32_t kind) {
    switch (kind) {
        case 0:
            return "6C2F81D4-9A57-4E3B-A16D-39146%2d2%04d";
        case 1:
            return "%2dD7E9B2-C415-11E7-B93C-52A1F42%04d0";
        default:
            MRX_THROW(std::runtime_error, "Unrecognized product type");
    }
}

// Kind 0 with 32 and 5 ends in 391463220005; kind 1 with 64 and 5 starts with 64D7E9B2 and ends in
// 52A1F4200050. Two-digit widths and counters from 0 to 9999 give 36 characters, well within the
// buffer; a longer counter would lengthen the code.
std::string upgradeCodeText(std::int32_t kind, std::int32_t bits, std::int32_t counter) {
    char text[64];
    std::snprintf(text, sizeof text, upgradeCodeFormat(kind), static_cast<int>(bits),
                  static_cast<int>(counter));
    return text;
}
