#!/usr/bin/env python3
"""kvtool mat script, end to end: material files moved with their textures, the resource folder
after every load, numbers under a decimal-comma locale, the per-user template, and the Wavefront,
Valve, texture-set and FBX readers on hand-made files, on Blender 3.4's exports (colours checked
against assimp's reading of the same files; skipped without them) and on hostile files, each of
which must end within 20 s without reading outside its folder.

Usage: kvtool_matfiles_check.py KVTOOL   (run with Debian's python3, which carries Pillow)"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from matcheck import MatCheck, write  # noqa: E402

CHECK = MatCheck(sys.argv[1])
check = CHECK.check
DEFAULT = ("@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
           "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
           "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
           "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
RED = "@Sub SRAlbedo = SRAlbedoMap\nColor = 1 0 0\n@End\n\n@Sub SRMerge = SRMerge\n@End\n"


def script(folder, lines, expect=0, env=None, timeout=60):
    """Runs the lines as one script in folder (XDG_DATA_HOME inside it); (stdout lines, stderr)."""
    path = write(folder, "script.txt", "\n".join(lines) + "\n")
    environment = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), **(env or {}))
    start = time.monotonic()
    r = subprocess.run([CHECK.kvtool, "mat", "script", path], capture_output=True, text=True, cwd=folder,
                       env=environment, timeout=timeout)
    check(r.returncode >= 0, "script crashed (%d): %s" % (r.returncode, lines))
    check(r.returncode == expect, "script exit %d, not %d: %s\n%s" % (r.returncode, expect, lines, r.stderr[-1500:]))
    return r.stdout.splitlines(), r.stderr, time.monotonic() - start


def section(text, slot):
    """The lines of a slot's section of a material text, as a dict of field to value."""
    match = re.search(r"@Sub %s = (\S+)\n((?:.*\n)*?)@End\n" % slot, text)
    if not match:
        return None
    fields = {"class": match.group(1)}
    for line in match.group(2).splitlines():
        if " = " in line:
            key, value = line.strip().split(" = ", 1)
            fields[key] = value
    return fields


def colour(text, slot="SRAlbedo"):
    fields = section(text, slot) or {}
    return [float(v) for v in fields.get("Color", "nan nan nan").split()]


def near(a, b, tolerance=1e-4):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def read(folder, name):
    with open(os.path.join(folder, name)) as f:
        return f.read()


def check_files(root):
    folder = os.path.join(root, "files")
    os.makedirs(os.path.join(folder, "a", "tex"))
    Image.new("RGB", (4, 4), (30, 60, 90)).save(os.path.join(folder, "a", "tex", "wood.png"))
    write(folder, "a/wood.qxmat", "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file \"tex/wood.png\" @EndTex\n"
                                  "Color = 0.5 0.5 0.5\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
    write(folder, "default.txt", DEFAULT)
    out, _, _ = script(folder, ["create - - shared", "create - - shared", "create mine default.txt own",
                                "text Default default-out.txt", "text mine mine-out.txt",
                                "load wood a/wood.qxmat own", "export wood a/first.qxmat",
                                "load - a/missing.qxmat own", "load - nothing own"])
    check(out[0] == out[1] and out[0].startswith("created name=Default id="), "one shared Default: %s" % out[:2])
    check(len(DEFAULT) == 317 and read(folder, "default-out.txt") == read(folder, "mine-out.txt"),
          "Default is the 317-character default")
    bases = [line.rsplit("base=", 1)[1] for line in out if line.startswith("loaded")]
    check(bases == ["-", "-", "-"], "the resource folder after each load: %s" % bases)
    check(out[-1] == "script=ok", "files script ends: %s" % out[-1:])
    first = read(folder, "a/first.qxmat")
    check("@Tex file \"tex/wood.png\"" in first, "the texture is written relative to the file:\n" + first)

    shutil.move(os.path.join(folder, "a"), os.path.join(folder, "moved"))
    out, _, _ = script(folder, ["load again moved/first.qxmat shared", "export again moved/second.qxmat",
                                "text again again.txt"])
    check(read(folder, "moved/second.qxmat") == first, "moved, loaded and exported again: the same bytes")
    check("tex/wood.png" in read(folder, "again.txt"), "the moved texture is found")

    # A decimal-comma locale built for the run (skipped where localedef cannot make one).
    locales = os.path.join(root, "locales")
    os.makedirs(locales)
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                          capture_output=True).returncode == 0 if shutil.which("localedef") else False
    if not made:
        print("no de_DE locale could be made: the locale case is skipped")
        return
    write(folder, "half.mtl", "newmtl half\nKd 0.5\nillum 2\nKs 0.25\n")
    env = {"LOCPATH": locales, "LC_ALL": "", "LANG": "", "LC_NUMERIC": "de_DE.UTF-8"}
    out, _, _ = script(folder, ["import half.mtl", "export half half.qxmat"], env=env)
    text = read(folder, "half.qxmat")
    check("0,5" not in text and "Color = 0.5 0.5 0.5" in text and "Intensity = 0.25" in text,
          "numbers under LC_NUMERIC=de_DE.UTF-8:\n" + text)


