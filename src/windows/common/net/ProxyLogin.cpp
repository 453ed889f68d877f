#include "ProxyLogin.h"

#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "log/Logger.h"

namespace net {
namespace {

// Overwrites a secret before its memory goes back to the heap.
void wipe(std::string& secret) noexcept {
    if (!secret.empty()) SecureZeroMemory(&secret[0], secret.size());
    secret.clear();
}

bool queryText(HINTERNET request, DWORD option, std::string& text) {
    std::vector<char> buffer(256);
    DWORD length = static_cast<DWORD>(buffer.size());
    BOOL done = InternetQueryOptionA(request, option, buffer.data(), &length);
    if (!done && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.assign(length + 1, 0);
        length = static_cast<DWORD>(buffer.size());
        done = InternetQueryOptionA(request, option, buffer.data(), &length);
    }
    if (done) text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    SecureZeroMemory(buffer.data(), buffer.size());
    return done != FALSE;
}

void setText(HINTERNET request, DWORD option, const std::string& text) {
    if (!InternetSetOptionA(request, option, const_cast<char*>(text.c_str()),
                            static_cast<DWORD>(text.size())))
        LOG_WARNING("InternetSetOption(" << option << ") failed with " << GetLastError());
}

struct OwnWindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findOwnWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<OwnWindowSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// The dialog's owner: the run's window in front if there is one, else any visible window of the run
// (the download may run behind a page on another thread), else the desktop, which the dialog needs at
// the least.
HWND dialogOwner() {
    const HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &process);
    if (foreground && process == GetCurrentProcessId()) return foreground;
    OwnWindowSearch search{GetCurrentProcessId(), nullptr};
    EnumWindows(&findOwnWindow, reinterpret_cast<LPARAM>(&search));
    return search.found ? search.found : GetDesktopWindow();
}

// The system's own dialog. Its flags let it take the proxy's challenge from the request and keep what the
// user types in the request's handle; a retry is then answered with it.
std::uint32_t systemDialog(void* request) {
    return InternetErrorDlg(dialogOwner(), static_cast<HINTERNET>(request), ERROR_INTERNET_INCORRECT_PASSWORD,
                            FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS |
                                FLAGS_ERROR_UI_FLAGS_GENERATE_DATA,
                            nullptr);
}

}  // namespace

ProxyLogin& ProxyLogin::process() {
    static ProxyLogin login(&systemDialog);
    return login;
}

ProxyLogin::~ProxyLogin() { wipe(password_); }

std::uint32_t ProxyLogin::applyTo(void* request) noexcept {
    const std::lock_guard<std::mutex> hold(lock_);
    if (generation_ != 0) {
        setText(static_cast<HINTERNET>(request), INTERNET_OPTION_PROXY_USERNAME, userName_);
        setText(static_cast<HINTERNET>(request), INTERNET_OPTION_PROXY_PASSWORD, password_);
    }
    return generation_;
}

bool ProxyLogin::answer407(void* request, std::uint32_t& generation) {
    const HINTERNET handle = static_cast<HINTERNET>(request);
    const std::lock_guard<std::mutex> hold(lock_);
    if (generation_ != generation) {
        // Learnt while this request was on its way: no need to ask.
        generation = generation_;
        return true;
    }
    if (!asking_ || declined_) return false;

    LOG_INFO("The proxy asks for a login: showing the proxy credential dialog");
    const std::uint32_t result = dialog_(request);
    if (result != ERROR_INTERNET_FORCE_RETRY) {
        // Cancel (ERROR_CANCELLED; this Wine's dialog answers 0), or no dialog at all: the request keeps
        // its 407, and no other request asks again.
        LOG_INFO("No proxy login was given (the proxy credential dialog answered " << result << ")");
        declined_ = true;
        return false;
    }
    std::string userName;
    std::string password;
    if (!queryText(handle, INTERNET_OPTION_PROXY_USERNAME, userName) ||
        !queryText(handle, INTERNET_OPTION_PROXY_PASSWORD, password)) {
        // The request goes again as a new one, which only a login kept here can reach.
        LOG_WARNING(
            "The login typed into the proxy credential dialog cannot be read back: " << GetLastError());
        wipe(password);
        return false;
    }
    LOG_INFO("A proxy login was given; the run's requests use it from here on");
    wipe(password_);
    userName_ = userName;
    password_ = password;
    wipe(password);
    generation = ++generation_;
    return true;
}

}  // namespace net
