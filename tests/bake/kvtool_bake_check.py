#!/usr/bin/python3
"""kvtool bake and the baker's scene-run lines, read back independently.

The map table is compared with the registry's own listing rules; scene files are searched
with this script's reader of the block framing (block header name[8] u32 u32, field headers
name[8] u32 u32) and the painted maps are decoded from their DDS headers here. Each run gets
its own per-user folder (XDG_DATA_HOME), so presets never touch the caller's.

usage: kvtool_bake_check.py KVTOOL
"""
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvbake")
check = RUN.check
BAKER = "Scene/Baker"
GROUP = BAKER + "/Bake Group"
LOW = GROUP + "/Low"
HIGH = GROUP + "/High"

# The maps of the registry in pass-list order: display name, category, short code, colour.
MAPS = [
    ("Normals", "Surface", "nrmtan", 0), ("Normals (Object)", "Surface", "nrmobj", 0),
    ("Height", "Surface", "height", 0), ("Position", "Surface", "pos", 0),
    ("Curvature", "Surface", "curve", 0), ("Convexity", "Surface", "convex", 0),
    ("Cavity", "Surface", "concav", 0), ("Thickness", "Surface", "thick", 0),
    ("Bent Normals", "Surface", "bnort", 0), ("Bent Normals (Object)", "Surface", "bnoro", 0),
    ("Ambient Occlusion", "Lighting", "ao", 0), ("Ambient Occlusion (2)", "Lighting", "ao2", 0),
    ("Albedo", "Material", "albedo", 1), ("Gloss", "Material", "gloss", 0),
    ("Specular", "Material", "spec", 1), ("Albedo (Metal)", "Material", "albedm", 1),
    ("Roughness", "Material", "rough", 0), ("Metalness", "Material", "metal", 0),
    ("Emissive", "Material", "emiss", 1), ("Transparency", "Material", "alpha", 0),
    ("Vertex Color", "Material", "vclr", 1), ("Complete Lighting", "Lighting", "compl", 1),
    ("Diffuse Lighting", "Lighting", "diffl", 1), ("Specular Lighting", "Lighting", "specl", 1),
    ("Indirect Lighting", "Lighting", "indl", 1), ("Material ID", "IDs & Masks", "matid", 0),
    ("Object ID", "IDs & Masks", "objid", 0), ("Group ID", "IDs & Masks", "grpid", 0),
    ("UV Island", "IDs & Masks", "uvisl", 0), ("Wireframe", "IDs & Masks", "wire", 0),
    ("Alpha Mask", "IDs & Masks", "almsk", 0),
]
DEFAULT_INCLUDED = {"Normals", "Normals (Object)", "Curvature", "Ambient Occlusion", "Material ID"}


def box_obj(name, size, materials=("Steel",)):
    """An axis-aligned box OBJ of the given side with one usemtl run per material."""
    h = size / 2.0
    lines = ["v %g %g %g" % (x, y, z) for x in (-h, h) for y in (-h, h) for z in (-h, h)]
    lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
    faces = [(1, 3, 4, 2), (5, 6, 8, 7), (1, 2, 6, 5), (3, 7, 8, 4), (1, 5, 7, 3), (2, 4, 8, 6)]
    tris = [(f[0], f[1], f[2]) for f in faces] + [(f[0], f[2], f[3]) for f in faces]
    for i, material in enumerate(materials):
        lines.append("usemtl " + material)
        for t in tris[i::len(materials)] if len(materials) <= len(tris) else [tris[i % len(tris)]]:
            lines.append("f %d/1 %d/2 %d/3" % t)
    return RUN.write(name, "\n".join(lines) + "\n")


def kv(args, env_home, expect=0):
    env = dict(os.environ, XDG_DATA_HOME=env_home)
    proc = subprocess.run([KVTOOL] + args, capture_output=True, text=True, env=env)
    if expect is not None:
        check(proc.returncode == expect, "%s exit %d: %s" % (args, proc.returncode, proc.stderr[-400:]))
    return proc


def scene(name, lines, home=None, expect=0):
    """Runs a scene script; stdout lines and stderr."""
    home = home or os.path.join(RUN.tmp, "home-" + name)
    os.makedirs(home, exist_ok=True)
    path = RUN.write(name + ".txt", "\n".join(lines) + "\n")
    proc = kv(["scene", "run", path], home, expect)
    return proc.stdout.splitlines(), proc.stderr


def q(text):
    return '"%s"' % text


