#include "DownloadDialog.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "browsers/Browsers.h"
#include "DialogTemplate.h"
#include "text/Resource.h"
#include "SysLink.h"
#include "TimeLeft.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "resources/DialogIds.h"
#include "tstrings/tstrings.h"

namespace dialogs {

namespace {

constexpr COLORREF kBackground = RGB(231, 229, 213);
constexpr COLORREF kBar = RGB(50, 205, 50);
constexpr int kFontPoints = 10;

// Returning TRUE keeps EnumChildWindows going to the next child; FALSE would leave the remaining
// controls in their old font.
BOOL CALLBACK setFontOn(HWND child, LPARAM font) {
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
    return TRUE;
}

}  // namespace

CDownloadDialog::CDownloadDialog(std::uint16_t languageId, std::string siteAddress)
    : languageId_(languageId), siteAddress_(std::move(siteAddress)) {}

CDownloadDialog::~CDownloadDialog() = default;

int CDownloadDialog::show(HWND owner) {
    const DLGTEMPLATE* dialogTemplate = findDialogTemplate(IDD_DOWNLOAD, languageId_);
    if (!dialogTemplate) return -1;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    // The object's address travels as the creation parameter and comes back as the lParam of
    // WM_INITDIALOG, where dialogProc picks it up.
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate, owner,
                                                   dialogProc, reinterpret_cast<LPARAM>(this));
    // Read before the releases below, since their GDI calls may overwrite the thread's last error.
    const DWORD error = GetLastError();
    // Released only once the dialog's loop has ended: EndDialog marks the window, which still paints.
    font_.reset();
    background_.reset();
    // Under Wine the link control deletes these itself; they go here only where it did not.
    if (linkBrush_ && GetObjectType(linkBrush_) == OBJ_BRUSH) DeleteObject(linkBrush_);
    if (linkFont_ && GetObjectType(linkFont_) == OBJ_FONT) DeleteObject(linkFont_);
    linkBrush_ = nullptr;
    linkFont_ = nullptr;
    // The system call gives -1 when it fails and 0 for an invalid owner, so the results passed to
    // EndDialog must stay clear of both; kFinished is 1 and kCancelled is 2.
    if (result == -1 || result == 0) {
        LOG_ERROR("DialogBoxIndirectParam(" << IDD_DOWNLOAD << ") failed with " << error);
        return -1;
    }
    return static_cast<int>(result);
}

void CDownloadDialog::markFinished() {
    ipc::Mutex::Lock lock(lock_);
    finished_ = true;
    // Posted, not sent: lock_ is held here and the window's thread needs it in state, so waiting
    // for the message to be handled would block both. With the timer's own id it is handled as an
    // early tick. While window_ is null the flag alone remains, and onInitDialog reads it.
    if (window_) PostMessageW(window_, WM_TIMER, kTimerId, 0);
}

void CDownloadDialog::storeProgress(double elapsedSeconds, double percent) {
    ipc::Mutex::Lock lock(lock_);
    elapsed_ = elapsedSeconds;
    percent_ = percent;
}

// Copies the three values under one lock, so that a tick never pairs the elapsed time of one
// report with the percentage of another.
CDownloadDialog::State CDownloadDialog::state() {
    ipc::Mutex::Lock lock(lock_);
    return State{finished_, elapsed_, percent_};
}

INT_PTR CALLBACK CDownloadDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no stored pointer and
    // get FALSE, which leaves them to the default handling.
    auto* dialog = reinterpret_cast<CDownloadDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return dialog ? dialog->handle(window, message, wParam, lParam) : FALSE;
}

