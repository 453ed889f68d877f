#!/usr/bin/env python3
"""Checks a release executable: it imports only known DLLs (and the side-by-side common controls),
carries none of the test world's hooks, no time stamp and no path of the folder it was built in, and an
Authenticode signature whose digest matches the file when it carries one; the third-party notices lie
beside it (third-party-notices.txt, the text of docs/third-party.md).
Prints its size in bytes and who signed it ("signed by <subject>", or "unsigned: no signing certificate
given" for a build configured without one: cmake/QuillSigning.cmake).
Usage: check-release.py <QuillOnlineSetup.exe> [--ca <root.pem>]   (--ca: the signature must chain to it)"""
import pathlib
import re
import struct
import subprocess
import sys

REPOSITORY = pathlib.Path(__file__).resolve().parent.parent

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


def pe_times_and_security(data):
    """The PE header's TimeDateStamp, the resource directory's, and the size of the security directory."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, header + 6)[0]
    optional_size = struct.unpack_from("<H", data, header + 20)[0]
    directories = header + 24 + 96  # PE32: the data directories follow 96 bytes of the optional header
    resource_va = struct.unpack_from("<I", data, directories + 8 * 2)[0]
    security_size = struct.unpack_from("<I", data, directories + 8 * 4 + 4)[0]
    resource_time = None
    for index in range(sections):
        _, virtual_size, virtual_address, _, raw_address = struct.unpack_from(
            "<8sIIII", data, header + 24 + optional_size + 40 * index)
        if resource_va and virtual_address <= resource_va < virtual_address + virtual_size:
            resource_time = struct.unpack_from("<I", data, raw_address + resource_va - virtual_address + 4)[0]
    return struct.unpack_from("<I", data, header + 8)[0], resource_time, security_size


def signature(exe, ca, failures):
    """Who signed `exe`, from osslsigncode's reading of the signature; records a digest that does not match
    the file (or, with `ca`, a chain that does not end at it) in `failures`."""
    args = ["osslsigncode", "verify", "-in", str(exe)] + (["-CAfile", str(ca)] if ca else [])
    result = subprocess.run(args, capture_output=True, text=True)
    found = re.search(r"Signer #0:\s*\n\s*Subject: (.*)", result.stdout)
    digests = re.findall(r"(?:Current|Calculated) message digest\s*:\s*([0-9A-F]+)", result.stdout)
    if len(digests) != 2 or digests[0] != digests[1]:
        failures.append("the signature's digest does not match the file")
    if ca and result.returncode != 0:
        reasons = [line.strip() for line in (result.stdout + result.stderr).splitlines() if "rror" in line]
        failures.append(f"the signature does not verify against {ca}: {'; '.join(reasons)}")
    return found.group(1).strip() if found else "(no signer found)"


def main():
    exe = pathlib.Path(sys.argv[1])
    ca = pathlib.Path(sys.argv[sys.argv.index("--ca") + 1]) if "--ca" in sys.argv else None
    data = exe.read_bytes()
    failures = []
    link_time, resource_time, security_size = pe_times_and_security(data)
    if link_time != 0:
        failures.append(f"the PE header carries a link time ({link_time}): the link lacks --no-insert-timestamp")
    if resource_time not in (None, 0):
        failures.append(f"the resource directory carries a time ({resource_time})")
    notices = exe.parent / "third-party-notices.txt"
    if not notices.is_file():
        failures.append(f"no {notices.name} beside the executable")
    elif notices.read_bytes() != (REPOSITORY / "docs" / "third-party.md").read_bytes():
        failures.append(f"{notices} is not docs/third-party.md")
    # Source locations name the file inside the repository, never the folder it was checked out to.
    for text in {str(REPOSITORY), str(exe.resolve().parent)}:
        if text.encode() in data or text.encode("utf-16-le") in data:
            failures.append(f"the release names the build folder {text}: a build path reached the executable")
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
    if security_size == 0:
        print("unsigned: no signing certificate given")
        if ca:
            failures.append(f"unsigned, though it should chain to {ca}")
    else:
        print(f"signed by {signature(exe, ca, failures)}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
