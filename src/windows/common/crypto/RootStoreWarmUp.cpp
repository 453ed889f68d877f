#include "crypto/RootStoreWarmUp.h"

#include <windows.h>
#include <wincrypt.h>

namespace crypto {

namespace {

DWORD WINAPI openRootStore(void*) {
    // Only the store's building is wanted: a failure here is met again, and reported, by the connection.
    if (HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT")) CertCloseStore(store, 0);
    return 0;
}

}  // namespace

void warmRootStoreInBackground() noexcept {
    // Nothing waits for the thread: a run that ends first ends it with the process.
    if (HANDLE thread = CreateThread(nullptr, 0, openRootStore, nullptr, 0, nullptr)) CloseHandle(thread);
}

}  // namespace crypto
