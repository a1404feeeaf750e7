"""kvtool gui run: the Projection drawer on the headless desktop: offered methods, rows by the
record's method, linked tiling typed through the U box, the silent link toggle, and Copy and
Paste Projection Settings through the drawer's context menu and the clipboard stand-in, with a
payload cut short.

Usage: check_projection_drawer.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])


def names(panel):
    return [ctl["name"] for ctl in panel["controls"]]


ROWS = """main 1200 700
add projection d 3
add projection pl 31 "{\\"surfaceMode\\": 16}"
add projection q 19 "{\\"surfaceMode\\": 1, \\"UVScale\\": {\\"x\\": 2, \\"y\\": 4}}"
print panel d
print panel pl
typeinto q/Projection/Tiling.U 3
print projection q
click q/Projection/Tiling.link
print projection q
typeinto q/Projection/Tiling.U 0
print projection q
print log
"""
p = c.script(ROWS, "rows")
d, pl = p["panel"]
method = [ctl for ctl in d["controls"] if ctl["name"] == "d/Projection/Projection Method"]
c.check(method and method[0]["value"] == -1, "a 3D record with UV and Tri-Planar offered selects nothing")
c.check("d/Transform/Position.X" in names(d), "the Transform rows follow the record's method")
c.check("pl/Projection/Clamp" in names(pl), "Planar shows Clamp")
q1, q2, q3 = p["projection"]
c.check(q1["UVScale"] == {"x": 3, "y": 6}, "linked (2, 4) typed U 3 gives V 6: %s" % q1["UVScale"])
c.check(not q2["linkScale"] and p["hash"][1] == p["hash"][0], "the link toggle leaves the hash")
c.check(p["log"][0] == ["q.change", "q.change"], "the two typed edits ran the callbacks, the link none: %s" % p["log"])
c.check(abs(q3["UVScale"]["x"]) == 0 and q3["UVScale"]["y"] == 6, "unlinked U 0 keeps V: %s" % q3["UVScale"])

MENU_ROW = 18  # menu rows from the top of the menu


def menu_click(menu, row):
    return "moves %d %d\nclick\n" % (menu["x"] + menu["w"] // 2, menu["y"] + MENU_ROW * row + MENU_ROW // 2)


# The menus open at the pointer: learn their places first, then choose rows.
PLACES = """main 1200 700
add projection src 31 "{\\"surfaceMode\\": 4, \\"translation\\": {\\"x\\": 5, \\"y\\": 0, \\"z\\": 0}}"
add projection uvt 3 "{\\"surfaceMode\\": 1}"
add projection all 31 "{\\"surfaceMode\\": 1}"
click right src/Projection
print menus
"""
p = c.script(PLACES + "clipboard Projector 00\ndraw 2\nprint menus\n", "places")
places = p["menus"][0][0]
c.check(places["disabled"] == ["Paste Projection Settings"], "Paste is disabled without the payload")
# The menu reads the clipboard as it opens, not each frame it is drawn: a payload put there by
# another program while the menu is open leaves Paste as the menu opened.
c.check(p["menus"][1][0]["disabled"] == ["Paste Projection Settings"],
        "Paste as the menu opened, with a payload put there since: %r" % p["menus"][1:])
COPY = PLACES + menu_click(places, 0) + """print clipboard
click right uvt/Projection
print menus
"""
p = c.script(COPY, "copy")
c.check(p["clipboard"][0]["types"] == ["Projector"], "Copy puts a Projector payload on the clipboard")
uvt_menu = p["menus"][1][0]
c.check(uvt_menu["disabled"] == [], "Paste is enabled with the payload")
PASTE = COPY + menu_click(uvt_menu, 1) + "print projection uvt\nclick right all/Projection\nprint menus\n"
p = c.script(PASTE, "paste")
c.check(p["projection"][0]["surfaceMode"] == 1 and p["projection"][0]["translation"]["x"] == 0,
        "a 3D record pasted into a UV/Tri-Planar drawer changes nothing")

PASTE_ALL = PASTE + menu_click(p["menus"][2][0], 1) + "print projection all\n"
p = c.script(PASTE_ALL, "pasteall")
c.check(p["projection"][1]["surfaceMode"] == 4 and p["projection"][1]["translation"]["x"] == 5,
        "a drawer offering 3D takes the pasted record")

# A payload whose "Proj" block is cut short pastes nothing.
fields = [(b"3dT", struct.pack("<3f", 7, 7, 7)), (b"surfMode", bytes([4]))]
data, headers = b"", b""
for tag, payload in fields:
    headers += struct.pack("<8sII", tag, len(data), len(payload))
    data += payload
block = struct.pack("<8sII", b"Proj", len(fields), len(data)) + headers + data
CUT = """main 1200 700
add projection all 31 "{\\"surfaceMode\\": 1}"
clipboard Projector %s
click right all/Projection
print menus
""" % block[:-6].hex()
menu = c.script(CUT, "cut")["menus"][0][0]
p = c.script(CUT + menu_click(menu, 1) + "print projection all\n", "cutpaste")
c.check(p["projection"][0]["surfaceMode"] == 1 and p["projection"][0]["translation"]["x"] == 0,
        "a cut-short Proj block pastes nothing")

sys.exit(c.finish())
