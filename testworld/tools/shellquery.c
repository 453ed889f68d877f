/* qtw_shellquery: prints the program the shell would open an .html file with ("default=<path>"), the way
 * the installer finds the default browser, or "error=<code>". */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

int main(void) {
    char folder[MAX_PATH], file[MAX_PATH], program[MAX_PATH] = "";
    HINSTANCE found;
    HANDLE handle;
    GetTempPathA(sizeof(folder), folder);
    snprintf(file, sizeof(file), "%sqtw_probe.html", folder);
    handle = CreateFileA(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    found = FindExecutableA(file, NULL, program);
    DeleteFileA(file);
    if ((INT_PTR)found <= 32) {
        printf("error=%ld\n", (long)(INT_PTR)found);
        return 1;
    }
    printf("default=%s\n", program);
    return 0;
}
