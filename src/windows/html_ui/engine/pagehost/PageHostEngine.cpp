#include "PageHostEngine.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "PageHostChannel.h"
#include "tstrings/tstrings.h"

namespace ui {

namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr const wchar_t* kWakeClass = L"QuillPageHostEvents";
// The status the system browser reports for a resource it cannot find.
constexpr std::int32_t kResourceNotFound = static_cast<std::int32_t>(0x800C0005u);
constexpr std::int32_t kConnectionLost = static_cast<std::int32_t>(0x800C0007u);

// Reads a field such as "n:42": the first character picks the type and the value starts at the
// third. An empty field or an unknown type gives an empty Variant.
Variant typedValue(const std::string& field) {
    const std::string value = field.size() >= 2 ? field.substr(2) : std::string();
    switch (field.empty() ? '?' : field[0]) {
        case 's':
            return Variant::fromText(value);
        case 'n': {
            const double number = std::strtod(value.c_str(), nullptr);
            // Numbers without a fraction are passed as integers: "n:3" becomes the integer 3,
            // "n:2.5" stays a double.
            const long whole = static_cast<long>(number);
            return static_cast<double>(whole) == number ? Variant::fromInt(whole)
                                                        : Variant::fromDouble(number);
        }
        case 'b':
            return Variant::fromBool(value == "1");
        case 'z':
            return Variant::null();
        default:
            return Variant();
    }
}

}  // namespace

int PageHostEngine::configuredPort() {
    const char* text = std::getenv(kPortVariable);
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The whole text has to be a number: "8080x" stops at the x and gives 0, and so does text
    // without digits.
    if (*end != '\0' || port < 1 || port > 65535) return 0;
    return static_cast<int>(port);
}

PageHostEngine::PageHostEngine(BrowserEngineEvents& events, int port) : events_(events), port_(port) {}

// Harmless after an earlier destroy, which leaves both the channel and the window null.
PageHostEngine::~PageHostEngine() { destroy(); }

