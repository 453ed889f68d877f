#include "MessageBoxRequest.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Resource.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

int normalisedAnswer(int answer) { return (answer >= IDOK && answer <= IDNO) ? answer : 0; }

#ifdef QUILL_SCRIPTED_MESSAGE_BOXES
// Position in the script; a script that differs from the last one seen starts from its beginning.
std::mutex scriptLock;
std::string lastScript;
std::size_t nextAnswer = 0;

// The scripted answer for the next box, or false when the scenario scripts none. An entry that is not
// a number answers -1 (shown as 0), so that a mistyped script never leaves a box waiting for a person.
bool scriptedAnswer(int& answer) {
    char value[256];
    const DWORD length = GetEnvironmentVariableA(MessageBoxRequest::kScriptVariable, value, sizeof(value));
    if (length == 0 || length >= sizeof(value)) return false;
    const std::string script(value, length);
    std::string chosen;
    {
        std::lock_guard<std::mutex> lock(scriptLock);
        if (script != lastScript) {
            lastScript = script;
            nextAnswer = 0;
        }
        const std::vector<std::string> answers = tstrings::split(script, ",");
        chosen = tstrings::trim(answers[std::min(nextAnswer, answers.size() - 1)]);
        ++nextAnswer;
    }
    answer = chosen.empty() ? -1 : 0;
    for (char c : chosen) {
        if (c < '0' || c > '9' || answer > 1000) {
            answer = -1;
            break;
        }
        answer = answer * 10 + (c - '0');
    }
    return true;
}
#endif

}  // namespace

MessageBoxRequest& MessageBoxRequest::setCaption(unsigned stringId) {
    return setCaption(StringResource::string(stringId));
}
MessageBoxRequest& MessageBoxRequest::setCaption(const std::string& value) {
    caption = value;
    return *this;
}
MessageBoxRequest& MessageBoxRequest::setText(unsigned stringId) {
    return setText(StringResource::string(stringId));
}
MessageBoxRequest& MessageBoxRequest::setText(const std::string& value) {
    text = value;
    return *this;
}
MessageBoxRequest& MessageBoxRequest::setButtons(unsigned value) {
    buttons = value;
    return *this;
}
MessageBoxRequest& MessageBoxRequest::setIcon(unsigned value) {
    icon = value;
    return *this;
}

int MessageBoxRequest::show() const noexcept {
    const UINT flags = buttons | icon | MB_TASKMODAL;
#ifdef QUILL_SCRIPTED_MESSAGE_BOXES
    try {
        int answer = 0;
        if (scriptedAnswer(answer)) {
            LOG_INFO("Message box answered by script with " << answer << ": flags 0x" << text::hex << flags
                                                            << ", caption '" << caption << "', text '" << text
                                                            << "'");
            return normalisedAnswer(answer);
        }
    } catch (...) {
        // Only memory exhaustion lands here; the real box is the best that remains.
    }
#endif
    return normalisedAnswer(MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags));
}
