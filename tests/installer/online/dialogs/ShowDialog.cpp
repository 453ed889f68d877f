// Shows one classic dialog in a language until someone closes it, for the scenarios that drive it with
// the window tool and take its screenshots: "dialogs_show <language id, hex> download|error". The
// download dialog gets the reports of a download 40 % done after 12 s (18 s left) from a scripted clock.
// Exit code: the dialog's result.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "online/dialogs/DownloadDialog.h"
#include "online/dialogs/DownloadDialogController.h"
#include "online/dialogs/ErrorHelpDialog.h"
#include "resources/StringIds.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 3) return 100;
    const auto language = static_cast<std::uint16_t>(std::strtoul(__argv[1], nullptr, 16));
    const std::string which = __argv[2];
    INITCOMMONCONTROLSEX controls{sizeof(controls), 0x80FF};
    InitCommonControlsEx(&controls);
    if (which == "error") return dialogs::CErrorHelpDialog(IDS_CONNECTION_ERROR_TEXT, language).show(nullptr);
    if (which != "download") return 101;
    std::uint64_t now = 0;
    dialogs::CDownloadDialog dialog(language, "https://localhost");
    dialogs::DownloadDialogController controller(dialog, [&now] { return now; });
    dialog.setCancelHandler(&controller);
    controller.progress(0, 1000);
    now = 12000;
    controller.progress(400, 1000);
    return dialog.show(nullptr);
}
