#include "IeEngine.h"

#include <exdispid.h>
#include <mshtml.h>

#include <stdexcept>

#include "errors/ComError.h"
#include "IeParameters.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace ui {

namespace {

#define LOG_COM_FAILURE(what, result) LOG_ERROR((what) << " failed with " << describeComError(result))

// The event id that handleEvent passes on as a script error.
constexpr DISPID kHtmlWindowError = 1002;

// Events the control has no use for; they succeed.
bool isIgnoredEvent(DISPID id) {
    // Listing an id here only changes the answer from DISP_E_MEMBERNOTFOUND to success;
    // handleEvent handles its own ids before asking.
    switch (id) {
        case DISPID_WINDOWRESIZE:
        case DISPID_WINDOWACTIVATE:
        case DISPID_TITLECHANGE:
        case DISPID_FRAMEBEFORENAVIGATE:
        case DISPID_FRAMENAVIGATECOMPLETE:
        case DISPID_FRAMENEWWINDOW:
        case DISPID_NAVIGATECOMPLETE2:
        case DISPID_ONVISIBLE:
        case DISPID_WINDOWCLOSING:
        case DISPID_CLIENTTOHOSTWINDOW:
        case -609:
            return true;
        default:
            return false;
    }
}

void setCancel(VARIANT& cancel) {
    // The cancel flag is an output argument passed by reference, so it is written through the
    // pointer. Automation's true is VARIANT_TRUE (-1), not 1. An argument of another type is left
    // alone and nothing is cancelled.
    if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal) *cancel.pboolVal = VARIANT_TRUE;
}

}  // namespace

// One object answers for the container roles the control asks about: client site, in-place site,
// frame, view sink, event sink and UI handler. Most callbacks merely succeed, because the host has
// no menus, toolbars or status bar to manage. Some return values do matter: S_OK from
// ShowContextMenu tells the browser that the host dealt with the menu, so its own one does not
// appear. The object lives by its reference count and must not be deleted directly.
class IeSite : public IOleClientSite,
               public IOleInPlaceSite,
               public IOleInPlaceFrame,
               public IAdviseSink,
               public IDispatch,
               public IDocHostUIHandler {
  public:
    explicit IeSite(BrowserEngineEvents& events) : events_(&events) {}

    // From here on events reach nobody: navigations and new windows are cancelled and the page
    // gets no external object.
    void detach() noexcept { events_ = nullptr; }
    // IeEngine::create fills in the owner and rectangle before activation, because the control
    // asks for them from within that call.
    HWND owner = nullptr;
    RECT rectangle = {0, 0, 0, 0};
    // Follows the control's own activate and deactivate callbacks; IeEngine::setFocus reads it to
    // avoid activating twice.
    bool uiActive = false;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Each base has its own vtable pointer, so the cast must match the requested interface.
        // IUnknown has to give the same pointer each time, as COM compares objects by it; the
        // client site base is the one chosen. IOleWindow is a base of both the in-place site and
        // the frame, and the site answers for it.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *object = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceSite) || IsEqualIID(iid, IID_IOleWindow)) {
            *object = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceFrame) || IsEqualIID(iid, IID_IOleInPlaceUIWindow)) {
            *object = static_cast<IOleInPlaceFrame*>(this);
        } else if (IsEqualIID(iid, IID_IAdviseSink)) {
            *object = static_cast<IAdviseSink*>(this);
        } else if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
            *object = static_cast<IDispatch*>(this);
        } else if (IsEqualIID(iid, IID_IDocHostUIHandler)) {
            *object = static_cast<IDocHostUIHandler*>(this);
        } else {
            return E_NOINTERFACE;
        }
        // The caller receives its own reference and has to release it.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the object may be gone by the time it is
        // returned.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        // Out pointers are nulled even on failure, so that a caller can't pick up a stale value.
        if (moniker) *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
        if (container) *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return S_OK; }

    // IOleWindow (shared by the in-place site and frame)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        // The control takes this window as the parent of its own when it is activated in place.
        if (!window) return E_INVALIDARG;
        *window = owner;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override {
        uiActive = true;
        return S_OK;
    }
    // Called during in-place activation to learn where the control goes. The frame is handed out
    // with a reference of its own, which the caller releases. A null document window means that
    // the frame is also the document window. Position and clip are the same rectangle, so no part
    // of the control is clipped away.
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !document || !position || !clip || !info) return E_INVALIDARG;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        *document = nullptr;
        *position = rectangle;
        *clip = rectangle;
        info->fMDIApp = FALSE;
        info->hwndFrame = owner;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override {
        uiActive = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow / IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    // The frame has no room for toolbars, so a request for border space is refused.
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE says that the key was not used here, so its normal handling goes on.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IAdviseSink
    void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override {}
    void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
    void STDMETHODCALLTYPE OnSave() override {}
    void STDMETHODCALLTYPE OnClose() override {}

    // IDispatch: the browser's events
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    // Names need no lookup: the browser fires its events by numeric id straight into Invoke.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                                     EXCEPINFO*, UINT*) override;

    // IDocHostUIHandler
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
        if (!info) return E_INVALIDARG;
        info->cbSize = 20;
        // DIALOG turns off text selection in the page, NO3DBORDER drops the sunken edge, THEME
        // draws controls in the visual style and DPI_AWARE lets the page follow the screen's
        // scaling.
        info->dwFlags =
            DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_THEME | DOCHOSTUIFLAG_DPI_AWARE;
        info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                     IOleInPlaceUIWindow*) override {
        // S_OK tells the browser that the host provides its own menus and toolbars, so it adds
        // none.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    // A null path with S_FALSE keeps the browser on its default registry settings.
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override {
        if (!key) return E_INVALIDARG;
        *key = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override {
        if (!target) return E_INVALIDARG;
        *target = nullptr;
        return E_NOTIMPL;
    }
    // Supplies what page script sees as window.external. The host object is borrowed from the
    // events object, so a reference is added for the caller, who releases it.
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override {
        if (!external) return E_INVALIDARG;
        *external = events_ ? events_->hostObject() : nullptr;
        if (!*external) return S_FALSE;
        (*external)->AddRef();
        return S_OK;
    }
    // Declining leaves the address as it is.
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) override {
        if (!translated) return E_INVALIDARG;
        *translated = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** filtered) override {
        if (!filtered) return E_INVALIDARG;
        *filtered = nullptr;
        return E_NOTIMPL;
    }

  private:
    // Private, so that the object can be destroyed only through Release and cannot be placed on
    // the stack.
    virtual ~IeSite() = default;
    HRESULT handleEvent(DISPID id, DISPPARAMS& parameters);

    // Starts at 1 for the creator; ~IeEngine gives that reference back.
    volatile LONG references_ = 1;
    // Not owned; null once detached, so it is tested before each use.
    BrowserEngineEvents* events_;
};

