#pragma once

// One step of a phase that must not end the run: whatever it throws is logged and the run goes on
// with the next step.

#include <exception>

#include "errors/MrxError.h"
#include "log/Logger.h"

namespace online {

template <typename Step>
void runLogged(Step&& step) noexcept {
    try {
        step();
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
}

}  // namespace online
