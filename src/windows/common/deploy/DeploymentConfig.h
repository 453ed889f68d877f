#pragma once

// The deployment settings the installer changes for an installed runtime.

#include <string>

// Writes <quillHome>\lib\deployment.properties with an empty security baseline address, so that the
// runtime never fetches its baseline. An existing file is never changed: the file is created
// exclusively, so one placed there in the meantime is left alone too. Failures are logged; the
// installation goes on. `quillHome` is UTF-8.
void DisableSSV(const std::string& quillHome);

// Asks the runtime's deployment library to turn its expiration check off. A library that cannot be
// loaded is logged as "DeployLibLoaderError ..."; the installation goes on.
void TurnOffSecurityBaselineCheck(const std::string& quillHome);
