#pragma once

// Dialog templates of the executable in one user-interface language.

#include <windows.h>

#include <cstdint>

namespace dialogs {

// The template `id` in `languageId`, else in its neutral form, else in US English; null when none
// exists (logged). The data lives in the module's image.
const DLGTEMPLATE* findDialogTemplate(unsigned id, std::uint16_t languageId);

}  // namespace dialogs