HRESULT IeSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    DISPPARAMS& arguments = parameters ? *parameters : none;
    return loggedOr(MRX_SITE, S_OK, [&] { return handleEvent(id, arguments); });
}

HRESULT IeSite::handleEvent(DISPID id, DISPPARAMS& parameters) {
    // Automation passes arguments in reverse. For the seven of BEFORENAVIGATE2, the cancel flag
    // declared last is argument[0], the address declared second is argument[5] and the browser is
    // argument[6].
    VARIANT* argument = parameters.rgvarg;  // last declared first
    // A missing array counts as zero arguments, so the checks below also guard the indexing.
    const UINT count = argument ? parameters.cArgs : 0;
    switch (id) {
        case DISPID_BEFORENAVIGATE2:  // (browser, address, flags, target, post data, headers, cancel)
            if (count >= 7) {
                // Without an events object the navigation is cancelled, so a detached site loads
                // nothing more.
                const bool cancel = !events_ || events_->onBeforeNavigate(variantText(argument[5]));
                if (cancel) setCancel(argument[0]);
            }
            return S_OK;
        case DISPID_DOCUMENTCOMPLETE:  // (browser, address)
            if (events_) events_->onDocumentComplete(count >= 1 ? variantText(argument[0]) : std::string());
            return S_OK;
        case DISPID_NAVIGATEERROR: {  // (browser, address, frame, status, cancel)
            // Taken before the cancel flag is written, so that the text shows the arguments as
            // they arrived.
            const std::string text = getParamsString(&parameters);
            if (count >= 5) setCancel(argument[0]);  // no error page of the browser's own
            std::int32_t status = 0;
            if (count >= 5) {
                VARIANT plain;
                VariantInit(&plain);
                // The status may come by reference or in another numeric type. Converting into a
                // separate variant yields a plain number and leaves the browser's argument alone;
                // if that fails, the status stays 0.
                if (SUCCEEDED(VariantChangeType(&plain, &argument[1], 0, VT_I4))) status = plain.lVal;
                VariantClear(&plain);
            }
            if (events_)
                events_->onNavigateError(count >= 5 ? variantText(argument[3]) : std::string(), status, text);
            return S_OK;
        }
        case kHtmlWindowError:
            if (events_) events_->onScriptError(getParamsString(&parameters));
            return S_OK;
        case DISPID_NEWWINDOW2:  // (new browser, cancel)
            // This event carries no address, so the handler gets an empty one. A detached site
            // refuses the window.
            if (count >= 2 && (!events_ || events_->onNewWindow(std::string()))) setCancel(argument[0]);
            return S_OK;
        case DISPID_NEWWINDOW3:  // (new browser, cancel, flags, context address, address)
            // With five arguments the address, declared last, is argument[0] and the cancel flag,
            // declared second, is argument[3].
            if (count >= 5 && (!events_ || events_->onNewWindow(variantText(argument[0]))))
                setCancel(argument[3]);
            return S_OK;
        default:
            return isIgnoredEvent(id) ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
}

// The site is born with one reference, which belongs to the engine.
IeEngine::IeEngine(BrowserEngineEvents& events) : site_(new IeSite(events)) {}

IeEngine::~IeEngine() {
    // The control is closed first, while its events can still be delivered. Detaching then cuts
    // the link to the events object, which matters if the control has kept a reference and the
    // site survives the Release.
    destroy();
    site_->detach();
    site_->Release();
}

// Several bases lead to IUnknown, so the cast has to name one; it is the same one QueryInterface
// uses. No reference is added for the caller.
IUnknown* IeEngine::site() { return static_cast<IOleClientSite*>(site_); }

// Returns false with a logged reason instead of throwing. When a step after obtaining the browser
// fails, browser_ stays set; destroy or the next create releases it.
bool IeEngine::create(HWND owner, const RECT& rectangle) {
    site_->owner = owner;
    site_->rectangle = rectangle;
    if (browser_) {
        browser_->Release();
        browser_ = nullptr;
    }
    IUnknown* unknown = nullptr;
    HRESULT result = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_ALL, IID_IUnknown,
                                      reinterpret_cast<void**>(&unknown));
    // The object is put into the running state before its browser interface is requested.
    if (SUCCEEDED(result)) result = OleRun(unknown);
    if (SUCCEEDED(result))
        result = unknown->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_));
    // QueryInterface gave browser_ a reference of its own, so the first pointer is no longer
    // needed, whether or not the query succeeded.
    if (unknown) unknown->Release();
    if (FAILED(result)) {
        LOG_COM_FAILURE("CreateInstance", result);
        if (browser_) browser_->Release();
        browser_ = nullptr;
        return false;
    }
    IOleObject* oleObject = nullptr;
    if (FAILED(browser_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject))) ||
        !oleObject) {
        LOG_ERROR("webBrowser -> OleObject");
        return false;
    }
    bool created = false;
    // A loop that runs once: each break skips the remaining steps but still reaches the release of
    // oleObject.
    do {
        // The site must be known before activation, since the control asks it for its window and
        // rectangle then.
        if (FAILED(result = oleObject->SetClientSite(static_cast<IOleClientSite*>(site_)))) {
            LOG_COM_FAILURE("OleObject->SetClientSite", result);
            break;
        }
        if (FAILED(result = oleObject->SetHostNames(L"containerApp", L"containerObj"))) {
            LOG_COM_FAILURE("OleObject->SetHostNames", result);
            break;
        }
        // Marks the object as embedded, so that OLE counts its references properly for a contained
        // object.
        if (FAILED(result = OleSetContainedObject(oleObject, TRUE))) {
            LOG_COM_FAILURE("OleSetContainedObject", result);
            break;
        }
        IViewObject* view = nullptr;
        result = browser_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view));
        if (SUCCEEDED(result)) {
            result = view->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink*>(site_));
            view->Release();
        }
        // Covers both a missing view interface and a refused SetAdvise.
        if (FAILED(result)) {
            LOG_COM_FAILURE("viewObject->SetAdvise", result);
            break;
        }
        RECT place = rectangle;
        // This creates the control's window inside the owner and calls back into the site before
        // it returns.
        if (FAILED(result = oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr,
                                              static_cast<IOleClientSite*>(site_), 0, owner, &place))) {
            LOG_COM_FAILURE("DoVerb(OLEIVERB_INPLACEACTIVATE)", result);
            break;
        }
        // Only a control whose events are connected counts as created: without them nobody would
        // learn that a page had loaded or failed. adviseBrowser logs its own failures. The
        // property results below are ignored, so a refused setting does not fail the creation.
        if (SUCCEEDED(adviseBrowser(true))) {
            browser_->put_MenuBar(VARIANT_FALSE);
            browser_->put_AddressBar(VARIANT_FALSE);
            browser_->put_StatusBar(VARIANT_FALSE);
            browser_->put_ToolBar(VARIANT_FALSE);
            browser_->put_RegisterAsBrowser(VARIANT_FALSE);
            // Keeps files dropped on the page from being opened by the browser.
            browser_->put_RegisterAsDropTarget(VARIANT_FALSE);
            browser_->put_Visible(VARIANT_TRUE);
            created = true;
        }
    } while (false);
    oleObject->Release();
    return created;
}

