#include "WindowHandler.h"

namespace ui {

std::string WindowHandler::getLocale() { return "en"; }

}  // namespace ui
