#pragma once

#include <string>

// The one way the installer shows a message box: task-modal, no owner window, ANSI texts.
//
// Builds made with tests carry a scripted answer for scenarios that run without a person: when the
// environment variable "QUILL_TEST_MESSAGEBOX_ANSWERS" holds a comma-separated list of button ids
// ("6" or "6,7,1"), each box takes the next id in turn (the last one repeats), is written to the log
// and is not shown; an entry that is not a number answers 0. Release builds always show the box.
struct MessageBoxRequest {
    static constexpr const char* kScriptVariable = "QUILL_TEST_MESSAGEBOX_ANSWERS";

    std::string caption;
    std::string text;
    unsigned buttons = 0;  // MB_OK, MB_YESNO, ...
    unsigned icon = 0;     // MB_ICONERROR, MB_ICONINFORMATION, ...

    // From a string-table entry of the current string language ("" when it cannot be read) or a text.
    MessageBoxRequest& setCaption(unsigned stringId);
    MessageBoxRequest& setCaption(const std::string& value);
    MessageBoxRequest& setText(unsigned stringId);
    MessageBoxRequest& setText(const std::string& value);
    MessageBoxRequest& setButtons(unsigned value);
    MessageBoxRequest& setIcon(unsigned value);

    // Shows the box on the calling thread and waits for it. The answer IDOK to IDNO (1 to 7) is
    // returned as is, any other answer (a failed call included) as 0. Never throws.
    int show() const noexcept;
};
