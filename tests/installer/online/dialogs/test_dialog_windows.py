"""The classic dialogs on a display (Xvfb, Wine's own window frames), in all eleven languages, driven with
the test world's window tool as a person would: each shows in its language with its texts, the download
dialog's bar and estimate follow the reports it got, its link is a parsed link to the site in every
language, its bar draws in its own green, Cancel, Retry and the close box give their results,
and a screenshot of each is kept in the build tree. Arguments: the dialog program, the screenshot folder."""
import pathlib
import re
import subprocess
import sys
import time
import unittest

import harness
import screenshots

SHOW = sys.argv.pop(1) if len(sys.argv) > 2 else None
SHOTS = pathlib.Path(sys.argv.pop(1)) if len(sys.argv) > 1 else None
REPO = pathlib.Path(__file__).resolve().parents[4]

# Language file, language id, the locale the run pretends to be in (it picks the dialog font).
LANGUAGES = [("en", "0409", "en_US.UTF-8"), ("zh_CN", "0804", "zh_CN.UTF-8"), ("ja", "0411", "ja_JP.UTF-8"),
             ("zh_TW", "0404", "zh_TW.UTF-8"), ("de", "0407", "de_DE.UTF-8"), ("es", "0c0a", "es_ES.UTF-8"),
             ("fr", "040c", "fr_FR.UTF-8"), ("it", "0410", "it_IT.UTF-8"), ("ko", "0412", "ko_KR.UTF-8"),
             ("pt_BR", "0416", "pt_BR.UTF-8"), ("sv", "041d", "sv_SE.UTF-8")]


BAR_GREEN = (50, 205, 50)
WHITE = (255, 255, 255)


def is_link_colour(rgb):
    """The window tool's test for a link's blue: the dialogs' other texts are black, grey or red."""
    red, green, blue = rgb
    return blue > 120 and red < 100 and green < 160


def string_table(language):
    text = (REPO / "resources" / "strings" / f"{language}.rc").read_text(encoding="utf-8")
    return {m.group(1): m.group(2).replace('""', '"') for m in re.finditer(r'^\s+(IDS_\w+) "(.*)"\s*$', text, re.M)}


def download_captions():
    """The download dialog's caption per language, in the order of the template file."""
    text = (REPO / "resources" / "dialogs" / "dialogs.rc").read_text(encoding="utf-8")
    blocks = re.findall(r'^// (\w+)\nLANGUAGE [^\n]+\nDOWNLOAD_DIALOG\("([^"]*)"', text, re.M)
    return dict(blocks)


