#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "errors/SourceLocation.h"
#include "errors/TextStream.h"

// Every exception the program throws is an MrxError<T>: T's own state, plus a message decorated
// with where it was thrown: "SysInfo(257) at SysInfo::getProcessModulePath(): <T's text>".
template <class T>
class MrxError : public T {
  public:
    MrxError(const T& base, const SourceLocation& location)
        : T(base), location_(location), decorated_(decorate(location, base.what())) {}

    const char* what() const noexcept override { return decorated_.c_str(); }
    const SourceLocation& location() const noexcept { return location_; }

    static std::string decorate(const SourceLocation& location, const char* text) {
        std::string message = srcloc::baseName(location.file);
        message += "(";
        message += std::to_string(location.line);
        message += ") at ";
        message += location.function;
        message += "(): ";
        message += text ? text : "";
        return message;
    }

  private:
    SourceLocation location_;
    std::string decorated_;
};

// Builds the decorated form from T's message, from a streamed text or from a ready T.
template <class T>
MrxError<T> makeMrxError(const std::string& message, const SourceLocation& location) {
    return MrxError<T>(T(message), location);
}
template <class T>
MrxError<T> makeMrxError(const TextStream& message, const SourceLocation& location) {
    return MrxError<T>(T(message.str()), location);
}
template <class T>
MrxError<T> makeMrxError(const T& base, const SourceLocation& location) {
    return MrxError<T>(base, location);
}

// MRX_THROW(std::runtime_error, "text" << value): the message is streamed.
#define MRX_THROW(Type, streamed)                          \
    do {                                                   \
        ::TextStream mrxMessage_;                          \
        mrxMessage_ << streamed;                           \
        throw ::makeMrxError<Type>(mrxMessage_, MRX_HERE); \
    } while (0)

// MRX_THROW_OBJECT(SysError("CreateDirectory(x) failed", code)): an already built T.
#define MRX_THROW_OBJECT(object) throw ::makeMrxError(object, MRX_HERE)