// Connects the site to the browser's event source or disconnects it; both directions need the same
// connection point. cookie_ identifies the connection, and destroy takes a nonzero value as the
// sign that one exists.
HRESULT IeEngine::adviseBrowser(bool advise) {
    if (!browser_) return E_FAIL;
    IConnectionPointContainer* container = nullptr;
    if (FAILED(
            browser_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
        !container) {
        LOG_ERROR("cannot get CP container");
        return E_FAIL;
    }
    IConnectionPoint* point = nullptr;
    HRESULT result = container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point);
    container->Release();
    if (FAILED(result)) {
        LOG_COM_FAILURE("FindConnectionPoint", result);
        return result;
    }
    if (advise) {
        result = point->Advise(static_cast<IDispatch*>(site_), &cookie_);
        if (FAILED(result)) LOG_COM_FAILURE("Advise", result);
    } else {
        result = point->Unadvise(cookie_);
        if (FAILED(result)) LOG_COM_FAILURE("Unadvise", result);
        // Forgotten even when Unadvise fails, so that it is not tried again with the same cookie.
        cookie_ = 0;
    }
    point->Release();
    return result;
}

// Starts the navigation only. Whether the page loads is reported later through the document
// complete or navigate error event; an exception means that it could not even be started.
void IeEngine::navigate(const std::wstring& address) {
    if (!browser_) MRX_THROW(std::runtime_error, "webBrowser->Navigate failed");
    BSTR url = SysAllocString(address.c_str());
    VARIANT flags;
    VariantInit(&flags);
    flags.vt = VT_I4;
    // Keeps the page out of the browser's history list.
    flags.lVal = navNoHistory;
    // An empty variant stands for each optional argument left out: target frame, post data and
    // headers.
    VARIANT empty;
    VariantInit(&empty);
    const HRESULT result = browser_->Navigate(url, &flags, &empty, &empty, &empty);
    // Freed before the result is tested, so the throw below can't leak it.
    SysFreeString(url);
    if (FAILED(result)) {
        LOG_COM_FAILURE("Navigate", result);
        MRX_THROW(std::runtime_error, "webBrowser->Navigate failed");
    }
}