INT_PTR CDownloadDialog::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            onInitDialog(window);
            return TRUE;
        case WM_TIMER:
            if (wParam == kTimerId) OnTimer(window);
            return TRUE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORDLG:
            // Lets the brush returned below show behind the text. For these colour messages a
            // dialog procedure returns the brush handle directly, not through DWLP_MSGRESULT.
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            if (reinterpret_cast<HWND>(lParam) == GetDlgItem(window, IDC_DOWNLOAD_LINK)) {
                return reinterpret_cast<INT_PTR>(linkBrush());
            }
            return reinterpret_cast<INT_PTR>(background_.get());
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // NM_CLICK is the mouse and NM_RETURN the Enter key on the focused link; both open the
            // site.
            if (header->idFrom == IDC_DOWNLOAD_LINK &&
                (header->code == NM_CLICK || header->code == NM_RETURN)) {
                browsers::launchDefault(siteAddress_);
                return TRUE;
            }
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                close(window, kFinished);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                // Without a handler the cancel goes through at once; with one, false keeps the
                // window open. lock_ is not held during the call, which keeps the controller's
                // lock first in the order.
                if (!cancelHandler_ || cancelHandler_->confirmCancel()) close(window, kCancelled);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void CDownloadDialog::onInitDialog(HWND window) {
    SetTimer(window, kTimerId, kTimerPeriodMs, nullptr);
    background_.reset(CreateSolidBrush(kBackground));
    HWND bar = GetDlgItem(window, IDC_DOWNLOAD_PROGRESS);
    // The themed bar of the version 6 common controls ignores the colours: this one draws unthemed.
    // Where the theme library cannot hold an empty name (Wine 8 answers an error for it), a blank one,
    // which no theme class has, does the same.
    if (FAILED(SetWindowTheme(bar, L"", L""))) SetWindowTheme(bar, L" ", L" ");
    SendMessageW(bar, CCM_SETBKCOLOR, 0, RGB(255, 255, 255));
    SendMessageW(bar, PBM_SETBARCOLOR, 0, kBar);
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
    font_ = createDialogFont(kFontPoints, false);
    if (font_) EnumChildWindows(window, setFontOn, reinterpret_cast<LPARAM>(font_.get()));
    // Wine's link control deletes the font it was given when it goes: it gets a font of its own.
    linkFont_ = createDialogFont(kFontPoints, false).release();
    if (linkFont_)
        SendDlgItemMessageW(window, IDC_DOWNLOAD_LINK, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), TRUE);
    MakeLink4SysLinkCtrl(GetDlgItem(window, IDC_DOWNLOAD_LINK), siteAddress_);
    ipc::Mutex::Lock lock(lock_);
    window_ = window;
    if (finished_) {
        close(window, kFinished);
    } else {
        SetForegroundWindow(window);
    }
}

void CDownloadDialog::OnTimer(HWND window) {
    runLogged(MRX_SITE, [&] {
        // The window is updated outside the lock, so that the downloader's threads never wait for it.
        const State now = state();
        if (now.finished) {
            close(window, kFinished);
            return;
        }
        const int position = barPosition(now.percent);
        if (position >= 0) SendDlgItemMessageW(window, IDC_DOWNLOAD_PROGRESS, PBM_SETPOS, position, 0);
        const std::string text = timeLeftText(estimateTimeLeft(now.elapsedSeconds, now.percent),
                                              [this](int id) { return loadString(id); });
        SetDlgItemTextW(window, IDC_DOWNLOAD_TIME_LEFT, tstrings::toUtf16(text).c_str());
    });
}

HBRUSH CDownloadDialog::linkBrush() {
    // Wine's link control deletes the brush its parent gives it after each paint, so it gets a brush of
    // its own, made again whenever it is gone; the dialog's own brush must survive.
    if (!linkBrush_ || GetObjectType(linkBrush_) != OBJ_BRUSH) linkBrush_ = CreateSolidBrush(kBackground);
    return linkBrush_;
}

void CDownloadDialog::close(HWND window, int result) {
    EnableWindow(window, FALSE);
    KillTimer(window, kTimerId);
    {
        ipc::Mutex::Lock lock(lock_);
        // Cleared before EndDialog, so that a later markFinished does not post to a window that is
        // going away.
        window_ = nullptr;
    }
    EndDialog(window, result);
}

// Has no handler of its own; an exception from the lookup ends in the catch blocks of OnTimer.
std::string CDownloadDialog::loadString(int id) const {
    return tstrings::toUtf8(StringResource(static_cast<unsigned>(id), languageId_).utf16());
}

}  // namespace dialogs
