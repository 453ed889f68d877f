#include "ClassicDialogScreens.h"

#include <windows.h>

#include "online/dialogs/ErrorHelpDialog.h"
#include "log/Logger.h"

namespace online {

namespace {

constexpr int kConnectionErrorText = 2029;

}  // namespace

bool ClassicDialogScreens::errorHelpDialog(int messageId, const UiLocale& locale) {
    dialogs::CErrorHelpDialog dialog(messageId, locale.languageId);
    const int result = dialog.show(GetActiveWindow());
    LOG_INFO("CErrorHelpDialog(" << messageId << ") answered " << result);
    return result == dialogs::CErrorHelpDialog::kRetry;
}

void ClassicDialogScreens::testErrorHelpDialog(const UiLocale& locale) {
    errorHelpDialog(kConnectionErrorText, locale);
}

}  // namespace online