def blocks(path):
    """The blocks of a serializer file in order: (name, fields {tag: bytes}, payload bytes)."""
    data = open(path, "rb").read()
    out, at = [], 0
    while at + 16 <= len(data):
        name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
        count, size = struct.unpack_from("<II", data, at + 8)
        if size == 0xFFFFFFFF:
            break
        head = at + 16
        fields = {}
        for i in range(count):
            tag = data[head + 16 * i:head + 16 * i + 8].rstrip(b"\0").decode("latin-1")
            off, n = struct.unpack_from("<II", data, head + 16 * i + 8)
            fields[tag] = data[head + 16 * count + off:head + 16 * count + off + n]
        payload = data[head + 16 * count:head + 16 * count + size]
        out.append((name, fields, payload))
        at = head + 16 * count + size
    return out


def check_map_table():
    home = os.path.join(RUN.tmp, "home-maps")
    lines = kv(["bake", "maps"], home).stdout.splitlines()
    check(lines[-1] == "maps=31 passes=27", "last line " + lines[-1])
    rows = [line.split("\t") for line in lines if line.startswith("map\t")]
    check(len(rows) == len(MAPS), "%d map rows" % len(rows))
    for i, (row, want) in enumerate(zip(rows, MAPS)):
        check(row[1] == str(i) and row[2] == want[0] and row[3] == want[1] and row[6] == want[2],
              "map row %d: %s" % (i, row[:7]))
        check(("color=%d " % want[3]) in row[7], "colour of " + want[0])
        high = want[0] in ("Curvature", "Convexity", "Cavity")
        check(("highPrecision=%d" % high) in row[7], "precision of " + want[0])
    cage = [line.split("\t") for line in lines if line.startswith("cage\t")]
    check(len(cage) == 1 and cage[0][2] == "Cage Offset" and cage[0][3] == "-" and cage[0][4] == ""
          and "mipmapped=0" in cage[0][7] and "fill=2" in cage[0][7], "cage row %s" % cage)
    light = [r for r in rows if r[2] == "Complete Lighting"][0]
    check("maxLevel=2 maxTrace=2048" in light[7], "light limits " + light[7])
    vertex = [r for r in rows if r[2] == "Vertex Color"][0]
    check("resolve=2 fill=1" in vertex[7], "vertex colour " + vertex[7])
    # Every map tag fits 8 characters and no two collide across maps.
    tags = [p + r[6] for r in rows for p in ("en", "ex")] + [r[6] + "sk" for r in rows]
    check(len(set(tags)) == len(tags) and max(map(len, tags)) <= 8, "map tags unique and short")
    proc = kv(["bake", "tag", "albedmsk9"], home)
    check(proc.stdout.strip() == "tag=0x0000000000000000", "long tag " + proc.stdout)
    check("String constant albedmsk9 too long; limit is 8 characters." in proc.stderr, "long tag message")
    proc = kv(["bake", "tag", "albedm"], home)
    check(proc.stdout.strip() == "tag=0x%016x" % int.from_bytes(b"albedm", "little"), "albedm " + proc.stdout)
    proc = kv(["bake"], home, expect=1)
    usage = [line for line in (proc.stdout + proc.stderr).splitlines() if line.strip()]
    check(usage and all(line.startswith("kvtool bake ") for line in usage), "usage %s" % usage)


def flags(baker_lines):
    """(included, enabled) per display name from get lines printed in MAPS order."""
    return {MAPS[i][0]: (baker_lines[2 * i] == "1", baker_lines[2 * i + 1] == "1") for i in range(len(MAPS))}


def flag_gets(obj):
    return [line for m in MAPS for line in ("get %s en%s" % (q(obj), m[2]), "get %s ex%s" % (q(obj), m[2]))]


def check_default_preset():
    home = os.path.join(RUN.tmp, "home-default")
    out, _ = scene("default", ["add BAKO Baker", "call loadDefaultPreset " + BAKER] + flag_gets(BAKER), home)
    got = flags(out)
    for name, (included, enabled) in got.items():
        want = (name in DEFAULT_INCLUDED, name == "Normals" or name not in DEFAULT_INCLUDED)
        check((included, enabled) == want, "default preset %s: %s" % (name, (included, enabled)))
    check(os.path.isdir(os.path.join(home, "Pellivar Kelvane 4", "baker")), "per-user baker folder made")
    out, _ = scene("all", ["add BAKO Baker", "call choosePreset %s 5" % BAKER] + flag_gets(BAKER), home)
    check(all(v == (True, True) for v in flags(out).values()), "All includes and enables every map")


