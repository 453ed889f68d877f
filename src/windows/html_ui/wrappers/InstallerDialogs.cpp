/*
 * Connects the installer's screens to their HTML pages in both directions. When a page has loaded,
 * a screen turns its fields into script calls such as showBackButton(1), sends them through push
 * and only then hands over to Dialog. Notifications come back as a name with string values: a
 * screen stores the ones it knows in its fields and passes the others on to Dialog. The cancel
 * question, the restart question and the folder picker run as native windows outside the page.
 */
#include "InstallerDialogs.h"

#include <windows.h>
#include <shlobj.h>

#include <exception>

#include "text/MessageBoxRequest.h"
#include "text/Resource.h"
#include "html_ui/engine/ScriptText.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"
#include "resources/StringIds.h"

namespace ui {

namespace {

// A bare string literal as second argument would pick this overload, since a pointer converts to
// bool before it converts to std::string; texts must arrive as std::string.
std::string call(const char* function, bool flag) {
    return std::string(function) + "(" + flagArgument(flag) + ")";
}

std::string call(const char* function, std::int32_t value) {
    return std::string(function) + "(" + std::to_string(value) + ")";
}

// Converts by way of UTF-16, with a first call that only measures. Empty input returns early
// because the API rejects a length of zero; text that can't be converted comes back unchanged.
std::string ansiToUtf8(const std::string& ansi) {
    if (ansi.empty()) return std::string();
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (length <= 0) return ansi;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], length);
    return tstrings::toUtf8(wide);
}

// The text goes in through quoteScriptText, not raw: in a script literal the backslashes of a
// Windows path would be read as escapes.
std::string call(const char* function, const std::string& text) {
    return std::string(function) + "(" + quoteScriptText(text) + ")";
}

// Replaces one occurrence at most, and text without the placeholder stays as it is. "Cancel %s?"
// with "1.8.0_65-b17" gives "Cancel 1.8.0_65-b17?".
std::string replaceFirst(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

}  // namespace

void ScreenDialog::push(const std::string& script) noexcept {
    runLogged(MRX_SITE, [&] { callPageFunction(script); });
}

bool CancelConfirmation::show() {
    return loggedOr(MRX_SITE, true, [&] {
        const std::string caption = StringResource::string(IDS_CANCEL_CONFIRMATION_CAPTION);
        const std::string text =
            replaceFirst(StringResource::string(IDS_CANCEL_CONFIRMATION_TEXT), "%s", versionText_);
        const int answer = MessageBoxRequest()
                               .setCaption(caption)
                               .setText(text)
                               .setButtons(MB_YESNO | MB_DEFBUTTON2)
                               .setIcon(MB_ICONWARNING)
                               .show();
        return answer == IDYES;
    });
}

void WelcomeDialog::onDocumentComplete() {
    push(call("showChangeFolder", showChangeFolderChoice));
    push(call("setChangeFolder", changeFolder));
    Dialog::onDocumentComplete();
}

// The check box arrives as "1" for ticked; any other single value clears it. With a different
// number of values the notification goes to Dialog instead.
void WelcomeDialog::notify(const std::string& name, const std::vector<std::string>& values) {
    if (name == "changeFolder" && values.size() == 1) {
        changeFolder = values[0] == "1";
        return;
    }
    Dialog::notify(name, values);
}

// The page's script text is UTF-8; the folder is in the ANSI code page.
void ChangeFolderDialog::pushFolder() { push(call("setFolder", ansiToUtf8(folder)) + ";"); }

void ChangeFolderDialog::onDocumentComplete() {
    push(call("showBackButton", showBackButton));
    pushFolder();
    Dialog::onDocumentComplete();
}

void ChangeFolderDialog::notify(const std::string& name, const std::vector<std::string>& values) {
    if (name == "browse") {
        // The page is updated only after a successful pick, so a cancelled picker leaves both the
        // field and the page as they were.
        if (browseForFolder()) pushFolder();
        return;
    }
    Dialog::notify(name, values);
}

