#pragma once

// The subsystems the run sequence reaches, as wired for the product: the real implementations where
// they exist, the stand-ins (which this class derives from) for the rest.

#include "StandIns.h"

namespace online {

class Wiring : public standin::Everything {
  public:
    // Screens: languages, string tables and message boxes.
    UiLocale preferredLocale() override;
    UiLocale localeFromLanguageId(std::uint16_t languageId) override;
    std::string loadString(int id, const UiLocale& locale) override;
    void messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                    bool taskModal) override;
};

}  // namespace online
