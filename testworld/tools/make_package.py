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
import sys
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
        raise SystemExit(f"unsupported legacy version {text}")
    return int(match.group(1)), int(match.group(2)), int(match.group(3))


def runtime_product_code(version, arch, suffix="F0"):
    """The template's last two characters carry no meaning; a suffix other than F0 lets two packages of one
    release be installed side by side."""
    major, minor, update = parse_runtime_version(version)
    if not re.fullmatch(r"[0-9A-F]{2}", suffix):
        raise SystemExit(f"code_suffix {suffix} is not two upper-case hexadecimal digits")
    return "{5E81B3C7-2A6D-4F19-9C02-6B%02d1%d%d%03d%s}" % (arch, major, minor, update, suffix)


def runtime_upgrade_code(family, arch):
    return "{6C2F81D4-9A57-4E3B-A16D-39146%2d2%04d}" % (arch, family)


def kit_upgrade_code(family, arch):
    return "{%2dD7E9B2-C415-11E7-B93C-52A1F42%04d0}" % (arch, family)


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


def describe(entry):
    """Everything a package of the manifest is made of, and what detection is to find after installing it.
    Kinds: "runtime" (legacy scheme, found by its product-code template), "kit" (development kit, legacy
    scheme, template of row {32,64}D7E9B2-...-52A1F4MNOXXX), "nvs" (runtime of the Nvs scheme, found through
    its family's upgrade code only), "toolkit" (companion toolkit, Glimmer scheme, template MNOO0<bits>)."""
    kind, arch, version = entry.get("kind", "runtime"), entry.get("arch", 32), entry["version"]
    build = entry.get("build", 0)
    folder = "ProgramFiles64Folder" if arch == 64 else "ProgramFilesFolder"
    suffix = "_x64" if arch == 64 else ""
    described = {"kind": kind, "arch": arch, "folder": folder, "mode": entry.get("mode"),
                 "location": entry.get("location", True), "decoy_icon": entry.get("decoy_icon"),
                 "full_version_property": entry.get("full_version_property", True),
                 "behaviour": entry.get("behaviour", "ok"), "variant": entry.get("variant", kind)}
    if kind == "runtime":
        major, _, update = parse_runtime_version(version)
        described.update(code=runtime_product_code(version, arch, entry.get("code_suffix", "F0")),
                         upgrade=runtime_upgrade_code(major, arch),
                         name=display_name(version, arch), full_version=f"{version}-b{build:02d}",
                         file_version=file_version(version, build), msi_version=file_version(version, build),
                         product_key=f"Software\\Quillworks\\Quill Runtime Environment\\{version}",
                         home=entry.get("home", f"qvm{version}{suffix}"), programs=["quill.exe"],
                         manifest_version=entry.get("manifest", version))
    elif kind == "kit":
        major, minor, update = parse_runtime_version(version)
        name = f"Quill SE Development Kit {major}" + (f" Update {update}" if update else "")
        described.update(code="{%02dD7E9B2-C415-11E7-B93C-52A1F41%d%d650}" % (arch, major, minor),
                         upgrade=kit_upgrade_code(major, arch), name=name + (" (64-bit)" if arch == 64 else ""),
                         full_version=f"{version}-b{build:02d}", file_version=file_version(version, build),
                         msi_version=file_version(version, build),
                         product_key=f"Software\\Quillworks\\Quill Development Kit\\{version}",
                         home=f"qpt{version}{suffix}", programs=["quill.exe", "quillc.exe"],
                         manifest_version=None)
    elif kind == "nvs":
        match = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)", version)
        major = int(match.group(1))
        described.update(code=guid("nvs-product", version, str(arch)), upgrade=runtime_upgrade_code(major, arch),
                         name=f"Quill {major}" + (" (64-bit)" if arch == 64 else ""),
                         full_version=f"{version}+{build}", file_version=f"{version}.{build}",
                         msi_version=f"{version}.{build}",
                         product_key=f"Software\\Quillworks\\Quill Runtime Environment\\{version}",
                         home=f"qvm-{version}{suffix}", programs=["quill.exe"], manifest_version=version)
    elif kind == "toolkit":
        match = re.fullmatch(r"(\d)\.(\d)\.(\d\d)", version)
        described.update(code="{11113B9E-58C1-4A6D-9E72-%s%s%s0%02dA7C3E}" % (*match.groups(), arch),
                         upgrade=guid("toolkit-upgrade", str(arch)), name=f"Glimmer {version}",
                         full_version=None, file_version=None, msi_version=version, product_key=None,
                         home=f"glimmer{version}{suffix}", programs=[], manifest_version=None)
        described["behaviour"] = None
    else:
        raise SystemExit(f"unknown package kind {kind}")
    return described


