#include "Locale.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

struct Locale::Descriptor {
    LangId langId;
    const char* name;
    const char* shortTag;  // null when the name serves as the tag
    // Unlisted elements are zero. A row with four ids has no terminator, so readers must also stop
    // at the end of the array.
    LangId matched[4];     // a 0 ends the list early
};

namespace {

// English must stay first, because english() takes entry 0. Most rows match a neutral id alone and
// rely on the parents added to the preference list. The Chinese rows split one language by
// regional ids, with neutral 4 going to zh_CN, and pt_BR accepts 1046 only.
const Locale::Descriptor kDescriptors[] = {
    {1033, "en", nullptr, {9}},  {2052, "zh_CN", "zh", {2052, 4100, 4}},
    {1041, "ja", nullptr, {17}}, {1028, "zh_TW", nullptr, {1028, 3076, 5124, 31748}},
    {1031, "de", nullptr, {7}},  {1034, "es", nullptr, {10}},
    {1036, "fr", nullptr, {12}}, {1040, "it", nullptr, {16}},
    {1042, "ko", nullptr, {18}}, {1046, "pt_BR", nullptr, {1046}},
    {1053, "sv", nullptr, {29}},
};

constexpr Locale::LangId kEnglishUs = 1033;

// A language id keeps the primary language in its low 10 bits and the sub-language above them:
// 1031 (0x407) splits into 7 and 1.
bool hasSubLanguage(Locale::LangId id) { return (id >> 10) != 0; }
Locale::LangId primaryLanguage(Locale::LangId id) { return static_cast<Locale::LangId>(id & 0x3FF); }

using GetThreadPreferredUILanguagesFunction = BOOL(WINAPI*)(DWORD, PULONG, PZZWSTR, PULONG);

// Looked up at run time because the function is missing before Vista, where a linked import would
// stop the program from loading.
GetThreadPreferredUILanguagesFunction lookUpPreferenceCall() {
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    if (!kernel) return nullptr;
    return reinterpret_cast<GetThreadPreferredUILanguagesFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetThreadPreferredUILanguages")));
}

}  // namespace

const std::vector<Locale>& Locale::supported() {
    static const std::vector<Locale> table = [] {
        std::vector<Locale> locales;
        for (const Descriptor& descriptor : kDescriptors) locales.push_back(Locale(&descriptor));
        return locales;
    }();
    return table;
}

Locale Locale::english() { return Locale(&kDescriptors[0]); }

Locale Locale::fromLangId(LangId langId) {
    for (const Descriptor& descriptor : kDescriptors) {
        if (descriptor.langId == langId) return Locale(&descriptor);
    }
    MRX_THROW(std::runtime_error, "unsupported locale langId: " << langId);
}

std::vector<Locale::LangId> Locale::preferredLanguages() {
    const GetThreadPreferredUILanguagesFunction getPreferred = lookUpPreferenceCall();
    if (!getPreferred) {
        LOG_INFO("PreferredUILanguages: XP fallback");
        // The cast keeps the low 16 bits of the thread's locale, which are its language id.
        return fallbackLanguages(static_cast<LangId>(GetThreadLocale()), GetUserDefaultUILanguage(),
                                 GetSystemDefaultUILanguage());
    }
    LOG_INFO("PreferredUILanguages: Vista+");
    // MUI_LANGUAGE_ID asks for hexadecimal ids, the form parseLanguageIds reads, instead of names
    // such as "en-US".
    const DWORD flags = MUI_LANGUAGE_ID | MUI_MERGE_SYSTEM_FALLBACK | MUI_MERGE_USER_FALLBACK;
    ULONG count = 0, size = 0;
    // With no buffer and size 0, this call only reports the number of characters needed.
    if (!getPreferred(flags, &count, nullptr, &size))
        MRX_THROW_OBJECT(SysError("GetThreadPreferredUILanguages (detect size) failed", GetLastError()));
    std::wstring buffer(size, L'\0');
    if (!getPreferred(flags, &count, size ? &buffer[0] : nullptr, &size))
        MRX_THROW_OBJECT(SysError("GetThreadPreferredUILanguages (get values) failed", GetLastError()));
    buffer.resize(std::min<std::size_t>(size, buffer.size()));
    return withNeutralParents(parseLanguageIds(buffer));
}

