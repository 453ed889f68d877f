// The GUI entry point: wires the subsystems into the run sequence and returns its exit code.
#include <windows.h>

#include "RunSequence.h"
#include "OptionsAdapter.h"
#include "Wiring.h"
#include "quill/BuildSettings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    online::Wiring standIns;
    online::OptionsAdapter options(instance);
    online::Services services{standIns, standIns, standIns, options,  standIns, standIns, standIns, standIns,
                              standIns, standIns, standIns, standIns, standIns, standIns, standIns, standIns};
    online::OwnBundle bundle;
    // A 32-bit process installs the 32-bit runtime, whatever the system.
    bundle.architecture = sizeof(void*) == 8 ? 64 : 32;
    bundle.builtInConfigAddress = quill::build::kConfigUrl;
    online::RunSequence sequence(services, bundle);
    return sequence.run(GetCommandLineW());
}
