#!/usr/bin/env python3
"""Checks a release executable: it imports only known DLLs (and the side-by-side common controls) and
carries none of the test world's hooks.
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
# What the import table may name: the known DLLs of Windows 10 (HKLM\SYSTEM\CurrentControlSet\Control\
# Session Manager\KnownDLLs, plus ntdll, which every process has), which the loader takes from the system
# folder whatever lies beside the executable. Any other system DLL is delay-loaded from the system folder
# (cmake/QuillSystemDlls.cmake): named here, a copy planted beside the executable would be loaded first.
KNOWN_DLLS = {"advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
              "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll",
              "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll",
              "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll",
              "ws2_32.dll", "ntdll.dll"}
# The common controls come side by side, from the system's assembly store, through the manifest's
# dependency; allowed only while the executable carries that dependency.
SIDE_BY_SIDE_DLLS = {"comctl32.dll": b"Microsoft.Windows.Common-Controls"}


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
        if name in KNOWN_DLLS:
            continue
        if name in SIDE_BY_SIDE_DLLS:
            if SIDE_BY_SIDE_DLLS[name] not in data:
                failures.append(f"the release imports {name} without the manifest dependency that picks it")
            continue
        failures.append(f"the release imports {name}, which is not a known DLL: a copy beside the executable "
                        "would be loaded first (delay-load it: cmake/QuillSystemDlls.cmake)")
    # The size is reported here, from the file itself, rather than kept by hand in a document.
    print(f"release executable size: {exe.stat().st_size} bytes ({exe})")
    print(f"release executable imports: {', '.join(imports)}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
