#!/usr/bin/python3
"""Plugins reading and writing the program's preferences through orvo.Preferences: every one of
the forty attributes written and found in the preferences file after a run that ends by -frames
(read with `kvtool shell prefs read`), read back by a second run, a run ending with orvo.quit()
leaving the file as it was; the refusals and their texts; the unit of new scenes, two objects
sharing the values, the attribute order and doc strings.

Each run gets its own per-user folder (XDG_DATA_HOME) kept across the runs of one case; the
script prints lines "R=<json>".

Usage: check_preferences.py KELVANE KVTOOL"""
import os
import struct
import subprocess
import sys
import tempfile

from headlessrun import SCRIPT_HELPERS, check, logged, report, run_script


PRELUDE = "import orvo, json, os\n" + SCRIPT_HELPERS + """\
def assign(o, name, value):
    setattr(o, name, value)
p = orvo.getPreferences()
"""

ORDER = ["unsavedChangesPrompts", "browseForMissingFiles", "browseForMissingMeshes", "autoTextureReload", "updateCheck",
         "updateCheckAllowBeta", "displayTooltips", "tabletCompatibilityMode", "defaultWatermark",
         "defaultTangentMethod", "defaultTangentHandedness", "defaultSceneUnit", "bakeScheduling", "rayTraceBackend",
         "importModelsAsReferences", "importAbcWithMaterials", "importFbxWithMaterials", "importObjWithMaterials",
         "importPlyWithMaterials", "importStlWithMaterials", "importUsdWithMaterials", "import8mlWithMaterials",
         "autoModelReload", "outputDirectory", "sceneStartPref", "newScenePref", "rememberDimensions",
         "undoVerificationCheck", "tabletBackend", "libraryLocalPath", "libraryUserPath", "libraryAutoUpdate",
         "autoSaves", "autoSaveDuration", "autoSaveMaxCount", "autoSaveFolderSize", "autoSaveUnits",
         "autoSaveLocation", "autoSaveRelativeToMaster", "enableVsyncOffRTAccumulation"]
TABLES = {"defaultTangentMethod": ["Pellivar", "Mikk", "Maya", "3DS Max"],
          "defaultTangentHandedness": ["Right-Handed", "Left-Handed"],
          "defaultSceneUnit": ["mm", "cm", "m", "km", "in", "ft", "yd", "mi"],
          "bakeScheduling": ["High", "Moderate", "Responsive"], "rayTraceBackend": ["Generic", "DXR"],
          "sceneStartPref": ["Empty", "Last Opened", "Template"], "newScenePref": ["Empty", "Template"],
          "tabletBackend": ["Windows Pointer", "WinTab"], "autoSaveUnits": ["MBs", "GBs"]}
UNKNOWN = {"defaultTangentMethod": ("mikk", "Unknown tangent method."),
           "defaultTangentHandedness": ("left-handed", "Unknown handedness."),
           "defaultSceneUnit": ("CM", "Unknown unit."), "bakeScheduling": ("high", "Unknown bake scheduling."),
           "rayTraceBackend": ("dxr", "Unknown trace backend."),
           "sceneStartPref": ("Blank", "Unknwon start scene preference."),
           "newScenePref": ("template", "Unknown new scene preference."),
           "tabletBackend": ("wintab", "Unknown tablet mode."), "autoSaveUnits": ("gbs", "Unknown auto save unit.")}
STRINGS = ["outputDirectory", "autoSaveLocation", "libraryLocalPath", "libraryUserPath"]
TYPED_DOCS = set(TABLES) | {"autoSaveDuration", "autoSaveFolderSize", "libraryLocalPath", "libraryUserPath"}

