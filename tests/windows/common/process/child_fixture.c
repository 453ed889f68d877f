/* A child for the process tests:
 *   exit N   ends with exit code N
 *   sleep    waits far longer than any test
 *   record   writes its command line to the file named by QUILL_CHILD_RECORD, then ends with 0 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "exit") == 0) return atoi(argv[2]);
    if (argc >= 2 && strcmp(argv[1], "sleep") == 0) {
        Sleep(600000);
        return 0;
    }
    char path[MAX_PATH] = "";
    if (GetEnvironmentVariableA("QUILL_CHILD_RECORD", path, MAX_PATH) > 0) {
        FILE* out = fopen(path, "wb");
        if (!out) return 90;
        fputs(GetCommandLineA(), out);
        fclose(out);
        return 0;
    }
    return 91;
}
