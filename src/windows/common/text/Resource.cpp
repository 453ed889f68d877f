#include "Resource.h"

#include <atomic>
#include <stdexcept>

#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

constexpr unsigned kStringTableType = 6;
constexpr unsigned kEntriesPerBlock = 16;
constexpr StringResource::LangId kEnglishUs = 1033;

std::atomic<StringResource::LangId> processLanguage{StringResource::kSystemLanguage};

// GetModuleHandleW(nullptr) gives the file that started the process, even when this code runs
// inside a DLL.
HMODULE orExecutable(HMODULE module) { return module ? module : GetModuleHandleW(nullptr); }

std::string numericName(unsigned value) { return "#" + std::to_string(value); }

}  // namespace

Resource::Resource(unsigned id, unsigned type, HMODULE module)
    : id_(id),
      name_(numericName(id)),
      type_(type),
      typeName_(numericName(type)),
      module_(orExecutable(module)) {}

// The zero id marks a resource found by name; getPtr chooses its lookup key by it.
Resource::Resource(std::string name, unsigned type, HMODULE module)
    : id_(0),
      name_(std::move(name)),
      type_(type),
      typeName_(numericName(type)),
      module_(orExecutable(module)) {}

std::string Resource::describe() const { return " (name='" + name_ + "', type='" + typeName_ + "')"; }

Resource::Bytes Resource::getPtr() const {
    const char* name = id_ ? MAKEINTRESOURCEA(id_) : name_.c_str();
    HRSRC found = FindResourceA(module_, name, MAKEINTRESOURCEA(type_));
    if (!found) MRX_THROW_OBJECT(SysError("cannot find resource" + describe(), GetLastError()));
    HGLOBAL loaded = LoadResource(module_, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) MRX_THROW_OBJECT(SysError("cannot load resource" + describe(), GetLastError()));
    return Bytes{data, SizeofResource(module_, found)};
}

StringResource::StringResource(unsigned id, LangId language, HMODULE module)
    : Resource(id, kStringTableType, module), language_(language) {}

Resource::Bytes StringResource::getPtr() const {
    // The loader's own language choice (LoadStringW, SetThreadUILanguage) is not honoured the same way
    // everywhere; naming the language in the lookup is.
    const LPCWSTR block = MAKEINTRESOURCEW(id() / kEntriesPerBlock + 1);
    // Austrian German 0x0C07, for example, becomes plain German 0x0007. With kSystemLanguage both
    // values are 0, so the loop asks the same question twice before it turns to US English.
    const LangId neutral = static_cast<LangId>(MAKELANGID(PRIMARYLANGID(language_), SUBLANG_NEUTRAL));
    HRSRC found = nullptr;
    for (LangId candidate : {language_, neutral, kEnglishUs}) {
        found = FindResourceExW(module(), MAKEINTRESOURCEW(kStringTableType), block, candidate);
        if (found) break;
    }
    if (!found) MRX_THROW_OBJECT(SysError("cannot find resource" + describe(), GetLastError()));
    HGLOBAL loaded = LoadResource(module(), found);
    const auto* units = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!units) MRX_THROW_OBJECT(SysError("cannot load resource" + describe(), GetLastError()));
    // A block holds 16 counted strings: a length unit followed by that many units, no terminator.
    const std::size_t blockUnits = SizeofResource(module(), found) / sizeof(WCHAR);
    std::size_t at = 0;
    // Id 100 lies in block 7 (100 / 16 + 1) as entry 4, so four strings are stepped over, each by
    // its length unit plus its text.
    for (unsigned entry = 0; entry < id() % kEntriesPerBlock; ++entry) {
        if (at >= blockUnits) break;
        at += 1 + units[at];
    }
    // The bound is tested before the length is read, because the walk may have ended at or beyond
    // the block's end. An unused id shows up as a zero length.
    if (at >= blockUnits || units[at] == 0 || at + 1 + units[at] > blockUnits)
        MRX_THROW_OBJECT(SysError("cannot find resource" + describe(), ERROR_RESOURCE_NAME_NOT_FOUND));
    return Bytes{units + at + 1, static_cast<std::size_t>(units[at]) * sizeof(WCHAR)};
}

std::wstring StringResource::utf16() const {
    const Bytes bytes = getPtr();
    return std::wstring(static_cast<const wchar_t*>(bytes.data), bytes.size / sizeof(wchar_t));
}

std::string StringResource::string(unsigned id, const std::string& defaultText) noexcept {
    return string(id, language(), defaultText);
}

std::string StringResource::string(unsigned id, LangId language, const std::string& defaultText) noexcept {
    return loggedOr(MRX_SITE, defaultText,
                    [&] { return tstrings::toAnsi(StringResource(id, language).utf16()); });
}

std::string StringResource::utf8(unsigned id, const std::string& defaultText) noexcept {
    return loggedOr(MRX_SITE, defaultText, [&] { return tstrings::toUtf8(StringResource(id).utf16()); });
}

void StringResource::setLanguage(LangId language) noexcept { processLanguage.store(language); }

StringResource::LangId StringResource::language() noexcept { return processLanguage.load(); }
