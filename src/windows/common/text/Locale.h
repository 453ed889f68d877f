#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The eleven user-interface languages the installer carries, and the choice of one from the user's
// language preferences. A Locale is a cheap handle to one entry of a fixed table; any thread may use it.
class Locale {
  public:
    using LangId = std::uint16_t;

    // The supported locales in table order, the order in which matching visits them.
    static const std::vector<Locale>& supported();

    // The English locale ("en", 1033), the default of every choice.
    static Locale english();

    // The supported locale whose primary id is `langId`; MrxError<std::runtime_error>
    // "unsupported locale langId: <decimal>" for any other id.
    static Locale fromLangId(LangId langId);

    // The user's preferred language ids, most preferred first, from GetThreadPreferredUILanguages or,
    // where that does not exist, from the thread, user and system languages and 1033. Throws
    // MrxError<SysError> when the system call fails and MrxError<std::runtime_error> for an id it
    // cannot read.
    static std::vector<LangId> preferredLanguages();

    // The first supported locale matched by the earliest preferred id; English when none matches.
    // userLocale() asks preferredLanguages() and throws as it does.
    static Locale userLocale();
    static Locale userLocale(const std::vector<LangId>& preferred);

    // The list of the system without the preference call: each id, followed by its primary language
    // alone when it has a sub-language.
    static std::vector<LangId> fallbackLanguages(LangId threadLocale, LangId userDefaultUi,
                                                 LangId systemDefaultUi);

    // Reads the zero-separated hexadecimal ids of GetThreadPreferredUILanguages, in order; empty pieces
    // are skipped, a piece that is not entirely hexadecimal throws "Cannot get langID: <piece>".
    static std::vector<LangId> parseLanguageIds(const std::wstring& zeroSeparated);

    // Inserts the primary language of each id with a sub-language right after it, unless the list
    // already holds it. Windows lists neutral parents itself; this Wine does not.
    static std::vector<LangId> withNeutralParents(const std::vector<LangId>& ids);

    LangId langId() const noexcept;
    std::string name() const;
    // The short tag where the locale has one ("zh" for "zh_CN"), otherwise the name.
    std::string tag() const;
    // Whether `langId` is one of the ids that select this locale.
    bool isSupported(LangId langId) const noexcept;

    bool operator==(const Locale& other) const noexcept { return descriptor_ == other.descriptor_; }
    bool operator!=(const Locale& other) const noexcept { return !(*this == other); }

    struct Descriptor;

  private:
    explicit Locale(const Descriptor* descriptor) : descriptor_(descriptor) {}
    const Descriptor* descriptor_;
};