def check_precise_values(root):
    """Float values go through a material file and back bit for bit, read as 32-bit floats."""
    import struct
    folder = os.path.join(root, "precise")
    os.makedirs(folder)
    typed = ["0.1234567", "0.7654321", "1e-07"]
    write(folder, "in.txt", "@Sub SRAlbedo = SRAlbedoMap\nColor = %s\n@End\n\n@Sub SRMerge = SRMerge\n"
                            "Offset U = 0.1234567\n@End\n" % " ".join(typed))
    out, _, _ = script(folder, ["create typed in.txt own", "export typed first.qxmat", "load again first.qxmat own",
                                "export again second.qxmat"])
    f32 = lambda text: struct.unpack("<f", struct.pack("<f", float(text)))[0]  # noqa: E731
    first, second = read(folder, "first.qxmat"), read(folder, "second.qxmat")
    colours = (section(first, "SRAlbedo") or {}).get("Color", "").split()
    check(first == second and [f32(v) for v in colours] == [f32(v) for v in typed] and
          f32((section(first, "SRMerge") or {}).get("Offset U", "nan")) == f32("0.1234567"),
          "typed values survive a material file and its reload:\n" + first)


def check_template(root):
    folder = os.path.join(root, "template")
    os.makedirs(folder)
    write(folder, "red.txt", RED)
    out, err, _ = script(folder, ["template show", "create red red.txt shared", "template set red",
                                  "create fresh - own", "text fresh fresh.txt", "template clear",
                                  "create plain - own", "text plain plain.txt"])
    path = os.path.join(folder, "xdg", "Pellivar Kelvane 4", "Template.qxmat")
    check(out[0] == "template=%s exists=0 default=1" % path, "no template: %s" % out[0])
    check(out[2] == "template=%s exists=1 default=0" % path, "set: %s" % out[2])
    check(colour(read(folder, "fresh.txt")) == [1, 0, 0], "a new material takes the template")
    check(out[5] == "template=%s exists=0 default=1" % path and not os.path.exists(path), "cleared: %s" % out[5])
    check(colour(read(folder, "plain.txt")) == [1, 1, 1], "after clearing, the default")
    # A template without a merge block is not taken.
    write(folder, "xdg/Pellivar Kelvane 4/Template.qxmat", "@Sub SRAlbedo = SRAlbedoMap\n@End\n")
    out, err, _ = script(folder, ["template show", "create after - own"])
    check(out[0].endswith("exists=1 default=1"), "a refused template: %s" % out[0])
    check("template material is not valid; using the default" in err, "the refused template is reported")
    check(out[1].startswith("created name=after"), "materials are still made: %s" % out[1])


