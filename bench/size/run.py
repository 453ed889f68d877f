#!/usr/bin/env python3
"""Where the bytes of the release executable are: its sections, and what each library (each member, for
the C++ standard library) puts into the sections that are loaded, from a link map.

The executable is linked once more from the build's own ninja command, unstripped and with a map, into
the bench's folder; the build's own files are not changed. Sizes are the input sections' sizes before
the final stripping (.text, .rdata, .data, .eh_frame, .rsrc); the section table is that of the build's
stripped executable, as shipped.

usage: bench/size/run.py [--build DIR] [--top N]      (DIR: a built release build; default build/release)
"""
import argparse
import collections
import pathlib
import re
import shlex
import subprocess
import sys

REPO = pathlib.Path(__file__).resolve().parent.parent.parent
TARGET = "installer/online/QuillOnlineSetup.exe"
LOADED = {".text", ".rdata", ".data", ".eh_frame", ".rsrc"}


def sections(exe):
    out = subprocess.run(["i686-w64-mingw32-objdump", "-h", str(exe)], check=True, capture_output=True,
                         text=True).stdout
    return [(m.group(1), int(m.group(2), 16)) for m in re.finditer(r"^\s+\d+\s+(\S+)\s+([0-9a-f]+)", out, re.M)]


def contributors(map_text):
    sizes, output, pending = collections.Counter(), None, None
    for line in map_text.split("\n"):
        head = re.match(r"^(\.\S+)(\s+0x|$)", line)
        if head:
            output = head.group(1)
            continue
        if output not in LOADED:
            continue
        whole = re.match(r"^ (\.\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if whole:
            size, source = whole.group(2), whole.group(3)
        else:
            alone = re.match(r"^ (\.\S+)$", line)
            rest = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if alone:
                pending = alone.group(1)
                continue
            if not (rest and pending):
                pending = None
                continue
            size, source, pending = rest.group(1), rest.group(2), None
        member = re.search(r"\((.*)\)$", source)
        name = re.sub(r"\(.*\)$", "", source).split("/")[-1]
        if name == "libstdc++.a" and member:
            name = f"libstdc++.a({member.group(1)})"
        sizes[name] += int(size, 16)
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(REPO / "build" / "release"))
    parser.add_argument("--top", type=int, default=25)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    exe = build / TARGET
    if not exe.exists():
        sys.exit(f"{exe} missing: build the release preset first")
    work = build / "bench" / "size"
    work.mkdir(parents=True, exist_ok=True)
    command = subprocess.run(["ninja", "-C", str(build), "-t", "commands", TARGET], check=True,
                             capture_output=True, text=True).stdout.strip().split("\n")[-1]
    command = re.sub(r"^: && ", "", command)
    command = re.sub(r" && :$", "", command)
    words = [w for w in shlex.split(command) if w != "-s" and not w.startswith("-Wl,--out-implib")]
    at = words.index("-o")
    words[at + 1] = str(work / "unstripped.exe")
    words.insert(at, f"-Wl,-Map,{work / 'link.map'}")
    subprocess.run(words, check=True, cwd=build)
    print(f"{exe.relative_to(build)}: {exe.stat().st_size} bytes as built (stripped)")
    for name, size in sections(exe):
        print(f"  {name:<10} {size:>9}")
    sizes = contributors((work / "link.map").read_text())
    std = sum(v for k, v in sizes.items() if k.startswith("libstdc++"))
    print(f"loaded input sections by source (before stripping), total {sum(sizes.values())} bytes, of which the "
          f"C++ standard library {std}:")
    for name, size in sizes.most_common(args.top):
        print(f"  {size:>9}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
