#pragma once

namespace crypto {

// Opens the trusted root store once on a thread of its own and returns at once. The first TLS
// connection checks the server's chain against that store, and building it is most of that
// connection's set-up (on Wine 0.16 s of 0.20 s); built while the run starts up, it is ready when the
// configuration document is asked for. The store stays built for the process once opened.
void warmRootStoreInBackground() noexcept;

}  // namespace crypto