def check_wavefront(root):
    folder = os.path.join(root, "mtl")
    os.makedirs(folder)
    Image.new("RGB", (2, 2)).save(os.path.join(folder, "my tex.png"))
    write(folder, "hand.mtl", "newmtl grey\nKd 0.5\nnewmtl two\nKd 0.2 0.4\nnewmtl xyz\nKd xyz 1 1 1\n"
                              "newmtl shiny\nillum 2\nNs 100\nKs 0.2 0.3 0.2\nmap_Kd -s 2 2 1 my tex.png\n"
                              "newmtl wood\nnewmtl wood\n")
    out, _, _ = script(folder, ["import hand.mtl", "text grey grey.txt", "text two two.txt", "text xyz xyz.txt",
                                "text shiny shiny.txt"])
    names = [line.split()[1] for line in out if line.startswith("imported name=")]
    check(names == ["name=grey", "name=two", "name=xyz", "name=shiny", "name=wood", "name=wood2"],
          "names: %s" % names)
    check(colour(read(folder, "grey.txt")) == [0.5, 0.5, 0.5], "Kd 0.5")
    check(colour(read(folder, "two.txt")) == [1, 1, 1], "Kd 0.2 0.4")
    check(near(colour(read(folder, "xyz.txt")), [1, 1, 1], 1e-3), "Kd xyz 1 1 1: %s" % colour(read(folder, "xyz.txt")))
    shiny = read(folder, "shiny.txt")
    gloss = section(shiny, "SRMicrosurface") or {}
    check(abs(float(gloss.get("Gloss", "nan")) - 0.485537) < 1e-5, "Ns 100 gives Gloss 0.485537: %s" % gloss)
    reflectivity = section(shiny, "SRReflectivity") or {}
    check(reflectivity.get("Intensity") == "1" and colour(shiny, "SRReflectivity") == [0.2, 0.3, 0.2],
          "illum 2, Ks 0.2 0.3 0.2: %s" % reflectivity)
    check("@Tex file \"my tex.png\"" in (section(shiny, "SRAlbedo") or {}).get("Albedo Map", ""),
          "the map with a space in its name is found")

    blender = shutil.which("blender")
    assimp = shutil.which("assimp")
    if not blender or not assimp:
        print("blender or assimp is not installed: the exported files are skipped")
        return
    exported = os.path.join(root, "blender")
    os.makedirs(exported)
    Image.new("RGB", (4, 4), (10, 200, 30)).save(os.path.join(exported, "diffuse.png"))
    make = write(exported, "make.py", BLENDER_SCRIPT)
    r = subprocess.run([blender, "-b", "--factory-startup", "--python-exit-code", "1", "--python", make, "--",
                        exported], capture_output=True, text=True, timeout=300)
    check(r.returncode == 0, "blender export: %s" % r.stdout[-1500:])
    if r.returncode != 0:
        return
    theirs = {}
    for kind in ("obj", "fbx"):
        json_path = os.path.join(exported, "assimp-%s.json" % kind)
        subprocess.run([assimp, "export", "cube.%s" % kind, json_path, "-fassjson"], cwd=exported,
                       capture_output=True)
        with open(json_path) as f:
            for material in json.load(f)["materials"]:
                values = {p["key"]: p["value"] for p in material["properties"]}
                theirs[(kind, values.get("?mat.name"))] = values.get("$clr.diffuse")
    out, _, _ = script(exported, ["import cube.mtl plain", "text Red red-mtl.txt", "text Tex tex-mtl.txt"])
    for name in ("Red", "Tex"):
        ours = colour(read(exported, "%s-mtl.txt" % name.lower()))
        check(near(ours, theirs.get(("obj", name)) or []), "MTL %s: ours %s, assimp %s" %
              (name, ours, theirs.get(("obj", name))))
    check(near(colour(read(exported, "red-mtl.txt")), [0.8, 0.2, 0.2]), "Blender's Kd of Red")
    check_fbx_export(exported, theirs)


BLENDER_SCRIPT = r'''
import bpy, sys, os
folder = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add()
cube = bpy.context.active_object
def material(name, color, texture=None):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = color
    if texture:
        node = m.node_tree.nodes.new("ShaderNodeTexImage")
        node.image = bpy.data.images.load(os.path.join(folder, texture))
        node.extension = "EXTEND"
        m.node_tree.links.new(node.outputs["Color"], bsdf.inputs["Base Color"])
    return m
cube.data.materials.append(material("Red", (0.8, 0.2, 0.2, 1)))
cube.data.materials.append(material("Tex", (0.5, 0.5, 0.5, 1), "diffuse.png"))
for i, polygon in enumerate(cube.data.polygons):
    polygon.material_index = i % 2
bpy.ops.export_scene.fbx(filepath=os.path.join(folder, "cube.fbx"), path_mode="RELATIVE")
bpy.ops.export_scene.obj(filepath=os.path.join(folder, "cube.obj"), path_mode="RELATIVE")
'''


def check_fbx_export(folder, theirs):
    out, _, _ = script(folder, ["import cube.fbx", "import cube.fbx", "text Red red-fbx.txt", "text Tex tex-fbx.txt"])
    imported = [line for line in out if line.startswith("imported name=")]
    check(len(imported) == 4 and imported[:2] == imported[2:], "importing twice gives the same objects: %s" % imported)
    red = read(folder, "red-fbx.txt")
    check(near(colour(red), [0.8, 0.2, 0.2]) and near(colour(red), theirs.get(("fbx", "Red")) or []),
          "FBX DiffuseColor: ours %s, assimp %s" % (colour(red), theirs.get(("fbx", "Red"))))
    check("SRTransparency" not in red, "an opaque FBX material has no transparency block")
    check("@Tex file \"diffuse.png\"" in read(folder, "tex-fbx.txt"), "the FBX diffuse texture is found")