std::vector<Locale::LangId> Locale::parseLanguageIds(const std::wstring& zeroSeparated) {
    std::vector<LangId> ids;
    std::size_t start = 0;
    while (start < zeroSeparated.size()) {
        std::size_t end = zeroSeparated.find(L'\0', start);
        if (end == std::wstring::npos) end = zeroSeparated.size();
        const std::wstring piece = zeroSeparated.substr(start, end - start);
        start = end + 1;
        // The list ends with two zeros, which yields an empty piece.
        if (piece.empty()) continue;
        unsigned long value = 0;
        bool complete = true;
        for (wchar_t c : piece) {
            int digit = -1;
            if (c >= L'0' && c <= L'9')
                digit = c - L'0';
            else if (c >= L'a' && c <= L'f')
                digit = c - L'a' + 10;
            else if (c >= L'A' && c <= L'F')
                digit = c - L'A' + 10;
            if (digit < 0)
                complete = false;
            else
                value = value * 16 + static_cast<unsigned long>(digit);
            // Rejects ids wider than 16 bits. The flag is never set back, so later wrap-around of
            // value in a very long piece cannot make it valid again.
            if (value > 0xFFFF) complete = false;
        }
        if (!complete) MRX_THROW(std::runtime_error, "Cannot get langID: " << tstrings::toUtf8(piece));
        ids.push_back(static_cast<LangId>(value));
    }
    return ids;
}

// Both lists are searched: a parent in ids keeps its own place, and one already in result is not
// repeated. So 1031, 2055, 1033, 9 becomes 1031, 7, 2055, 1033, 9.
std::vector<Locale::LangId> Locale::withNeutralParents(const std::vector<LangId>& ids) {
    std::vector<LangId> result;
    for (LangId id : ids) {
        result.push_back(id);
        const LangId parent = primaryLanguage(id);
        if (hasSubLanguage(id) && std::find(ids.begin(), ids.end(), parent) == ids.end() &&
            std::find(result.begin(), result.end(), parent) == result.end()) {
            result.push_back(parent);
        }
    }
    return result;
}

std::vector<Locale::LangId> Locale::fallbackLanguages(LangId threadLocale, LangId userDefaultUi,
                                                      LangId systemDefaultUi) {
    std::vector<LangId> ids;
    // Duplicates may remain, which does no harm as userLocale stops at the first match.
    for (LangId id : {threadLocale, userDefaultUi, systemDefaultUi, kEnglishUs}) {
        ids.push_back(id);
        if (hasSubLanguage(id)) ids.push_back(primaryLanguage(id));
    }
    return ids;
}

Locale Locale::userLocale() { return userLocale(preferredLanguages()); }

Locale Locale::userLocale(const std::vector<LangId>& preferred) {
    // Preferences form the outer loop, so the user's order outranks the table's. For 1036, 12,
    // 1031, 7 the id 12 selects French before German is considered.
    for (LangId id : preferred) {
        for (const Locale& locale : supported()) {
            if (locale.isSupported(id)) return locale;
        }
    }
    return english();
}

Locale::LangId Locale::langId() const noexcept { return descriptor_->langId; }

std::string Locale::name() const { return descriptor_->name; }

std::string Locale::tag() const { return descriptor_->shortTag ? descriptor_->shortTag : descriptor_->name; }

// The locale's own langId need not match: German has 1031 but accepts only 7.
bool Locale::isSupported(LangId langId) const noexcept {
    for (LangId matched : descriptor_->matched) {
        if (matched == 0) break;
        if (matched == langId) return true;
    }
    return false;
}
