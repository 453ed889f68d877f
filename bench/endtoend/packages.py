"""The end-to-end bench's packages: a runtime package of the wanted size made by the test world's generator,
its test world, and a copy of the build's installer relinked to carry the new package's digest."""
import hashlib
import json
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(REPO / "testworld" / "scenarios"))
sys.path.insert(0, str(REPO / "testworld" / "tools"))
import harness  # noqa: E402 - the test world's harness, found through the path above
import make_package  # noqa: E402 - the test world's package generator

RUNTIME = "qvm1.8.0_65full.msi"
EXE_TARGET = "installer/online/QuillOnlineSetup.exe"
DIGESTS_HEADER = "testworld/include/quill/testworld/digests.h"
PACKAGE_RECIPE = 1  # raise when the way the packages are made changes, so that made ones are made again

def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


# --- the package ------------------------------------------------------------------------------------------
def library_padding(path, size):
    """size bytes of this machine's shared libraries, in name order (the same bytes on every run here)."""
    libraries = sorted(pathlib.Path("/usr/lib/x86_64-linux-gnu").glob("*.so*"))
    written = 0
    with open(path, "wb") as out:
        while written < size:  # round again if the libraries are fewer than asked for
            for library in libraries:
                if written >= size:
                    break
                if not library.is_file() or library.is_symlink():
                    continue
                data = library.read_bytes()[:size - written]
                out.write(data)
                written += len(data)
            if not libraries:
                raise SystemExit("no shared libraries to pad the package with")


def random_padding(path, size):
    with open(path, "wb") as out:
        left = size
        while left:
            block = os.urandom(min(left, 1 << 24))
            out.write(block)
            left -= len(block)


SAMPLE_WXS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{0D8E5C4A-1F0B-4C36-9A51-7B2E6D3F0A11}" Name="sample" Language="1033" Version="1.0.0"
           Manufacturer="bench" UpgradeCode="{0D8E5C4A-1F0B-4C36-9A51-7B2E6D3F0A12}">
    <Package InstallerVersion="200" Compressed="yes"/>
    <Media Id="1" Cabinet="sample.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Component Id="Sample" Guid="{0D8E5C4A-1F0B-4C36-9A51-7B2E6D3F0A13}">
          <File Id="Sample" Name="sample.bin" Source="sample.bin" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Sample" Level="1"><ComponentRef Id="Sample"/></Feature>
  </Product>
