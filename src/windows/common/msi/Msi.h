#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "MsiError.h"

namespace msi {

// Receives the Windows Installer's messages while a request runs, on the thread that made it.
class Callback {
  public:
    virtual ~Callback() = default;
    // `kind` is the message type (the code's top byte, e.g. INSTALLMESSAGE_ACTIONSTART 0x08000000),
    // `flags` the low 24 bits (buttons, icons, default button), `text` the message in UTF-8.
    virtual void message(std::uint32_t kind, std::uint32_t flags, const std::string& text) = 0;
};

// One installation or removal.
struct ActionData {
    static constexpr int kUiLevelNone = 2;  // INSTALLUILEVEL_NONE

    // Public properties, ordered by name.
    std::map<std::string, std::string> properties;
    // Put in front of the properties.
    std::string extraCommandLine;
    int uiLevel = kUiLevelNone;
    Callback* callback = nullptr;  // not owned
    // Verbose log file; empty means no log.
    std::string logPath;
    // The package path for an installation, the product code ("{...}") for a removal.
    std::string target;

    // An installation starts with no properties.
    static ActionData installRequest(const std::string& packagePath);
    // A removal never restarts the machine on its own.
    static ActionData removalRequest(const std::string& productCode);

    // The extra command line, then " NAME=value" for every property (values quoted as the Windows
    // Installer expects), trimmed.
    std::string commandLine() const;

    // Applies the request's interface level, logging and callback for the duration of one operation;
    // the process-wide settings are restored when it ends.
    class State {
      public:
        explicit State(const ActionData& request);
        ~State();
        State(const State&) = delete;
        State& operator=(const State&) = delete;

      private:
        int previousUiLevel_;
        bool hasCallback_;
    };
};

// Installs the package named by the request's target; throws MrxError<msi::Error> unless the Windows
// Installer answers 0, 1641 or 3010.
void installProduct(const ActionData& request);
// Removes the installed product whose code is the request's target; throws as installProduct does.
void removeProduct(const ActionData& request);

// An open package database (read-only).
class Database {
  public:
    // The package file at `path`.
    explicit Database(const std::string& path);
    // The cached package of an installed product.
    static Database fromProduct(const std::string& productCode);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    const std::string& path() const noexcept { return path_; }

    // A value of the Property table; `name` is one of the program's own property names.
    std::string getProperty(const std::string& name) const;

  private:
    std::string path_;
    unsigned long handle_;  // MSIHANDLE
};

// A property of an installed product (MsiGetProductInfo); throws MrxError<msi::Error>.
std::string getProductInfo(const std::string& productCode, const std::string& property);
// The same, or an empty text on any failure.
std::string tryGetProductInfo(const std::string& productCode, const std::string& property) noexcept;

}  // namespace msi
