#pragma once

#include <cstdint>

// Closers for CryptoAPI handles (HCRYPTHASH, HCRYPTPROV): null is ignored, a failure is logged as
// "CryptDestroyHash failed with ..." / "CryptReleaseContext failed with ...", never thrown.
void closeHCRYPTHASH(std::uintptr_t hash) noexcept;
void closeHCRYPTPROV(std::uintptr_t provider) noexcept;
