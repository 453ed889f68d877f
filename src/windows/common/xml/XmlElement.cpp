/*
 * Wraps MSXML nodes as copyable elements that can be searched with XPath. Element::load parses a
 * text and returns its root; the select methods run queries from an element and return further
 * elements, each with its own reference to its node. Local Ptr and Bstr objects own the COM
 * pointers and strings in between, and XML_CHECK turns a failed HRESULT into an exception with the
 * system's error text. COM must be initialised on the thread for as long as elements exist.
 */
#include "XmlElement.h"

#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <oleauto.h>
#include <msxml2.h>
#include <shlwapi.h>

#include <cstdio>

#include "errors/MrxError.h"
#include "tstrings/tstrings.h"

namespace xml {
namespace {

// load() asks for this class only; where it is not registered, creation fails and load() throws.
const CLSID kDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};
const IID kIXMLDOMDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// An owned COM interface pointer.
template <class T>
class Ptr {
  public:
    Ptr() = default;
    ~Ptr() { reset(); }
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    // For calls that return a new reference through a pointer argument. The old pointer is
    // released first, and whatever is stored in the slot is then owned and released here.
    T** out() {
        reset();
        return &pointer_;
    }
    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Gives the reference away without releasing it; used where an Element or another Ptr takes it
    // over.
    T* detach() {
        T* pointer = pointer_;
        pointer_ = nullptr;
        return pointer;
    }
    void reset() {
        if (pointer_) pointer_->Release();
        pointer_ = nullptr;
    }

  private:
    T* pointer_ = nullptr;
};

// Owns a BSTR, which COM requires for string arguments and results. A null value is valid and
// stands for the empty string; SysFreeString accepts it.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(const std::string& text) : value_(SysAllocString(tstrings::toUtf16(text).c_str())) {}
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* out() {
        SysFreeString(value_);
        value_ = nullptr;
        return &value_;
    }
    BSTR get() const { return value_; }
    std::string ansi() const {
        // Built with the stored length, so a NUL inside the text does not cut it short.
        return value_ ? tstrings::toAnsi(std::wstring(value_, SysStringLen(value_))) : std::string();
    }

  private:
    BSTR value_ = nullptr;
};

std::string comErrorText(HRESULT result) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address to `buffer`, hence
    // the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 in place,
    // since no arguments are passed for them.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = length && buffer ? std::string(buffer, length) : std::string("Unknown");
    if (buffer) LocalFree(buffer);
    // System messages end in a line break, which would split the quoted text in the exception.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Raises a failed HRESULT the way the COM support classes describe one.
#define XML_CHECK(call, operation)                                                                          \
    do {                                                                                                    \
        const HRESULT xmlResult_ = (call);                                                                  \
        if (FAILED(xmlResult_)) {                                                                           \
            const std::string xmlOperation_ = (operation);                                                  \
            MRX_THROW(std::runtime_error,                                                                   \
                      "_com_error [0x" << tstrings::format("%08lX", static_cast<unsigned long>(xmlResult_)) \
                                       << "] '" << comErrorText(xmlResult_) << "'"                          \
                                       << (xmlOperation_.empty() ? "" : "; ") << xmlOperation_);            \
        }                                                                                                   \
    } while (0)

// False for a null node and for one whose type cannot be read, so callers need no check of their
// own.
bool isElement(IXMLDOMNode* node) {
    DOMNodeType type = NODE_INVALID;
    return node && SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT;
}

}  // namespace