</Wix>
"""


def cabinet_ratio(path, limit, folder, samples=32, chunk=1 << 20):
    """What a package's cabinet makes of the first `limit` bytes of the padding, from a package that wixl
    makes of samples spread over them."""
    folder.mkdir(parents=True, exist_ok=True)
    with open(path, "rb") as data, open(folder / "sample.bin", "wb") as out:
        for index in range(samples):
            data.seek(max(0, limit - chunk) * index // samples)
            out.write(data.read(chunk))
    (folder / "sample.wxs").write_text(SAMPLE_WXS)
    empty = folder / "empty.wxs"
    empty.write_text(SAMPLE_WXS.replace("sample.bin", "empty.bin"))
    (folder / "empty.bin").write_bytes(b"")
    run(["wixl", "-o", "sample.msi", "sample.wxs"], cwd=folder, stdout=subprocess.DEVNULL)
    run(["wixl", "-o", "empty.msi", "empty.wxs"], cwd=folder, stdout=subprocess.DEVNULL)
    packed = (folder / "sample.msi").stat().st_size - (folder / "empty.msi").stat().st_size
    plain = (folder / "sample.bin").stat().st_size
    shutil.rmtree(folder)
    return packed / plain


class Package:
    """One runtime package of the wanted size in its own folder: msi/ (signed), world/served/ (compressed, with
    the build's other served files beside it), world/digests.json, and the installer linked for it."""

    def __init__(self, bench, name, served_bytes, padding):
        self.bench = bench
        self.folder = bench.work / name
        self.served_bytes = served_bytes
        self.padding = padding
        self.world_root = self.folder / "world"
        self.msi = self.folder / "msi" / RUNTIME
        self.served = self.world_root / "served" / RUNTIME
        self.exe = self.folder / "installer" / "QuillOnlineSetup.exe"

    def key(self):
        build = self.bench.build
        inputs = [build / EXE_TARGET, build / "testworld" / "bin" / "qtw_runtime_action.dll",
                  build / "testworld" / "pki" / "sign.pem", REPO / "testworld" / "tools" / "make_package.py"]
        return {"recipe": PACKAGE_RECIPE, "size": self.served_bytes, "padding": self.padding,
                "inputs": {str(p): [p.stat().st_size, p.stat().st_mtime_ns] for p in inputs}}

    def make(self):
        key_file = self.folder / "key.json"
        if key_file.exists() and json.loads(key_file.read_text()) == self.key() and self.exe.exists() \
                and self.served.exists():
            self.digest = json.loads((self.world_root / "digests.json").read_text())[RUNTIME]
            return
        started = time.perf_counter()
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self.make_package()
        self.make_world()
        link_installer(self.bench.build, self.digest, self.folder / "installer")
        key_file.write_text(json.dumps(self.key()))
        print(f"made {self.served.stat().st_size} byte package ({self.msi.stat().st_size} as MSI) and its "
              f"installer in {time.perf_counter() - started:.0f} s", flush=True)

    def make_package(self):
        build = self.bench.build
        padding = self.folder / "padding.bin"
        if self.padding == "libraries":
            # The cabinet shrinks program code, LZMA then hardly at all: pad so that the served file comes out
            # at about the size asked for.
            size = self.served_bytes * 4
            library_padding(padding, size)
            for _ in range(3):
                ratio = cabinet_ratio(padding, size, self.folder / "sample")
                size = min(self.served_bytes * 4, int(self.served_bytes / ratio))
            os.truncate(padding, size)
            xz_options = ("-6",)  # as the test world compresses its packages
        else:
            random_padding(padding, self.served_bytes)
            # Random bytes do not compress, and LZMA's slower presets take minutes over them for nothing; the
            # fastest one, with the header then naming the 8 MiB dictionary of -6, so that every decoder
            # allocates what it would for a served package (a stream made with a smaller window decodes the
            # same with a larger one).
            xz_options = ("-0",)
        manifest = json.loads((REPO / "testworld" / "packages.json").read_text())
        make_package.make_package(manifest, RUNTIME, build / "testworld" / "bin", build / "testworld" / "pki",
                                  self.folder / "work", self.msi.parent, self.folder / "compressed",
                                  extra_files={"rt-padding.bin": padding}, xz_options=xz_options)
        compressed = self.folder / "compressed" / RUNTIME
        if self.padding != "libraries":
            with open(compressed, "r+b") as stream:
                stream.seek(1)
                stream.write((8 << 20).to_bytes(4, "little"))
        padding.unlink()
        shutil.rmtree(self.folder / "work")
        self.served.parent.mkdir(parents=True)
        os.replace(compressed, self.served)
        self.digest = sha256_file(self.served)

    def make_world(self):
        """The site's folder: the build's served files, this runtime package in place of its own."""
        build_world = self.bench.build / "testworld"
        for path in (build_world / "served").iterdir():
            if path.name != RUNTIME and path.is_file():
                (self.served.parent / path.name).symlink_to(path)
        (self.world_root / "pki").symlink_to(build_world / "pki")
        (self.world_root / "bin").symlink_to(build_world / "bin")
        (self.world_root / "signatures").symlink_to(build_world / "signatures")
        digests = json.loads((build_world / "digests.json").read_text())
        digests[RUNTIME] = self.digest
        (self.world_root / "digests.json").write_text(json.dumps(digests, indent=2, sort_keys=True) + "\n")

    def world(self):
        return harness.World(self.world_root, self.bench.prefix)


# --- memory sampling --------------------------------------------------------------------------------------


def link_installer(build, digest, out):
    """Links a copy of the build's installer whose built-in digest of the runtime package is `digest`: the
    objects that include the test world's digests are compiled again against a header naming it, put into
    copies of their archives, and the installer is linked again, each from the build's own commands."""
    header = (build / DIGESTS_HEADER).read_text()
    pattern = re.compile(r'(inline constexpr const char\* kChecksumFull = ")[0-9a-f]{64}(";)')
    if not pattern.search(header):
        raise SystemExit(f"{DIGESTS_HEADER} has no kChecksumFull")
    old_digest = pattern.search(header).group(0)[-66:-2]
    include = out / "include"
    (include / "quill" / "testworld").mkdir(parents=True)
    (include / "quill" / "testworld" / "digests.h").write_text(pattern.sub(rf"\g<1>{digest}\g<2>", header))

    commands = run(["ninja", "-C", str(build), "-t", "commands", EXE_TARGET], capture_output=True,
                   text=True).stdout.splitlines()
    deps = run(["ninja", "-C", str(build), "-t", "deps"], capture_output=True, text=True).stdout
    users = []
    for block in deps.split("\n\n"):
        lines = block.strip().splitlines()
        if lines and any(line.strip().endswith(DIGESTS_HEADER) for line in lines[1:]):
            users.append(lines[0].split(":")[0])
    link = next((c for c in commands if f" -o {EXE_TARGET} " in c), None)
    if not link:
        raise SystemExit(f"no link command for {EXE_TARGET}")
    for obj in users:
        compile_command = next((c for c in commands if f" -o {obj} " in c), None)
        if compile_command is None:
            continue  # a test's object: not in the installer
        new_obj = out / "objects" / obj
        new_obj.parent.mkdir(parents=True, exist_ok=True)
        words = shlex.split(compile_command)
        words.insert(1, f"-I{include}")
        words = [str(new_obj) if w == obj else w for w in words]
        for flag in ("-MF", "-MT"):
            if flag in words:
                at = words.index(flag)
                words[at + 1] = str(new_obj) + (".d" if flag == "-MF" else "")
        run(words, cwd=build)
        archive_command = next((c for c in commands if " qc " in c and f" {obj}" in c), None)
        if archive_command:
            archive = re.search(r" qc (\S+)", archive_command).group(1)
            copy = out / "objects" / archive
            if not copy.exists():
                copy.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy(build / archive, copy)
            run(["i686-w64-mingw32-ar", "r", str(copy), str(new_obj)], cwd=new_obj.parent)
            link = link.replace(f" {archive} ", f" {copy} ")
        else:
            link = link.replace(f" {obj} ", f" {new_obj} ")
    out.mkdir(parents=True, exist_ok=True)
    link = link.replace(f" -o {EXE_TARGET} ", f" -o {out / 'QuillOnlineSetup.exe'} ")
    link = re.sub(r"--out-implib,\S+", f"--out-implib,{out / 'libQuillOnlineSetup.dll.a'}", link)
    run(["sh", "-c", link], cwd=build)
    image = (out / "QuillOnlineSetup.exe").read_bytes()
    if digest.encode() not in image or old_digest.encode() in image:
        raise SystemExit("the relinked installer does not carry the new package's digest alone")
