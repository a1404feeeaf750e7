"""kvtool gui run: texture boxes and their options window driven through the dispatcher on the
headless desktop: files dropped and chosen in the open-file dialog, the type check, the enable
toggle's stash, Copy Texture and Paste Texture through the clipboard (also a damaged payload
from another program), the shell's open of the Edit button, and which option changes reload
the file.

Usage: check_texture_box.py KVTOOL (run in the checkout's root)."""
import os
import struct
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)


def opened(logged, path):
    return sum(1 for line in logged if line == "opening image " + path)


with tempfile.TemporaryDirectory() as folder:
    upper = os.path.join(folder, "red.PNG")
    green = os.path.join(folder, "green.png")
    dash = os.path.join(folder, "-x.png")
    plain = os.path.join(folder, "noext")
    Image.new("RGBA", (8, 8), (255, 0, 0, 255)).save(upper, format="PNG")
    for path in (green, dash):
        Image.new("RGBA", (4, 4), (0, 255, 0, 255)).save(path, format="PNG")
    Image.new("RGBA", (4, 4), (0, 0, 255, 255)).save(plain, format="PNG")

    p = c.script("""main 600 400
add texturebox tb
add texturebox cb cube
add texturebox other
print texture tb
print texture cb
drop tb %(upper)s
print log
print texture tb
drop tb %(plain)s
print log
print texture tb
print logged
drop cb %(green)s
print log
print beeps
print texture cb
print logged
dialog %(upper)s
click tb.thumb
print log
click tb.check
print texture tb
click tb.check
print texture tb
print log
click right tb.thumb
move "menu:Copy Texture"
click
print clipboard
click right other.thumb
print menus
move "menu:Paste Texture"
click
print log
print texture other
print texture tb
drop tb %(dash)s
click tb.edit
print shell
click tb.preview
pass
print frames
""" % {"upper": upper, "plain": plain, "green": green, "dash": dash}, "texturebox")
    textures = p.get("texture", [])
    logs = p.get("log", [])
    c.check(len(textures) == 9 and len(logs) == 6, "prints: %d textures, %d logs" % (len(textures), len(logs)))
    if len(textures) == 9 and len(logs) == 6:
        empty, cube, dropped, after_plain, wrong, unticked, ticked, pasted, source = textures
        for name, t in (("empty", empty), ("cube", cube)):
            c.check(t["slot"] is None and t["label"] == "none" and not t["checkbox"] and not any(t["buttons"]),
                    "%s box: everything disabled: %r" % (name, t))
        c.check(empty["tag"] is None and cube["tag"] == "Cube", "type tags %r %r" % (empty["tag"], cube["tag"]))
        c.check(logs[0] == ["tb.set", "tb.change"], "dropped .PNG: %r" % logs[0])
        c.check(dropped["slot"] == upper and dropped["label"] == "red.PNG" and all(dropped["buttons"]),
                "dropped .PNG loaded: %r" % dropped)
        c.check(logs[1] == ["root.file:" + plain] and after_plain["slot"] == upper,
                "a path without '.' goes on to the root: %r %r" % (logs[1], after_plain))
        c.check(opened(p["logged"][0], plain) == 0, "the file without extension was not opened")
        c.check(logs[2] == [] and p["beeps"] == [1] and wrong["slot"] is None,
                "2D image on a cube box: %r beeps %r %r" % (logs[2], p.get("beeps"), wrong))
        c.check("cannot use image %s in TextureBox (wrong type)" % green in p["logged"][1],
                "wrong type message: %r" % p["logged"][1][-2:])
        c.check(logs[3] == ["tb.set", "tb.change"], "the same file chosen again fires again: %r" % logs[3])
        c.check(unticked["slot"] is None and unticked["stash"] == upper and not unticked["enabled"],
                "unticked: stashed: %r" % unticked)
        c.check(ticked["slot"] == upper and ticked["stash"] is None and ticked["object"] == dropped["object"],
                "ticked: the same texture back: %r" % ticked)
        c.check(logs[4] == ["tb.toggle", "tb.change", "tb.toggle", "tb.change"], "toggle events: %r" % logs[4])
        clip = p["clipboard"][0]
        c.check(clip["types"] == ["bitmap", "Texture"], "copied bitmap and payload: %r" % clip)
        menu = p["menus"][0][0] if p.get("menus") and p["menus"][0] else {}
        c.check(menu.get("disabled") == ["Show File", "Copy Texture"], "menu of an empty box: %r" % menu)
        c.check(logs[5] == ["other.set", "other.change"], "paste events: %r" % logs[5])
        c.check(pasted["slot"] == upper and pasted["object"] == source["object"],
                "pasted the same resource: %r vs %r" % (pasted, source))
        c.check(p.get("shell") == [[]], "'-x.png' handed to the shell: %r" % p.get("shell"))
        frames = p.get("frames", [[]])[0]
        c.check(any("texturepreview" in f["windows"] for f in frames), "preview window shown: %r" % frames)

    # Edit and Show File hand ordinary files and folders to the shell (recorded, not run); a
    # clipboard payload whose block claims more bytes than it holds is refused and changes
    # nothing; a bitmap alone leaves Paste Texture disabled.
    name = b"Tex".ljust(8, b"\0")
    damaged = name + struct.pack("<II", 2, 4096) + b"name".ljust(8, b"\0") + struct.pack("<II", 0, 12)
    p = c.script("""main 600 400
add texturebox tb
drop tb %(green)s
click tb.edit
click right tb.thumb
move "menu:Show File"
click
print shell
clipboard Texture %(hex)s
click right tb.thumb
move "menu:Paste Texture"
click
print texture tb
print beeps
print log
""" % {"green": green, "hex": damaged.hex()}, "shell")
    c.check(p.get("shell") == [[green, folder]], "shell opens: %r" % p.get("shell"))
    c.check(p.get("beeps") == [1] and p["texture"][0]["slot"] == green and p.get("log") == [["tb.set", "tb.change"]],
            "damaged payload refused: %r %r %r" % (p.get("beeps"), p.get("texture"), p.get("log")))

    # The menu reads the clipboard as it opens, not each frame it is drawn (a large payload was
    # decoded every frame and the open menu crawled): a texture put there by another program
    # while the menu is open leaves Paste Texture as the menu opened, the next menu offers it.
    p = c.script("""main 600 400
add texturebox tb
click right tb.thumb
pass
print menus
clipboard Texture 00
draw 2
print menus
key Escape
pass
click right tb.thumb
pass
print menus
""", "menuclip")
    paste_off = [["Paste Texture" in m[0]["disabled"]] if m else None for m in p.get("menus", [])]
    c.check(paste_off == [[True], [True], [False]], "Paste Texture as the menu opened, then offered: %r" % paste_off)

    # The options window: sampler changes recreate the sampler only, Use Mipmaps and sRGB
    # Color Space reload the file once each; a box without sampler options offers two controls.
    p = c.script("""main 600 400
add texturebox tb flags 5
add texturebox ns nosampler
drop tb %(upper)s
drop ns %(green)s
click tb.options
pass
print options
print log
print logged
choose text:Wrapping Mirror
choose "text:Anisotropic Filtering" 8x
print logged
print texture tb
click "text:Use Mipmaps"
print logged
print texture tb
click "text:sRGB Color Space"
print logged
print texture tb
click ns.options
pass
print options
""" % {"upper": upper, "green": green}, "options")
    options = p.get("options", [])
    logged = p.get("logged", [])
    textures = p.get("texture", [])
    c.check(len(options) == 2 and len(logged) == 4 and len(textures) == 3, "options prints: %r" % options)
    if len(options) == 2 and len(logged) == 4 and len(textures) == 3:
        c.check(options[0] == {"shown": True, "controls": ["sRGB Color Space", "Use Filtering", "Use Mipmaps",
                                                           "Anisotropic Filtering", "Wrapping"]},
                "full options: %r" % options[0])
        c.check(options[1]["controls"] == ["sRGB Color Space", "Use Mipmaps"], "no sampler options: %r" % options[1])
        c.check(p["log"][0][-1] == "tb.options", "options event: %r" % p["log"][0])
        sampler, mips, srgb = textures
        c.check(not any(line.startswith("opening image") for line in logged[1]),
                "wrapping and anisotropy reload nothing: %r" % logged[1])
        c.check(sampler["desc"]["wrap"] == 2 and sampler["desc"]["aniso"] == 8 and sampler["desc"]["mips"] == 4,
                "sampler applied in place: %r" % sampler["desc"])
        c.check(opened(logged[2], upper) == 1 and mips["desc"]["mips"] == 1 and mips["object"] == sampler["object"],
                "Use Mipmaps off reloads once: %r %r" % (logged[2], mips))
        c.check(opened(logged[3], upper) == 1 and srgb["desc"]["srgb"], "sRGB reloads once: %r %r" % (logged[3], srgb))

    # A file that cannot be read (empty, cut short), dropped or picked in the file dialog, is
    # refused: the box keeps the map it holds and the owner hears of no change (the box was
    # emptied, losing a working map to a damaged file).
    empty = os.path.join(folder, "empty.png")
    open(empty, "wb").close()
    cut = os.path.join(folder, "cut.png")
    with open(green, "rb") as f:
        head = f.read(40)
    with open(cut, "wb") as f:
        f.write(head)
    p = c.script("""main 600 400
add texturebox tb
drop tb %(green)s
print log
drop tb %(empty)s
print log
print texture tb
drop tb %(cut)s
print log
dialog %(green)s
click tb.thumb
dialog %(cut)s
click tb.thumb
print log
print texture tb
""" % {"green": green, "empty": empty, "cut": cut}, "unreadable")
    # Paste Texture names its step as a load does.
    paste = c.script("""main 600 400
add texturebox tb
add texturebox other
drop tb %(green)s
commit
click right tb.thumb
move "menu:Copy Texture"
click
click right other.thumb
move "menu:Paste Texture"
click
print pending
print texture other
""" % {"green": green}, "paste_step")
    c.check(paste.get("pending") == ["Change Texture"] and paste["texture"][0]["slot"] == green,
            "a paste names one Change Texture step: %r %r" % (paste.get("pending"), paste.get("texture")))
    logs, textures = p.get("log", []), p.get("texture", [])
    c.check(logs == [["tb.set", "tb.change"], [], [], ["tb.set", "tb.change"]] and
            [t["slot"] for t in textures] == [green, green] and
            [t["label"] for t in textures] == ["green.png", "green.png"],
            "unreadable files leave the box's map: %r %r" % (logs, textures))

sys.exit(c.finish())
