"""The main job's run: an installation from the local distribution site under Wine, in a fresh copy of
a new prefix; prints what the site served, the exit code, the log records and the pings, and ends with 1
when the installer's exit code is not 0.

    main_job.py BUILD [--interactive [--lang xx]] [installer arguments...]

Silent by default. --interactive runs on a virtual display with the page host playing the user (Install
on the welcome page, Close on the completion page) and saves a screenshot of every page, in the order
they showed, under BUILD/artifacts/main-job-<lang>; --lang picks the user's language: one of the page
set's eleven (en, de, es, fr, it, ja, ko, pt_BR, sv, zh_CN, zh_TW; "pt-BR" and "zh-cn" are taken too)."""
import contextlib
import pathlib
import sys

build = pathlib.Path(sys.argv[1]).resolve()  # Wine takes only an absolute prefix
extra_arguments = sys.argv[2:]
interactive = "--interactive" in extra_arguments
if interactive:
    extra_arguments.remove("--interactive")
# The page set's languages and the user locale Wine is started in for each; an invented one such as
# "ja_JA" makes Wine fall back to English without a word.
LOCALES = {"en": "en_US", "de": "de_DE", "es": "es_ES", "fr": "fr_FR", "it": "it_IT", "ja": "ja_JP",
           "ko": "ko_KR", "pt_BR": "pt_BR", "sv": "sv_SE", "zh_CN": "zh_CN", "zh_TW": "zh_TW"}


def page_set_language(text):
    """The page set's name of a language given as "pt-BR", "pt_BR", "zh-cn" or "JA"; None when the page
    set has no such language."""
    wanted = text.replace("-", "_").lower()
    return next((name for name in LOCALES if name.lower() == wanted), None)


lang = "en"
if "--lang" in extra_arguments:
    at = extra_arguments.index("--lang")
    lang = page_set_language(extra_arguments[at + 1]) if at + 1 < len(extra_arguments) else None
    if lang is None:
        sys.exit("--lang needs one of the page set's languages: " + ", ".join(LOCALES))
    del extra_arguments[at:at + 2]
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "testworld" / "scenarios"))
import harness  # noqa: E402

# The log is UTF-8 and so is what this prints, whatever the terminal's locale says.
sys.stdout.reconfigure(encoding="utf-8", errors="replace")

world = harness.World(build / "testworld", build / "mainjob-prefix")
installer = harness.windows_path(build / "installer" / "online" / "QuillOnlineSetup.exe")
shots = build / "artifacts" / f"main-job-{lang}"
env = {"LC_ALL": LOCALES[lang] + ".UTF-8"}
# Press through every page; on the progress page, once the downloaded banner shows (the installer adds
# it after the load's screenshot), one more screenshot, "progress-banner-<lang>.png".
BANNER_SHOWN = ("(function (b) { return /QuillMarquee/.test(b.src) && b.complete && b.naturalWidth > 0; })"
                "(document.getElementById('banner'))")
scenario = {"steps": harness.PRESS_THROUGH["steps"] + [
    {"page": "progress.html", "actions": [{"until": BANNER_SHOWN, "ms": 10000}, {"screenshot": "progress-banner"}]}]}
with harness.Prefix.clone(world, "mainjob", display=interactive) as prefix, harness.Site.start(world) as site, \
        (harness.PageHost.start(scenario, shots, drive_c=prefix.path / "drive_c") if interactive
         else contextlib.nullcontext()) as pages:
    print(f"Distribution site: {site.https} (configuration {site.config_url})")
    command = [installer] + ([] if interactive else ["/s"]) + [f"/installurl={site.config_url}"] + extra_arguments
    print("Running:", " ".join(command))
    if pages:
        env.update(pages.env)
    run = prefix.run(command, timeout=600, extra_env=env)
    logs = [folder / "qusched.log" for folder in prefix.temp_dirs() if (folder / "qusched.log").exists()]
    records = logs[0].read_bytes().decode("utf-8", errors="replace").replace("\r\n", "\n") if logs else ""
    print("---- log records ----")
    sys.stdout.write(records)
    print("---- requests the site answered ----")
    for request in site.requests():
        print(f"  {request.get('method')} {request.get('path')} -> {request.get('status')}")
    print("---- pings received ----")
    for ping in site.pings():
        print("  ", ping.get("body", ping))
    print("---- products installed afterwards ----")
    for product in prefix.installed_products():
        print("  ", product)
    if pages:
        print("---- pages shown, in order ----")
        for entry in pages.record():
            print(f"  {entry['page']} ({entry['locale']})")
        print("---- window titles the pages set ----")
        for line in records.splitlines():
            if "setWindowProp(Title): " in line:
                print("  " + line.split("setWindowProp(Title): ", 1)[1])
        print(f"  screenshots in {shots}")
    print(f"---- exit code: {run.exit_code} ----")
sys.exit(0 if run.exit_code == 0 else 1)
