#pragma once

// The classic connection-error dialog (template 109): a message from the string table, the
// help-centre address as a link, Retry and Cancel. Modal, on the calling thread.

#include <windows.h>

#include <cstdint>
#include <string>

#include "DialogFont.h"

namespace dialogs {

class CErrorHelpDialog {
  public:
    static constexpr int kRetry = IDOK;
    static constexpr int kCancel = IDCANCEL;

    // `messageId` is the string-table entry shown (the run sequence uses 2029); `languageId` chooses
    // the template and the texts.
    CErrorHelpDialog(int messageId, std::uint16_t languageId);
    ~CErrorHelpDialog();
    CErrorHelpDialog(const CErrorHelpDialog&) = delete;
    CErrorHelpDialog& operator=(const CErrorHelpDialog&) = delete;

    // kRetry or kCancel; -1 when the window could not be made (logged).
    int show(HWND owner);

  private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND window);
    void close(HWND window, int result);
    std::wstring loadString(int id) const;

    const int messageId_;
    const std::uint16_t languageId_;
    GdiObject<HBRUSH> background_;
    GdiObject<HFONT> font_;
    GdiObject<HFONT> linkFont_;
};

}  // namespace dialogs
