#pragma once

// The font of the classic dialogs: a face that suits the system's country and Windows version, in the
// screen's resolution.

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace dialogs {

// Deletes a font, brush or other GDI object; a failed delete is logged.
struct GdiObjectDeleter {
    void operator()(void* object) const noexcept;
};
template <class Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;

// "MS UI Gothic" for "Japan"; from Vista on (version code 2 or more) "Helion Sans" for "Taiwan", none
// of them for "Korea" and "China" (which keep "Helion Sans") and "Segoe UI" for every other country;
// "Helion Sans" before Vista.
std::string dialogFontFace(const std::string& englishCountry, int osVersionCode);

// The system default locale's English country name ("" when it cannot be read).
std::string systemCountryName();

// A font of `points` in the face above, weight 500; null when it cannot be made (logged).
GdiObject<HFONT> createDialogFont(int points, bool underline);

}  // namespace dialogs