def check_round_trip():
    materials = ["Set%02d" % i for i in range(70)]
    obj = box_obj("sets.obj", 2.0, materials)
    first = os.path.join(RUN.tmp, "baker1.qxscene")
    second = os.path.join(RUN.tmp, "baker2.qxscene")
    sets = ["set " + q(BAKER) + " " + line for line in (
        "owidth 512", "oheight 1024", "osamp 2", "ofmt 1", "oedgep 3", "oedgeps 4.5", "osfilt 0.25", "oignxf 1",
        "ousehid 0", "fixmir 1", "tancurl 1", "tanInt 1", "opath out/maps.png", "aorays 1024", "ao2dist 3.5",
        "nrmtanfp 1 0 1", "nrmobjre 0.75", "tkexp 0", "complinM 2", "wfcolor 0.5 0.25 1", "vclra 0",
        "ohmin -2", "uvisvg 1", "curveST 2", "bnortsd 7", "albedosk albedo_custom", "enuvisl 1", "exnrmtan 0")]
    out, err = scene("roundtrip", [
        "add BAKO Baker", "call addGroup " + BAKER, "mesh Low %s %s" % (obj, q(LOW)), "set %s texseten 1" % q(BAKER),
        "call syncTextureSets " + BAKER] + sets + [
        "save " + first, "load " + first, "save " + second, "get %s texsetct" % q(BAKER), "get %s tsn69" % q(BAKER),
        "get %s aorays" % q(BAKER), "get %s nrmtanfp" % q(BAKER), "get %s vclra" % q(BAKER),
        "get %s opath" % q(BAKER)])
    check(open(first, "rb").read() == open(second, "rb").read(), "saved, loaded and saved again: same bytes")
    check(out[-6:] == ["70", "Set69", "1024", "1 0 1", "0", "out/maps.png"], "values after the load %s" % out[-6:])
    baker = [f for name, f, _ in blocks(first) if name == "BakeSO"][0]
    check(struct.unpack("<Q", baker["texsetct"])[0] == 70 and "tsn69" in baker, "70 texture sets stored")
    check(struct.unpack("<I", baker["aorays"])[0] == 1024 and baker["nrmtanfp"] == b"\1\0\1", "pass fields stored")
    # Values outside their lists, written raw into the file.
    out, err = scene("badvalues", [
        "add BAKO Baker", "get %s tang" % q(BAKER), "set %s tang 7" % q(BAKER), "set %s ofmt 7" % q(BAKER), "set %s osamp 9" % q(BAKER),
        "save " + os.path.join(RUN.tmp, "bad.qxscene"), "load " + os.path.join(RUN.tmp, "bad.qxscene"),
        "get %s tang" % q(BAKER), "get %s ofmt" % q(BAKER), "get %s osamp" % q(BAKER)])
    check(out[-3:] == [out[0], "0", "1"], "out-of-list values read as defaults %s" % out)
    check(err.count('"ofmt"') == 1 and '"osamp"' in err and '"tang"' in err, "one warning per field: " + err)


