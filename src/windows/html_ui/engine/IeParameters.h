#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace ui {

// One event argument as log text: "EMPTY", "NULL", a string in double quotes, a reference as the
// value it refers to, anything else as its text form; "<unknown>" (with a WARNING naming `position`)
// when it has none.
std::string getParamString(const VARIANT& value, unsigned position);

// The event's arguments in the order they are stored (last declared first), joined with ",".
std::string getParamsString(const DISPPARAMS* parameters);

// The text of a string argument, also when passed by reference; "" for anything else.
std::string variantText(const VARIANT& value);

}  // namespace ui
