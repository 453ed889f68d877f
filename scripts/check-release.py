#!/usr/bin/env python3
"""Checks a release executable: it imports only system DLLs and carries none of the test world's hooks.
Prints its size in bytes. Usage: check-release.py <QuillOnlineSetup.exe>"""
import pathlib
import subprocess
import sys

# Texts that exist only in the test world's hooks; each is looked for in ANSI and in UTF-16.
TEST_ONLY_TEXTS = [
    "QUILL_TEST_MESSAGEBOX_ANSWERS",  # scripted message-box answers
    "QUILL_PAGEHOST",                 # the page-host engine of the browser control
    "QUILL_TEST_DESKTOP_SHELL",       # the desktop shell's stand-in
]
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
               "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "wininet.dll", "crypt32.dll", "wintrust.dll",
               "msi.dll", "shlwapi.dll", "version.dll", "msvcrt.dll", "ws2_32.dll", "urlmon.dll", "uxtheme.dll",
               "psapi.dll", "userenv.dll", "secur32.dll", "bcrypt.dll", "ntdll.dll", "iphlpapi.dll", "rpcrt4.dll",
               "wtsapi32.dll", "dwmapi.dll", "shcore.dll", "imm32.dll", "winmm.dll", "uiautomationcore.dll",
               "propsys.dll"}


def main():
    exe = pathlib.Path(sys.argv[1])
    data = exe.read_bytes()
    failures = []
    for text in TEST_ONLY_TEXTS:
        if text.encode("ascii") in data or text.encode("utf-16-le") in data:
            failures.append(f"the release carries the test-only text {text}")
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(exe)], capture_output=True, text=True, check=True)
    imports = sorted({line.split("DLL Name:")[1].strip().lower() for line in dump.stdout.splitlines()
                      if "DLL Name:" in line})
    for name in imports:
        if name not in SYSTEM_DLLS:
            failures.append(f"the release imports {name}, which is not a system DLL")
    # The size is reported here, from the file itself, rather than kept by hand in a document.
    print(f"release executable size: {exe.stat().st_size} bytes ({exe})")
    print(f"release executable imports: {', '.join(imports)}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