def check_presets():
    home = os.path.join(RUN.tmp, "home-presets")
    preset = os.path.join(RUN.tmp, "mine.qxbake")
    out, _ = scene("presetsave", [
        "add BAKO Baker", "call loadDefaultPreset " + BAKER, "set %s enao2 1" % q(BAKER),
        "set %s exnrmtan 0" % q(BAKER), "set %s aorays 2048" % q(BAKER), "set %s nrmtanfp 0 1 0" % q(BAKER),
        "call savePreset %s %s" % (BAKER, preset)], home)
    check(out == ["saved=1"], "preset saved %s" % out)
    names = [name for name, _, _ in blocks(preset)]
    check(names == ["BakeSO"], "a preset is one BakeSO block: %s" % names)
    out, _ = scene("presetload", [
        "add BAKO Baker", "set %s opath keep.tga" % q(BAKER), "set %s owidth 300" % q(BAKER),
        "call loadPreset %s %s" % (BAKER, preset)] + ["get %s %s" % (q(BAKER), t) for t in (
            "enao2", "exnrmtan", "aorays", "nrmtanfp", "opath", "owidth")], home)
    check(out == ["loaded=1", "1", "0", "2048", "0 1 0", "keep.tga", "300"], "preset loaded %s" % out)
    # A NaN or infinite setting in a file takes the setting's default; the file's other settings
    # are taken.
    broken = os.path.join(RUN.tmp, "nan.qxbake")
    out, err = scene("presetnan", [
        "add BAKO Baker", "set %s ohmin nan" % q(BAKER), "set %s wfcolor 1 inf 0" % q(BAKER),
        "set %s ohmax 2" % q(BAKER), "set %s tkdist nan" % q(BAKER), "call savePreset %s %s" % (BAKER, broken),
        "add BAKO Other", "set Scene/Other ohmin 0.25", "set Scene/Other wfcolor 0 0 0",
        "set Scene/Other tkdist 0.25", "call loadPreset Scene/Other %s" % broken,
        "get Scene/Other ohmin", "get Scene/Other ohmax", "get Scene/Other wfcolor", "get Scene/Other tkdist"], home)
    check(out == ["saved=1", "loaded=1", "-0.5", "2", "1 1 1", "0.5"] and
          "baker setting ohmin is not a finite number; the default -0.5 is used" in err,
          "non-finite preset %s %s" % (out, err))
    # A folder that cannot take files whatever the user's rights: its path names a plain file.
    target = os.path.join(RUN.write("plainfile", "x"), "no.qxbake")
    out, err = scene("presetfail", ["add BAKO Baker", "call savePreset %s %s" % (BAKER, target)], home)
    check(out == ["saved=0"] and ("cannot write baker preset " + target) in err, "unwritable preset %s" % out)
    # The list: fixed items, then user presets of the per-user folder, "Default" left out.
    folder = os.path.join(home, "Pellivar Kelvane 4", "baker")
    open(os.path.join(folder, "Default.qxbake"), "wb").write(open(preset, "rb").read())
    open(os.path.join(folder, "Wood.qxbake"), "wb").write(open(preset, "rb").read())
    out, _ = scene("presetlist", ["add BAKO Baker", "call presets " + BAKER, "call choosePreset %s 4" % BAKER,
                                  "get %s aorays" % q(BAKER)], home)
    check(out == ["item 0 Set as Default", "item 1 Save...", "item 2 Load...", "item 3 -", "item 4 Default",
                  "item 5 All", "item 6 -", "item 7 Wood", "2048"], "presets list %s" % out)
    # A folder named like a preset is no preset; a listed preset cut short says so when picked
    # and leaves the baker as it was.
    os.mkdir(os.path.join(folder, "Box.qxbake"))
    open(os.path.join(folder, "Cut.qxbake"), "wb").write(open(preset, "rb").read()[:60])
    out, err = scene("presetbroken", ["add BAKO Baker", "set %s aorays 77" % q(BAKER), "call presets " + BAKER,
                                      "call choosePreset %s 7" % BAKER, "get %s aorays" % q(BAKER)], home)
    check(out[6:] == ["item 6 -", "item 7 Cut", "item 8 Wood", "77"] and
          "cannot read baker preset " + os.path.join(folder, "Cut.qxbake") in err, "broken presets %s %s" % (out, err))
    os.remove(os.path.join(folder, "Cut.qxbake"))
    os.rmdir(os.path.join(folder, "Box.qxbake"))
    # Without a desktop the question answers OK and the file dialogs cancel.
    os.remove(os.path.join(folder, "Default.qxbake"))
    out, _ = scene("presetchoices", [
        "add BAKO Baker", "set %s aorays 77" % q(BAKER), "call choosePreset %s 0" % BAKER,
        "call choosePreset %s 1" % BAKER, "call choosePreset %s 2" % BAKER, "add BAKO Other",
        "call loadDefaultPreset Scene/Other", "get Scene/Other aorays"], home)
    check(out == ["77"], "Set as Default then Default %s" % out)
    check(sorted(os.listdir(folder)) == ["Default.qxbake", "Wood.qxbake"], "no file from cancelled dialogs")