// Runs the text through the page's own eval, reached by way of the document and its script object,
// and returns what eval returns. Having no control is a logic_error; a page without a document or
// a failing script is a runtime_error, with the details only in the log.
Variant IeEngine::evaluate(const std::string& script) {
    if (!browser_) MRX_THROW(std::logic_error, "object is not created");
    Variant value;
    IDispatch* documentDispatch = nullptr;
    IHTMLDocument2* document = nullptr;
    IDispatch* scriptObject = nullptr;
    HRESULT result = browser_->get_Document(&documentDispatch);
    bool evaluated = false;
    // The call may succeed and still give no document, so the pointer is tested as well. In this
    // chain each step runs only if the one before it succeeded.
    if (FAILED(result) || !documentDispatch) {
        LOG_COM_FAILURE("webBrowser->getDocument(Disp)", result);
    } else if (FAILED(result = documentDispatch->QueryInterface(IID_IHTMLDocument2,
                                                                reinterpret_cast<void**>(&document)))) {
        LOG_COM_FAILURE("webBrowser->getDocument(HTMLDoc)", result);
    } else if (FAILED(result = document->get_Script(&scriptObject)) || !scriptObject) {
        LOG_COM_FAILURE("doc->getScript()", result);
    } else {
        // A writable array, because GetIDsOfNames takes non-const strings.
        wchar_t evalName[] = L"eval";
        LPOLESTR names[] = {evalName};
        DISPID evalId = DISPID_UNKNOWN;
        if (FAILED(result =
                       scriptObject->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &evalId))) {
            LOG_COM_FAILURE("script->getIDsOfNames", result);
        } else {
            Variant text = Variant::fromText(script);
            // The parameters point at the variant inside text, which therefore has to live until
            // Invoke returns. With a single argument the reversed order makes no difference.
            DISPPARAMS parameters = {text.get(), nullptr, 1, 0};
            EXCEPINFO exception = {};
            UINT argumentError = 0;
            result = scriptObject->Invoke(evalId, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD,
                                          &parameters, value.get(), &exception, &argumentError);
            if (FAILED(result)) {
                LOG_COM_FAILURE("script->Invoke", result);
            } else {
                evaluated = true;
            }
            // The structure starts zeroed and SysFreeString accepts null, so this works whether or
            // not the script filled in the error.
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
        }
    }
    // All three pointers start as null, so whichever steps were reached are undone here before the
    // throw.
    if (scriptObject) scriptObject->Release();
    if (document) document->Release();
    if (documentDispatch) documentDispatch->Release();
    if (!evaluated) MRX_THROW(std::runtime_error, "JScript execution error");
    return value;
}