def check_valve(root):
    folder = os.path.join(root, "valve")
    os.makedirs(folder)
    Image.new("RGB", (2, 2)).save(os.path.join(folder, "Axe_Color.tga"))
    write(folder, "axe.vmt", "\"VertexLitGeneric\"\n{\n  $BaseTexture models\\heroes\\axe\\axe_color\n"
                             "  $alphatest 1\n}\n")
    write(folder, "x.Vmat", "Layer0 {\n TextureColor \"Axe_Color.tga\"\n}\n")
    write(folder, "y.vmat", "Layer0 {\n TextureColor \"Axe_Color.tga\"\n F_ALPHA_TEST 1\n}\n")
    write(folder, "z.vmat", "Layer0 {\n TextureColor \"[1.0 1.0 1.0 0.0]\"\n}\n")
    write(folder, "unknown.vmt", "Shader { $what 1 { $nothing \"x\" } }\n")
    write(folder, "commented.vmt", "\"VertexLitGeneric\"\n{\n\t\"$basetexture\" \"models\\axe\\Axe_Color\" // colour\n"
                                   "\t$normalmap models/axe/Axe_Color\t// normals\n}\n")
    out, _, _ = script(folder, ["import axe.vmt", "text axe axe.txt", "import x.Vmat", "text x x.txt",
                                "import y.vmat", "text y y.txt", "import z.vmat", "text z z.txt",
                                "import unknown.vmt", "text unknown unknown.txt", "import commented.vmt",
                                "text commented commented.txt"])
    axe = read(folder, "axe.txt")
    check("Albedo Map = @Tex file \"%s/Axe_Color.tga\"" % folder in axe or "@Tex file \"Axe_Color.tga\"" in axe,
          "$BaseTexture gives the file beside the material:\n" + axe)
    check((section(axe, "SRTransparency") or {}).get("class") == "SRTransparencyAlphaTest",
          "$alphatest 1 gives an alpha-test block")
    check("Axe_Color" not in (section(read(folder, "x.txt"), "SRAlbedo") or {}).get("Albedo Map", ""),
          "x.Vmat is read with the .vmt keys")
    check("Axe_Color.tga" in (section(read(folder, "y.txt"), "SRAlbedo") or {}).get("Albedo Map", ""),
          "y.vmat is read with the .vmat keys")
    check((section(read(folder, "z.txt"), "SRAlbedo") or {}).get("Albedo Map") == "nil",
          "a bracketed constant is no texture")
    commented = read(folder, "commented.txt")
    check(all("@Tex file \"Axe_Color.tga\"" in (section(commented, slot) or {}).get(field, "")
              for slot, field in (("SRAlbedo", "Albedo Map"), ("SRSurface", "Normal Map"))),
          "a comment after a texture value is not part of it:\n" + commented)
    unknown = read(folder, "unknown.txt")
    check(all(section(unknown, slot) for slot in ("SRSurface", "SRAlbedo", "SRDiffusion", "SRReflectivity",
                                                   "SRReflection", "SRMerge")),
          "unknown keys still give the base blocks")


def check_texture_set(root):
    folder = os.path.join(root, "set")
    os.makedirs(os.path.join(folder, "my_tex"))
    os.makedirs(os.path.join(folder, "sets_normal"))
    for name in ("rock_albedo.png", "rock_NORMAL.png", "rock_Roughness.png", "rock_normal.tga", "my_tex/rock.png",
                 "sets_normal/wood_normal.png", "sets_normal/wood_Base_Color.png", "sets_normal/stone_ao.png"):
        Image.new("RGB", (4, 4), (100, 100, 100)).save(os.path.join(folder, name))
    out, _, _ = script(folder, ["import rock_albedo.png", "text rock rock.txt", "import my_tex/rock.png",
                                "import sets_normal/wood_normal.png", "text wood wood.txt"])
    check(out[0].startswith("imported name=rock ") and out[3].startswith("imported name=my "), "names: %s" % out)
    # A folder whose name holds a suffix ("_normal") does not hide the suffix of the file name;
    # the other set in the folder stays out.
    wood = read(folder, "wood.txt")
    check("wood_normal.png" in (section(wood, "SRSurface") or {}).get("Normal Map", "") and
          "wood_Base_Color.png" in (section(wood, "SRAlbedo") or {}).get("Albedo Map", "") and
          "stone" not in wood, "the set in a folder named sets_normal:\n" + wood)
    rock = read(folder, "rock.txt")
    check("@Tex file \"rock_albedo.png\" srgb 1" in (section(rock, "SRAlbedo") or {}).get("Albedo Map", ""),
          "the albedo, as sRGB:\n" + rock)
    check("rock_NORMAL.png" in (section(rock, "SRSurface") or {}).get("Normal Map", ""), "the normal map (PNG)")
    check("rock_Roughness.png" in (section(rock, "SRMicrosurface") or {}).get("Roughness Map", ""),
          "the roughness map")


