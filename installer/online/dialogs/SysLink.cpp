#include "SysLink.h"

#include <commctrl.h>

#include "errors/PointerText.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace dialogs {

namespace {

std::optional<std::wstring> replaceTags(const std::wstring& text, const std::wstring& openTag) {
    const auto open = text.find(L"<l>");
    if (open == std::wstring::npos) return std::nullopt;
    const auto close = text.find(L"</l>", open + 3);
    if (close == std::wstring::npos) return std::nullopt;
    return text.substr(0, open) + openTag + text.substr(open + 3, close - open - 3) + L"</a>" +
           text.substr(close + 4);
}

std::wstring withoutQuotes(const std::wstring& address) {
    std::wstring kept;
    for (const wchar_t unit : address) {
        if (unit != L'"') kept += unit;
    }
    return kept;
}

}  // namespace

std::optional<std::wstring> linkMarkup(const std::wstring& text, const std::wstring& address) {
    return replaceTags(text, L"<a href=\"" + withoutQuotes(address) + L"\">");
}

std::optional<std::wstring> bareLinkMarkup(const std::wstring& text) { return replaceTags(text, L"<a>"); }

std::optional<std::wstring> firstLinkAddress(HWND link) {
    LITEM item{};
    item.mask = LIF_ITEMINDEX | LIF_URL;
    item.iLink = 0;
    if (!SendMessageW(link, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) return std::nullopt;
    item.szUrl[L_MAX_URL_LENGTH - 1] = L'\0';
    return std::wstring(item.szUrl);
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
        const std::wstring wideAddress = withoutQuotes(tstrings::toUtf16(address));
        const auto markup = linkMarkup(text, wideAddress);
        if (!markup) {
            LOG_ERROR("Cannot find open/close tag(s): "
                      << ", url='" << address << "'"
                      << ", text='" << tstrings::toUtf8(text) << "'");
            return;
        }
        SetWindowTextW(link, markup->c_str());
        if (firstLinkAddress(link)) return;
        SetWindowTextW(link, bareLinkMarkup(text)->c_str());
        LITEM item{};
        item.mask = LIF_ITEMINDEX | LIF_URL;
        item.iLink = 0;
        lstrcpynW(item.szUrl, wideAddress.c_str(), L_MAX_URL_LENGTH);
        if (!SendMessageW(link, LM_SETITEM, 0, reinterpret_cast<LPARAM>(&item))) {
            LOG_ERROR("LM_SETITEM(" << address << ") failed: the link control holds no link");
        }
    });
}

}  // namespace dialogs
