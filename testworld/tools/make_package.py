#!/usr/bin/env python3
"""Builds one fixture package of the test world: writes its WiX source from the templates below, runs wixl,
signs the result with the maker's certificate (osslsigncode) and compresses it in the LZMA alone format.

usage: make_package.py --manifest packages.json --file NAME --bin BIN_DIR --pki PKI_DIR --work WORK_DIR
                       --msi-dir MSI_DIR --served-dir SERVED_DIR
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import uuid
import zipfile
from xml.sax.saxutils import quoteattr

NAMESPACE = uuid.UUID("7a3c1c8e-6a53-4f4a-9d7e-51a1f0c0ffee")
AU_PRODUCT_CODE = "{4A033B9E-58C1-4A6D-9E72-5F27487A7C3E}"
AU_UPGRADE_CODE = "{4A033B9E-58C1-4A6D-9E72-5F27487A7C3F}"
SIGNING_TIME = "1767225600"  # fixed, so that signing the same package twice gives the same bytes


def guid(*parts):
    return "{" + str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper() + "}"


def parse_runtime_version(text):
    match = re.fullmatch(r"1\.(\d)\.(\d)_(\d+)", text)
    if not match:
        raise SystemExit(f"unsupported runtime version {text}")
    return int(match.group(1)), int(match.group(2)), int(match.group(3))


def runtime_product_code(version, arch):
    major, minor, update = parse_runtime_version(version)
    return "{5E81B3C7-2A6D-4F19-9C02-6B%02d1%d%d%03dF0}" % (arch, major, minor, update)


def runtime_upgrade_code(version, arch):
    major, _, _ = parse_runtime_version(version)
    return "{6C2F81D4-9A57-4E3B-A16D-39146%2d2%04d}" % (arch, major)


def display_name(version, arch):
    major, minor, update = parse_runtime_version(version)
    if major == 6:
        name = "Quill(TM) Runtime Environment 6" if minor == 0 and update < 2 else "Quill(TM) 6"
    elif major == 7 and minor == 0 and update < 6:
        name = "Quill(TM) 7"
    else:
        name = f"Quill {major}"
    if update >= 1:
        name += f" Update {update}"
    return name + (" (64-bit)" if arch == 64 else "")


def file_version(version, build):
    major, minor, update = parse_runtime_version(version)
    return f"{major}.{minor}.{update * 10}.{build}"


def registry(key, name, value, root="HKLM"):
    return (f'<RegistryValue Root="{root}" Key={quoteattr(key)} Name={quoteattr(name)} Type="string" '
            f'Value={quoteattr(value)}/>')


def runtime_wxs(entry):
    version, arch, build = entry["version"], entry["arch"], entry["build"]
    full_version = f"{version}-b{build:02d}"
    code = runtime_product_code(version, arch)
    name = display_name(version, arch)
    product_key = f"Software\\Quillworks\\Quill Runtime Environment\\{version}"
    values = [registry(product_key, "QuillHome", "[INSTALLDIR]"),
              registry(product_key + "\\MSI", "FullVersion", full_version),
              registry(product_key + "\\MSI", "INSTALLDIR", "[INSTALLDIR]")]
    if entry.get("mode"):
        values.append(registry(product_key + "\\MSI", "MODE", entry["mode"]))
    registry_values = "\n".join(values)
    program_files = "ProgramFiles64Folder" if arch == 64 else "ProgramFilesFolder"
    home = f"qvm{version}" + ("_x64" if arch == 64 else "")
    win64 = ' Win64="yes"' if arch == 64 else ""
    component = lambda ident: guid(entry["file"], ident)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{code}" Name={quoteattr(name)} Language="1033" Version="{file_version(version, build)}"
           Manufacturer="Quillworks" UpgradeCode="{runtime_upgrade_code(version, arch)}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" Description={quoteattr(name)}
             Manufacturer="Quillworks"/>
    <Media Id="1" Cabinet="qvm.cab" EmbedCab="yes"/>
    <Property Id="FullVersion" Value="{full_version}"/>
    <Property Id="QTW_BEHAVIOUR" Value="{entry["behaviour"]}"/>
    <Property Id="QTW_VARIANT" Value="{entry["variant"]}"/>
    <Binary Id="QtwAction" SourceFile="qtw_runtime_action.dll"/>
    <CustomAction Id="QtwSetArpLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]"/>
    <CustomAction Id="QtwRuntimeAction" BinaryKey="QtwAction" DllEntry="QtwRuntimeAction" Execute="immediate"
                  Return="check"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{program_files}">
        <Directory Id="QuillFolder" Name="Quill">
          <Directory Id="INSTALLDIR" Name="{home}">
            <Directory Id="BinFolder" Name="bin">
              <Component Id="Bin" Guid="{component("bin")}"{win64}>
                <File Id="QuillExe" Name="quill.exe" Source="quill.exe" KeyPath="yes"/>
                <File Id="DeployDll" Name="deploy.dll" Source="deploy.dll"/>
                <File Id="Msvcr100Dll" Name="msvcr100.dll" Source="msvcr100.dll"/>
              </Component>
            </Directory>
            <Directory Id="LibFolder" Name="lib">
              <Component Id="Lib" Guid="{component("lib")}"{win64}>
                <File Id="RtQar" Name="rt.qar" Source="rt.qar" KeyPath="yes"/>
              </Component>
            </Directory>
            <Component Id="Registry" Guid="{component("registry")}"{win64}>
              {registry_values}
            </Component>
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Runtime" Level="1">
      <ComponentRef Id="Bin"/>
      <ComponentRef Id="Lib"/>
      <ComponentRef Id="Registry"/>
    </Feature>
    <InstallExecuteSequence>
      <CreateFolders Sequence="3700"/>
      <Custom Action="QtwSetArpLocation" Sequence="1001"/>
      <Custom Action="QtwRuntimeAction" Sequence="4010">NOT REMOVE</Custom>
    </InstallExecuteSequence>
  </Product>
</Wix>
"""