class ClassicDialogs(unittest.TestCase):
    def setUp(self):
        self.world = harness.World.from_environment()
        SHOTS.mkdir(parents=True, exist_ok=True)

    def show(self, prefix, locale, language, which):
        env = dict(prefix.env, LC_ALL=locale)
        return subprocess.Popen(["wine", SHOW, language, which], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def finish(self, program):
        try:
            return program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            program.kill()
            raise

    def shot(self, prefix, caption, name, check=None):
        """Saves the window's screenshot as a PNG; `check` gets its pixels first, (x, y) -> (r, g, b)."""
        bmp = SHOTS / f"{name}.bmp"
        self.assertEqual(prefix.window_tool("shot", caption, harness.windows_path(bmp))[0], 0)
        width, height = screenshots.bmp_to_png(bmp, SHOTS / f"{name}.png")
        if check:
            check(screenshots.bmp_pixels(bmp))
        bmp.unlink()
        self.assertGreater(width * height, 0)

    def rect(self, prefix, caption, control):
        code, text = prefix.window_tool("rect", caption, control)
        self.assertEqual(code, 0, text)
        return tuple(int(value) for value in text.split())

    def check_download_pixels(self, bar, link):
        """The bar 40 % filled in the download dialog's green on white, and the link drawn in a link's blue
        (markup shown as text would be black)."""
        left, top, right, bottom = bar
        middle = (top + bottom) // 2

        def check(pixel):
            # The unthemed bar draws its filled part as blocks with gaps of the background between them.
            width = right - left
            filled = [pixel(x, middle) for x in range(left + width * 3 // 100, left + width * 37 // 100)]
            empty = [pixel(x, middle) for x in range(left + width * 45 // 100, left + width * 95 // 100)]
            self.assertGreater(filled.count(BAR_GREEN), len(filled) // 2, f"the filled part: {sorted(set(filled))}")
            self.assertEqual(set(filled) - {BAR_GREEN, WHITE}, set(), "colours other than the bar's")
            self.assertEqual(set(empty), {WHITE}, "the empty part")
            blue = sum(1 for y in range(link[1], link[3]) for x in range(link[0], link[2])
                       if is_link_colour(pixel(x, y)))
            self.assertGreater(blue, 20, "no link-coloured pixels in the link control")

        return check

    def test_both_dialogs_in_every_language(self):
        captions = download_captions()
        self.assertEqual(sorted(captions), sorted(code for code, _, _ in LANGUAGES))
        with harness.Prefix.clone(self.world, "classic-dialogs", display=True) as prefix:
            # A virtual desktop: Wine then draws the frames and captions itself, so that they show.
            prefix.reg_add(r"HKCU\Software\Wine\Explorer", "Desktop", "Default")
            prefix.reg_add(r"HKCU\Software\Wine\Explorer\Desktops", "Default", "1024x768")
            prefix.stop_server()
            prefix.start_server()
            for code, language, locale in LANGUAGES:
                with self.subTest(language=code):
                    strings = string_table(code)
                    caption = captions[code]
                    program = self.show(prefix, locale, language, "download")
                    self.assertEqual(prefix.window_tool("wait", caption, "60000")[0], 0, caption)
                    estimate = ""
                    for _ in range(100):  # waits for the first 500 ms tick, not a measure of speed
                        estimate = prefix.window_tool("text", caption, "1008")[1]
                        if estimate:
                            break
                        time.sleep(0.1)
                    # 40 % after 12 s: 18 s left, in the language's own seconds text.
                    self.assertEqual(estimate, strings["IDS_TIME_LEFT_SECONDS"].replace("%.0f", "18"))
                    self.assertEqual(prefix.window_tool("bar", caption, "1006"), (0, "400"))
                    # The control parsed its markup: exactly one link, to the site's address.
                    self.assertEqual(prefix.window_tool("linkurl", caption, "1014"), (0, "https://localhost"))
                    self.assertEqual(prefix.window_tool("linkurl", caption, "1014", "1")[0], 1)
                    self.assertIn("quill.example</a>", prefix.window_tool("text", caption, "1014")[1])
                    self.shot(prefix, caption, f"{code}-download",
                              self.check_download_pixels(self.rect(prefix, caption, "1006"),
                                                         self.rect(prefix, caption, "1014")))
                    self.assertEqual(prefix.window_tool("close", caption)[0], 0)
                    self.assertEqual(self.finish(program), 2)  # cancelled

                    caption = strings["IDS_ERROR_CAPTION"]
                    program = self.show(prefix, locale, language, "error")
                    self.assertEqual(prefix.window_tool("wait", caption, "60000")[0], 0, caption)
                    self.assertEqual(prefix.window_tool("text", caption, "204")[1], strings["IDS_CONNECTION_ERROR_TEXT"])
                    self.assertEqual(prefix.window_tool("text", caption, "205")[1], "https://localhost/help")
                    self.shot(prefix, caption, f"{code}-error")
                    button = "1" if code in ("en", "ja", "de", "ko", "sv") else "2"
                    self.assertEqual(prefix.window_tool("press", caption, button)[0], 0)
                    self.assertEqual(self.finish(program), int(button))


if __name__ == "__main__":
    unittest.main(verbosity=2)