def registry(key, name, value, root="HKLM"):
    return (f'<RegistryValue Root="{root}" Key={quoteattr(key)} Name={quoteattr(name)} Type="string" '
            f'Value={quoteattr(value)}/>')


def runtime_wxs(entry, extra_files=None):
    d = describe(entry)
    win64 = ' Win64="yes"' if d["arch"] == 64 else ""
    component = lambda ident: guid(entry["file"], ident)
    properties = [f'<Property Id="QTW_VARIANT" Value="{d["variant"]}"/>']
    if d["full_version"] and d["full_version_property"]:
        properties.append(f'<Property Id="FullVersion" Value="{d["full_version"]}"/>')
    values = []
    if d["product_key"]:
        values = [registry(d["product_key"], "QuillHome", "[INSTALLDIR]"),
                  registry(d["product_key"] + "\\MSI", "FullVersion", d["full_version"]),
                  registry(d["product_key"] + "\\MSI", "INSTALLDIR", "[INSTALLDIR]")]
        if d["mode"]:
            values.append(registry(d["product_key"] + "\\MSI", "MODE", d["mode"]))
    else:
        values = [registry("Software\\QuillTestWorld\\Products\\" + d["code"], "Home", "[INSTALLDIR]")]
    uninstall_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + d["code"]
    if d["location"] in ("icon", "both-views"):
        # No install location: the uninstall key's icon names the launcher inside the home.
        values.append(registry(uninstall_key, "DisplayIcon", "[INSTALLDIR]bin\\quill.exe"))
    decoy_xml = decoy_ref = ""
    if d["location"] == "both-views":
        # The same uninstall key in the other (32-bit) view, naming another product's launcher: detection
        # must take the 64-bit view's key.
        decoy_xml = (f'<Component Id="Uninstall32" Guid="{component("uninstall32")}" Win64="no">'
                     + registry(uninstall_key, "DisplayIcon", d["decoy_icon"]).replace("/>", ' KeyPath="yes"/>')
                     + "</Component>")
        decoy_ref = '<ComponentRef Id="Uninstall32"/>'
    registry_values = "\n              ".join(values)
    bin_files = [f'<File Id="Program{i}" Name="{name}" Source="{name}"{" KeyPath=" + chr(34) + "yes" + chr(34) if i == 0 else ""}/>'
                 for i, name in enumerate(d["programs"])]
    if d["programs"]:
        bin_files += ['<File Id="DeployDll" Name="deploy.dll" Source="deploy.dll"/>',
                      '<File Id="Msvcr100Dll" Name="msvcr100.dll" Source="msvcr100.dll"/>']
    else:
        bin_files = ['<File Id="Readme" Name="README.txt" Source="README.txt" KeyPath="yes"/>']
    # Files beyond the fixture's own (the benchmarks' padding, to give a package a real one's size).
    bin_files += [f'<File Id="Extra{i}" Name={quoteattr(name)} Source={quoteattr(name)}/>'
                  for i, name in enumerate(sorted(extra_files or {}))]
    bin_xml = "\n                ".join(bin_files)
    lib_xml = ""
    lib_ref = ""
    if d["manifest_version"]:
        lib_xml = f"""<Directory Id="LibFolder" Name="lib">
              <Component Id="Lib" Guid="{component("lib")}"{win64}>
                <File Id="RtQar" Name="rt.qar" Source="rt.qar" KeyPath="yes"/>
              </Component>
            </Directory>"""
        lib_ref = '<ComponentRef Id="Lib"/>'
    action = ""
    action_sequence = ""
    if d["behaviour"]:
        properties.append(f'<Property Id="QTW_BEHAVIOUR" Value="{d["behaviour"]}"/>')
        action = """<Binary Id="QtwAction" SourceFile="qtw_runtime_action.dll"/>
    <CustomAction Id="QtwRuntimeAction" BinaryKey="QtwAction" DllEntry="QtwRuntimeAction" Execute="immediate"
                  Return="check"/>"""
        action_sequence = '<Custom Action="QtwRuntimeAction" Sequence="4010">NOT REMOVE</Custom>'
    property_xml = "\n    ".join(properties)
    if d["location"] is True:
        location_action = '<CustomAction Id="QtwSetArpLocation" Property="ARPINSTALLLOCATION" Value="[INSTALLDIR]"/>'
        location_sequence = '<Custom Action="QtwSetArpLocation" Sequence="1001"/>'
    elif d["location"] is False:
        # No install location: detection has to find the home from the uninstall key's "Readme".
        location_action = ('<CustomAction Id="QtwSetArpReadme" Property="ARPREADME" '
                           'Value="[INSTALLDIR]README.txt"/>')
        location_sequence = '<Custom Action="QtwSetArpReadme" Sequence="1001"/>'
    else:
        location_action = location_sequence = ""
    readme_xml = readme_ref = ""
    if d["location"] is False:
        readme_xml = (f'<Component Id="HomeReadme" Guid="{component("readme")}"{win64}>'
                      '<File Id="HomeReadme" Name="README.txt" Source="README.txt" KeyPath="yes"/></Component>')
        readme_ref = '<ComponentRef Id="HomeReadme"/>'
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{d["code"]}" Name={quoteattr(d["name"])} Language="1033" Version="{d["msi_version"]}"
           Manufacturer="Quillworks" UpgradeCode="{d["upgrade"]}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" Description={quoteattr(d["name"])}
             Manufacturer="Quillworks"/>
    <Media Id="1" Cabinet="qvm.cab" EmbedCab="yes"/>
    {property_xml}
    {action}
    {location_action}
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{d["folder"]}">
        <Directory Id="QuillFolder" Name="Quill">
          <Directory Id="INSTALLDIR" Name="{d["home"]}">
            <Directory Id="BinFolder" Name="bin">
              <Component Id="Bin" Guid="{component("bin")}"{win64}>
                {bin_xml}
              </Component>
            </Directory>
            {lib_xml}
            <Component Id="Registry" Guid="{component("registry")}"{win64}>
              {registry_values}
            </Component>
            {readme_xml}
            {decoy_xml}
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Product" Level="1">
      <ComponentRef Id="Bin"/>
      {lib_ref}
      <ComponentRef Id="Registry"/>
      {readme_ref}
      {decoy_ref}
    </Feature>
    <InstallExecuteSequence>
      <CreateFolders Sequence="3700"/>
      {location_sequence}
      {action_sequence}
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
    entries = [registry("SOFTWARE\\Quillworks\\Auto Update", "AUVersion", version),
               registry("Software\\QuillTestWorld\\AU", "Installed", "version=" + version + ";disable=[DISABLE]")]
    # A component before 2.8.0.0 keeps the user's schedule as plain numbers beside the policy values.
    for name, number in entry.get("legacy_settings", {}).items():
        entries.append(f'<RegistryValue Root="HKLM" Key="SOFTWARE\\Quillworks\\Quill Update\\Policy" '
                       f'Name={quoteattr(name)} Type="integer" Value="{int(number)}"/>')
    values = "\n".join(entries)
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
    <Binary Id="QtwAction" SourceFile="qtw_runtime_action.dll"/>
    <CustomAction Id="QtwPause" BinaryKey="QtwAction" DllEntry="QtwPause" Execute="immediate" Return="check"/>
    <InstallExecuteSequence>
      <CreateFolders Sequence="3700"/>
      <Custom Action="QtwPause" Sequence="4010">NOT REMOVE</Custom>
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