# The first run: every attribute to a value other than the one it has, then the refusals (which
# must keep those values), the scene unit of new scenes, a second object and the type's table.
WRITE = """
ORDER, TABLES, UNKNOWN, STRINGS = %r, %r, %r, %r
written = {}
for name in ORDER:
    now = getattr(p, name)
    if name in TABLES:
        value = [n for n in TABLES[name] if n != now][-1]
    elif name in STRINGS:
        value = os.path.join(HERE, name)
        os.makedirs(value, exist_ok=True)
    elif name == "autoSaveDuration":
        value = -5
    elif name == "autoSaveFolderSize":
        value = 7.5
    elif name == "autoSaveMaxCount":
        value = 3
    else:
        value = not now
    setattr(p, name, value)
    written[name] = getattr(p, name)
out(written)
q = orvo.getPreferences()
refusals = {name: error(lambda: assign(p, name, bad)) for name, (bad, _) in UNKNOWN.items()}
refusals["bool"] = error(lambda: assign(p, "unsavedChangesPrompts", 1))
refusals["string"] = error(lambda: assign(p, "outputDirectory", 3))
refusals["int"] = error(lambda: assign(p, "autoSaveMaxCount", 2.5))
refusals["float"] = error(lambda: assign(p, "autoSaveDuration", "5"))
refusals["enum type"] = error(lambda: assign(p, "defaultSceneUnit", 2))
refusals["not finite"] = [error(lambda: assign(p, name, v)) for name in ("autoSaveDuration", "autoSaveFolderSize")
                          for v in (float("nan"), float("inf"), -float("inf"))]
refusals["line break"] = error(lambda: assign(p, "autoSaveLocation", "a\\nb"))
# The two library folders and the autosave folder stay three folders, as the window keeps them.
refusals["reserved"] = [error(lambda: assign(p, name, getattr(p, other) + tail)) for name, other, tail in
                        (("libraryLocalPath", "libraryUserPath", "/"), ("libraryUserPath", "autoSaveLocation", ""),
                         ("autoSaveLocation", "libraryLocalPath", "/../" + os.path.basename(p.libraryLocalPath)))]
refusals["delete"] = error(lambda: delattr(p, "defaultSceneUnit"))
refusals["construct"] = error(lambda: orvo.Preferences())
out(refusals)
out({name: getattr(q, name) for name in ORDER})
units = []
for unit in ("m", "cm", "mi"):
    p.defaultSceneUnit = unit
    orvo.newScene()
    units.append([q.defaultSceneUnit, orvo.getSceneUnitScale()])
p.defaultSceneUnit = written["defaultSceneUnit"]
out(units)
table = [[k, v.__doc__] for k, v in type(p).__dict__.items() if type(v).__name__ == "getset_descriptor"]
out([table, type(p).__doc__, isinstance(q, orvo.Preferences), p is not q])
"""

# The second run reads every value back, then changes two for the third.
READ = """
ORDER = %r
out({name: getattr(p, name) for name in ORDER})
p.defaultSceneUnit = "cm"
p.rayTraceBackend = "DXR"
"""

QUIT = """
p.defaultSceneUnit = "mm"
p.autoSaveMaxCount = 99
orvo.quit()
"""


def run(kelvane, folder, name, body, end=True):
    results, p = run_script(kelvane, folder, name, PRELUDE + "HERE = %r\n" % folder + body, end=end)
    return results, p.stdout + p.stderr


def prefs_file(folder):
    return os.path.join(folder, "user", "Pellivar Kelvane 4", "prefs.txt")


def read_prefs(kvtool, folder):
    p = subprocess.run([kvtool, "shell", "prefs", "read", prefs_file(folder)], capture_output=True, text=True,
                       timeout=60)
    check(p.returncode == 0, f"prefs read: exit {p.returncode} {p.stderr[-300:]}")
    return dict(line.split(" ", 1) if " " in line else (line, "") for line in p.stdout.splitlines())


