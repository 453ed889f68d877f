#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct IXMLDOMNode;

namespace xml {

// One element of a document loaded into MSXML 6.0, selected with XPath 1.0. Texts are in the
// system's ANSI code page. Every failure throws MrxError<std::runtime_error>; a failed COM call
// reads "_com_error [0x<HRESULT>] '<system text>'; <operation>(<xpath>) failed". Copies share the
// node (and with it the document). COM must be initialised on the calling thread, and an element
// stays on the thread that loaded its document.
class Element {
  public:
    // Parses the document held in `text` and returns its root element. Throws "Invalid argument"
    // for a zero length and "xml parse error at line <n>, pos <m>: <reason>" for a malformed text.
    static Element load(const char* text, std::size_t length);
    static Element load(const std::string& text) { return load(text.data(), text.size()); }

    Element(const Element& other);
    Element& operator=(const Element& other);
    ~Element();

    const std::string& name() const noexcept { return name_; }
    const std::map<std::string, std::string>& attributes() const noexcept { return attributes_; }

    // The first element the XPath selects, relative to this one. Throws "Nothing matches
    // xpath=[<xpath>] executed on <path> node" when there is none.
    Element selectElement(const std::string& xpath) const;
    // The first element the XPath selects, or none.
    std::optional<Element> selectElementIfExist(const std::string& xpath) const;
    // Every selected node that is an element, in document order.
    std::vector<Element> selectElements(const std::string& xpath) const;

    // All descendant text, concatenated.
    std::string text() const;
    // The text of the first element `name` selects, or `defaultValue` when there is none.
    std::string childText(const std::string& name, const std::string& defaultValue) const;

    // Where the element sits: "/root/child[2]/leaf", an index only where earlier siblings share
    // the name.
    std::string path() const;

  private:
    explicit Element(IXMLDOMNode* node);

    IXMLDOMNode* node_ = nullptr;
    std::string name_;
    std::map<std::string, std::string> attributes_;
};

}  // namespace xml