bool PageHostEngine::create(HWND, const RECT& rectangle) {
    try {
        channel_ = std::make_unique<pagehost::PageHostChannel>(port_);
    } catch (const std::exception& error) {
        LOG_ERROR("CreateInstance failed with " << error.what());
        return false;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &PageHostEngine::wakeWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWakeClass;
    RegisterClassW(&windowClass);  // a second registration fails harmlessly
    // A message-only window is never shown; it exists so that the reader's posts are handled on
    // the thread that runs create.
    wakeWindow_ =
        CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!wakeWindow_) {
        LOG_ERROR("CreateWindow failed with " << GetLastError());
        channel_.reset();
        return false;
    }
    // The window procedure finds its engine through this value, so it is set before the channel
    // learns of the window.
    SetWindowLongPtrW(wakeWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    channel_->setWakeWindow(wakeWindow_, kWakeMessage);
    setRect(rectangle);
    return true;
}

void PageHostEngine::navigate(const std::wstring& address) {
    const std::string text = tstrings::toUtf8(address);
    if (!channel_ || !channel_->send({"navigate", text, locale()})) {
        MRX_THROW(std::runtime_error, "webBrowser->Navigate failed");
    }
    // Kept until the page completes or fails, so that a connection lost in between can be reported
    // as a failed navigation to this address.
    pendingNavigation_ = text;
}

Variant PageHostEngine::evaluate(const std::string& script) {
    if (!channel_) MRX_THROW(std::logic_error, "object is not created");
    // A handler run during the wait may call evaluate again; separate ids keep the two replies
    // apart.
    const std::string id = std::to_string(nextId_++);
    std::vector<std::string> reply;
    if (!channel_->send({"eval", id, script}) ||
        !channel_->waitReply(id, reply, kScriptTimeoutMilliseconds, [this] { drain(); })) {
        LOG_ERROR("script->Invoke failed with no answer from the page host");
        MRX_THROW(std::runtime_error, "JScript execution error");
    }
    // result <id> ok <type> <value> | result <id> error <message>
    if (reply.size() < 4 || reply[2] != "ok") {
        LOG_ERROR("script->Invoke failed with "
                  << (reply.size() >= 4 ? reply[3] : std::string("a malformed reply")));
        MRX_THROW(std::runtime_error, "JScript execution error");
    }
    // Joined into the form typedValue reads: "result", "7", "ok", "n", "42" becomes "n:42". A
    // missing value counts as empty text.
    return typedValue(reply[3] + ":" + (reply.size() >= 5 ? reply[4] : std::string()));
}

void PageHostEngine::setRect(const RECT& rectangle) {
    if (channel_) {
        // Only the size is sent; the position is dropped. A rectangle from 10 to 650 across gives
        // a width of 640.
        channel_->send({"resize", std::to_string(rectangle.right - rectangle.left),
                        std::to_string(rectangle.bottom - rectangle.top)});
    }
}

void PageHostEngine::setFocus() {
    if (channel_) channel_->send({"focus"});
}

// Claims no message, as there is no browser window in this process to pass keys to.
bool PageHostEngine::translateAccelerator(MSG&) { return false; }

void PageHostEngine::destroy() {
    pendingExternal_.clear();
    if (channel_) {
        channel_->send({"close"});
        channel_.reset();
    }
    if (wakeWindow_) {
        SetWindowLongPtrW(wakeWindow_, GWLP_USERDATA, 0);
        DestroyWindow(wakeWindow_);
        wakeWindow_ = nullptr;
    }
}

LRESULT CALLBACK PageHostEngine::wakeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeMessage) {
        // One wake empties the whole queue, so the messages posted for the other events may find
        // nothing left to do.
        if (auto* self = reinterpret_cast<PageHostEngine*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            self->drain();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PageHostEngine::drain() {
    if (!pendingExternal_.empty() && events_.hostObject()) callExternal({});
    std::vector<std::string> event;
    while (channel_ && channel_->popEvent(event)) {
        runLogged(MRX_SITE, [&] { dispatch(event); });
    }
}

void PageHostEngine::dispatch(const std::vector<std::string>& event) {
    const std::string& kind = event[0];
    if (kind == "before-navigate" && event.size() >= 3) {
        const bool cancel = events_.onBeforeNavigate(event[2]);
        if (channel_) channel_->send({"decision", event[1], cancel ? "1" : "0"});
    } else if (kind == "document-complete" && event.size() >= 2) {
        pendingNavigation_.clear();
        if (!pendingExternal_.empty() && events_.hostObject()) callExternal({});
        events_.onDocumentComplete(event[1]);
    } else if (kind == "navigate-error" && event.size() >= 3) {
        pendingNavigation_.clear();
        const std::int32_t status = event[2] == "404" ? kResourceNotFound : std::atoi(event[2].c_str());
        events_.onNavigateError(event[1], status, "\"" + event[1] + "\"," + std::to_string(status));
    } else if (kind == "script-error") {
        std::string parameters;
        for (std::size_t i = 1; i < event.size(); ++i)
            parameters += (i > 1 ? "," : "") + ("\"" + event[i] + "\"");
        events_.onScriptError(parameters);
    } else if (kind == "new-window" && event.size() >= 2) {
        events_.onNewWindow(event[1]);
    } else if (kind == "external" && event.size() >= 2) {
        callExternal(event);
    } else if (kind == "disconnected") {
        LOG_ERROR("The page host closed the connection");
        if (!pendingNavigation_.empty()) {
            const std::string address = pendingNavigation_;
            pendingNavigation_.clear();
            events_.onNavigateError(address, kConnectionLost, "\"" + address + "\",page host gone");
        }
    }
}

// A call the page makes before the host object is there waits for it, so that none is lost and they
// all reach the host in the order the page made them. An empty event only delivers the waiting ones.
void PageHostEngine::callExternal(const std::vector<std::string>& event) {
    IDispatch* host = events_.hostObject();
    if (!host) {
        if (!event.empty()) pendingExternal_.push_back(event);
        return;
    }
    while (!pendingExternal_.empty()) {
        const std::vector<std::string> waiting = std::move(pendingExternal_.front());
        pendingExternal_.pop_front();
        runLogged(MRX_SITE, [&] { invokeExternal(host, waiting); });
    }
    if (!event.empty()) invokeExternal(host, event);
}

// The page's call goes through the host object's own GetIDsOfNames and Invoke, as the system browser
// would make it: arguments typed as the page passed them (s: text, n: number, b: boolean, z: null).
void PageHostEngine::invokeExternal(IDispatch* host, const std::vector<std::string>& event) {
    std::wstring name = tstrings::toUtf16(event[1]);
    LPOLESTR names[] = {&name[0]};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(host->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        LOG_WARNING("window.external has no method " << event[1]);
        return;
    }
    std::vector<Variant> arguments;
    for (std::size_t i = event.size(); i-- > 2;) arguments.push_back(typedValue(event[i]));
    std::vector<VARIANT> raw;
    for (Variant& argument : arguments) raw.push_back(*argument.get());
    DISPPARAMS parameters = {raw.empty() ? nullptr : raw.data(), nullptr, static_cast<UINT>(raw.size()), 0};
    Variant result;
    UINT argumentError = 0;
    const HRESULT status = host->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                                        result.get(), nullptr, &argumentError);
    if (FAILED(status)) LOG_WARNING("window.external." << event[1] << " failed with " << text::hex << status);
}

// Asks the host object by name, as a page script would. With no host, no such method or a failed
// call the answer is "en"; the result of a successful call is used as it is, even when empty.
std::string PageHostEngine::locale() {
    IDispatch* host = events_.hostObject();
    if (!host) return "en";
    wchar_t method[] = L"getLocale";
    LPOLESTR names[] = {method};
    DISPID id = DISPID_UNKNOWN;
    Variant result;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    if (FAILED(host->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) ||
        FAILED(host->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, result.get(), nullptr,
                            nullptr))) {
        return "en";
    }
    return result.text();
}

}  // namespace ui
