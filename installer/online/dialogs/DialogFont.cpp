#include "DialogFont.h"

#include "sysinfo/SysInfo.h"
#include "log/Logger.h"

namespace dialogs {

void GdiObjectDeleter::operator()(void* object) const noexcept {
    if (!object) return;
    // Asked before the deletion, because the handle can no longer be queried afterwards.
    const DWORD type = GetObjectType(static_cast<HGDIOBJ>(object));
    if (!DeleteObject(static_cast<HGDIOBJ>(object))) {
        LOG_ERROR("DeleteObject(type " << type << ") failed with " << GetLastError());
    }
}

std::string dialogFontFace(const std::string& englishCountry, int osVersionCode) {
    if (englishCountry == "Japan") return "MS UI Gothic";
    // Korea and China skip this branch and get the last return's face on every version.
    if (osVersionCode >= 2 && englishCountry != "Korea" && englishCountry != "China") {
        return englishCountry == "Taiwan" ? "Helion Sans" : "Segoe UI";
    }
    return "Helion Sans";
}

std::string systemCountryName() {
    char country[128] = {};
    // Asks for the English country name, which dialogFontFace compares against.
    const int length =
        GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGCOUNTRY, country, sizeof(country) - 1);
    return length > 0 ? std::string(country) : std::string();
}

GdiObject<HFONT> createDialogFont(int points, bool underline) {
    LOGFONTA font{};
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // A negative height means character height without internal leading: 9 points at 96 pixels per
    // inch give -12.
    font.lfHeight = -MulDiv(points, pixelsPerInch, 72);
    font.lfWeight = 500;
    font.lfUnderline = underline ? TRUE : FALSE;
    const std::string face = dialogFontFace(systemCountryName(), SysInfo::osVersionCode());
    lstrcpynA(font.lfFaceName, face.c_str(), LF_FACESIZE);
    GdiObject<HFONT> created(CreateFontIndirectA(&font));
    if (!created) LOG_ERROR("CreateFontIndirectA(" << face << ") failed with " << GetLastError());
    return created;
}

}  // namespace dialogs
