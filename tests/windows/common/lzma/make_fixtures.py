#!/usr/bin/env python3
"""Writes the fixtures of the hashing and un-compression tests into OUT: files to hash (empty, exactly
1 MiB, 1 MiB and one byte, 2.5 MiB) with their digests as sha256sum gives them, and a signed package in both
variants of the LZMA alone format: with its size in the header (lzma_alone e) and with the size unknown and
an end marker (xz --format=lzma reading a pipe), "small-marker.lzma", a few hundred bytes with an end
marker whose content ends in one long match (its declared size is changed by the tests), with its
content as "small.bin", and "regions.lzma", 10 MiB that hardly compress (the
content spans several of the decoder's read-back regions), with its content as "regions.bin".
fixtures.txt lists "name digest" lines.

usage: make_fixtures.py PACKAGE OUT
"""
import lzma
import pathlib
import random
import shutil
import subprocess
import sys


def pattern(size):
    return bytes((i * 7 + (i >> 11)) & 0xFF for i in range(size))


def main():
    package, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    files = {"empty.bin": b"", "one-mib.bin": pattern(1 << 20), "one-mib-plus-one.bin": pattern((1 << 20) + 1),
             "chunks.bin": pattern(5 << 19)}
    for name, data in files.items():
        (out / name).write_bytes(data)
    shutil.copy(package, out / "package.msi")
    subprocess.run(["lzma_alone", "e", str(out / "package.msi"), str(out / "package-sized.lzma")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out / "package.msi", "rb") as source, open(out / "package-marker.lzma", "wb") as target:
        subprocess.run(["xz", "--format=lzma", "--stdout", "-6"], stdin=source, stdout=target, check=True)
    sized = (out / "package-sized.lzma").read_bytes()
    marker = (out / "package-marker.lzma").read_bytes()
    if sized[5:13] == b"\xff" * 8 or marker[5:13] != b"\xff" * 8:
        raise SystemExit("the two alone variants did not come out as expected")
    small = pattern(1500) + b"the same words again and again, " * 40
    (out / "small.bin").write_bytes(small)
    (out / "small-marker.lzma").write_bytes(lzma.compress(small, format=lzma.FORMAT_ALONE))
    regions = random.Random(1951).randbytes(10 << 20)
    (out / "regions.bin").write_bytes(regions)
    (out / "regions.lzma").write_bytes(lzma.compress(regions, format=lzma.FORMAT_ALONE))
    names = list(files) + ["package.msi", "package-sized.lzma", "package-marker.lzma"]
    sums = subprocess.run(["sha256sum"] + names, cwd=out, check=True, capture_output=True, text=True).stdout
    lines = [f"{name} {digest}" for digest, name in (line.split() for line in sums.splitlines())]
    (out / "fixtures.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
