#pragma once

// Turns the "<l>...</l>" part of a link control's text into a link to an address.

#include <windows.h>

#include <optional>
#include <string>

namespace dialogs {

// The control text with "<l>name</l>" replaced by "<a href=\"address\">name</a>"; none when either tag
// is missing or they are out of order. A double quote in the address is dropped, so that the address
// cannot end the attribute early.
std::optional<std::wstring> linkMarkup(const std::wstring& text, const std::wstring& address);

// Rewrites the control's text with linkMarkup. A missing window or missing tags are logged at ERROR
// ("Wrong params: wnd=..." / "Cannot find open/close tag(s): ..."); the text then stays. Never throws.
void MakeLink4SysLinkCtrl(HWND link, const std::string& address);

}  // namespace dialogs
