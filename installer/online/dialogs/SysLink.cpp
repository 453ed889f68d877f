#include "SysLink.h"

#include "errors/PointerText.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace dialogs {

std::optional<std::wstring> linkMarkup(const std::wstring& text, const std::wstring& address) {
    const auto open = text.find(L"<l>");
    if (open == std::wstring::npos) return std::nullopt;
    const auto close = text.find(L"</l>", open + 3);
    if (close == std::wstring::npos) return std::nullopt;
    std::wstring quotedAddress;
    for (const wchar_t unit : address) {
        if (unit != L'"') quotedAddress += unit;
    }
    return text.substr(0, open) + L"<a href=\"" + quotedAddress + L"\">" +
           text.substr(open + 3, close - open - 3) + L"</a>" + text.substr(close + 4);
}

void MakeLink4SysLinkCtrl(HWND link, const std::string& address) {
    runLogged(MRX_SITE, [&] {
        if (!link || !IsWindow(link)) {
            LOG_ERROR("Wrong params: wnd=" << pointerText(link));
            return;
        }
        const int length = GetWindowTextLengthW(link);
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        const int read = GetWindowTextW(link, &text[0], static_cast<int>(text.size()));
        text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
        const auto markup = linkMarkup(text, tstrings::toUtf16(address));
        if (!markup) {
            LOG_ERROR("Cannot find open/close tag(s): "
                      << ", url='" << address << "'"
                      << ", text='" << tstrings::toUtf8(text) << "'");
            return;
        }
        SetWindowTextW(link, markup->c_str());
    });
}

}  // namespace dialogs
