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

// The same with a bare "<a>name</a>", for a control that is given the address as its link item's.
std::optional<std::wstring> bareLinkMarkup(const std::wstring& text);

// The address of the control's first link, or none when its text holds no parsed link.
std::optional<std::wstring> firstLinkAddress(HWND link);

// Rewrites the control's text with linkMarkup. Some link controls read a tag's attributes only after
// the break character of the font their window draws with, which a double-byte system font does not
// make a space (Wine's link control: 0x0003 under the Japanese, Korean and Chinese code pages); the
// markup then shows as text. Such a control gets bareLinkMarkup and the address through LM_SETITEM.
// A missing window or missing tags are logged at ERROR
// ("Wrong params: wnd=..." / "Cannot find open/close tag(s): ..."); the text then stays. Never throws.
void MakeLink4SysLinkCtrl(HWND link, const std::string& address);

}  // namespace dialogs
