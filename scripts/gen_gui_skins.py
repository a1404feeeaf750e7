#!/usr/bin/python3
"""Writes the GUI skins: one 32-bit TGA per line of gui_skin_sizes.txt (beside this script) into
DIR, with premultiplied alpha (r, g, b <= a). The copies under data/gui/control/ are this script's
output byte for byte.

The look is a flat dark theme: panels and frames are dark fills with a lighter one-pixel border
(nine-slice skins cut at their centre), buttons are slightly rounded, hover and pressed states are
lighter and darker, highlights use the green accent, and icons are simple white shapes.

Usage: python3 scripts/gen_gui_skins.py DIR (Debian's Python with Pillow)."""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

ACCENT = (147, 217, 61)
HERE = os.path.dirname(os.path.abspath(__file__))


def premultiply(image):
    pixels = image.load()
    for y in range(image.height):
        for x in range(image.width):
            r, g, b, a = pixels[x, y]
            pixels[x, y] = (r * a // 255, g * a // 255, b * a // 255, a)
    return image


def panel(w, h, fill, border, radius=0):
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if radius and w > 2 * radius and h > 2 * radius:
        draw.rounded_rectangle((0, 0, w - 1, h - 1), radius=radius, fill=fill, outline=border)
    else:
        draw.rectangle((0, 0, w - 1, h - 1), fill=fill, outline=border)
    return image


def shadow(w, h):
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    pixels = image.load()
    for y in range(h):
        for x in range(w):
            d = min(x, y, w - 1 - x, h - 1 - y)
            pixels[x, y] = (0, 0, 0, min(160, 40 * d))
    return image


def icon(w, h, shape, colour=(230, 230, 230, 255)):
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    m = max(2, min(w, h) // 5)
    box = (m, m, w - 1 - m, h - 1 - m)
    cx, cy = (w - 1) / 2, (h - 1) / 2
    if shape == "cross":
        draw.line((box[0], box[1], box[2], box[3]), fill=colour, width=2)
        draw.line((box[0], box[3], box[2], box[1]), fill=colour, width=2)
    elif shape == "down":
        draw.polygon([(box[0], box[1] + 2), (box[2], box[1] + 2), (cx, box[3] - 1)], fill=colour)
    elif shape == "up":
        draw.polygon([(box[0], box[3] - 2), (box[2], box[3] - 2), (cx, box[1] + 1)], fill=colour)
    elif shape == "left":
        draw.polygon([(box[2] - 2, box[1]), (box[2] - 2, box[3]), (box[0] + 1, cy)], fill=colour)
    elif shape == "right":
        draw.polygon([(box[0] + 2, box[1]), (box[0] + 2, box[3]), (box[2] - 1, cy)], fill=colour)
    elif shape == "check":
        draw.line([(box[0], cy), (cx - 1, box[3] - 1), (box[2], box[1] + 1)], fill=colour, width=2)
    elif shape == "dot":
        draw.ellipse(box, fill=colour)
    elif shape == "ring":
        draw.ellipse(box, outline=colour, width=2)
    elif shape == "square":
        draw.rectangle(box, outline=colour, width=1)
    elif shape == "minus":
        draw.line((box[0], cy, box[2], cy), fill=colour, width=2)
    elif shape == "plus":
        draw.line((box[0], cy, box[2], cy), fill=colour, width=2)
        draw.line((cx, box[1], cx, box[3]), fill=colour, width=2)
    elif shape == "grip":
        for y in range(2, h - 1, 3):
            for x in range(2, w - 1, 3):
                draw.point((x, y), fill=colour)
    elif shape == "lines":
        for y in range(box[1], box[3] + 1, 3):
            draw.line((box[0], y, box[2], y), fill=colour)
    return image


def spinner_skin(w, h, pressed):
    """A spinner's arrows: up over the upper half, down over the lower half, the half a press
    holds ("up" or "down") lit on a darker cell, so that the control reads as a stepper and not
    as a check box."""
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    half = h // 2
    m = max(2, w // 5)
    for which, top, bottom in (("up", 0, half - 1), ("down", half, h - 1)):
        lit = which == pressed
        if lit:
            draw.rectangle((1, top, w - 2, bottom), fill=(70, 70, 70, 255))
        colour = (255, 255, 255, 255) if lit else (200, 200, 200, 255)
        if which == "up":
            draw.polygon([(m, bottom - 1), (w - 1 - m, bottom - 1), ((w - 1) / 2, top + 2)], fill=colour)
        else:
            draw.polygon([(m, top + 1), (w - 1 - m, top + 1), ((w - 1) / 2, bottom - 2)], fill=colour)
    return image


def curve_skin(base, w, h):
    """The keyframe curve editor's skins: frames, markers, bands, keys, handles, overlays and the
    scaler box. Marks are opaque so that they show on snapshots; overlays are translucent."""
    clear = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(clear)
    name = base.replace("curveeditor", "").replace("keyframescaler", "scaler")
    if name in ("frame", "frameborder"):
        return panel(w, h, (24, 24, 24, 255) if name == "frameborder" else (0, 0, 0, 0), (80, 80, 80, 255))
    if name in ("secondsmarker", "framesmarker"):
        return Image.new("RGBA", (w, h), (110, 110, 110, 255) if name == "secondsmarker" else (40, 40, 40, 255))
    if name == "playbackline":
        return Image.new("RGBA", (w, h), ACCENT + (255,))
    if name in ("timestretchbackground", "timescalelinebackgroundmask"):
        return Image.new("RGBA", (w, h), (255, 200, 60, 50) if "stretch" in name else (0, 0, 0, 90))
    if name in ("emptybackground", "outofboundsoverlay"):
        return Image.new("RGBA", (w, h), (10, 10, 10, 200) if "empty" in name else (60, 20, 20, 160))
    if name in ("boolon", "booloff"):
        return Image.new("RGBA", (w, h), (120, 200, 90, 150) if name == "boolon" else (120, 120, 120, 255))
    if name.startswith("keyframe"):
        colour = (255, 200, 60, 255) if "selected" in name else (255, 255, 255, 255)
        draw.polygon([((w - 1) / 2, 0), (w - 1, (h - 1) / 2), ((w - 1) / 2, h - 1), (0, (h - 1) / 2)], fill=colour)
        if "highlighted" in name:
            draw.point(((w - 1) // 2, (h - 1) // 2), fill=ACCENT + (255,))
        return clear
    if name == "horizontalmarker":
        return Image.new("RGBA", (w, h), (70, 70, 70, 255))
    if name.endswith("iconsmall"):
        shape = {"lineariconsmall": "lines", "splineiconsmall": "ring", "stepiconsmall": "square",
                 "splinebreakiconsmall": "cross"}[name]
        return icon(w, h, shape)
    if name.startswith("curvehandle"):
        return icon(w, h, "dot", ACCENT + (255,) if "clicked" in name else (220, 220, 220, 255))
    if name in ("linecolor", "timescalelinecolor"):
        return Image.new("RGBA", (w, h), (255, 255, 255, 255) if name == "linecolor" else (255, 200, 60, 255))
    if name == "timescaledpreview":
        return icon(w, h, "ring", (255, 200, 60, 255))
    if name == "locktrackoverlay":
        # Diagonal hatching over the locked curve's rectangle.
        for x in range(-h, w, 4):
            draw.line((x, h - 1, x + h - 1, 0), fill=(200, 60, 50, 160))
        return clear
    if name.startswith("show") or name in ("autofit", "resetview"):
        return icon(w, h, {"showstacked": "lines", "showoverlapped": "square", "showvalues": "plus",
                           "autofit": "ring", "resetview": "cross"}[name])
    if name.startswith("scaler"):
        if name in ("scalerbackground", "scalerborder"):
            return Image.new("RGBA", (w, h), (255, 200, 60, 40) if name == "scalerbackground" else (255, 200, 60, 255))
        return panel(w, h, ACCENT + (255,) if "clicked" in name else (220, 220, 220, 255), (60, 60, 60, 255))
    return panel(w, h, (50, 50, 50, 255), (90, 90, 90, 255))


# The Layers window's tool buttons and opacity link toggle: white glyphs on a clear ground.
LAYER_ICONS = ("layernewpaint", "layernewfill", "layernewadjustment", "layernewprocessor", "layernewprocedural",
               "layeraddmask", "layeropacitylinkabsolute", "layeropacitylinkoff", "layeradjustment",
               "layermaskdisabled")


def layer_icon(w, h, base):
    colour = (230, 230, 230, 255)
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    m = max(2, min(w, h) // 5)
    l, t, r, b = m, m, w - 1 - m, h - 1 - m
    cx, cy = (w - 1) / 2, (h - 1) / 2
    if base == "layernewpaint":
        # A brush: a slanted handle ending in a round tip.
        draw.line((r - 1, t, l + 3, b - 3), fill=colour, width=2)
        draw.ellipse((l, b - 4, l + 4, b), fill=colour)
    elif base == "layernewfill":
        draw.rectangle((l, t, r, b), fill=colour)
    elif base == "layernewadjustment":
        # Contrast: a ring with its left half filled.
        draw.ellipse((l, t, r, b), outline=colour, width=1)
        draw.pieslice((l, t, r, b), 90, 270, fill=colour)
    elif base == "layernewprocessor":
        draw.ellipse((l, t, r, b), outline=colour, width=2)
        draw.ellipse((cx - 1, cy - 1, cx + 1, cy + 1), fill=colour)
    elif base == "layernewprocedural":
        # A checker of four cells.
        draw.rectangle((l, t, r, b), outline=colour, width=1)
        draw.rectangle((l, t, cx, cy), fill=colour)
        draw.rectangle((cx, cy, r, b), fill=colour)
    elif base == "layeraddmask":
        draw.rectangle((l, t, r, b), outline=colour, width=1)
        draw.ellipse((l + 2, t + 2, r - 2, b - 2), fill=colour)
    elif base == "layeropacitylinkabsolute":
        # Two chain links that overlap.
        draw.ellipse((l - 1, cy - 3, cx + 1, cy + 3), outline=colour, width=2)
        draw.ellipse((cx - 1, cy - 3, r + 1, cy + 3), outline=colour, width=2)
    elif base == "layeropacitylinkoff":
        # The same links pulled apart.
        draw.ellipse((l - 2, cy - 3, cx - 1, cy + 3), outline=colour, width=2)
        draw.ellipse((cx + 1, cy - 3, r + 2, cy + 3), outline=colour, width=2)
        draw.line((cx, cy - 4, cx, cy + 4), fill=colour, width=1)
    elif base == "layeradjustment":
        # The content thumbnail of an adjustment layer: the contrast glyph on a dark tile.
        image = panel(w, h, (45, 45, 45, 255), (90, 90, 90, 255))
        draw = ImageDraw.Draw(image)
        draw.ellipse((l, t, r, b), outline=colour, width=2)
        draw.pieslice((l, t, r, b), 90, 270, fill=colour)
    elif base == "layermaskdisabled":
        # The mask thumbnail of a layer whose mask is switched off: a struck-out tile.
        image = panel(w, h, (45, 45, 45, 255), (90, 90, 90, 255))
        draw = ImageDraw.Draw(image)
        draw.line((l, t, r, b), fill=(220, 60, 50, 255), width=3)
        draw.line((l, b, r, t), fill=(220, 60, 50, 255), width=3)
    return image


def make(name, w, h):
    base = name[:-4].lower()
    hover = "hover" in base
    pressed = "press" in base or "click" in base or base.endswith("checked") and "hover" not in base
    shade = 70 if hover else 40 if pressed else 55
    if base in LAYER_ICONS:
        return layer_icon(w, h, base)
    if base == "white":
        return Image.new("RGBA", (w, h), (255, 255, 255, 255))
    if base == "black":
        return Image.new("RGBA", (w, h), (0, 0, 0, 255))
    if base == "blacktransparent":
        return Image.new("RGBA", (w, h), (0, 0, 0, 128))
    if base == "rotationnoise":
        rng = random.Random(1234)
        image = Image.new("RGBA", (w, h))
        image.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256), 255) for _ in range(w * h)])
        return image
    if base.startswith("viewportprogress"):
        # The scene viewport's progress overlay: the bar fills a frame drawn over it, so the
        # frame, done and flash images are borders with a clear centre.
        if base.endswith("bar"):
            return Image.new("RGBA", (w, h), ACCENT + (255,))
        border = {"frame": (200, 200, 200, 255), "done": ACCENT + (255,), "flash": (255, 255, 255, 255)}
        return panel(w, h, (0, 0, 0, 0), border[base[len("viewportprogress"):]])
    if base.startswith("export"):
        # The exporter window: one tile per format with its letters, the frame drawn over the
        # current format, and our own USD mark shown under the USD settings.
        if base == "exportselected":
            return panel(w, h, (0, 0, 0, 0), ACCENT + (255,), 4)
        letters = {"exportusd": "USD", "exportgltf": "GLB", "exportviewer": "VIEW", "exportfbx": "FBX",
                   "exportobj": "OBJ", "exportdae": "DAE", "exportbundle": "PACK", "exportusdlogo": "USD"}[base]
        image = panel(w, h, (62, 62, 62, 255), (110, 110, 110, 255), 4)
        # The letters drawn small and scaled up by whole steps, so they fill the tile crisply.
        font = ImageFont.load_default()
        left, top, right, bottom = ImageDraw.Draw(image).textbbox((0, 0), letters, font=font)
        tw, th = right - left, bottom - top
        glyphs = Image.new("RGBA", (tw, th), (0, 0, 0, 0))
        ImageDraw.Draw(glyphs).text((-left, -top), letters,
                                    fill=ACCENT + (255,) if base == "exportusdlogo" else (235, 235, 235, 255), font=font)
        scale = max(1, min((w - 8) // tw, (h - 8) // th))
        glyphs = glyphs.resize((tw * scale, th * scale), Image.NEAREST)
        image.alpha_composite(glyphs, ((w - tw * scale) // 2, (h - th * scale) // 2))
        return image
    if base == "lighticon":
        # The sky-light editor tints it with each light's colour: a white disc.
        return icon(w, h, "dot", (255, 255, 255, 255))
    if base.startswith("outlineicon") or base.startswith("scene") or base == "delete":
        # The scene tree's row icons and the scene window's buttons: one shape per kind.
        shape = {"outlineiconmesh": "square", "outlineiconsubmesh": "dot", "outlineicongroup": "lines",
                 "outlineicondocument": "grip", "outlineiconsky": "ring", "outlineiconlight": "dot",
                 "outlineiconcamera": "ring", "outlineiconexternal": "right", "outlineiconfog": "minus",
                 "outlineiconbaker": "square", "outlineiconbakersrc": "up", "outlineiconbakerdst": "down",
                 "outlineiconbakerdstcage": "square", "outlineiconrender": "check", "outlineiconbackdrop": "lines",
                 "outlineiconshadowcatcher": "minus", "outlineiconturntable": "ring",
                 "outlineiconpaintproject": "plus", "scenegroup": "lines", "sceneduplicate": "square",
                 "delete": "cross"}.get(base, "plus")
        colour = (255, 255, 255, 255) if base == "outlineiconlight" else (230, 230, 230, 255)
        return icon(w, h, shape, colour)
    if base == "viewportseparator":
        # The bar between split viewports, and its look while a snap is in reach.
        return panel(w, h, (40, 40, 44, 255), (40, 40, 44, 255))
    if base == "viewportseparatorsnap":
        return panel(w, h, ACCENT + (255,), ACCENT + (255,))
    if base.startswith("viewport") or base == "deletecustomanimation":
        shape = {"viewportcamera": "ring", "viewportoptions": "grip", "viewportsplit": "lines",
                 "viewportsplitvert": "lines", "viewportsplithorz": "minus", "viewportmaximize": "square",
                 "viewportundock": "up", "viewportactive": "dot", "deletecustomanimation": "cross"}[base]
        return icon(w, h, shape, ACCENT + (255,) if base == "viewportactive" else (230, 230, 230, 255))
    if base in ("toolbartransform", "toolbarselect", "toolbartranslate", "toolbarscale", "toolbarrotate"):
        # The transform tools' toolbar buttons.
        shape = {"toolbartransform": "grip", "toolbarselect": "dot", "toolbartranslate": "plus",
                 "toolbarscale": "square", "toolbarrotate": "ring"}[base]
        return icon(w, h, shape)
    if base in ("toolbarselectmarquee", "toolbarselectcircle", "toolbarselectpoly", "toolbarselectlasso",
                "toolbarfocus", "toolbarcenter", "toolbarcameralimits", "toolbarlightcontroller",
                "toolbarbakeroffset", "toolbarbakerskew", "toolbarbrush", "toolbarerase", "toolbarselectface",
                "toolbarselectisland", "toolbarselectmesh", "toolbarselectwand"):
        # The scene tools' toolbar buttons: the area selections, the camera's focus, centre and
        # limit tools, the light controller, the baker's cage offset and skew painting, the layer
        # painter and eraser, and the face, UV-island, mesh and wand selections.
        shape = {"toolbarselectface": "dot", "toolbarselectisland": "grip", "toolbarselectmesh": "plus",
                 "toolbarselectwand": "check", "toolbarselectmarquee": "square", "toolbarselectcircle": "ring", "toolbarselectpoly": "up",
                 "toolbarselectlasso": "lines", "toolbarfocus": "plus", "toolbarcenter": "dot", "toolbarcameralimits": "ring",
                 "toolbarlightcontroller": "check", "toolbarbakeroffset": "down", "toolbarbakerskew": "right",
                 "toolbarbrush": "dot", "toolbarerase": "cross"}[base]
        return icon(w, h, shape)
    if base in ("dial_dof_left", "dial_dof_right", "dial_shutterspeed_left", "dial_shutterspeed_right", "dof_focus"):
        # The camera panel's dial end icons (wide aperture / fast shutter on the left) and its
        # focus-pick button.
        shape = {"dial_dof_left": "ring", "dial_dof_right": "dot", "dial_shutterspeed_left": "left",
                 "dial_shutterspeed_right": "right", "dof_focus": "plus"}[base]
        return icon(w, h, shape)
    if base == "colorpickergamma":
        # The picker's saturation/value square multiplies its corner colours by this ramp:
        # encoded value 1 along the top row down to 0 along the bottom row.
        image = Image.new("RGBA", (w, h))
        for y in range(h):
            grey = int(255 * (h - 1 - y) / (h - 1) + 0.5)
            for x in range(w):
                image.putpixel((x, y), (grey, grey, grey, 255))
        return image
    if base == "colorpickerhue":
        # Hue 0 along the bottom row up to 360 along the top, as the picker's strip picks it.
        image = Image.new("RGBA", (w, h))
        for y in range(h):
            hue = (h - 0.5 - y) / h * 6.0
            k = lambda n: max(0.0, min(1.0, abs((hue + n) % 6 - 3) - 1))
            colour = tuple(int(255 * k(n) + 0.5) for n in (0, 4, 2)) + (255,)
            for x in range(w):
                image.putpixel((x, y), colour)
        return image
    if base == "outlinebackground":
        # Two rows of the tree and list controls (a row is half the image's height), as two
        # flat stripes without borders, so that repeated down the control the rows alternate.
        image = Image.new("RGBA", (w, h), (34, 34, 34, 255))
        ImageDraw.Draw(image).rectangle((0, h // 2, w - 1, h - 1), fill=(29, 29, 29, 255))
        return image
    if base == "outlinecolumn":
        return Image.new("RGBA", (w, h), (22, 22, 22, 255))
    if base in ("outlinevertical", "outlinehorizontal"):
        # The tree's lines: stretched down from a parent's row along the centre of the indent,
        # and one row's mark from that centre to the label, at the middle of the row.
        image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        if base == "outlinevertical":
            draw.line((w // 2, 0, w // 2, h - 1), fill=(80, 80, 80, 255))
        else:
            draw.line((w // 2, h // 2, w - 1, h // 2), fill=(80, 80, 80, 255))
        return image
    if base in ("outlinegroupopen", "outlinegroupclosed"):
        # The expander: a square arrow centred in a row-high image.
        image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        side = min(w, h)
        arrow = icon(side, side, "down" if base.endswith("open") else "right", (200, 200, 200, 255))
        image.alpha_composite(arrow, ((w - side) // 2, (h - side) // 2))
        return image
    if base.startswith("timestretch"):
        # The time scaler's region (translucent) and its two handles.
        if base == "timestretchbackground":
            return Image.new("RGBA", (w, h), (255, 200, 60, 60))
        return panel(w, h, ACCENT + (255,) if "clicked" in base else (255, 200, 60, 255), (60, 60, 60, 255))
    if base.startswith("curveeditor") or base.startswith("keyframescaler"):
        return curve_skin(base, w, h)
    if base.startswith("gradient") and base[len("gradient"):] in ("linear", "reflected", "radial", "diamond", "knurled"):
        # The gradient projector's mode buttons: the shape as a grey ramp, white at t = 1.
        shape = base[len("gradient"):]
        image = Image.new("RGBA", (w, h), (0, 0, 0, 255))
        for y in range(h):
            for x in range(w):
                u, v = (x + 0.5) / w, 1.0 - (y + 0.5) / h
                dx, dy = u - 0.5, v - 0.5
                if shape == "linear":
                    t = u
                elif shape == "reflected":
                    t = 1.0 - abs(2.0 * u - 1.0)
                elif shape == "radial":
                    t = min(1.0, 2.0 * (dx * dx + dy * dy) ** 0.5)
                elif shape == "diamond":
                    t = min(1.0, abs(2.0 * dx) + abs(2.0 * dy))
                else:
                    kx, ky = (dx + dy) * 4.0, (dx - dy) * 4.0
                    t = 1.0 - max(abs(kx - math.floor(kx) - 0.5), abs(ky - math.floor(ky) - 0.5)) * 2.0
                g = int(round(40 + 190 * t))
                image.putpixel((x, y), (g, g, g, 255))
        return image
    if base == "deletegradienthandle":
        return icon(w, h, "cross", (220, 90, 80, 255))
    if base == "effectnewcolorselection":
        # The colour selection's pick button: a target ring in the accent.
        return icon(w, h, "ring", ACCENT + (255,))
    if base == "brusheditordynamicsoff":
        return icon(w, h, "cross", (200, 200, 200, 255))
    if base in ("brusheditortablet", "brusheditortilt", "brusheditorfade"):
        # The brush editor's pen dynamics: a pen pressed down, a pen tilted, a stroke fading out.
        image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        colour = (230, 230, 230, 255)
        if base == "brusheditortablet":
            draw.line((w - 3, 2, 3, h - 4), fill=colour, width=2)
            draw.ellipse((1, h - 5, 5, h - 1), fill=ACCENT + (255,))
        elif base == "brusheditortilt":
            draw.line((w - 2, h // 3, 3, h - 3), fill=colour, width=2)
            draw.arc((2, 2, w - 3, h + h // 2), 180, 270, fill=ACCENT + (255,))
        else:
            for x in range(1, w - 1):
                a = int(round(255 * (1.0 - (x - 1) / max(1, w - 3))))
                draw.line((x, h // 2 - 2, x, h // 2 + 1), fill=(230, 230, 230, a))
        return image
    if base in ("invert_on", "invert_off"):
        # The effects' invert toggle: a disc half light, half dark; lit in the accent when on.
        image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        light = ACCENT + (255,) if base == "invert_on" else (200, 200, 200, 255)
        box = (1, 1, w - 2, h - 2)
        draw.ellipse(box, fill=(40, 40, 40, 255), outline=light)
        draw.pieslice(box, 90, 270, fill=light)
        return image
    if base.startswith("animationoutlineicon"):
        return icon(w, h, {"animationoutlineicongroup": "square", "animationoutlineiconproperty": "dot",
                           "animationoutlineiconmaterial": "ring"}[base])
    if base.startswith("animation") and not base.startswith("animationtimeline") or base == "timelineeditortrim":
        # The timeline window's transport and switch icons.
        image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
        shapes = {"animationplay": ["right"], "animationnextframe": ["right"], "animationpreviousframe": ["left"],
                  "animationfirstframe": ["left", "bar0"], "animationlastframe": ["right", "bar1"],
                  "animationpreviouskeyedframe": ["left", "left"], "animationnextkeyedframe": ["right", "right"]}
        draw = ImageDraw.Draw(image)
        colour = (230, 230, 230, 255)
        if base == "animationpause":
            draw.rectangle((w // 3 - 1, h // 4, w // 3 + 1, h - 1 - h // 4), fill=colour)
            draw.rectangle((2 * w // 3 - 1, h // 4, 2 * w // 3 + 1, h - 1 - h // 4), fill=colour)
        elif base in shapes:
            for i, shape in enumerate(shapes[base]):
                if shape.startswith("bar"):
                    x = w // 5 if shape == "bar0" else w - 1 - w // 5
                    draw.line((x, h // 5, x, h - 1 - h // 5), fill=colour, width=2)
                else:
                    part = icon(w, h, shape, colour)
                    image.alpha_composite(part, (((i * 2 - 1) * w // 6) if len(shapes[base]) == 2 and shape != "bar" else 0, 0))
        else:
            image.alpha_composite(icon(w, h, {"animationloop": "ring", "animationautokey": "dot",
                                               "animationzoomlink": "lines", "timelineeditortrim": "cross"}.get(base, "square")))
        return image
    if base.startswith("animationtimeline"):
        if "marker" in base and "frames" not in base and "seconds" not in base:
            # The current frame: an accent line; its interval a translucent accent.
            image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
            ImageDraw.Draw(image).rectangle((w // 2 - 1, 0, w // 2, h - 1), fill=ACCENT + (255,))
            return image
        if "interval" in base:
            return Image.new("RGBA", (w, h), ACCENT + (70,))
        if "keyed" in base:
            return Image.new("RGBA", (w, h), ((255, 200, 60, 255) if "selected" in base else (220, 120, 40, 255)))
        if "marker" in base:
            return Image.new("RGBA", (w, h), (150, 150, 150, 255))
        if "handle" in base:
            return panel(w, h, ACCENT + (255,) if "clicked" in base else (200, 200, 200, 255), (60, 60, 60, 255), 2)
        if "range" in base:
            return panel(w, h, ACCENT + (120,), ACCENT + (255,))
        return panel(w, h, (30, 30, 30, 255), (80, 80, 80, 255))
    if base == "guirootdisabled":
        # Laid over a whole frame while a modal dialog or operation holds it: a veil that halves
        # what lies below, so the frame's content still shows, dimmed.
        return Image.new("RGBA", (w, h), (0, 0, 0, 128))
    if base == "outlineseparator":
        # Where dragged rows will land: an accent line.
        return Image.new("RGBA", (w, h), ACCENT + (255,))
    if "shadow" in base:
        return shadow(w, h)
    if any(k in base for k in ("highlight", "selection", "hovervalid", "progressbar")):
        return panel(w, h, ACCENT + ((110 if "hover" in base or "selection" in base else 160),), ACCENT + (255,))
    if "hoverinvalid" in base:
        return panel(w, h, (220, 60, 50, 110), (220, 60, 50, 255))
    if "separator" in base and "handle" not in base or "divider" in base or base in ("outlinehorizontal", "outlinevertical", "splineline"):
        image = Image.new("RGBA", (w, h), (22, 22, 22, 255))
        if w >= 3 and h >= 3:
            ImageDraw.Draw(image).point((w // 2, h // 2), fill=(70, 70, 70, 255))
        return image
    if base == "framebarcontrol":
        # Behind the floating frame caption's close button: the caption shows through, so the
        # button's own cross is the only one drawn there.
        return Image.new("RGBA", (w, h), (0, 0, 0, 0))
    if "close" in base:
        return icon(w, h, "cross")
    if "maximize" in base:
        return icon(w, h, "square")
    if "minimize" in base:
        return icon(w, h, "minus")
    if "restore" in base:
        return icon(w, h, "lines")
    if "checkmark" in base:
        return icon(w, h, "check")
    if base in ("spinner", "spinnerup", "spinnerdown"):
        return spinner_skin(w, h, base[len("spinner"):])
    if base in ("listboxarrow", "scrollbuttondown", "scrollbuttondownpressed", "spinnerdown", "outlinegroupopen",
                "drawerbuttonopen", "drawerbuttonopenminor", "locatordownload"):
        return icon(w, h, "down", (200, 200, 200, 255) if "pressed" not in base else (150, 150, 150, 255))
    if base in ("scrollbuttonup", "scrollbuttonuppressed", "spinnerup"):
        return icon(w, h, "up", (200, 200, 200, 255) if "pressed" not in base else (150, 150, 150, 255))
    if base in ("scrolltableft", "columnexpandleft"):
        return icon(w, h, "left")
    if base in ("scrolltabright", "columnexpandright", "menusubmenuicon", "outlinegroupclosed", "drawerbuttonclosed",
                "drawerbuttonclosedminor", "locatoraction"):
        return icon(w, h, "right")
    if any(k in base for k in ("handle", "grab")):
        return icon(w, h, "grip" if "grab" in base or "dockseparator" in base else "dot",
                    ACCENT + (255,) if "selected" in base or "hover" in base else (220, 220, 220, 255))
    if any(k in base for k in ("cursor", "marker", "knob")):
        return icon(w, h, "ring" if "cursor" in base else "dot",
                    (255, 255, 255, 255) if hover or "selected" in base else (200, 200, 200, 255))
    if base == "browsertag":
        # A search tag's chip, stretched as one quad under its white label: a dark fill all over.
        return panel(w, h, (70, 70, 70, 255), (95, 95, 95, 255), 3)
    if any(k in base for k in ("visibility", "lock", "link", "reload", "clear", "edit", "options", "preview",
                               "sampler", "dropper", "folder", "search", "tag", "icon", "undock", "spinner", "output")):
        shape = {"visibilityhidden": "minus", "outlinevisibility": "dot", "textureboxclear": "cross",
                 "textureboxreload": "ring", "textureboxedit": "lines", "textureboxoptions": "grip",
                 "linkuvscale_on": "plus", "linkuvscale_off": "minus"}.get(base, "square")
        for key, value in (("visibilityhidden", "minus"),):
            if key in base:
                shape = value
        return icon(w, h, shape)
    if "checkbox" in base:
        image = panel(w, h, (shade, shade, shade, 255), (100, 100, 100, 255), 2)
        if "checked" in base:
            image.alpha_composite(icon(w, h, "check", ACCENT + (255,)))
        return image
    if base in ("imageboxframe", "colorpickerwell", "dialstripoverlay"):
        # Drawn over the picture, colour or dial marks they frame, centre included: only the
        # border shows.
        return panel(w, h, (0, 0, 0, 0), (80, 80, 80, 255))
    if "button" in base or "tabselector" in base or "dial" in base:
        minimal = "minimal" in base
        fill = (shade + 10, shade + 10, shade + 10, 0 if minimal and not hover and not pressed else 255)
        return panel(w, h, fill, (90, 90, 90, 0 if minimal else 255), 3)
    if any(k in base for k in ("frame", "border", "bg", "background", "console", "tooltip", "box", "gutter",
                               "scrollbar", "column", "row", "bar", "well", "empty", "header", "disabled", "edge")):
        dark = 30 if any(k in base for k in ("bg", "background", "gutter", "well", "empty")) else 45
        return panel(w, h, (dark, dark, dark, 255), (80, 80, 80, 255), 2 if "tooltip" in base or "menu" in base else 0)
    return panel(w, h, (50, 50, 50, 255), (90, 90, 90, 255))


def main():
    if len(sys.argv) != 2:
        print("usage: gen_gui_skins.py DIR", file=sys.stderr)
        return 1
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    count = 0
    with open(os.path.join(HERE, "gui_skin_sizes.txt")) as table:
        for line in table:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, w, h = line.split()
            image = premultiply(make(name, int(w), int(h)).convert("RGBA"))
            image.save(os.path.join(folder, name), compression=None)
            count += 1
    print("skins %d" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