// Creates the parser, sets it up, feeds it the bytes through a stream and wraps the root node. The
// bytes are not converted first, so the parser itself works out the encoding from the byte order
// mark or the XML declaration.
Element Element::load(const char* text, std::size_t length) {
    if (!text || length == 0) MRX_THROW(std::runtime_error, "Invalid argument");
    Ptr<IUnknown> unknown;
    XML_CHECK(CoCreateInstance(kDomDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(unknown.out())),
              "CoCreateInstance(DOMDocument60) failed");
    XML_CHECK(OleRun(unknown.get()), "OleRun() failed");
    Ptr<IXMLDOMDocument2> document;
    XML_CHECK(unknown->QueryInterface(kIXMLDOMDocument2, reinterpret_cast<void**>(document.out())),
              "QueryInterface(IXMLDOMDocument2) failed");
    // Loading must finish before load() returns, or the error and the root would be read from a
    // document still being parsed.
    XML_CHECK(document->put_async(VARIANT_FALSE), "put_async() failed");
    // The text must be well-formed but is not checked against a DTD or schema.
    XML_CHECK(document->put_validateOnParse(VARIANT_FALSE), "put_validateOnParse() failed");
    // External DTDs and entities named by the document are not fetched.
    XML_CHECK(document->put_resolveExternals(VARIANT_FALSE), "put_resolveExternals() failed");
    {
        // The queries in this code use XPath syntax, such as the preceding-sibling axis in path().
        Bstr property("SelectionLanguage");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(L"XPath");
        // The result is kept and checked only after VariantClear, so the string is freed on
        // failure too.
        const HRESULT result = document->setProperty(property.get(), value);
        VariantClear(&value);
        XML_CHECK(result, "setProperty(SelectionLanguage) failed");
    }
    Ptr<IStream> stream;
    *stream.out() = SHCreateMemStream(reinterpret_cast<const BYTE*>(text), static_cast<UINT>(length));
    if (!stream) MRX_THROW(std::runtime_error, "SHCreateMemStream() failed");
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UNKNOWN;
    // Borrowed from `stream`. The variant must not be cleared, as that would release the stream a
    // second time.
    source.punkVal = stream.get();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A malformed text is a parse error whether the loader reports it as S_FALSE or as a failure.
    const HRESULT loadResult = document->load(source, &loaded);
    // Asked before loadResult is checked, so that a malformed text is reported with its line and
    // position and not just as a failed load.
    Ptr<IXMLDOMParseError> parseError;
    XML_CHECK(document->get_parseError(parseError.out()), "get_parseError() failed");
    long code = 0;
    XML_CHECK(parseError->get_errorCode(&code), "get_errorCode() failed");
    if (code != 0) {
        long line = 0;
        long position = 0;
        Bstr reason;
        // These results are not checked: a detail that cannot be read stays 0 or empty, and the
        // parse error is still thrown.
        parseError->get_line(&line);
        parseError->get_linepos(&position);
        parseError->get_reason(reason.out());
        MRX_THROW(std::runtime_error,
                  "xml parse error at line " << line << ", pos " << position << ": " << reason.ansi());
    }
    XML_CHECK(loadResult, "load() failed");
    Ptr<IXMLDOMElement> root;
    XML_CHECK(document->get_documentElement(root.out()), "get_documentElement() failed");
    // A missing root comes back as a null pointer with a success code, which XML_CHECK lets
    // through.
    if (!root) MRX_THROW(std::runtime_error, "xml document has no root element");
    Ptr<IXMLDOMNode> node;
    XML_CHECK(root->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(node.out())),
              "QueryInterface(IXMLDOMNode) failed");
    return Element(node.detach());
}

// Takes over the caller's reference, so there is no AddRef here. The name and attributes are
// copied into strings at once: for version="1.0" the map gets "version" with "1.0", and a prefixed
// attribute keeps its prefix, as in "xml:lang".
Element::Element(IXMLDOMNode* node) : node_(node) {
    Bstr name;
    XML_CHECK(node_->get_nodeName(name.out()), "get_nodeName() failed");
    name_ = name.ansi();
    Ptr<IXMLDOMNamedNodeMap> attributes;
    // Nodes without an attribute map give a null pointer, which leaves the map empty.
    if (SUCCEEDED(node_->get_attributes(attributes.out())) && attributes) {
        long count = 0;
        XML_CHECK(attributes->get_length(&count), "get_attributes() failed");
        for (long i = 0; i < count; ++i) {
            Ptr<IXMLDOMNode> attribute;
            XML_CHECK(attributes->get_item(i, attribute.out()), "get_attributes() failed");
            Bstr attributeName;
            Bstr value;
            XML_CHECK(attribute->get_nodeName(attributeName.out()), "get_attributes() failed");
            XML_CHECK(attribute->get_text(value.out()), "get_attributes() failed");
            attributes_[attributeName.ansi()] = value.ansi();
        }
    }
}

// The copy refers to the same node, not to a duplicate of it, and needs its own reference because
// each destructor releases one.
Element::Element(const Element& other)
    : node_(other.node_), name_(other.name_), attributes_(other.attributes_) {
    if (node_) node_->AddRef();
}