def autoupdate_wxs(entry):
    version = entry["version"]
    component = lambda ident: guid(entry["file"], ident)
    files = "\n".join(f'<File Id="{program}" Name="{program}.exe" Source="{program}.exe"'
                      f'{" KeyPath=" + chr(34) + "yes" + chr(34) if program == "qusched" else ""}/>'
                      for program in ("qucheck", "qusched", "qaureg"))
    values = "\n".join([registry("SOFTWARE\\Quillworks\\Auto Update", "AUVersion", version),
                         registry("Software\\QuillTestWorld\\AU", "Installed",
                                  "version=" + version + ";disable=[DISABLE]")])
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{AU_PRODUCT_CODE}" Name="Quill Auto Updater" Language="1033" Version="{version}"
           Manufacturer="Quillworks" UpgradeCode="{AU_UPGRADE_CODE}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" Description="Quill Auto Updater"
             Manufacturer="Quillworks"/>
    <Media Id="1" Cabinet="au.cab" EmbedCab="yes"/>
    <Property Id="QTW_VARIANT" Value="au-{version}"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="CommonFilesFolder">
        <Directory Id="QuillFolder" Name="Quill">
          <Directory Id="AUDIR" Name="Quill Update">
            <Component Id="Programs" Guid="{component("programs")}">
              {files}
            </Component>
            <Component Id="Registry" Guid="{component("registry")}">
              {values}
            </Component>
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="AutoUpdate" Level="1">
      <ComponentRef Id="Programs"/>
      <ComponentRef Id="Registry"/>
    </Feature>
    <InstallExecuteSequence>
      <CreateFolders Sequence="3700"/>
    </InstallExecuteSequence>
  </Product>
</Wix>
"""


def run(args, cwd=None):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def sign(pki, source, target, certs="sign-chain.pem", key="sign.key", description="Quill"):
    target.unlink(missing_ok=True)
    run(["osslsigncode", "sign", "-certs", str(pki / certs), "-key", str(pki / key), "-n", description,
         "-h", "sha256", "-time", SIGNING_TIME, "-in", str(source), "-out", str(target)])


def compress(source, target):
    tmp = target.with_name(target.name + ".part")
    with open(source, "rb") as data, open(tmp, "wb") as out:
        subprocess.run(["xz", "--format=lzma", "--stdout", "-6"], stdin=data, stdout=out, check=True)
    os.replace(tmp, target)


def main():
    parser = argparse.ArgumentParser()
    for option in ("manifest", "file", "bin", "pki", "work", "msi-dir", "served-dir"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    manifest = json.loads(pathlib.Path(args.manifest).read_text())
    bin_dir, pki = pathlib.Path(args.bin), pathlib.Path(args.pki)
    work = pathlib.Path(args.work) / args.file
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)

    runtime = next((e for e in manifest["runtimes"] if e["file"] == args.file), None)
    autoupdate = next((e for e in manifest["autoupdate"] if e["file"] == args.file), None)
    if runtime:
        version, build = runtime["version"], runtime["build"]
        shutil.copy(bin_dir / f"quill-{file_version(version, build)}.exe", work / "quill.exe")
        for name in ("deploy.dll", "msvcr100.dll", "qtw_runtime_action.dll"):
            shutil.copy(bin_dir / name, work / name)
        with zipfile.ZipFile(work / "rt.qar", "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("META-INF/MANIFEST.MF",
                             f"Manifest-Version: 1.0\r\nImplementation-Version: {version}\r\n"
                             f"Implementation-Vendor: Quillworks\r\n\r\n")
            archive.writestr("quill/lang/Runtime.class", b"\xca\xfe\xba\xbe")
        source, arch = runtime_wxs(runtime), runtime["arch"]
    elif autoupdate:
        for program in ("qucheck", "qusched", "qaureg"):
            shutil.copy(bin_dir / f"{program}.exe", work / f"{program}.exe")
        source, arch = autoupdate_wxs(autoupdate), 32
    else:
        raise SystemExit(f"{args.file} is not in the manifest")

    (work / "package.wxs").write_text(source)
    unsigned = work / "unsigned.msi"
    run(["wixl", "-a", "x64" if arch == 64 else "x86", "-o", str(unsigned), "package.wxs"], cwd=work)
    msi_dir, served_dir = pathlib.Path(args.msi_dir), pathlib.Path(args.served_dir)
    msi_dir.mkdir(parents=True, exist_ok=True)
    served_dir.mkdir(parents=True, exist_ok=True)
    sign(pki, unsigned, msi_dir / args.file)
    compress(msi_dir / args.file, served_dir / args.file)


if __name__ == "__main__":
    main()
