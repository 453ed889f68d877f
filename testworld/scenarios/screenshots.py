"""Screenshots of the scenarios: the window tool saves a window as a 24-bit BMP; this turns it into a PNG
(standard library only), so that the pictures can be kept as build artifacts and looked at."""
import pathlib
import struct
import zlib


def bmp_pixels(bmp_path):
    """The pixels of an uncompressed 24-bit BMP as a function (x, y) -> (r, g, b), y counted from the top."""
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

    def pixel(x, y):
        if not (0 <= x < width and 0 <= y < height):
            raise IndexError(f"({x}, {y}) lies outside the {width}x{height} picture")
        start = offset + (height - 1 - y if bottom_up else y) * stride + x * 3
        blue, green, red = data[start:start + 3]
        return red, green, blue

    return pixel


def bmp_to_png(bmp_path, png_path):
    """Converts an uncompressed 24-bit BMP (bottom-up or top-down) into an RGB PNG; answers (width, height)."""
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
