"""The whole X screen as the user sees it (native layers included), grabbed
by Xlib in this process. Starting ImageMagick to grab and again to read the
picture back took one to two seconds a grab on a busy machine, and the
scenarios grab a few dozen times, most of them while polling."""

import ctypes
import os
import struct
import zlib

_ZPIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)


class _XImage(ctypes.Structure):
    # The leading members of Xlib's XImage, as far as the pixels need.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_xlib = None
_display = None


def _open():
    global _xlib, _display
    if _display is None:
        _xlib = ctypes.CDLL("libX11.so.6")
        _xlib.XOpenDisplay.restype = ctypes.c_void_p
        _xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        _xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
        _xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        _xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        _xlib.XGetImage.restype = ctypes.POINTER(_XImage)
        _xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        _xlib.XFree.argtypes = [ctypes.c_void_p]
        display = _xlib.XOpenDisplay(os.environ["DISPLAY"].encode())
        assert display, "cannot open the display " + os.environ["DISPLAY"]
        _display = display
    return _xlib, _display


def grab():
    """(width, height, RGB bytes) of the whole screen."""
    xlib, display = _open()
    screen = xlib.XDefaultScreen(display)
    width, height = xlib.XDisplayWidth(display, screen), xlib.XDisplayHeight(display, screen)
    image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), 0, 0, width, height, _ALL_PLANES,
                           _ZPIXMAP)
    assert image, "the screen could not be read"
    try:
        im = image.contents
        # A 24-bit screen comes as 32-bit pixels, blue first.
        assert im.bits_per_pixel == 32 and im.byte_order == 0 and im.red_mask == 0xFF0000, \
            (im.bits_per_pixel, im.byte_order, hex(im.red_mask))
        stride = im.bytes_per_line
        raw = ctypes.string_at(im.data, stride * height)
    finally:
        xlib.XFree(image.contents.data)
        xlib.XFree(image)
    if stride != width * 4:
        raw = b"".join(raw[y * stride:y * stride + width * 4] for y in range(height))
    rgb = bytearray(width * height * 3)
    rgb[0::3] = raw[2::4]
    rgb[1::3] = raw[1::4]
    rgb[2::3] = raw[0::4]
    return width, height, bytes(rgb)


def write_png(path, width, height, rgb):
    """An 8-bit RGB PNG of the pixels, for a person to look at."""
    row = width * 3
    body = b"".join(b"\0" + rgb[y * row:(y + 1) * row] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(body, 1)) + chunk(b"IEND", b""))


def grab_to(path):
    """Grabs the screen, keeps it as a PNG at `path`, and gives (width,
    height, RGB bytes)."""
    width, height, rgb = grab()
    write_png(path, width, height, rgb)
    return width, height, rgb