def check_hostile(root):
    folder = os.path.join(root, "hostile")
    os.makedirs(folder)
    outside = os.path.join(root, "outside.png")
    Image.new("RGB", (2, 2)).save(outside)
    write(folder, "blank.mtl", "newmtl\n" * 200000)
    write(folder, "escape.mtl", "newmtl a\nmap_Kd ../outside.png\nnewmtl b\nmap_Kd ../../etc/passwd\n"
                                "newmtl c\nmap_Kd /etc/passwd\nnewmtl d\nmap_Kd %s\n" % outside)
    write(folder, "long.mtl", "newmtl a\nKd " + "7" * (1 << 20) + "\nnewmtl b\nKd 0.25\n")
    write(folder, "braces.vmt", "{{{{ $basetexture \"../../etc/passwd\n{ { {\n")
    # Hand-edited values that do not read: each is reported and skipped, its field keeps what it
    # had, and the fields and sections after it are still read.
    write(folder, "typo.qxmat", "@Sub SRAlbedo = SRAlbedoMap\nColor = 0.5 abc 0.5\n@End\n\n"
                                "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = high\n"
                                "Channel = 2\nInvert = x @End\n\n@Sub SRReflection = SRReflectionGGX\n@End\n\n"
                                "@Sub SRMerge = SRMerge\nTile U = 3\nTile V =\n@End\n")
    # A value of megabytes that does not read is quoted by its start and its length, not whole.
    write(folder, "blob.qxmat", read(folder, "typo.qxmat").replace("high", "q" * (5 << 20)))
    cases = [(["import missing.mtl"], 1, "cannot open"),
             (["import blank.mtl", "import escape.mtl", "text a a.txt", "text d d.txt"], 0,
              "entries without a name skipped"),
             (["import long.mtl", "text b b.txt"], 0, "is longer than 65536 bytes; skipped"),
             (["import braces.vmt", "text braces braces.txt"], 0, ""),
             (["import typo.qxmat", "text typo typo.txt"], 0,
              "material field 'Metalness' has a value that cannot be read ('high'); it keeps 1"),
             (["import blob.qxmat", "text blob blob.txt"], 0,
              "material field 'Metalness' has a value that cannot be read ('" + "q" * 80 + "... (5242880 bytes)'); it keeps 1")]
    for lines, expect, message in cases:
        out, err, seconds = script(folder, lines, expect=expect)
        check(seconds < 20, "%s took %.1f s" % (lines[0], seconds))
        check(message in err, "%s says %r:\n%s" % (lines[0], message, err[-1000:]))
        check(max(map(len, err.splitlines()), default=0) < 4096, "%s logs no line of megabytes" % lines[0])
    for name in ("a.txt", "d.txt"):
        check("outside.png" not in read(folder, name), "%s reads no file outside its folder" % name)
    check(colour(read(folder, "b.txt")) == [0.25, 0.25, 0.25], "the line after an over-long one is read")
    check("/etc/" not in read(folder, "braces.txt"), "the Valve texture stays in its folder")
    typo = read(folder, "typo.txt")
    reflectivity, merge = section(typo, "SRReflectivity") or {}, section(typo, "SRMerge") or {}
    check(colour(typo) == [1.0, 1.0, 1.0] and reflectivity.get("Metalness") == "1" and
          reflectivity.get("Channel") == "2" and reflectivity.get("Invert") == "0" and
          (section(typo, "SRReflection") or {}).get("class") == "SRReflectionGGX" and
          merge.get("Tile U") == "3" and merge.get("Tile V") == "1",
          "values that do not read are skipped, the rest is kept:\n" + typo)


def main():
    root = tempfile.mkdtemp(prefix="kv_matfiles_")
    try:
        for part in (check_files, check_precise_values, check_template, check_wavefront, check_valve, check_texture_set, check_hostile):
            part(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if CHECK.failures:
        print("%d failures" % len(CHECK.failures))
        return 1
    print("all material file checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
