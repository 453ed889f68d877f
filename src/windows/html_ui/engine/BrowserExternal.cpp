#include "BrowserExternal.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "WindowHandler.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace ui {

namespace {

// Must equal the length of kMethodNames: it bounds both the name search and the accepted ids.
constexpr DISPID kMethodCount = 5;

// Matches whole words in upper case only; without a match `level` keeps the caller's value, which
// log relies on for its default.
bool levelFromWord(const std::string& word, LogLevel& level) {
    static const struct {
        const char* word;
        LogLevel level;
    } kLevels[] = {{"TRACE", LogLevel::Trace},
                   {"INFO", LogLevel::Info},
                   {"WARNING", LogLevel::Warning},
                   {"ERROR", LogLevel::Error}};
    for (const auto& entry : kLevels) {
        if (word == entry.word) {
            level = entry.level;
            return true;
        }
    }
    return false;
}

}  // namespace

BrowserExternal::BrowserExternal(Owner* owner) : owner_(owner) {}

HRESULT BrowserExternal::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG BrowserExternal::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG BrowserExternal::Release() {
    const LONG left = InterlockedDecrement(&references_);
    // The count is returned from the local copy because the object may already be deleted.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT BrowserExternal::GetTypeInfoCount(UINT* count) {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
}

HRESULT BrowserExternal::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT BrowserExternal::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids) return E_INVALIDARG;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // The id is the table index plus one: "log" at index 2 gives 3. Case matters, and an
        // unknown name fails the call while the remaining names are still looked up.
        for (DISPID method = 0; method < kMethodCount; ++method) {
            if (names[i] && wcscmp(names[i], kMethodNames[method]) == 0) {
                ids[i] = method + 1;
                break;
            }
        }
        if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT BrowserExternal::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                EXCEPINFO*, UINT* argumentError) {
    if (!(flags & DISPATCH_METHOD)) return E_FAIL;
    if (id < 1 || id > kMethodCount) return DISP_E_MEMBERNOTFOUND;
    if (parameters && parameters->cNamedArgs > 0) return DISP_E_NONAMEDARGS;

    std::vector<std::string> arguments;
    if (parameters && parameters->cArgs > 0) {
        if (!parameters->rgvarg) return E_INVALIDARG;
        // Arguments are stored last first.
        for (UINT position = parameters->cArgs; position-- > 0;) {
            VARIANT text;
            VariantInit(&text);
            if (FAILED(VariantChangeType(&text, &parameters->rgvarg[position], VARIANT_ALPHABOOL, VT_BSTR))) {
                if (argumentError) *argumentError = position;
                return DISP_E_TYPEMISMATCH;
            }
            arguments.push_back(text.bstrVal
                                    ? tstrings::toUtf8(std::wstring(text.bstrVal, SysStringLen(text.bstrVal)))
                                    : std::string());
            VariantClear(&text);
        }
    }
    if (result) VariantInit(result);
    runLogged(MRX_SITE, [&] { callMethod(id, arguments, result); });
    return S_OK;
}

WindowHandler* BrowserExternal::handler() const { return owner_ ? owner_->windowHandler() : nullptr; }

void BrowserExternal::callMethod(DISPID id, const std::vector<std::string>& arguments, VARIANT* result) {
    WindowHandler* target = handler();
    switch (id) {
        case kGetLocale: {
            const std::string locale = target ? target->getLocale() : std::string("en");
            if (result) {
                result->vt = VT_BSTR;
                // The caller of Invoke owns this string and frees it with the result.
                result->bstrVal = SysAllocString(tstrings::toUtf16(locale).c_str());
            }
            break;
        }
        case kNotify:
            // With no handler the call is dropped, even when it has no arguments. Otherwise
            // notify("ready", "1") passes "ready" first and {"1"} as the list.
            if (!target) break;
            if (arguments.empty()) MRX_THROW(std::runtime_error, "external.notify: no parameters specified");
            target->notify(arguments.front(),
                           std::vector<std::string>(arguments.begin() + 1, arguments.end()));
            break;
        case kSetWindowProp:
            if (!target) break;
            if (arguments.empty())
                MRX_THROW(std::runtime_error, "external.setWindowProp: no parameters specified");
            target->setWindowProp(arguments.front(),
                                  std::vector<std::string>(arguments.begin() + 1, arguments.end()));
            break;
        case kLog:
            log(arguments);
            break;
        case kDelay:
            delay(arguments);
            break;
        default:
            break;
    }
}

void BrowserExternal::log(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        LOG_ERROR("empty message");
        return;
    }
    LogLevel level = LogLevel::Error;
    // A leading level word is consumed: ("INFO", "a", "b") logs "ab" as Info, while ("a", "b")
    // logs "ab" as Error.
    std::size_t first = levelFromWord(arguments.front(), level) ? 1 : 0;
    std::string message;
    for (std::size_t i = first; i < arguments.size(); ++i) message += arguments[i];
    LOG_AT(level, message);
}

void BrowserExternal::delay(const std::vector<std::string>& arguments) {
    long milliseconds = 0;
    if (!arguments.empty()) {
        const char* text = arguments.front().c_str();
        char* stop = nullptr;
        errno = 0;
        milliseconds = std::strtol(text, &stop, 10);
        if (stop == text || errno == ERANGE) {
            if (stop == text) milliseconds = 0;
            LOG_ERROR("cannot get parameter value (" << arguments.front()
                                                     << "): not a number of milliseconds");
        }
    }
    if (milliseconds < 0) milliseconds = 0;
    if (milliseconds > kMaxDelayMilliseconds) milliseconds = kMaxDelayMilliseconds;
    Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace ui