void IeEngine::setRect(const RECT& rectangle) {
    // Remembered even without a control, for GetWindowContext and setFocus to use later.
    site_->rectangle = rectangle;
    if (!browser_) return;
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(browser_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) &&
        inPlace) {
        // Position and clip are again the same, as in GetWindowContext.
        const HRESULT result = inPlace->SetObjectRects(&rectangle, &rectangle);
        if (FAILED(result)) LOG_COM_FAILURE("SetObjectRects", result);
        inPlace->Release();
    }
}

// Works in three steps: activate the control's UI if it is not active yet, tell it that its frame
// window is active, then move the keyboard focus into its window.
void IeEngine::setFocus() {
    if (!browser_) return;
    if (!site_->uiActive) {
        IOleObject* oleObject = nullptr;
        if (SUCCEEDED(browser_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject))) &&
            oleObject) {
            RECT place = site_->rectangle;
            const HRESULT result = oleObject->DoVerb(
                OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(site_), 0, site_->owner, &place);
            if (FAILED(result)) LOG_COM_FAILURE("DoVerb(OLEIVERB_UIACTIVATE)", result);
            oleObject->Release();
        } else {
            LOG_ERROR("cannot get OleObject");
        }
    }
    IOleInPlaceActiveObject* active = nullptr;
    if (SUCCEEDED(browser_->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active))) &&
        active) {
        active->OnFrameWindowActivate(TRUE);
        active->Release();
    }
    const HWND window = objectWindow();
    if (!window) return;
    const HWND focus = GetFocus();
    // Focus already on a child, such as an input field of the page, is left there; taking it back
    // to the outer window would interrupt typing.
    if (focus != window && !IsChild(window, focus)) SetFocus(window);
}

// Offers a keyboard message to the browser before normal dispatch, which is how keys such as Tab
// work inside the page. True means that the browser used it up; S_FALSE and errors both count as
// not handled.
bool IeEngine::translateAccelerator(MSG& message) {
    if (!browser_) return false;
    IOleInPlaceActiveObject* active = nullptr;
    if (FAILED(browser_->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active))) ||
        !active) {
        return false;
    }
    const bool handled = active->TranslateAccelerator(&message) == S_OK;
    active->Release();
    return handled;
}

// Gives the control's own window, not the owner, or null when there is no control or it reports
// none.
HWND IeEngine::objectWindow() {
    if (!browser_) return nullptr;
    IOleWindow* oleWindow = nullptr;
    HWND window = nullptr;
    if (SUCCEEDED(browser_->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow))) &&
        oleWindow) {
        const HRESULT result = oleWindow->GetWindow(&window);
        if (FAILED(result)) {
            LOG_COM_FAILURE("OleWindow(GetWindow)", result);
            window = nullptr;
        }
        oleWindow->Release();
    }
    return window;
}

// May be called repeatedly, as the null browser_ ends a second call at once; the destructor relies
// on this after an earlier destroy.
void IeEngine::destroy() {
    if (!browser_) return;
    IOleObject* oleObject = nullptr;
    if (SUCCEEDED(browser_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject))) &&
        oleObject) {
        // Closed without saving while the site is still attached; clearing the site afterwards
        // makes the control drop its reference to it.
        oleObject->Close(OLECLOSE_NOSAVE);
        oleObject->SetClientSite(nullptr);
        oleObject->Release();
    }
    // Zero when create failed before connecting the events. Disconnecting needs browser_, so it
    // comes before the final release.
    if (cookie_) adviseBrowser(false);
    browser_->Release();
    browser_ = nullptr;
}

}  // namespace ui
