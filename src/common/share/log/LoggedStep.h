#pragma once

// One way to log a failure at its step. Code that must not let a failure escape runs the step inside
// runLogged or loggedOr: what the step throws is logged exactly as the classic pair of catch clauses
// logs it (logCaughtException for a std::exception, logUnknownException for anything else), at the
// caller's place, and the caller goes on.
//
//     runLogged(MRX_SITE, [&] { registry.clearSilentInstallFlag(); });
//     const bool launched = loggedOr(MRX_SITE, false, [&] { return launch(address); });
//     if (!runLogged(MRX_SITE, [&] { inner.run(); })) markFailed();
//
// Naming a type catches that type only, and lets everything else through to the caller:
//
//     runLogged<std::exception>(MRX_SITE, [&] { move(MOVEFILE_DELAY_UNTIL_REBOOT, "", path); });
//
// A catch that does more than log (rethrows, maps the error to a status, reads the error's fields)
// stays hand-written, with a comment saying why.
//
// Neither helper is noexcept: as from a hand-written catch clause, only the logging itself can throw
// (out of memory), and a caller that must not throw says so in its own signature.

#include <exception>
#include <type_traits>
#include <utility>

#include "errors/SourceLocation.h"
#include "log/Logger.h"

// The caller's place as the compiler spells it. It becomes the SourceLocation MRX_HERE would give at
// the same spot only when a failure is logged, so a step that succeeds costs nothing and building
// the place can never fail outside the catch.
struct LogSite {
    const char* file;
    const char* prettyFunction;
    int line;

    SourceLocation location() const {
        return SourceLocation(srcloc::withoutExtension(file), srcloc::qualifiedFunctionName(prettyFunction),
                              line);
    }
};

#define MRX_SITE (::LogSite{__FILE__, __PRETTY_FUNCTION__, __LINE__})

namespace logsite {
inline SourceLocation locationOf(const LogSite& site) { return site.location(); }
// For the few callers whose records carry a place spelled by hand rather than by the compiler.
inline const SourceLocation& locationOf(const SourceLocation& location) { return location; }
}  // namespace logsite

// Catch everything: a std::exception by its message, anything else as an unknown exception.
struct AnyFailure {};

// Runs `step` and returns what it returns; when it throws a `Caught`, logs that at `site` (MRX_SITE, or
// a SourceLocation) and returns `fallback` instead.
template <typename Caught = AnyFailure, typename Site, typename Fallback, typename Step>
std::decay_t<std::invoke_result_t<Step&>> loggedOr(const Site& site, Fallback&& fallback, Step&& step) {
    if constexpr (std::is_same_v<Caught, AnyFailure>) {
        try {
            return step();
        } catch (const std::exception& error) {
            logCaughtException(error, logsite::locationOf(site));
        } catch (...) {
            logUnknownException(logsite::locationOf(site));
        }
    } else {
        static_assert(std::is_base_of_v<std::exception, Caught>,
                      "only exceptions logCaughtException can show");
        try {
            return step();
        } catch (const Caught& error) {
            logCaughtException(error, logsite::locationOf(site));
        }
    }
    return std::forward<Fallback>(fallback);
}

// Runs `step`; when it throws a `Caught`, logs that at `site`. True when the step ran to its end.
template <typename Caught = AnyFailure, typename Site, typename Step>
bool runLogged(const Site& site, Step&& step) {
    return loggedOr<Caught>(site, false, [&] {
        step();
        return true;
    });
}