def file_form(name, value):
    """What prefs read shows for an attribute's Python value."""
    if name in TABLES:
        return str(TABLES[name].index(value))
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, float):
        return ("%g" % value)
    return str(value)


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kv_prefs_") as folder:
        res, log = run(kelvane, folder, "write.py", WRITE % (ORDER, TABLES, UNKNOWN, STRINGS))
        check(len(res) == 5, f"write.py printed {len(res)} results")
        if len(res) == 5:
            written, refusals, seen, units, (table, doc, same_type, distinct) = res
            check(sorted(written) == sorted(ORDER) and written["autoSaveDuration"] == 5.0 and
                  written["autoSaveMaxCount"] == 3 and written["autoSaveFolderSize"] == 7.5, f"written: {written}")
            for name, (bad, text) in UNKNOWN.items():
                check(refusals[name] == ["ValueError", text], f"{name} = {bad!r}: {refusals[name]}")
                check(logged(log, text), f"'{text}' is not logged")
            check(refusals["bool"] == ["TypeError", "The attribute value must be a boolean"] and
                  refusals["string"] == ["TypeError", "The attribute value must be a string"] and
                  refusals["int"] == ["TypeError", "The attribute value must be an int"] and
                  refusals["float"] == ["TypeError", "The attribute value must be a float"] and
                  refusals["enum type"] == ["TypeError", "The attribute value must be a string"],
                  f"type refusals: {refusals}")
            check(refusals["not finite"] == [["ValueError", "The attribute value must be a finite number"]] * 6,
                  f"NaN and infinities: {refusals['not finite']}")
            check(refusals["line break"] == ["ValueError", "The attribute value must not contain a line break"],
                  f"line break: {refusals['line break']}")
            check(refusals["reserved"] == [["ValueError", "Cannot save to reserved path."]] * 3,
                  f"one folder for two uses: {refusals['reserved']}")
            check(refusals["delete"] == ["TypeError", "Cannot delete the attribute"], f"delete: {refusals['delete']}")
            check(refusals["construct"] == ["TypeError", "The Preferences cannot be instantiated."] and
                  logged(log, "The Preferences cannot be instantiated."), f"construct: {refusals['construct']}")
            check(seen == written, f"the refusals changed values, or a second object differs: {seen} != {written}")
            # The scale is a 32-bit float widened: centimetres read as the float nearest 0.01.
            f32 = lambda v: struct.unpack("f", struct.pack("f", v))[0]
            check(units == [["m", 1.0], ["cm", f32(0.01)], ["mi", f32(1609.344)]], f"scene units of new scenes: {units}")
            check([name for name, _ in table] == ORDER, f"attribute order: {[name for name, _ in table]}")
            for name, text in table:
                kind = ("str" if name in TABLES or name in STRINGS else "float" if name.startswith("autoSaveD") or
                        name == "autoSaveFolderSize" else "int" if name == "autoSaveMaxCount" else "bool")
                head = f"{name}: {kind}" if name in TYPED_DOCS else f'"{name}": {kind}'
                check(text and text.startswith(head) and len(text) > len(head) + 2, f"doc of {name}: {text!r}")
            check(doc == "The preferences." and same_type and distinct, f"type doc: {doc!r}")

            stored = read_prefs(kvtool, folder)
            for name in ORDER:
                want = file_form(name, written[name])
                check(stored.get(name) == want, f"file: {name} {stored.get(name)!r}, wrote {want!r}")

            back, _ = run(kelvane, folder, "read.py", READ % (ORDER,))
            check(back[:1] == [written], f"second run reads back: {back[:1]} != {written}")
            stored = read_prefs(kvtool, folder)
            check(stored.get("defaultSceneUnit") == "1" and stored.get("rayTraceBackend") == "1",
                  f"cm and DXR stored: {stored.get('defaultSceneUnit')} {stored.get('rayTraceBackend')}")

            with open(prefs_file(folder), "rb") as f:
                before = f.read()
            run(kelvane, folder, "quit.py", QUIT, end=False)
            with open(prefs_file(folder), "rb") as f:
                check(f.read() == before, "a run ending with orvo.quit() changed the preferences file")
    return report("preferences")

if __name__ == "__main__":
    sys.exit(main())