Element& Element::operator=(const Element& other) {
    if (this != &other) {
        // The new node is referenced before the old one is released, so the count of a node both
        // sides share does not dip in between.
        if (other.node_) other.node_->AddRef();
        if (node_) node_->Release();
        node_ = other.node_;
        name_ = other.name_;
        attributes_ = other.attributes_;
    }
    return *this;
}

Element::~Element() {
    if (node_) node_->Release();
}

// A relative path is evaluated from this element, an absolute one from the top of the document. No
// match gives an empty result; only a failed query, such as one with bad syntax, throws.
std::optional<Element> Element::selectElementIfExist(const std::string& xpath) const {
    Bstr query(xpath);
    Ptr<IXMLDOMNode> found;
    XML_CHECK(node_->selectSingleNode(query.get(), found.out()),
              "selectElementIfExist(" + xpath + ") failed");
    if (!found) return std::nullopt;
    // The Element takes over the reference that `found` gives up.
    if (isElement(found.get())) return Element(found.detach());
    // The first hit is not an element (text, attribute): the first element among all hits counts.
    std::vector<Element> elements = selectElements(xpath);
    // With "@id | msi-url" the attribute can be the first hit; the second query then finds the
    // msi-url element, or nothing.
    if (elements.empty()) return std::nullopt;
    return elements.front();
}

// For elements that must exist; the message names both the query and this element's place in the
// document.
Element Element::selectElement(const std::string& xpath) const {
    std::optional<Element> found = selectElementIfExist(xpath);
    if (!found)
        MRX_THROW(std::runtime_error,
                  "Nothing matches xpath=[" << xpath << "] executed on " << path() << " node");
    return *found;
}

std::vector<Element> Element::selectElements(const std::string& xpath) const {
    Bstr query(xpath);
    Ptr<IXMLDOMNodeList> list;
    XML_CHECK(node_->selectNodes(query.get(), list.out()), "selectElements(" + xpath + ") failed");
    std::vector<Element> elements;
    long count = 0;
    XML_CHECK(list->get_length(&count), "selectElements(" + xpath + ") failed");
    for (long i = 0; i < count; ++i) {
        Ptr<IXMLDOMNode> node;
        XML_CHECK(list->get_item(i, node.out()), "selectElements(" + xpath + ") failed");
        // Hits that are not elements are dropped and released by `node`, so the result can be
        // shorter than `count`.
        if (isElement(node.get())) elements.push_back(Element(node.detach()));
    }
    return elements;
}

std::string Element::text() const {
    Bstr text;
    // MSXML returns the text of the node together with that of its descendants.
    XML_CHECK(node_->get_text(text.out()), "text() failed");
    return text.ansi();
}

// The name is run as a query, so a path works as well. The default stands in only for a missing
// element; one that is present but empty gives "".
std::string Element::childText(const std::string& name, const std::string& defaultValue) const {
    std::optional<Element> child = selectElementIfExist(name);
    return child ? child->text() : defaultValue;
}

// Builds the path from this element upwards, putting each ancestor in front. For the second
// "information" under "quill-update" it goes from "/information[2]" to
// "/quill-update/information[2]", and stops at the document node, which is not an element.
std::string Element::path() const {
    std::string result;
    Ptr<IXMLDOMNode> current;
    // `current` releases what it holds, so it needs a reference besides the one node_ keeps.
    node_->AddRef();
    *current.out() = node_;
    while (isElement(current.get())) {
        Bstr name;
        XML_CHECK(current->get_nodeName(name.out()), "path() failed");
        const std::string text = name.ansi();
        Bstr query("preceding-sibling::" + text);
        Ptr<IXMLDOMNodeList> earlier;
        long count = 0;
        // Counts earlier siblings of the same name: one gives index 2, none gives no index, so the
        // first of several looks like an only one. A failed query also leaves the count at 0.
        if (SUCCEEDED(current->selectNodes(query.get(), earlier.out())) && earlier)
            earlier->get_length(&count);
        result = "/" + text + (count > 0 ? "[" + std::to_string(count + 1) + "]" : std::string()) + result;
        Ptr<IXMLDOMNode> parent;
        // The error text is still useful without the upper levels, so a failure here ends the path
        // early instead of throwing.
        if (FAILED(current->get_parentNode(parent.out()))) break;
        *current.out() = parent.detach();
    }
    return result;
}

}  // namespace xml
