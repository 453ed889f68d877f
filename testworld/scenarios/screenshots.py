"""Screenshots of the scenarios: the window tool saves a window as a 24-bit BMP; this turns it into a PNG
(standard library only), so that the pictures can be kept as build artifacts and looked at."""
import pathlib
import struct
import zlib


def _read_bmp(bmp_path):
    """An uncompressed 24-bit BMP's bytes, pixel offset, width, height, row order and row stride."""
    data = pathlib.Path(bmp_path).read_bytes()
    if data[:2] != b"BM":
        raise ValueError(f"{bmp_path} is not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits, compression = struct.unpack_from("<HI", data, 28)
    if bits != 24 or compression != 0:
        raise ValueError(f"{bmp_path}: only uncompressed 24-bit BMP files are read")
    bottom_up = height > 0
    height = abs(height)
    stride = (width * 3 + 3) & ~3
    return data, offset, width, height, bottom_up, stride


def bmp_pixels(bmp_path):
    """The pixels of an uncompressed 24-bit BMP as a function (x, y) -> (r, g, b), y counted from the top."""
    data, offset, width, height, bottom_up, stride = _read_bmp(bmp_path)

    def pixel(x, y):
        if not (0 <= x < width and 0 <= y < height):
            raise IndexError(f"({x}, {y}) lies outside the {width}x{height} picture")
        start = offset + (height - 1 - y if bottom_up else y) * stride + x * 3
        blue, green, red = data[start:start + 3]
        return red, green, blue

    return pixel


def bmp_to_png(bmp_path, png_path):
    """Converts an uncompressed 24-bit BMP (bottom-up or top-down) into an RGB PNG; answers (width, height)."""
    data, offset, width, height, bottom_up, stride = _read_bmp(bmp_path)
    rows = []
    for row in range(height):
        source = height - 1 - row if bottom_up else row
        start = offset + source * stride
        bgr = data[start:start + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(b"\x00" + bytes(rgb))

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    pathlib.Path(png_path).write_bytes(png)
    return width, height


def png_pixels(png):
    """(width, height, pixel) of an 8-bit RGB or RGBA PNG without interlacing (a file or its bytes), as
    the page host's screenshots and bmp_to_png write them; pixel(x, y) answers (r, g, b)."""
    data = png if isinstance(png, bytes) else pathlib.Path(png).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, header, compressed = 8, None, b""
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        payload = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", payload)
        elif kind == b"IDAT":
            compressed += payload
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("only 8-bit RGB or RGBA PNG files without interlacing are read")
    size = 3 if colour == 2 else 4
    stride = width * size
    raw = zlib.decompress(compressed)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up, corner = previous[i], previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                              (abs(guess - corner), 2, corner))[2]
                line[i] = (line[i] + nearest) & 0xFF
        rows.append(line)
        previous = line

    def pixel(x, y):
        return tuple(rows[y][x * size:x * size + 3])
    return width, height, pixel
