#pragma once

// Languages, the string tables and message boxes of the text component.

#include "online/Services.h"

namespace online {

class WindowsMessages : public Messages {
  public:
    UiLocale preferredLocale() override;
    UiLocale localeFromLanguageId(std::uint16_t languageId) override;
    std::string loadString(int id, const UiLocale& locale) override;
    void useLanguage(const UiLocale& locale) override;
    void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
};

}  // namespace online
