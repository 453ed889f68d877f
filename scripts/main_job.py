"""The main job's run: a silent installation from the local distribution site under Wine, in a fresh
copy of a new prefix; prints what the site served, the exit code, the log records and the pings."""
import pathlib
import sys

build = pathlib.Path(sys.argv[1])
extra_arguments = sys.argv[2:]
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "testworld" / "scenarios"))
import harness  # noqa: E402

world = harness.World(build / "testworld", build / "mainjob-prefix")
installer = harness.windows_path(build / "installer" / "online" / "QuillOnlineSetup.exe")
with harness.Prefix.clone(world, "mainjob") as prefix, harness.Site.start(world) as site:
    print(f"Distribution site: {site.https} (configuration {site.config_url})")
    command = [installer, "/s", f"/installurl={site.config_url}"] + extra_arguments
    print("Running:", " ".join(command))
    run = prefix.run(command, timeout=600)
    logs = [folder / "qusched.log" for folder in prefix.temp_dirs() if (folder / "qusched.log").exists()]
    print("---- log records ----")
    if logs:
        sys.stdout.write(logs[0].read_bytes().decode("cp1252", errors="replace").replace("\r\n", "\n"))
    print("---- requests the site answered ----")
    for request in site.requests():
        print(f"  {request.get('method')} {request.get('path')} -> {request.get('status')}")
    print("---- pings received ----")
    for ping in site.pings():
        print("  ", ping.get("body", ping))
    print("---- products installed afterwards ----")
    for product in prefix.installed_products():
        print("  ", product)
    print(f"---- exit code: {run.exit_code} ----")
