/*
 * Supplies the default page locale, read anew from the default dialog context on each call.
 */
#include "WindowHandler.h"

#include "DialogContext.h"

namespace ui {

std::string WindowHandler::getLocale() { return DialogContext::defaultContext().locale; }

}  // namespace ui
