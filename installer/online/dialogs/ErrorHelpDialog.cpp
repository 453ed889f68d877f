#include "ErrorHelpDialog.h"

#include "browsers/Browsers.h"
#include "DialogTemplate.h"
#include "text/Resource.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "tstrings/tstrings.h"

namespace dialogs {

namespace {

constexpr int kFontPoints = 8;
constexpr std::size_t kMessageCapacity = 256;

// The checks run in order and stop at the first failure, so PtInRect only sees a point and an area
// that were really filled in; a missing control counts as not under the pointer.
bool isPointerOver(HWND control) {
    POINT point{};
    RECT area{};
    return control && GetCursorPos(&point) && GetWindowRect(control, &area) && PtInRect(&area, point);
}

}  // namespace

CErrorHelpDialog::CErrorHelpDialog(int messageId, std::uint16_t languageId)
    : messageId_(messageId), languageId_(languageId) {}

CErrorHelpDialog::~CErrorHelpDialog() = default;

int CErrorHelpDialog::show(HWND owner) {
    const DLGTEMPLATE* dialogTemplate = findDialogTemplate(IDD_ERROR_HELP, languageId_);
    if (!dialogTemplate) return -1;
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate, owner,
                                                   dialogProc, reinterpret_cast<LPARAM>(this));
    // Saved before the releases below, which may change the thread's last error.
    const DWORD error = GetLastError();
    background_.reset();
    font_.reset();
    linkFont_.reset();
    // The buttons' ids are the only results close passes on, so another value means the window was
    // not made.
    if (result != kRetry && result != kCancel) {
        LOG_ERROR("DialogBoxIndirectParam(" << IDD_ERROR_HELP << ") failed with " << error);
        return -1;
    }
    return static_cast<int>(result);
}

INT_PTR CALLBACK CErrorHelpDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
    // Null until WM_INITDIALOG has stored the object; earlier messages are left to the default
    // handling.
    auto* dialog = reinterpret_cast<CErrorHelpDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return dialog ? dialog->handle(window, message, wParam, lParam) : FALSE;
}

INT_PTR CErrorHelpDialog::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            onInitDialog(window);
            // The focus was set to Retry.
            return FALSE;
        case WM_CTLCOLORSTATIC: {
            HDC context = reinterpret_cast<HDC>(wParam);
            HWND control = reinterpret_cast<HWND>(lParam);
            if (control == GetDlgItem(window, IDC_ERROR_HELP_MESSAGE)) {
                // The control's device context is passed in before it draws, so the font chosen
                // here is the one used for the message.
                SelectObject(context, font_.get());
            } else if (control == GetDlgItem(window, IDC_ERROR_HELP_LINK)) {
                SetBkMode(context, TRANSPARENT);
                SetTextColor(context, RGB(255, 0, 0));
                // The hollow brush together with the transparent mode paints nothing behind the
                // red text, so the dialog's own surface stays visible. It is a stock object and
                // needs no release.
                return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
            }
            return reinterpret_cast<INT_PTR>(background_.get());
        }
        case WM_SETCURSOR: {
            const bool overLink = isPointerOver(GetDlgItem(window, IDC_ERROR_HELP_LINK));
            SetCursor(LoadCursorA(nullptr, overLink ? IDC_HAND : IDC_ARROW));
            // A dialog procedure's return value only says that the message was handled; the result
            // itself goes through DWLP_MSGRESULT. TRUE there stops further processing, which would
            // otherwise set the cursor back to the default.
            SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:
                    // IDOK and IDCANCEL are the values of kRetry and kCancel, so the id serves as
                    // the result unchanged.
                    close(window, LOWORD(wParam));
                    return TRUE;
                case IDC_ERROR_HELP_LINK:
                    if (HIWORD(wParam) == STN_CLICKED) {
                        browsers::launchDefault(tstrings::toUtf8(loadString(IDS_HELP_CENTER_URL)));
                    }
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

void CErrorHelpDialog::onInitDialog(HWND window) {
    background_.reset(CreateSolidBrush(RGB(255, 255, 255)));
    font_ = createDialogFont(kFontPoints, false);
    linkFont_ = createDialogFont(kFontPoints, true);
    std::wstring message = loadString(messageId_);
    // Limits the text to 256 UTF-16 units: a message of 300 loses its last 44, a shorter one stays
    // whole.
    if (message.size() > kMessageCapacity) message.resize(kMessageCapacity);
    SetDlgItemTextW(window, IDC_ERROR_HELP_MESSAGE, message.c_str());
    HWND link = GetDlgItem(window, IDC_ERROR_HELP_LINK);
    // A static control sends STN_CLICKED to its parent only with SS_NOTIFY; without it the click
    // case in handle would not be reached.
    SetWindowLongPtrW(link, GWL_STYLE, GetWindowLongPtrW(link, GWL_STYLE) | SS_NOTIFY);
    for (const int id : {IDOK, IDCANCEL, IDC_ERROR_HELP_MESSAGE}) {
        SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    }
    SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_.get()), TRUE);
    // Goes with the FALSE returned for WM_INITDIALOG: TRUE would let the system move the focus to
    // the default control.
    SetFocus(GetDlgItem(window, IDOK));
}

void CErrorHelpDialog::close(HWND window, int result) {
    EnableWindow(window, FALSE);
    EndDialog(window, result);
}

std::wstring CErrorHelpDialog::loadString(int id) const {
    return loggedOr<std::exception>(MRX_SITE, std::wstring(), [&] {
        return StringResource(static_cast<unsigned>(id), languageId_).utf16();
    });
}

}  // namespace dialogs
