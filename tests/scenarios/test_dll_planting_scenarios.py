"""DLL planting: the installer runs from a Downloads folder where someone has dropped DLLs under the names
of the system DLLs it uses. Wine prefers its builtin copies, which would hide a planted one, so every name
is set to prefer the native (here: the planted) DLL. A planted DLL's DllMain leaves "<name>.loaded" beside
it; after a whole silent installation none of them may exist."""
import shutil
import subprocess
import sys
import unittest

import harness

INSTALLER = sys.argv.pop(1) if len(sys.argv) > 1 else None

# The system DLLs that are not known DLLs and that the installer uses: each would be found beside the
# executable first if it were loaded by name. Wine's own user32 imports version.dll (the user32 of Windows
# does not: there every dependency of a known DLL is a known DLL) and calls GetFileVersionInfoSizeW at
# start-up, which the installer never calls. Under Wine the planted version.dll therefore comes in with the
# process and ends it whatever the installer does; for it the row checks what the installer decides: its
# import table does not name the DLL, and it never loads the planted copy itself (no "dynamic" load).
PLANTED = [
    {"name": "version", "wine_loads_it_with_user32": True},
    {"name": "msi"},
    {"name": "wininet"},
    {"name": "wintrust"},
    {"name": "crypt32"},
]
DOWNLOADS = r"C:\users\Public\Downloads"


def imported_dlls(executable):
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", executable], capture_output=True, text=True,
                          check=True).stdout
    return {line.split("DLL Name:")[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}


class DllPlanting(unittest.TestCase):
    maxDiff = None

    def test_planted_dlls_beside_the_installer_are_never_loaded(self):
        self.assertTrue(INSTALLER, "the installer's path is the first argument")
        world = harness.World.from_environment()
        imports = imported_dlls(INSTALLER)
        # One name a run: a planted DLL that exports nothing may end the process once it is loaded, and the
        # next name would then go untried.
        for row in PLANTED:
            name = row["name"]
            with self.subTest(name), harness.Prefix.clone(world, f"dll-planting-{name}") as prefix, \
                    harness.Site.start(world) as site:
                prefix.reg_add(r"HKLM\SOFTWARE\Quillworks", "InstallerXmlURL", site.config_url, view=32)
                downloads = prefix.unix_path(DOWNLOADS)
                downloads.mkdir(parents=True, exist_ok=True)
                shutil.copy(INSTALLER, downloads / "QuillOnlineSetup.exe")
                shutil.copy(world.bin / "planted" / f"{name}.dll", downloads / f"{name}.dll")
                overrides = harness.WINE_ENV["WINEDLLOVERRIDES"] + f";{name}=n,b"
                run = prefix.run([DOWNLOADS + r"\QuillOnlineSetup.exe", "/s"], timeout=300,
                                 extra_env={"WINEDLLOVERRIDES": overrides})
                marker = downloads / f"{name}.loaded"
                loaded = marker.read_text(errors="replace") if marker.exists() else None
                if row.get("wine_loads_it_with_user32"):
                    self.assertFalse(loaded and not loaded.startswith("static "),
                                     f"the installer loaded the planted {name}.dll: {loaded}")
                else:
                    self.assertIsNone(loaded, f"the planted {name}.dll was loaded")
                self.assertNotIn(f"{name}.dll", imports, "the import table names it: the loader would take "
                                 "the copy beside the executable")
                if row.get("wine_loads_it_with_user32"):
                    continue
                logs = [folder / "qusched.log" for folder in prefix.temp_dirs() if (folder / "qusched.log").exists()]
                log = logs[0].read_bytes().decode("cp1252", errors="replace") if logs else ""
                # The run used the real DLL: it downloaded, checked the signatures and installed.
                self.assertEqual(run.exit_code, 0, log[-3000:])
                for text in ["Downloading finished", "Verify integrity of", "MsiInstallProduct(",
                             "Wrapper exit code: 0"]:
                    self.assertIn(text, log)
                versions = [p.get("FullVersion") or p.get("version") or str(p) for p in prefix.installed_products()]
                self.assertTrue(any("1.8.0_65" in text for text in versions), versions)


if __name__ == "__main__":
    unittest.main()
