#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A resource of a module's image, found by numeric id or by name. Cheap to copy; reads never copy the
// data. Any thread may read.
class Resource {
  public:
    struct Bytes {
        const void* data;  // read-only, inside the module's image, valid while the module stays loaded
        std::size_t size;  // in bytes
    };

    // `module` null means the executable.
    Resource(unsigned id, unsigned type, HMODULE module = nullptr);
    Resource(std::string name, unsigned type, HMODULE module = nullptr);
    virtual ~Resource() = default;

    // "#" + decimal id, or the name.
    const std::string& name() const noexcept { return name_; }
    // "#" + decimal type.
    const std::string& typeName() const noexcept { return typeName_; }
    unsigned id() const noexcept { return id_; }
    unsigned type() const noexcept { return type_; }
    HMODULE module() const noexcept { return module_; }

    // The resource's bytes. MrxError<SysError> "cannot find resource (name='..', type='..')" when it
    // is missing, "cannot load resource (...)" when it cannot be loaded.
    virtual Bytes getPtr() const;

  protected:
    std::string describe() const;

  private:
    unsigned id_;
    std::string name_;
    unsigned type_;
    std::string typeName_;
    HMODULE module_;
};

// One entry of the module's string tables (type 6), in one language. The language is given or else
// the process-wide string language; a table missing in it is looked up in the language's neutral
// form and then in US English.
class StringResource : public Resource {
  public:
    using LangId = std::uint16_t;

    // LANG_NEUTRAL: the system's resource loader picks the language.
    static constexpr LangId kSystemLanguage = 0;

    explicit StringResource(unsigned id, LangId language = StringResource::language(),
                            HMODULE module = nullptr);

    LangId requestedLanguage() const noexcept { return language_; }

    // The entry's UTF-16 units (size is twice their count). A block that is missing or an entry that
    // is empty gives MrxError<SysError> "cannot find resource (...)".
    Bytes getPtr() const override;

    // The entry as UTF-16; throws as getPtr does.
    std::wstring utf16() const;

    // The entry of the process-wide language in the ANSI code page, or `defaultText` when it cannot be
    // read (the failure is logged). Never throws.
    static std::string string(unsigned id, const std::string& defaultText = std::string()) noexcept;
    // The same in `language`, whatever the process-wide one.
    static std::string string(unsigned id, LangId language,
                              const std::string& defaultText = std::string()) noexcept;

    // The same entry as UTF-8 (for texts that must keep every character), or `defaultText`.
    static std::string utf8(unsigned id, const std::string& defaultText = std::string()) noexcept;

    // The language all later reads use unless they name one; kSystemLanguage (the start value) leaves
    // the choice to the system. Set by the run sequence (Messages::useLanguage) once it has chosen
    // the locale.
    static void setLanguage(LangId language) noexcept;
    static LangId language() noexcept;

  private:
    LangId language_;
};
