#include "DialogTemplate.h"

#include "log/Logger.h"

namespace dialogs {

const DLGTEMPLATE* findDialogTemplate(unsigned id, std::uint16_t languageId) {
    // The explicit language matters: under Wine the thread's UI language does not steer the loader.
    const WORD candidates[] = {languageId, MAKELANGID(PRIMARYLANGID(languageId), SUBLANG_NEUTRAL),
                               MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};
    for (const WORD language : candidates) {
        HRSRC found =
            FindResourceExW(nullptr, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(id), language);
        if (!found) continue;
        HGLOBAL loaded = LoadResource(nullptr, found);
        if (!loaded) continue;
        if (const void* data = LockResource(loaded)) return static_cast<const DLGTEMPLATE*>(data);
    }
    LOG_ERROR("cannot find dialog template " << id << " for language " << languageId);
    return nullptr;
}

}  // namespace dialogs
