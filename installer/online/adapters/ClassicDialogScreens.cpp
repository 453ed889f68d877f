#include "ClassicDialogScreens.h"

#include <windows.h>

#include "ErrorHelpDialog.h"
#include "Resource.h"
#include "log/Logger.h"

namespace online {

namespace {

constexpr int kConnectionErrorText = 2029;

}  // namespace

std::uint16_t ClassicDialogScreens::languageId() {
    // The run sequence has chosen the string language by the time it asks for a dialog.
    const auto language = StringResource::language();
    return language != StringResource::kSystemLanguage ? language : messages_.preferredLocale().languageId;
}

bool ClassicDialogScreens::errorHelpDialog(int messageId) {
    dialogs::CErrorHelpDialog dialog(messageId, languageId());
    const int result = dialog.show(GetActiveWindow());
    LOG_INFO("CErrorHelpDialog(" << messageId << ") answered " << result);
    return result == dialogs::CErrorHelpDialog::kRetry;
}

void ClassicDialogScreens::testErrorHelpDialog() { errorHelpDialog(kConnectionErrorText); }

}  // namespace online