def compress(source, target, xz_options=("-6",)):
    tmp = target.with_name(target.name + ".part")
    with open(source, "rb") as data, open(tmp, "wb") as out:
        subprocess.run(["xz", "--format=lzma", "--stdout", *xz_options], stdin=data, stdout=out, check=True)
    os.replace(tmp, target)


def launchers(manifest_path):
    """The fixture programs the packages need, as "<program>-<file version>" lines (for the build)."""
    manifest = json.loads(pathlib.Path(manifest_path).read_text())
    needed = set()
    for entry in manifest["runtimes"]:
        described = describe(entry)
        needed.update(f"{program[:-4]}-{described['file_version']}" for program in described["programs"])
    return sorted(needed)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--launchers":
        print(";".join(launchers(sys.argv[2])))
        return
    parser = argparse.ArgumentParser()
    for option in ("manifest", "file", "bin", "pki", "work", "msi-dir", "served-dir"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    manifest = json.loads(pathlib.Path(args.manifest).read_text())
    make_package(manifest, args.file, pathlib.Path(args.bin), pathlib.Path(args.pki), pathlib.Path(args.work),
                 pathlib.Path(args.msi_dir), pathlib.Path(args.served_dir))


def make_package(manifest, file, bin_dir, pki, work_root, msi_dir, served_dir, extra_files=None,
                 xz_options=("-6",)):
    """Builds one package of the manifest into msi_dir (signed) and served_dir (compressed). extra_files
    ({name in the package: Linux path}) go into a runtime package's bin folder beside its programs."""
    work = work_root / file
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)

    runtime = next((e for e in manifest["runtimes"] if e["file"] == file), None)
    autoupdate = next((e for e in manifest["autoupdate"] if e["file"] == file), None)
    if runtime:
        described = describe(runtime)
        for program in described["programs"]:
            shutil.copy(bin_dir / f"{program[:-4]}-{described['file_version']}.exe", work / program)
        if described["programs"]:
            for name in ("deploy.dll", "msvcr100.dll"):
                shutil.copy(bin_dir / name, work / name)
        if not described["programs"] or described["location"] is False:
            (work / "README.txt").write_text(f"{described['name']}\r\n")
        if described["behaviour"]:
            shutil.copy(bin_dir / "qtw_runtime_action.dll", work / "qtw_runtime_action.dll")
        if described["manifest_version"]:
            with zipfile.ZipFile(work / "rt.qar", "w", zipfile.ZIP_DEFLATED) as archive:
                archive.writestr("META-INF/MANIFEST.MF",
                                 f"Manifest-Version: 1.0\r\nImplementation-Version: {described['manifest_version']}"
                                 f"\r\nImplementation-Vendor: Quillworks\r\n\r\n")
                archive.writestr("quill/lang/Runtime.class", b"\xca\xfe\xba\xbe")
        for name, path in (extra_files or {}).items():
            shutil.copy(path, work / name)
        source, arch = runtime_wxs(runtime, extra_files), described["arch"]
    elif autoupdate:
        for program in ("qucheck", "qusched", "qaureg"):
            shutil.copy(bin_dir / f"{program}.exe", work / f"{program}.exe")
        shutil.copy(bin_dir / "qtw_runtime_action.dll", work / "qtw_runtime_action.dll")
        source, arch = autoupdate_wxs(autoupdate), 32
    else:
        raise SystemExit(f"{file} is not in the manifest")

    (work / "package.wxs").write_text(source)
    unsigned = work / "unsigned.msi"
    run(["wixl", "-a", "x64" if arch == 64 else "x86", "-o", str(unsigned), "package.wxs"], cwd=work)
    msi_dir.mkdir(parents=True, exist_ok=True)
    served_dir.mkdir(parents=True, exist_ok=True)
    sign(pki, unsigned, msi_dir / file)
    compress(msi_dir / file, served_dir / file, xz_options)


if __name__ == "__main__":
    main()
