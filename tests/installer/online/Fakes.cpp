#include "Fakes.h"

#include <algorithm>
#include <cctype>

#include "tstrings/tstrings.h"

namespace online::fakes {

namespace {

std::vector<std::string> splitArguments(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, any = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) arguments.push_back(current);
    return arguments;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

int FakeOptions::load(const std::wstring& commandLine) {
    if (loadFails) return 1;
    const auto arguments = splitArguments(tstrings::toUtf8(commandLine));
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto equals = argument.find('=');
        if (equals == std::string::npos) {
            values[argument] = "1";
        } else {
            std::string key = argument.substr(0, equals);
            values[key[0] == '/' || key[0] == '-' ? key : upper(key)] = argument.substr(equals + 1);
        }
    }
    return 0;
}

bool FakeOptions::boolValue(const std::string& name) {
    const std::string value = upper(textValue(name));
    return value == "1" || value == "TRUE" || value == "YES" || value == "ENABLE";
}

int FakeOptions::intValue(const std::string& name) {
    try {
        return std::stoi(textValue(name));
    } catch (...) {
        return 0;
    }
}

std::string FakeMessages::loadString(int id, const UiLocale&) {
    switch (id) {
        case 118:
            return "Quill Install in Progress";
        case 119:
            return "Another Quill installation is in progress. \nYou must complete that installation before "
                   "\nyou can run this installer.";
        case 120:
            return "This product requires Windows %s or later. The installation may continue.";
        case 2003:
            return "Usage: %s {[/h]|[/installurl=URL of configuration file or msi file] [/lang=language id]} "
                   "[/s] [cmdline options for msi installer] ";
        case 2004:
            return "Error - Quill Installer";
        case 2005:
            return "Unable to download %s for installation.";
        case 2006:
            return "Warning - Quill Installer";
        default:
            return "string " + std::to_string(id);
    }
}

}  // namespace online::fakes
