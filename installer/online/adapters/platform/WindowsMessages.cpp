#include "WindowsMessages.h"

#include <windows.h>

#include "text/Locale.h"
#include "text/MessageBoxRequest.h"
#include "text/Resource.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace online {

namespace {

UiLocale toUiLocale(const Locale& locale) { return UiLocale{locale.langId(), locale.tag()}; }

}  // namespace

UiLocale WindowsMessages::preferredLocale() {
    return loggedOr(MRX_SITE, toUiLocale(Locale::english()), [] { return toUiLocale(Locale::userLocale()); });
}

UiLocale WindowsMessages::localeFromLanguageId(std::uint16_t languageId) {
    return toUiLocale(Locale::fromLangId(languageId));
}

std::string WindowsMessages::loadString(int id, const UiLocale& locale) {
    return StringResource::string(static_cast<unsigned>(id), locale.languageId);
}

void WindowsMessages::useLanguage(const UiLocale& locale) { StringResource::setLanguage(locale.languageId); }

void WindowsMessages::messageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    // The message-box routine makes every box task-modal.
    const unsigned flags = icon == MessageIcon::Error     ? MB_ICONERROR
                           : icon == MessageIcon::Warning ? MB_ICONWARNING
                                                          : MB_ICONINFORMATION;
    MessageBoxRequest().setCaption(caption).setText(text).setButtons(MB_OK).setIcon(flags).show();
}

bool WindowsMessages::askYesNo(const std::string& text, const std::string& caption) {
    return MessageBoxRequest()
               .setCaption(caption)
               .setText(text)
               .setButtons(MB_YESNO)
               .setIcon(MB_ICONQUESTION)
               .show() == IDYES;
}

}  // namespace online
