#!/usr/bin/python3
"""kvtool bake pair's material maps on the software Vulkan driver, read back with Pillow,
psd-tools and ImageMagick's identify:

- two source halves with their own materials: albedo, roughness, gloss and metalness values
  split at u = 0.5;
- the layered PSD: the closed "Material" group with a group per map, one masked layer per
  source material and the "Composite", sRGB colour layers and linear data layers at 16 bits,
  the composite equal to the plain map file, one layer for two sources of one material, the
  layers of a side that the tiles do not divide;
- 300 source materials in an 8-bit layered bake: one warning, no crash;
- a source's roughness map of the destination's own UV layout comes back texel for texel, at the
  layout's borders and along its triangles' shared edge too;
- a heat emission typed at 1e30 K bakes into a 32-bit float map (read back with OpenImageIO) as a bright, finite colour.

usage: kvtool_bake_material_check.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio
from PIL import Image
from psd_tools import PSDImage
from psd_tools.constants import SectionDivider, Tag

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvbakemat")
check = RUN.check
ENV = dict(os.environ, HOME=os.path.join(RUN.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)
MERGE = "@Sub SRMerge = SRMerge\n@End\n"


def path(name):
    return os.path.join(RUN.tmp, name)


def kv(args, expect=0):
    r = subprocess.run([KVTOOL, "bake"] + args, capture_output=True, text=True, timeout=600, env=ENV)
    check(r.returncode == expect, "%s: exit %d, stderr %s" % (args, r.returncode, r.stderr[-800:]))
    return r.stdout, r.stderr


def strips_obj(name, materials, z=0.02):
    """A unit quad in z split into vertical strips, strip k of material materials[k]."""
    n = len(materials)
    lines = []
    for k in range(n + 1):
        u = k / n
        lines += ["v %r 0 %r" % (u, z), "v %r 1 %r" % (u, z), "vt %r 0" % u, "vt %r 1" % u]
    lines.append("vn 0 0 1")
    for k, material in enumerate(materials):
        a, b, c, d = 2 * k + 1, 2 * k + 3, 2 * k + 4, 2 * k + 2
        if material:
            lines.append("usemtl " + material)
        lines += ["f %d/%d/1 %d/%d/1 %d/%d/1" % (a, a, b, b, c, c), "f %d/%d/1 %d/%d/1 %d/%d/1" % (a, a, c, c, d, d)]
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    return path(name)


def material(name, albedo, roughness, metalness):
    return RUN.write(name, "@Sub SRAlbedo = SRAlbedoMap\n    Color = %g %g %g\n@End\n\n"
                     "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = %g\n@End\n\n"
                     "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = %g\n@End\n\n%s"
                     % (albedo + (roughness, metalness, MERGE)))


LOW = strips_obj("low.obj", [None], z=0.0)
HALVES = strips_obj("halves.obj", ["A", "B"])
MATS = ["--material", "A=" + material("a.mat", (1, 0, 0), 0.3, 1), "--material", "B=" + material("b.mat", (0, 0, 1), 0.7, 0)]
BASE = ["--size", "64x64", "--set", "bakeoff=0.5"]


def pixels(name):
    return np.asarray(Image.open(path(name)).convert("RGB"), dtype=np.float64)


def check_values():
    kv(["pair", HALVES, LOW, "-o", path("v.png"), "--maps", "albedo,rough,gloss,metal,albedm"] + BASE + MATS)
    left, right = np.s_[:, :32], np.s_[:, 32:]
    albedo = pixels("v_albedo.png")
    check(np.all(albedo[left] == (255, 0, 0)) and np.all(albedo[right] == (0, 0, 255)),
          "albedo halves: %s %s" % (albedo[left].mean((0, 1)), albedo[right].mean((0, 1))))
    for suffix, want in (("roughness", (0.3, 0.7)), ("gloss", (0.7, 0.3)), ("metalness", (1.0, 0.0))):
        image = pixels("v_%s.png" % suffix) / 255.0
        for half, value in zip((left, right), want):
            err = np.abs(image[half] - value).max()
            check(err <= 1.0 / 255 + 1e-9, "%s: %s against %g (error %.4f)" % (suffix, image[half].mean(), value, err))
    # The metalness-workflow albedo is the albedo here.
    check(np.array_equal(pixels("v_albedometal.png"), albedo), "albedo (metal) differs from the albedo")


def tree(document):
    """Group names and their children top to bottom (psd-tools lists bottom first)."""
    def walk(layers):
        return [(layer.name, walk(layer) if layer.is_group() else None) for layer in reversed(list(layers))]
    return walk(document)


def check_layers():
    for fmt, bits in ((0, 8), (1, 16)):
        name = "l%d.psd" % fmt
        out, _ = kv(["pair", HALVES, LOW, "-o", path(name), "--maps", "albedo,rough", "--set", "opsd=1",
                     "--set", "ofmt=%d" % fmt] + BASE + MATS)
        check("wrote %s 64x64 %d" % (path(name), bits) in out, "layered PSD: " + out)
        if not os.path.exists(path(name)):
            continue
        document = PSDImage.open(path(name))
        want = [("Material", [("Albedo", [("A", None), ("B", None), ("Composite", None)]),
                              ("Roughness", [("A", None), ("B", None), ("Composite", None)])])]
        check(tree(document) == want, "%d-bit layer tree %s" % (bits, tree(document)))
        groups = [layer for layer in document if layer.name == "Material"]
        if not groups:
            continue
        divider = groups[0]._record.tagged_blocks.get_data(Tag.SECTION_DIVIDER_SETTING)
        check(divider is not None and divider.kind == SectionDivider.CLOSED_FOLDER, "Material group not closed")
        for group in groups[0]:
            for layer in group:
                if layer.name == "Composite":
                    check(not layer.has_mask(), "%s Composite has a mask" % group.name)
                    continue
                check(layer.has_mask(), "%s %s has no mask" % (group.name, layer.name))
                if not layer.has_mask():
                    continue
                mask = np.asarray(layer.mask.topil(), dtype=np.float64) / 255.0
                u = (np.arange(64) + 0.5) / 64
                expected = (u < 0.5) if layer.name == "A" else (u >= 0.5)
                wrong = np.abs(mask.mean(0) - expected)
                # The boundary column may differ by one texel.
                check(np.count_nonzero(wrong > 0.5) <= 1, "%s %s mask columns %s" % (group.name, layer.name, mask.mean(0)))
        identify = subprocess.run(["/usr/bin/identify", path(name)], capture_output=True, text=True)
        pixel_layers = sum(1 for layer in document.descendants() if not layer.is_group())
        check(identify.returncode == 0 and len(identify.stdout.splitlines()) == pixel_layers + 1,
              "identify lists %d images for %d layers" % (len(identify.stdout.splitlines()), pixel_layers))

    # 6 x 6 at 16 samples: the 4 tiles a side do not divide the side, and each layer still
    # covers its half texel for texel (tiles reduced by 4 gave A two columns at 2/3, B the next
    # two and nobody the last two).
    kv(["pair", HALVES, LOW, "-o", path("uneven.psd"), "--size", "6x6", "--set", "bakeoff=0.5", "--maps", "albedo",
        "--set", "opsd=1", "--set", "osamp=2"] + MATS)
    if os.path.exists(path("uneven.psd")):
        layers = {layer.name: layer for layer in PSDImage.open(path("uneven.psd"))[0][0]}
        for name, half in (("A", np.s_[:, :3]), ("B", np.s_[:, 3:])):
            mask = np.asarray(layers[name].mask.topil(), dtype=np.float64) if layers[name].has_mask() else None
            want = np.zeros((6, 6))
            want[half] = 255
            check(mask is not None and mask.shape == (6, 6) and np.array_equal(mask, want),
                  "6 x 6 at 16 samples: layer %s mask %s" % (name, None if mask is None else mask.tolist()))

    # 16 bits: colour layers are sRGB-encoded, data layers linear (a grey albedo tells them apart).
    grey = ["--material", "A=" + material("g.mat", (0.2, 0.2, 0.2), 0.3, 0), "--material", "B=" + MATS[3].split("=", 1)[1]]
    kv(["pair", HALVES, LOW, "-o", path("g.psd"), "--maps", "albedo,rough", "--set", "opsd=1", "--set", "ofmt=1"]
       + BASE + grey)
    if os.path.exists(path("g.psd")):
        document = PSDImage.open(path("g.psd"))
        layers = {(g.name, layer.name): layer for g in document[0] for layer in g}
        albedo = layers[("Albedo", "A")].numpy()[32, 8, 0]
        composite = layers[("Albedo", "Composite")].numpy()[32, 8, 0]
        check(abs(composite - albedo) < 1e-4, "16-bit albedo composite %.4f against its layer %.4f" % (composite, albedo))
        rough = layers[("Roughness", "A")].numpy()[32, 8, 0]
        srgb = 1.055 * 0.2 ** (1 / 2.4) - 0.055
        check(abs(albedo - srgb) < 2e-3, "16-bit albedo layer %.4f, sRGB of 0.2 is %.4f" % (albedo, srgb))
        check(abs(rough - 0.3) < 2e-3, "16-bit roughness layer %.4f against linear 0.3" % rough)

    # Two sources of one material fill one layer; the composite equals the plain map file.
    abab = strips_obj("abab.obj", ["A", "B", "A", "B"])
    kv(["pair", abab, LOW, "-o", path("ab.psd"), "--maps", "albedo", "--set", "opsd=1"] + BASE + MATS)
    kv(["pair", abab, LOW, "-o", path("ab.png"), "--maps", "albedo"] + BASE + MATS)
    if os.path.exists(path("ab.psd")) and os.path.exists(path("ab_albedo.png")):
        document = PSDImage.open(path("ab.psd"))
        check(tree(document) == [("Material", [("Albedo", [("A", None), ("B", None), ("Composite", None)])])],
              "two sources of one material: %s" % tree(document))
        composite = [layer for layer in document[0][0] if layer.name == "Composite"][0]
        plain = pixels("ab_albedo.png")
        check(np.array_equal(np.asarray(composite.topil().convert("RGB"), dtype=np.float64), plain),
              "the PSD's composite differs from the plain map file")


def check_many_sources():
    names = ["m%d" % k for k in range(300)]
    many = strips_obj("many.obj", names)
    settings = []
    for k in (0, 299):
        settings += ["--material", "m%d=" % k + material("m%d.mat" % k, (1, 1, 1), 0.5, 0)]
    _, err = kv(["pair", many, LOW, "-o", path("many.psd"), "--size", "512x64", "--set", "bakeoff=0.5",
                 "--maps", "albedo", "--set", "opsd=1"] + settings)
    check(err.count("have no layer of their own") == 1, "overflow warning count: %s" % err[-600:])
    if os.path.exists(path("many.psd")):
        document = PSDImage.open(path("many.psd"))
        names = [layer.name for layer in document[0][0]]
        check(len(names) == 255 and "m299" not in names and "m253" in names, "layers of 300 sources: %d" % len(names))


def check_textured():
    """A 64 x 64 map whose texels count their column (red) and row (green, v up) over a source of
    the destination's UV layout: the baked roughness read through each channel is that count,
    texel for texel. The driver's anisotropic sampling smeared it where a triangle's edge or the
    layout's border cuts a quad of texels (13.6 off at the borders, about the map's mean along
    the diagonal)."""
    n = 64
    count = np.arange(n, dtype=np.float64) / (n - 1)
    texture = np.zeros((n, n, 3), np.uint16)
    texture[..., 0] = np.round(count[None, :] * 65535)
    texture[..., 1] = np.round(count[::-1, None] * 65535)
    out = oiio.ImageOutput.create(path("count.png"))
    out.open(path("count.png"), oiio.ImageSpec(n, n, 3, oiio.UINT16))
    out.write_image(texture)
    out.close()
    high = strips_obj("counted.obj", ["T"])
    for channel in (0, 1):
        mat = RUN.write("count%d.mat" % channel, '@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n'
                        '    Roughness Map = @Tex file "%s" srgb 0 @EndTex\n    Roughness = 1\n    Channel = %d\n'
                        '@End\n\n%s' % (path("count.png"), channel, MERGE))
        kv(["pair", high, LOW, "-o", path("count%d.png" % channel), "--size", "%dx%d" % (n, n), "--maps", "rough",
            "--set", "bakeoff=0.5", "--set", "osamp=0", "--set", "ofmt=1", "--material", "T=" + mat])
        image = oiio.ImageInput.open(path("count%d_roughness.png" % channel))
        check(image is not None, "no roughness map through channel %d" % channel)
        if image is None:
            continue
        got = np.asarray(image.read_image(oiio.FLOAT))[..., 0] * (n - 1)
        image.close()
        want = texture[..., channel].astype(np.float64) / 65535 * (n - 1)
        err = np.abs(got - want)
        worst = np.unravel_index(int(np.argmax(err)), err.shape)
        check(err.max() < 0.02, "textured roughness through channel %d: %d texels off, worst %.2f at row %d column %d"
              % (channel, int((err >= 0.02).sum()), err.max(), worst[0], worst[1]))


def check_heat():
    """A temperature typed far past any star's: its fourth-power radiance overflowed to infinity
    and the float map held NaN; it is held as the raster shading holds it."""
    high = strips_obj("hot.obj", ["H"])
    for kelvin, want in (("6500", lambda e: np.all(np.abs(e / 25.0 - 1.0) < 0.12)), ("1e30", lambda e: np.all(e > 1e10))):
        mat = RUN.write("hot.mat", "@Sub SREmission = SREmissiveHeat\n    Temperature (K) = %s\n@End\n\n%s"
                        % (kelvin, MERGE))
        kv(["pair", high, LOW, "-o", path("hot.psd"), "--size", "16x16", "--maps", "emiss", "--set", "bakeoff=0.5",
            "--set", "osamp=0", "--set", "ofmt=2", "--material", "H=" + mat])
        image = oiio.ImageInput.open(path("hot_emissive.psd"))
        check(image is not None, "no emissive map at %s K" % kelvin)
        if image is None:
            continue
        got = np.asarray(image.read_image(oiio.FLOAT))[..., :3]
        image.close()
        check(np.all(np.isfinite(got)) and want(got), "heat at %s K: %s" % (kelvin, got.reshape(-1, 3)[:2]))


check_values()
check_heat()
check_layers()
check_many_sources()
check_textured()
if RUN.failures:
    print("%d failure(s); scratch folder %s" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("ok")