// The new dialog style needs COM initialized on the calling thread as a single-threaded apartment.
// Both ID lists belong to this method and are released with CoTaskMemFree.
bool ChangeFolderDialog::browseForFolder() {
    PIDLIST_ABSOLUTE root = nullptr;
    // A null root makes the picker start at the desktop, so a failed lookup widens the choice
    // instead of preventing it, and nothing is freed for it below.
    if (FAILED(SHGetFolderLocation(nullptr, CSIDL_DRIVES, nullptr, 0, &root))) root = nullptr;
    const std::wstring title = tstrings::toUtf16(StringResource::string(IDS_CHANGE_FOLDER_BROWSE_TITLE));
    BROWSEINFOW browse{};
    browse.hwndOwner = window().handle();
    browse.pidlRoot = root;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    bool picked = false;
    if (chosen) {
        char path[MAX_PATH + 1] = {};
        // Fails for an item that has no file-system path; `folder` then keeps its former value and
        // the result is false.
        if (SHGetPathFromIDListA(chosen, path)) {
            folder.assign(path, strnlen(path, MAX_PATH));
            picked = true;
        } else {
            LOG_SYSTEM_FAILURE(std::string("SHGetPathFromIDList"), GetLastError());
        }
        CoTaskMemFree(chosen);
    }
    if (root) CoTaskMemFree(root);
    return picked;
}

void ProgressDialog::onDocumentComplete() {
    for (const auto& banner : bannerAddresses) push(call("addBanner", banner));
    if (bannerSwitchInterval != 0) push(call("setSwitchInterval", bannerSwitchInterval));
    Dialog::onDocumentComplete();
}

// Each call carries the absolute position, as in setProgress(42.5), so an update the page could
// not take is made good by the next one.
void ProgressDialog::setProgress(double percent) {
    TextStream script;
    script << "setProgress(" << percent << ")";
    push(script.str());
}

void ErrorDialog::onDocumentComplete() {
    // Only the value 1 selects the update wording; 0 or 2 both send setUpdate(0).
    push(call("setUpdate", updateWording == 1));
    push(call("setErrorCode", errorCode));
    Dialog::onDocumentComplete();
}

void CompleteDialog::onDocumentComplete() {
    push(call("showBackButton", showBackButton));
    push(call("showSecurity", showSecurityNote));
    push(call("showRestartBrowser", showRestartChoice));
    push(call("setRestartBrowser", restartBrowser));
    push(call("showVerify", showVerifyNote != 0));
    push(call("selectSponsor", partnerId));
    Dialog::onDocumentComplete();
}

// OK ticks the choice on the user's behalf. Cancel leaves it unticked but does not keep the dialog
// open, as notify goes on to Dialog either way.
void CompleteDialog::promptForRestart() {
    const int answer = MessageBoxRequest()
                           .setCaption(StringResource::string(IDS_RESTART_BROWSER_CAPTION))
                           .setText(StringResource::string(IDS_RESTART_BROWSER_TEXT))
                           .setButtons(MB_OKCANCEL | MB_DEFBUTTON2)
                           .setIcon(MB_ICONWARNING)
                           .show();
    if (answer == IDOK) restartBrowser = true;
}

void CompleteDialog::notify(const std::string& name, const std::vector<std::string>& values) {
    if (name == "restartBrowser" && values.size() == 1) {
        restartBrowser = values[0] == "1";
        return;
    }
    // Has to come before Dialog handles the name, so that the answer is in restartBrowser by the
    // time the owner reads it. A ticked box or a hidden choice skips the question.
    if ((name == "cancel" || name == "next") && showRestartChoice && !restartBrowser) promptForRestart();
    Dialog::notify(name, values);
}

void RestoreSecurityDialog::onDocumentComplete() {
    push(call("showBackButton", showBackButton));
    push(call("setRestoreCheckbox", restorePrompts));
    Dialog::onDocumentComplete();
}

void RestoreSecurityDialog::notify(const std::string& name, const std::vector<std::string>& values) {
    if (name == "restoreSecurity" && values.size() == 1) {
        restorePrompts = values[0] == "1";
        return;
    }
    Dialog::notify(name, values);
}

}  // namespace ui
