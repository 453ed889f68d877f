#pragma once

#include <string>

#include "settings/Config.h"

namespace settings_impl {

class IConfigEntrySerializer {
  public:
    virtual ~IConfigEntrySerializer() = default;
    virtual void key(const std::string& key) = 0;
    virtual void keyAndValue(const std::string& key, const std::string& text) = 0;
};

// "key=value\n" or "key\n" per entry.
class PlainTextEntrySerializer : public IConfigEntrySerializer {
  public:
    explicit PlainTextEntrySerializer(std::string& out) : out_(out) {}
    void key(const std::string& key) override {
        out_ += key;
        out_ += '\n';
    }
    void keyAndValue(const std::string& key, const std::string& text) override {
        out_ += key;
        out_ += '=';
        out_ += text;
        out_ += '\n';
    }

  private:
    std::string& out_;
};

// The text a configuration is saved as, keys in ascending byte order, LF line ends; an empty
// configuration is a single space.
std::string serialize(const Config& config);

// Writes `config` to the file at `utf8Path`: missing folders created (311 on failure), an existing file
// rewritten with CR LF line ends (304 / 306), a new one created exclusively with LF line ends and the
// restrictive security of IPlatform::createFile (304 / 306).
void saveConfig(const Config& config, const std::string& utf8Path);

}  // namespace settings_impl
