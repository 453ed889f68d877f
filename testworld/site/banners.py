"""The banners the site serves as /qvm/QuillMarquee_<tag>.png: a picture of the progress page's banner
size for each language, its own background colour and its tag written across it, so that a screenshot
shows which one the page took (and a test can tell it by the colour of a corner)."""
import struct
import zlib

WIDTH, HEIGHT = 456, 130  # the progress page's #banner box

# A colour per banner tag the installer asks for (a page-set language's name; "zh" for zh_CN); any other
# tag gets the grey.
COLOURS = {"en": (40, 90, 170), "de": (170, 40, 40), "es": (200, 120, 0), "fr": (30, 110, 150),
           "it": (20, 130, 60), "ja": (150, 30, 110), "ko": (90, 60, 160), "pt_BR": (0, 120, 110),
           "sv": (30, 70, 130), "zh": (180, 20, 20), "zh_TW": (110, 80, 20)}
OTHER = (100, 100, 100)

# 5 x 7 glyphs, enough for "BANNER" and the page set's tags.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "_": ["00000", "00000", "00000", "00000", "00000", "00000", "11111"],
    " ": ["00000"] * 7,
}
SCALE = 6


def banner_colour(tag):
    return COLOURS.get(tag, OTHER)


def banner_png(tag):
    """The PNG bytes of the banner for a language tag ("de", "pt_BR")."""
    background = banner_colour(tag)
    text = ("BANNER " + tag.upper())[:13]
    text_width = len(text) * 6 * SCALE - SCALE
    left, top = (WIDTH - text_width) // 2, (HEIGHT - 7 * SCALE) // 2
    rows = []
    for y in range(HEIGHT):
        row = bytearray(b"\x00")
        glyph_row = (y - top) // SCALE
        for x in range(WIDTH):
            colour = background
            if 0 <= glyph_row < 7 and left <= x < left + text_width:
                cell, column = divmod((x - left) // SCALE, 6)
                glyph = GLYPHS.get(text[cell], GLYPHS[" "])
                if column < 5 and glyph[glyph_row][column] == "1":
                    colour = (255, 255, 255)
            elif HEIGHT - 12 <= y < HEIGHT - 8:
                colour = (255, 255, 255)  # a rule under the text
            row += bytes(colour)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))