def check_groups():
    low = box_obj("low.obj", 10.0)
    high = box_obj("high.obj", 1.0, ("Rubber",))
    out, _ = scene("groups", [
        "add BAKO Baker", "call addGroup " + BAKER,
        "add GRPO Outer " + BAKER, "add GRPO Inner " + q(BAKER + "/Outer"),
        "add BKSO High " + q(BAKER + "/Outer/Inner"), "add BKDO Low " + q(BAKER + "/Outer/Inner"),
        "mesh H1 %s %s" % (high, q(BAKER + "/Outer/Inner/High")),
        "mesh L1 %s %s" % (low, q(BAKER + "/Outer/Inner/Low")),
        "add BKSO High " + q(BAKER + "/Outer"), "add BKDO Low " + q(BAKER + "/Outer"),
        "mesh H2 %s %s" % (high, q(BAKER + "/Outer/High")),
        "call setHidden %s 1 1" % q(BAKER + "/Outer/High/H2"),
        "mesh L2 %s %s" % (low, q(BAKER + "/Outer/Low")),
        "call useCustomCage " + q(BAKER + "/Outer/Low"),
        "mesh C2 %s %s" % (low, q(BAKER + "/Outer/Low/Cage")),
        "set %s exwig 1" % q(BAKER + "/Outer/Low"),
        "add BKDO Direct " + BAKER, "mesh L3 %s %s" % (low, q(BAKER + "/Direct")),
        "call groups " + BAKER, "call groups %s hidden" % BAKER])
    visible = out[:out.index("groups=3") + 1]
    hidden = out[len(visible):]
    check(visible == ["group 0 sources=1 destinations=1 cages=0 offsets=0,0.25 exclude=0",
                      "group 1 sources=0 destinations=1 cages=1 offsets=0,0.25 exclude=1",
                      "group 2 sources=0 destinations=1 cages=0 offsets=0,0.25 exclude=0", "groups=3"],
          "group scan %s" % visible)
    check(hidden[1] == "group 1 sources=1 destinations=1 cages=1 offsets=0,0.25 exclude=1", "hidden %s" % hidden)
    # The offsets.
    small = box_obj("small.obj", 1.0)
    out, _ = scene("offsets", [
        "add BAKO Baker", "call addGroup " + BAKER, "call effectiveOffsets " + q(LOW),
        "mesh L %s %s" % (low, q(LOW)), "call effectiveOffsets " + q(LOW),
        "add BKDO Small " + BAKER, "mesh S %s %s" % (small, q(BAKER + "/Small")),
        "call effectiveOffsets " + q(BAKER + "/Small"),
        "set %s bakeoff 2" % q(LOW), "call effectiveOffsets " + q(LOW), "set %s bakeoff -1000000" % q(LOW),
        "scale 2", "call effectiveOffsets " + q(LOW), "get %s bakeoff" % q(LOW), "get %s ohmax" % q(BAKER)])
    check(out == ["min=-1000000 max=-1000000", "min=0 max=0.25", "min=0 max=0.015625", "min=0 max=2",
                  "min=0 max=0.5", "-2000000", "1"], "offsets %s" % out)


def dds_of(payload):
    magic = payload[:4]
    height, width = struct.unpack_from("<II", payload, 12)
    fourcc = struct.unpack_from("<I", payload, 84)[0]
    texels = struct.unpack_from("<%dH" % (width * height), payload, 128)
    return magic, width, height, fourcc, min(texels), max(texels)


def check_painted_maps():
    low = box_obj("lowmaps.obj", 4.0)
    saved = os.path.join(RUN.tmp, "maps.qxscene")
    snap = os.path.join(RUN.tmp, "maps.snapshot")
    out, _ = scene("maps", [
        "add BAKO Baker", "call addGroup " + BAKER, "mesh L %s %s" % (low, q(LOW)),
        "call syncTextureSets " + q(LOW), "call fillMap %s 0 offset 12345" % q(LOW),
        "save " + saved, "snapshot " + snap, "load " + saved,
        "call mapStats %s 0 offset" % q(LOW), "call mapStats %s 0 skew" % q(LOW),
        "push", "call fillMap %s 0 offset 7" % q(LOW), "push", "undo",
        "call mapStats %s 0 offset" % q(LOW), "call mapStats %s 0 skew" % q(LOW)])
    check(out[3:5] == ["map 512x512 min=12345 max=12345", "map none"] and out[-3:] == ["current=0",
                       "map 512x512 min=12345 max=12345", "map 512x512 min=65535 max=65535"], "maps %s" % out)
    found = {name: payload for name, _, payload in blocks(saved) if name.startswith("BDSO")}
    check(list(found) == ["BDSOom0"], "map blocks %s" % list(found))
    if "BDSOom0" in found:
        check(dds_of(found["BDSOom0"]) == (b"DDS ", 512, 512, 81, 12345, 12345), "offset DDS header and texels")
    dest = [f for name, f, _ in blocks(saved) if name == "DBakeSO"][0]
    check(dest["offmsk0"] == b"\1" and dest["dirmsk0"] == b"\0" and "visoff" in dest, "destination flags")
    undo = {name: payload for name, _, payload in blocks(snap) if name.startswith("BDSO")}
    check(sorted(undo) == ["BDSOdm0", "BDSOom0"] and dds_of(undo["BDSOdm0"])[4:] == (65535, 65535),
          "the snapshot stores both maps %s" % sorted(undo))
    undo_dest = [f for name, f, _ in blocks(snap) if name == "DBakeSO"][0]
    check("visoff" not in undo_dest and undo_dest["dirmsk0"] == b"\1", "snapshot flags")
    # A missing map block keeps the set with a map without pixels; nothing else is lost.
    data = open(saved, "rb").read().replace(b"BDSOom0\0", b"XXXXom0\0")
    broken = os.path.join(RUN.tmp, "broken.qxscene")
    open(broken, "wb").write(data)
    out, _ = scene("brokenmap", ["load " + broken, "call mapStats %s 0 offset" % q(LOW), "get %s maskcoun" % q(LOW)])
    check(out == ["read=1", "map none", "1"], "missing map block %s" % out)


