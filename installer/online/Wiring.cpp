#include "Wiring.h"

#include <windows.h>

#include "Locale.h"
#include "MessageBoxSpec.h"
#include "Resource.h"
#include "log/Logger.h"

namespace online {

namespace {

UiLocale toUiLocale(const Locale& locale) { return UiLocale{locale.langId(), locale.tag()}; }

}  // namespace

UiLocale Wiring::preferredLocale() {
    try {
        return toUiLocale(Locale::userLocale());
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    return toUiLocale(Locale::english());
}

UiLocale Wiring::localeFromLanguageId(std::uint16_t languageId) {
    return toUiLocale(Locale::fromLangId(languageId));
}

std::string Wiring::loadString(int id, const UiLocale& locale) {
    StringResource::setLanguage(locale.languageId);
    return StringResource::string(static_cast<unsigned>(id));
}

void Wiring::messageBox(const std::string& text, const std::string& caption, MessageIcon icon, bool) {
    // Every box of the installer is task-modal without an owner window.
    const unsigned flags = icon == MessageIcon::Error     ? MB_ICONERROR
                           : icon == MessageIcon::Warning ? MB_ICONWARNING
                                                          : MB_ICONINFORMATION;
    MessageBoxSpec().setCaption(caption).setText(text).setButtons(MB_OK).setIcon(flags).show();
}

}  // namespace online
