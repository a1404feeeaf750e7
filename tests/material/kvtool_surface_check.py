#!/usr/bin/env python3
"""kvtool surface end to end: the channel table and lookups, the colour rules, the stored block
stream parsed and forged here independently (struct), the JSON form, texture means measured with
numpy, and hostile streams. Usage: kvtool_surface_check.py KVTOOL"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args, code=0):
    result = subprocess.run([KVTOOL, "surface", *args], capture_output=True, text=True, timeout=120)
    check(result.returncode == code, f"{args}: exit {result.returncode} (wanted {code}): {result.stderr[-400:]}")
    return result


def srun(*args, code=0):
    return run("run", *args, code=code)


def srun_fill(*args, code=0):
    return run("fill", *args, code=code)


def channels(output):
    rows = {}
    for line in output.splitlines():
        if line.startswith("ch="):
            fields = dict(item.split("=", 1) for item in line.split())
            rows[int(fields["ch"])] = fields
    return rows


def floats(text):
    return [float(v) for v in text.split(",")]


def fnv1(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF) ^ b
    return h


# --- block streams -------------------------------------------------------------------------------
def name8(text):
    return text.encode().ljust(8, b"\0")


def block(name, fields):
    data, headers = b"", b""
    for key, payload in fields:
        headers += name8(key) + struct.pack("<II", len(data), len(payload))
        data += payload
    return name8(name) + struct.pack("<II", len(fields), len(data)) + headers + data


def parse(stream):
    blocks, at = [], 0
    while at + 16 <= len(stream):
        name, count, size = stream[at:at + 8].rstrip(b"\0").decode(), *struct.unpack("<II", stream[at + 8:at + 16])
        heads = stream[at + 16:at + 16 + 16 * count]
        data = stream[at + 16 + 16 * count:at + 16 + 16 * count + size]
        fields = {}
        for i in range(count):
            key = heads[16 * i:16 * i + 8].rstrip(b"\0").decode()
            off, length = struct.unpack("<II", heads[16 * i + 8:16 * i + 16])
            fields[key] = data[off:off + length]
        blocks.append((name, fields))
        at += 16 + 16 * count + size
    return blocks


def channel_blocks(mode=0, color=(0, 0, 0), custom=None, histmn=None, tex=None):
    out = block("MatSrfCh", [("chMode", struct.pack("<i", mode)), ("texable", b"\1"), ("gsChan", struct.pack("<i", 0))]
                + ([("tex", struct.pack("<I", len(tex)) + tex.encode())] if tex else []))
    out += block("ChParams", [("pCount", struct.pack("<i", 2))])
    for _ in range(2):
        fields = [("color", struct.pack("<3f", *color))]
        if custom is not None:
            fields.append(("custGoal", bytes([custom])))
        fields.append(("cont", struct.pack("<f", 1)))
        if histmn is not None:
            fields.append(("histmn", struct.pack("<4f", *histmn)))
        out += block("ChParam", fields)
    return out


def surface_head(count):
    return block("MatSrf", [("hasMat", b"\0"), ("AMBFixed", b"\1"), ("surfMode", b"\4"), ("numC", bytes([count]))])


def main():
    work = tempfile.mkdtemp(prefix="kvsurface_")
    try:
        # 1. table, lookups, masks, hashes
        out = run("channels").stdout.splitlines()
        check(out[-1] == "channels=24", "channels last line")
        check(out[-2] == "order=2,11,5,4,3,6,1,12,7,10,8,9,13,14,15,16,17,18,19,21,22,23,20,0", "display order")
        check(out[7] == "7\tAmbient Occlusion\tAO\tAmbient Occlusion|Amb Occ|Am Oc|AO\t13", "row 7")
        check(out[16] == "16\tAnisotropic Dir.\tAniso.\tAnisotropic Dir|Ansio Dir|Aniso|AD\t25", "row 16")
        check([int(r.split("\t")[4]) for r in out[:24]].count(25) == 2, "two vector channels")
        for args, want in ((("lookup", "Occlusion"), "channel=7"), (("lookup", "occlusion", "--nocase"), "channel=7"),
                           (("lookup", "Foo"), "channel=-1"), (("lookup", "albedo"), "channel=-1"),
                           (("inputmap", "1"), "channel=-1"), (("inputmap", "13"), "channel=10"),
                           (("mask-from", '{"Albedo":true,"Normal":false,"Foo":true}'), "mask=0x000004")):
            check(run(*args).stdout.strip() == want, f"{args} -> {want}")
        mask = json.loads(run("mask", "0x66").stdout.strip()[5:])
        check(sorted(k for k, v in mask.items() if v) == ["Albedo", "Metalness", "Normal", "Roughness"], "mask 0x66")
        check(list(mask)[:3] == ["Albedo", "Albedo (Metal)", "Roughness"] and len(mask) == 24, "mask order")
        for text in ("", "a", "foobar"):
            check(run("fnv", text).stdout.strip() == "fnv=%016x" % fnv1(text.encode()), f"fnv {text!r}")
        check(run("fnv", "a").stdout.strip() == "fnv=af63bd4c8601b7be", "published FNV-1 vector")
        run("mask-from", "[]", code=1)

        # 2. colour rules
        rows = channels(srun().stdout)
        check(all(floats(rows[n]["color"])[:3] == ([0.5] * 3 if n in (10, 12) else [0] * 3) for n in range(24)),
              "new surface colours")
        rows = channels(srun("color:1:0.2,0.3,0.4", "color:2:0.5,0.25,0.75").stdout)
        check(floats(rows[1]["default"]) == [0.5, 0.5, 1, 0] and floats(rows[2]["default"]) == [1, 1, 1, 0],
              "flat colour defaults")
        rng = np.random.default_rng(7)
        pixels = rng.integers(0, 256, (32, 48, 3), dtype=np.uint8)
        tex = os.path.join(work, "noise.png")
        Image.fromarray(pixels).save(tex)
        mean = pixels.reshape(-1, 3).mean(0) / 255
        twin = os.path.join(work, "twin.png")
        shutil.copy(tex, twin)
        first = srun(f"texture:2:{tex}").stdout
        rows = channels(first)
        check(rows[2]["source"] == "1" and rows[2]["custom"] == "0", "textured channel source")
        check(np.allclose(floats(rows[2]["default"])[:3], mean, atol=1 / 255), "texture mean default")
        again = channels(srun(f"texture:2:{tex}", f"texture:2:{twin}").stdout)
        check(again[2]["rev"] == "2" and again[2]["hash"] != rows[2]["hash"], "equal-looking texture bumps rev and hash")
        gray = channels(srun(f"texture:5:{tex}").stdout)[5]
        g = floats(gray["default"])
        check(g[0] == g[1] == g[2] and abs(g[0] - mean.max()) <= 1 / 255 and g[3] == 0, "grayscale default is max")
        missing = srun("texture:3:" + os.path.join(work, "missing.png"))
        check("missing.png" in missing.stderr and channels(missing.stdout)[3]["tex"] == "0", "missing texture message")
        material = os.path.join(work, "plain.qxmat")
        with open(material, "w") as f:
            f.write("@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
        rows = channels(srun(f"material:{material}", f"texture:20:{tex}").stdout)
        check(all(rows[n]["mode"] == "1" for n in range(24)), "a material sets every mode to 1")
        check(rows[2]["source"] == "2" and rows[20]["source"] == "1", "Custom never takes the material")
        rows = channels(srun(f"material:{material}", "solid:1", f"texture:3:{tex}").stdout)
        check(rows[2]["source"] == "0" and rows[3]["source"] == "0", "solid material falls back to colours")
        mblk = os.path.join(work, "m.blk")
        srun(f"material:{material}", "--write", mblk)
        check(channels(srun("--read", mblk).stdout)[2]["source"] == "2", "material name read back")
        srun("material:" + os.path.join(work, "none.qxmat"), code=1)
        blank = channels(srun("mode:2:1", f"texture:20:{tex}", "mode:20:1").stdout)
        check(blank[2]["source"] == "0" and blank[20]["source"] == "1", "mode 1 without material")
        check(srun("solid:1", f"texture:2:{tex}").stdout.count("source=1") == 1, "solid without material")

        # 3. binary form
        blk, hist = os.path.join(work, "a.blk"), os.path.join(work, "h.blk")
        first = srun("color:2:0.5,0.25,0.75", f"texture:4:{tex}", "contrast:4:2", "invert:6", "--write", blk).stdout
        stream = open(blk, "rb").read()
        parsed = parse(stream)
        check(len(parsed) == 1 + 24 * 4 and parsed[0][0] == "MatSrf", "block count")
        check(list(parsed[0][1]) == ["hasMat", "AMBFixed", "3dT", "3dR", "3dS", "uvS", "uvO", "uvRO", "lnkS",
                                     "surfMode", "triFade", "triFnrm", "clampPl", "sprtsht", "numC"], "MatSrf fields")
        check(parsed[0][1]["numC"] == b"\x18" and parsed[0][1]["surfMode"] == b"\4", "numC and mode")
        names = [b[0] for b in parsed[1:]]
        check(names == ["MatSrfCh", "ChParams", "ChParam", "ChParam"] * 24, "channel block order")
        ch4 = parsed[1 + 4 * 4:1 + 4 * 5]
        check("mip 1" in ch4[0][1]["tex"][4:].decode() or "mip" not in ch4[0][1]["tex"][4:].decode(), "tex field")
        check(list(ch4[2][1]) == ["color", "custGoal", "cont", "histmn", "invert", "lefty"], "ChParam fields")
        check(struct.unpack("<f", ch4[2][1]["cont"])[0] == 2, "contrast stored")
        check(struct.unpack("<i", parsed[1 + 4 * 4 + 1][1]["pCount"])[0] == 2, "pCount")
        reread = srun("--read", blk, "--write", os.path.join(work, "b.blk")).stdout
        check(srun("--read", os.path.join(work, "b.blk")).stdout == reread, "re-read is stable")
        check(channels(reread)[4]["contrast"] == "2" and channels(reread)[6]["invert"] == "1", "re-read values")
        srun("color:2:0.5,0.25,0.75", "--write", hist, "--history")
        hparsed = parse(open(hist, "rb").read())
        check(all("histmn" not in b[1] for b in hparsed if b[0] == "ChParam"), "history omits histmn")
        check(struct.unpack("<3f", hparsed[1 + 3 * 4 + 2][1]["color"]) == (0, 0, 0), "history zero colour")
        # mip 0 becomes mip 1 on a file read, not on a history read
        ref = f'@Tex file "{tex}" srgb 1 mip 0 @EndTex'
        forged = os.path.join(work, "mip.blk")
        open(forged, "wb").write(surface_head(24) + channel_blocks(tex=ref) + b"".join(channel_blocks() for _ in range(23)))
        out_blk = os.path.join(work, "mip_out.blk")
        srun("--read", forged, "--defer", "--write", out_blk)
        check(b"mip 1" in open(out_blk, "rb").read() and b"mip 0" not in open(out_blk, "rb").read(), "mip forced on")
        srun("--read", forged, "--defer", "--history", "--write", out_blk, "--history")
        check(b"mip 0" in open(out_blk, "rb").read(), "history keeps mip 0")
        evicted = channels(srun(f"texture:2:{tex}", "evict").stdout)[2]
        check(evicted["pending"] == "1" and evicted["tex"] == "0", "evicted texture pending")
        loaded = channels(srun(f"texture:2:{tex}", "evict", "load").stdout)[2]
        check(loaded["pending"] == "0" and loaded["tex"] == "1", "pending texture loaded again")
        # histmn without custGoal: custom inferred at distance 0.001
        for delta, want in ((0.0005, "0"), (0.01, "1")):
            texref = f'@Tex file "{tex}" @EndTex'
            body = channel_blocks(color=(mean[0] + delta, mean[1], mean[2]), histmn=(*mean, 1), tex=texref)
            path = os.path.join(work, f"inf{want}.blk")
            open(path, "wb").write(surface_head(1) + body)
            check(channels(srun("--read", path).stdout)[0]["custom"] == want, f"custom inferred delta {delta}")

        # 4. JSON form
        doc = os.path.join(work, "a.json")
        rows = channels(srun("color:2:0.5,0.25,0.75", f"texture:4:{tex}", "--json", doc).stdout)
        data = json.load(open(doc))
        check(list(data) == ["projection", "material", "channels"] and data["material"] == "", "JSON keys")
        check(len(data["channels"]) == 24 and data["channels"][7]["id"] == "Ambient Occlusion", "JSON channels")
        d2 = data["channels"][2]["data"]
        check(list(d2) == ["color", "hasCustomColor", "contrast", "leftHandedNormals", "useMaterial", "textureEnabled"],
              "channel keys")
        check(d2["color"] == {"r": 128, "g": 64, "b": 191, "a": 0}, "0-255 colours")
        check("texture" in data["channels"][4]["data"], "texture object")
        back = channels(srun("--from-json", doc).stdout)
        check(all(back[n]["source"] == rows[n]["source"] and back[n]["tex"] == rows[n]["tex"] for n in range(24)),
              "JSON read back")
        check(np.allclose(floats(back[2]["color"])[:3], [128 / 255, 64 / 255, 191 / 255], atol=1e-6), "JSON colour back")
        data["channels"].insert(0, {"id": "Foo", "data": {"color": {"r": 255, "g": 0, "b": 0}}})
        json.dump(data, open(doc, "w"))
        check(channels(srun("--from-json", doc).stdout)[0]["color"] == rows[0]["color"], "unknown id skipped")
        open(doc, "w").write("[]")
        srun("--from-json", doc, code=1)

        # 5. fill
        def fill(*ops, size=32):
            png = os.path.join(work, "fill.png")
            if os.path.exists(png):
                os.remove(png)
            result = srun_fill(*ops, "--size", str(size), "-o", png)
            lines = result.stdout.splitlines()
            uniforms = dict(item.split("=", 1) for item in lines[0].split()[1:])
            image = np.asarray(Image.open(png)).astype(int) if os.path.exists(png) else None
            if image is not None:
                check(Image.open(png).mode == "RGBA" and image.shape == (size, size, 4), "8-bit RGBA fill")
            return uniforms, image, lines

        u, img, _ = fill("color:2:0.5,0.25,0.75", "--channel", "2")
        check(np.abs(img[..., :3] - np.array([0.5, 0.25, 0.75]) * 255).max() <= 1 and (img[..., 3] == 255).all(),
              "flat albedo fill")
        check(u["source"] == "0" and u["recolor"] == "1" and u["goal"] == "0.5,0.25,0.75", "flat albedo uniforms")
        grad = np.zeros((32, 32, 3), np.uint8)
        grad[..., 0] = np.arange(32)[None, :] * 8
        grad[..., 1] = np.arange(32)[:, None] * 8
        grad[..., 2] = 90
        gpath = os.path.join(work, "grad.png")
        Image.fromarray(grad).save(gpath)
        u, img, _ = fill(f"texture:2:{gpath}", "--channel", "2")
        check(np.abs(img[..., :3] - grad).max() <= 1, "gradient fills itself")
        check(u["source"] == "1" and u["recolor"] == "0" and u["contrast"] == "1", "texture uniforms")
        _, img, _ = fill(f"texture:2:{gpath}", "invert:2", "--channel", "2")
        check(np.abs(img[..., :3] - (255 - grad.astype(int))).max() <= 1, "invert")
        u, img, _ = fill(f"texture:1:{gpath}", "lefty:1", "--channel", "1")
        check(np.abs(img[..., 1] - (255 - grad[..., 1].astype(int))).max() <= 1 and
              np.abs(img[..., 0] - grad[..., 0]).max() <= 1, "left-handed normal flips green")
        check(u["normal"] == "1" and u["lefty"] == "1" and u["goal"] == "0.5,0.5,1" and u["recolor"] == "0",
              "normal uniforms")
        u, _, _ = fill("color:1:0.2,0.4,0.9", "--channel", "1")
        check(u["recolor"] == "1", "flat normal recolours")
        grey = np.full((32, 32, 3), 100, np.uint8)
        grey[::2, ::2] = 140
        grpath = os.path.join(work, "grey.png")
        Image.fromarray(grey).save(grpath)
        u, img, _ = fill(f"texture:5:{grpath}", "color:5:0.7,0.7,0.7", "--channel", "5")
        check(abs(img[..., 0].mean() - 0.7 * 255) <= 2, f"grey texture custom value mean {img[..., 0].mean()}")
        a = grey.mean() / 255
        check(abs(floats(u["hsv"])[2] - 0.7 / a) < 1e-3, "value factor v / a")
        u, img, _ = fill("--channel", "10")
        check((np.abs(img[..., :3] - 128) <= 1).all(), "displacement without texture is 128")
        _, img, _ = fill("color:10:0.8,0.8,0.8", "--channel", "10")
        check((np.abs(img[..., :3] - 204) <= 1).all(), "flat displacement value")
        u, img, lines = fill(f"texture:4:{gpath}", "--channel", "4", "--projection", "2")
        check(img is None and "drew=0" in lines and lines[-1] == "fill=0", "tri-planar draws nothing")
        u, _, _ = fill(f"texture:2:{gpath}", "invert:2", "--channel", "2", "--no-adjust")
        check(u["invert"] == "0" and u["replace"] == "0" and u["hsv"] == "0,0,1" and u["goal"] == "1,1,1", "no adjust")
        u, _, _ = fill("--channel", "2")
        check(u["replace"] == "1", "black default replaces")
        srun_fill("--channel", "24", "--size", "8", "-o", os.path.join(work, "x.png"), code=1)

        # 6. hostile streams
        path = os.path.join(work, "h30.blk")
        open(path, "wb").write(surface_head(30) + b"".join(channel_blocks(color=(0.25, 0.25, 0.25), custom=1)
                                                        for _ in range(30)))
        rows = channels(srun("--read", path).stdout)
        check(len(rows) == 24 and floats(rows[23]["color"])[:3] == [0.25] * 3, "numC 30")
        path = os.path.join(work, "h255.blk")
        open(path, "wb").write(surface_head(255) + b"".join(channel_blocks(color=(0.25, 0.25, 0.25), custom=1)
                                                         for _ in range(3)))
        rows = channels(srun("--read", path).stdout)
        check(floats(rows[2]["color"])[:3] == [0.25] * 3 and floats(rows[10]["color"])[:3] == [0.5] * 3, "numC 255")
        open(os.path.join(work, "cut.blk"), "wb").write(stream[:len(stream) // 2 + 7])
        srun("--read", os.path.join(work, "cut.blk"), code=1)
        srun("--read", os.path.join(work, "absent.blk"), code=1)
        for op in ("color:24:1,1,1", "color:-1:1,1,1", "invert:24", "texture:-1:none", "enable:3:2", "bogus"):
            srun(op, code=1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("failures:", len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
