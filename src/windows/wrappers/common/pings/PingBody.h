#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pings {

// The body of one install ping: named fields in the order they were added, written as
// "<name>value</name>" inside the request element. Values come from outside (the command line, the
// configuration document, the registry), so each is escaped where it meets the XML; the log copy is
// built from the fields, never from the body text, so that masking one field cannot depend on what
// an earlier one holds. Platform-neutral, no state beyond the fields.
class PingBody {
  public:
    // The endpoint reads at most this many characters.
    static constexpr std::size_t kMaxLength = 2047;

    struct Field {
        std::string name;
        std::string value;
    };

    // Appends a field; names are the program's own and are not escaped.
    void add(const std::string& name, const std::string& value);
    // Removes every field of that name; true when one was there.
    bool remove(const std::string& name);
    bool has(const std::string& name) const;
    const std::vector<Field>& fields() const noexcept { return fields_; }

    // The document: the XML declaration, "<request> ", the fields, "</request>".
    std::string text() const;
    // The readable copy for the log: "Ping Values: " then "$name#value" for each field, a value split
    // at blanks into "$"-joined pieces, an empty value as a lone "#". The value of `maskedName` is
    // written as as many "X" as it has characters.
    std::string logText(const std::string& maskedName = "prop20") const;

  private:
    std::vector<Field> fields_;
};

// `text` with "&", "<", ">", '"' and "'" written as character entities.
std::string escapeXml(const std::string& text);

}  // namespace pings