def check_materials_and_paste():
    shared = box_obj("steel.obj", 2.0, ("Steel",))
    out, err = scene("materials", [
        "add BAKO Baker", "call addGroup " + BAKER, "mesh H %s %s" % (shared, q(HIGH)), "mesh L %s %s" % (shared, q(LOW)),
        "call separateHighPolyMaterials " + BAKER, "get %s material" % q(HIGH + "/H/Steel"),
        "get %s material" % q(LOW + "/L/Steel"), "call separateHighPolyMaterials " + BAKER,
        "get %s material" % q(HIGH + "/H/Steel"),
        "add BAKO Other", "set %s opath mine.png" % q("Scene/Other"), "set %s owidth 64" % q(BAKER),
        "set %s aorays 99" % q(BAKER), "call pasteProperties %s %s" % (q(BAKER), q("Scene/Other")),
        "get Scene/Other opath", "get Scene/Other owidth", "get Scene/Other aorays"])
    check(out == ["Steel_high", "Steel", "Steel_high", "mine.png", "64", "99"], "materials and paste %s" % out)
    check(err.count("Replaced Steel material in High Poly Meshes with Steel_high.") == 1, "one replacement warning")
    # High dragged into Low (its mesh then bakes as low-poly) and a Low dragged into a second
    # group's High (baked as high-poly, beside that group's own high-poly mesh): every run makes
    # the same one copy, where each bake copied the copy again (Steel_high_high...).
    second = "Scene/Baker/Second"
    out, err = scene("nestedmaterials", [
        "add BAKO Baker", "call addGroup " + BAKER, "mesh H %s %s" % (shared, q(HIGH)), "mesh L %s %s" % (shared, q(LOW)),
        "call addChild %s %s 0" % (q(LOW), q(HIGH)), "call addGroup %s Second" % BAKER,
        "mesh H2 %s %s" % (shared, q(second + "/High")), "call addChild %s %s 0" % (q(second + "/High"), q(second + "/Low")),
        "mesh L2 %s %s" % (shared, q(second + "/High/Low")),
        "call separateHighPolyMaterials " + BAKER, "call separateHighPolyMaterials " + BAKER,
        "get %s material" % q(LOW + "/High/H/Steel"), "get %s material" % q(LOW + "/L/Steel"),
        "get %s material" % q(second + "/High/H2/Steel"), "get %s material" % q(second + "/High/Low/L2/Steel")])
    check(out == ["Steel", "Steel", "Steel_high", "Steel_high"] and "Steel_high_high" not in err and
          err.count("Replaced Steel material in High Poly Meshes with Steel_high.") == 2, "nested groups %s %s" % (out, err))


def check_bad_lines():
    _, err = scene("badline", ["add BAKO Baker", "call fillMap %s 3 offset 1" % q(BAKER)], expect=1)
    check("is not a BKDO object" in err, "fillMap on a baker: " + err)
    _, err = scene("badfield", ["add BAKO Baker", "get %s nosuchtag" % q(BAKER)], expect=1)
    check("no field nosuchtag" in err, "unknown tag: " + err)


check_map_table()
check_default_preset()
check_round_trip()
check_presets()
check_groups()
check_painted_maps()
check_materials_and_paste()
check_bad_lines()
if RUN.failures:
    print("%d failures (scratch %s)" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("ok")
