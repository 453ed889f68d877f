#include "ComInitializer.h"

#include <objbase.h>
#include <ole2.h>
#include <windows.h>

#include "errors/ComError.h"
#include "log/Logger.h"

ComInitializer::ComInitializer() {
    const HRESULT result = CoInitialize(nullptr);
    // S_FALSE, for a thread already initialised, also passes and needs its matching uninitialise;
    // RPC_E_CHANGED_MODE does not and must not get one.
    succeeded_ = SUCCEEDED(result);
    if (!succeeded_) LOG_WARNING("CoInitialize failed with " << describeComError(result));
}

ComInitializer::~ComInitializer() {
    if (succeeded_) CoUninitialize();
}

OleInitializer::OleInitializer() {
    const HRESULT result = OleInitialize(nullptr);
    succeeded_ = SUCCEEDED(result);
    if (!succeeded_) LOG_WARNING("OleInitialize failed with " << describeComError(result));
}

OleInitializer::~OleInitializer() {
    if (succeeded_) OleUninitialize();
}
