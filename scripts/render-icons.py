#!/usr/bin/env python3
# Renders desktop/icons/quillbox.svg into the PNG sizes of the hicolor theme.
# The PNGs are committed; run this again after changing the drawing. librsvg
# and cairo are used through ctypes, so no SVG tool needs to be installed.
import ctypes
import os

SIZES = (16, 24, 32, 48, 64, 128, 256)
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop", "icons")

rsvg = ctypes.CDLL("librsvg-2.so.2")
cairo = ctypes.CDLL("libcairo.so.2")
rsvg.rsvg_handle_new_from_file.restype = ctypes.c_void_p
rsvg.rsvg_handle_new_from_file.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
rsvg.rsvg_handle_render_cairo.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
cairo.cairo_image_surface_create.restype = ctypes.c_void_p
cairo.cairo_create.restype = ctypes.c_void_p
cairo.cairo_create.argtypes = [ctypes.c_void_p]
cairo.cairo_scale.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_double]
cairo.cairo_surface_write_to_png.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
cairo.cairo_destroy.argtypes = [ctypes.c_void_p]
cairo.cairo_surface_destroy.argtypes = [ctypes.c_void_p]

CAIRO_FORMAT_ARGB32 = 0
VIEW = 256.0  # the drawing's viewBox


def render(svg, size, out):
    handle = rsvg.rsvg_handle_new_from_file(svg.encode(), None)
    if not handle:
        raise SystemExit("cannot read " + svg)
    surface = cairo.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size)
    cr = cairo.cairo_create(surface)
    cairo.cairo_scale(cr, size / VIEW, size / VIEW)
    if not rsvg.rsvg_handle_render_cairo(handle, cr):
        raise SystemExit("cannot render " + svg)
    if cairo.cairo_surface_write_to_png(surface, out.encode()) != 0:
        raise SystemExit("cannot write " + out)
    cairo.cairo_destroy(cr)
    cairo.cairo_surface_destroy(surface)


svg = os.path.join(ROOT, "quillbox.svg")
for size in SIZES:
    folder = os.path.join(ROOT, "%dx%d" % (size, size))
    os.makedirs(folder, exist_ok=True)
    render(svg, size, os.path.join(folder, "quillbox.png"))
