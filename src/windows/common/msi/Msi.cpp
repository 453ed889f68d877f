/*
 * Drives the Windows Installer: installs and removes products, and reads properties from package
 * databases and installed products. A request's properties become a command line, an
 * ActionData::State applies its UI level, log and callback around the one installer call, and
 * handleMsiStatus turns the returned status into a log record or a thrown Error. Those settings
 * apply to the whole process, so requests must run one at a time. Database owns its handle and
 * passes it on by move.
 */
#include "Msi.h"

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <utility>
#include <vector>

#include "text/Resource.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "errors/Sentences.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "msi/MsiStatus.h"
#include "sysinfo/SystemLibraries.h"
#include "tstrings/tstrings.h"

namespace msi {

namespace {

const char kBlanks[] = " \t";

// Doubles the quotes inside a value and encloses it when it holds a blank: say "hi" becomes "say
// ""hi""". An empty value becomes a pair of quotes, so that something follows the equals sign.
std::string quoteValue(const std::string& value) {
    std::string quoted = tstrings::replaceAll(value, "\"", "\"\"");
    if (quoted.empty()) {
        return "\"\"";
    }
    if (quoted.find_first_of(kBlanks) != std::string::npos) {
        return "\"" + quoted + "\"";
    }
    return quoted;
}

// The Windows Installer's own text for a status, from its message library when the system has one.
std::string makeMessage(std::uint32_t status, const std::string& context) {
    // The number goes in first, so the message carries the status even when no text can be added.
    std::string part = "MSI error [" + tstrings::toString(status) + "]";
    // Loaded as data only: its message resources are read and none of its code runs.
    HMODULE library = systemlibraries::loadFromSystemFolder(L"msimsg.dll", LOAD_LIBRARY_AS_DATAFILE);
    if (library) {
        runLogged(MRX_SITE, [&] {
            part +=
                "(" +
                tstrings::toUtf8(StringResource(status, StringResource::kSystemLanguage, library).utf16()) +
                ")";
        });
        FreeLibrary(library);
    } else {
        // Taken before anything else is called, since formatting and logging may change the last
        // error.
        const DWORD code = GetLastError();
        LOG_ERROR(tstrings::format("%s failed with %s", "LoadLibraryExW(msimsg.dll)",
                                   describeSystemError(code).c_str()));
    }
    return joinSentences(context, part);
}

// isInstalled decides what counts as success; a non-zero status it accepts is logged with its
// number in brackets. Any other is thrown as an Error carrying the status. `text` must end with a
// space, because the outcome is appended directly.
void handleMsiStatus(UINT status, std::string text) {
    if (isInstalled(static_cast<MsiStatus>(status))) {
        text += "succeeded";
        if (status != ERROR_SUCCESS) {
            text += " [" + tstrings::toString(static_cast<std::uint32_t>(status)) + "]";
        }
        LOG_INFO(text);
        return;
    }
    text += "failed";
    MRX_THROW_OBJECT(Error(makeMessage(status, text), status));
}

// Forwards the Windows Installer's messages to the request's callback. A failure of the callback must
// not reach the Windows Installer, and answering 0 leaves the message to its own handling.
struct CallbackTrigger {
    // `code` packs the message type in its top byte and message box flags below: 0x01000010 is
    // passed on as 0x01000000 and 0x10. `context` is the pointer given to MsiSetExternalUIW.
    static int WINAPI adapter(LPVOID context, UINT code, LPCWSTR text) {
        runLogged(MRX_SITE, [&] {
            if (context && text) {
                static_cast<Callback*>(context)->message(code & 0xFF000000u, code & 0x00FFFFFFu,
                                                         tstrings::toUtf8(std::wstring(text)));
            }
        });
        return 0;
    }
};

// Closes its MSIHANDLE at the end of the scope; 0 means none. out() does not close a handle
// already held, so it is for an empty object. close is static because Database keeps a raw handle
// and closes it the same way.
class Handle {
  public:
    Handle() = default;
    ~Handle() { close(handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    MSIHANDLE* out() noexcept { return &handle_; }
    MSIHANDLE get() const noexcept { return handle_; }

    static void close(MSIHANDLE handle) noexcept {
        if (handle) {
            const UINT status = MsiCloseHandle(handle);
            if (status != ERROR_SUCCESS) {
                LOG_ERROR(tstrings::format("%s failed with %s", "MsiCloseHandle()",
                                           describeSystemError(status).c_str()));
            }
        }
    }

  private:
    MSIHANDLE handle_ = 0;
};

}  // namespace

ActionData ActionData::installRequest(const std::string& packagePath) {
    ActionData request;
    request.target = packagePath;
    return request;
}

// ReallySuppress keeps the Windows Installer from restarting the machine, or asking to, during the
// removal.
ActionData ActionData::removalRequest(const std::string& productCode) {
    ActionData request;
    request.target = productCode;
    request.properties["REBOOT"] = "ReallySuppress";
    return request;
}

// The extra text goes first and unquoted, the properties after it: extra " X=1 " with REBOOT set
// to ReallySuppress gives "X=1 REBOOT=ReallySuppress". Trimming drops the loop's leading space;
// blanks within a value are protected by its quotes.
std::string ActionData::commandLine() const {
    std::string text;
    for (const auto& property : properties) {
        text += " " + property.first + "=" + quoteValue(property.second);
    }
    text = tstrings::trim(text, kBlanks);
    const std::string extra = tstrings::trim(extraCommandLine, kBlanks);
    if (extra.empty()) {
        return text;
    }
    if (text.empty()) {
        return extra;
    }
    return extra + " " + text;
}

// MsiSetInternalUI returns the level it replaces, which is kept for the destructor. An empty log
// path switches logging off, and a log that cannot be enabled costs only a warning, not the
// installation.
ActionData::State::State(const ActionData& request)
    : previousUiLevel_(MsiSetInternalUI(static_cast<INSTALLUILEVEL>(request.uiLevel), nullptr)),
      hasCallback_(request.callback != nullptr) {
    const UINT logStatus = request.logPath.empty()
                               ? MsiEnableLogA(0, nullptr, 0)
                               : MsiEnableLogA(INSTALLLOGMODE_VERBOSE, request.logPath.c_str(), 0);
    if (logStatus != ERROR_SUCCESS) {
        LOG_WARNING("MsiEnableLog(" << request.logPath << ") failed with " << describeSystemError(logStatus));
    }
    // The mask asks for every message type. The callback is passed as a raw pointer, so it must
    // outlive this State.
    if (hasCallback_) {
        MsiSetExternalUIW(&CallbackTrigger::adapter, 0xFFFFFFFFu, request.callback);
    }
}

// Only the UI level goes back to its earlier value; the callback and the log are simply switched
// off.
ActionData::State::~State() {
    if (hasCallback_) {
        MsiSetExternalUIW(nullptr, 0, nullptr);
    }
    MsiEnableLogA(0, nullptr, 0);
    MsiSetInternalUI(static_cast<INSTALLUILEVEL>(previousUiLevel_), nullptr);
}

void installProduct(const ActionData& request) {
    const std::string commandLine = request.commandLine();
    UINT status;
    {
        // The block ends before the status is judged, so the process settings are already undone
        // when handleMsiStatus logs or throws.
        ActionData::State scope(request);
        status = MsiInstallProductA(request.target.c_str(), commandLine.c_str());
    }
    handleMsiStatus(status, "MsiInstallProduct(" + request.target + ", " + commandLine + ") ");
}

void removeProduct(const ActionData& request) {
    const std::string commandLine = request.commandLine();
    UINT status;
    {
        ActionData::State scope(request);
        // INSTALLSTATE_ABSENT asks for the product to be removed completely; `target` is a product
        // code here, not a path.
        status = MsiConfigureProductExA(request.target.c_str(), INSTALLLEVEL_MAXIMUM, INSTALLSTATE_ABSENT,
                                        commandLine.c_str());
    }
    // 65535 and 2 are the values of INSTALLLEVEL_MAXIMUM and INSTALLSTATE_ABSENT, written out for
    // the record; change them together with the call.
    handleMsiStatus(status, "MsiConfigureProductEx(" + request.target + ", " + tstrings::toString(65535u) +
                                ", " + "2" + ", " + commandLine + ") ");
}

// A failed open throws before handle_ is set, and the destructor of an unfinished object does not
// run, so nothing is closed.
Database::Database(const std::string& path) : path_(path), handle_(0) {
    MSIHANDLE handle = 0;
    const UINT status = MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_READONLY, &handle);
    if (status != ERROR_SUCCESS) {
        MRX_THROW_OBJECT(Error("MsiOpenDatabase(" + path + ", MSIDBOPEN_READONLY) failed", status));
    }
    handle_ = handle;
}

// LocalPackage is the path of the Windows Installer's cached copy, so the original package need
// not be present. Throws when the product code is not known to the installer.
Database Database::fromProduct(const std::string& productCode) {
    return Database(getProductInfo(productCode, "LocalPackage"));
}

// Zeroing the source leaves one owner, so the handle is closed once.
Database::Database(Database&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = 0;
}

Database& Database::operator=(Database&& other) noexcept {
    // Without this check, a self-assignment would close the handle and then lose it.
    if (this != &other) {
        Handle::close(handle_);
        path_ = std::move(other.path_);
        handle_ = other.handle_;
        other.handle_ = 0;
    }
    return *this;
}

Database::~Database() { Handle::close(handle_); }

// Runs a one-column query on the Property table. A property the package lacks gives no row, so
// MsiViewFetch reports a status other than success and an Error is thrown instead of an empty
// value returned. The record is declared after the view and is therefore closed before it.
std::string Database::getProperty(const std::string& name) const {
    const std::string query = "SELECT Value FROM Property WHERE Property = '" + name + "'";
    const std::string where = path_ + ", " + query + ") ";
    Handle view;
    UINT status = MsiDatabaseOpenViewA(handle_, query.c_str(), view.out());
    if (status != ERROR_SUCCESS) {
        MRX_THROW_OBJECT(Error("MsiDatabaseOpenView(" + where + "failed", status));
    }
    status = MsiViewExecute(view.get(), 0);
    if (status != ERROR_SUCCESS) {
        MRX_THROW_OBJECT(Error("MsiViewExecute(" + where + "failed", status));
    }
    Handle record;
    status = MsiViewFetch(view.get(), record.out());
    if (status != ERROR_SUCCESS) {
        MRX_THROW_OBJECT(Error("MsiViewFetch(" + where + "failed", status));
    }
    if (MsiRecordGetFieldCount(record.get()) != 1) {
        MRX_THROW_OBJECT(Error("MsiRecordGetFieldCount(" + where + "returned unexpected value", 0));
    }
    std::vector<char> buffer(20);
    for (;;) {
        // Set anew on each pass, because the call overwrites it with the value's length without
        // the terminator. For 60 characters the first try with 20 fails, 40 > 61 is false, and the
        // buffer grows to 61, room for the terminator included.
        DWORD size = static_cast<DWORD>(buffer.size());
        status = MsiRecordGetStringA(record.get(), 1, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            buffer.resize(buffer.size() * 2 > size + 1 ? buffer.size() * 2 : size + 1);
            continue;
        }
        if (status != ERROR_SUCCESS) {
            MRX_THROW_OBJECT(Error("MsiRecordGetString(" + where + "failed", status));
        }
        MsiViewClose(view.get());
        return std::string(buffer.data(), size);
    }
}

// Grows its buffer as Database::getProperty does: for 38 characters, 40 > 39 holds, so the second
// try has 40 and fits.
std::string getProductInfo(const std::string& productCode, const std::string& property) {
    std::vector<char> buffer(20);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const UINT status = MsiGetProductInfoA(productCode.c_str(), property.c_str(), buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            buffer.resize(buffer.size() * 2 > size + 1 ? buffer.size() * 2 : size + 1);
            continue;
        }
        if (status != ERROR_SUCCESS) {
            MRX_THROW_OBJECT(
                Error("MsiGetProductInfo(" + productCode + ", " + property + ") failed", status));
        }
        return std::string(buffer.data(), size);
    }
}

// For callers that can do without the value: any failure gives an empty string, which cannot be
// told from a property that is empty.
std::string tryGetProductInfo(const std::string& productCode, const std::string& property) noexcept {
    try {
        return getProductInfo(productCode, property);
    } catch (...) {
        return std::string();
    }
}

}  // namespace msi
