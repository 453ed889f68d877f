// Fixture program: holds the installation flag in <folder> until told to let go.
// installflag_holder <folder> <ready event> <release event>; exit 0 after releasing, 2 when the flag
// could not be taken, 3 on a usage or event failure.
#include <windows.h>

#include "installflag/InstallFlag.h"

int main(int argc, char** argv) {
    if (argc != 4) return 3;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
    if (!ready || !release) return 3;
    if (!acquireInstallFlag(argv[1])) return 2;
    SetEvent(ready);
    const DWORD waited = WaitForSingleObject(release, 120000);
    releaseInstallFlag();
    return waited == WAIT_OBJECT_0 ? 0 : 3;
}
