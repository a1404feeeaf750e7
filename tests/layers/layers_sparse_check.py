"""kvtool layers sparse end to end on the software Vulkan driver: the chunk grid, pictures
captured, written, read back with the checks' own block reader and assembled byte for byte,
GPU chunk hashes, an update that keeps unchanged chunks, changed-chunk uploads, hostile blocks
from our own writer, and a texture project's selection saved and loaded byte for byte."""
import filecmp
import os
import random
import re
import struct
import subprocess
import sys
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import storedblocks as sb  # noqa: E402
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_sparse_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)
rng = random.Random(136)


def kv(*args, expect=0, timeout=120):
    started = time.monotonic()
    done = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=timeout, env=ENV)
    done.seconds = time.monotonic() - started
    check(done.returncode == expect, f"{' '.join(args)}: exit {done.returncode}, want {expect}: {done.stderr[-800:]}")
    return done


def path(name):
    return os.path.join(run.tmp, name)


def fields(line):
    return dict(re.findall(r"(\w+)=(\S+)", line))


def parsed(out):
    head = [fields(l) for l in out.splitlines() if l.startswith("sparse ")]
    return (head[0] if head else {}), [fields(l) for l in out.splitlines() if l.startswith("chunk ")]


def save(name, pixels, mode):
    """pixels: rows top-down (as PNG stores them), uint8 or uint16."""
    file = path(name)
    if mode in ("RGBA", "L"):
        Image.fromarray(pixels, mode).save(file)
    elif mode == "I;16":
        Image.fromarray(pixels.astype("<u2"), "I;16").save(file)
    else:  # 16-bit RGBA through PNG rows written by hand
        import zlib
        h, w, _ = pixels.shape
        raw = b"".join(b"\0" + pixels[y].astype(">u2").tobytes() for y in range(h))
        chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
        with open(file, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 6, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    return file


def picture_bytes(file):
    """The decoded samples of a PNG (16-bit RGBA read by hand, as Pillow reads it as 8-bit)."""
    with open(file, "rb") as f:
        data = f.read()
    ihdr = data[16:29]
    w, h, depth, colour = struct.unpack(">IIBB", ihdr[:10])
    if depth == 16 and colour == 6:
        import zlib
        at, idat = 8, b""
        while at < len(data):
            n, = struct.unpack(">I", data[at:at + 4])
            if data[at + 4:at + 8] == b"IDAT":
                idat += data[at + 8:at + 8 + n]
            at += 12 + n
        raw = zlib.decompress(idat)
        stride = w * 8
        rows, prev = [], bytearray(stride)
        for y in range(h):
            kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - 8] if i >= 8 else 0
                b, c = prev[i], prev[i - 8] if i >= 8 else 0
                if kind == 1: line[i] = (line[i] + a) & 255
                elif kind == 2: line[i] = (line[i] + b) & 255
                elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            rows.append(bytes(line))
            prev = line
        return (w, h, 16), b"".join(rows)
    im = Image.open(file)
    return (im.size[0], im.size[1], depth), np.asarray(im).tobytes()


def sparse_pixels(w, h, s, share, channels, dtype, seed):
    """Random content in about share of the s x s chunks, zero elsewhere (rows top-down)."""
    r = np.random.default_rng(seed)
    top = 255 if dtype == np.uint8 else 65535
    shape = (h, w, channels) if channels > 1 else (h, w)
    pixels = np.zeros(shape, dtype)
    cells = [(j, i) for i in range(-(-h // s)) for j in range(-(-w // s))]
    for k in r.choice(len(cells), max(1, round(share * len(cells))), replace=False):
        j, i = cells[int(k)]
        y0, x0 = i * s, j * s
        block = pixels[y0:y0 + s, x0:x0 + s]
        block[...] = r.integers(1, top, block.shape, dtype=np.int64).astype(dtype)
    return pixels


def blocks_of(file):
    with open(file, "rb") as f:
        return sb.read_blocks(f.read())


# 1. The grid, an empty capture and a refused upload.
full = np.full((200, 300, 4), 7, np.uint8)
head, chunks = parsed(kv("layers", "sparse", "capture", save("grid.png", full, "RGBA"), "--chunk", "128").stdout)
check(head.get("size") == "300x200" and head.get("chunk") == "128" and head.get("grid") == "3x2" and head.get("chunks") == "6",
      f"300x200 grid: {head}")
check(all(c["w"] == ("44" if c["x"] == "256" else "128") and c["h"] == ("72" if c["y"] == "128" else "128") for c in chunks),
      f"edge chunks: {chunks}")
check([(int(c["y"]), int(c["x"])) for c in chunks] == sorted((int(c["y"]), int(c["x"])) for c in chunks),
      "chunks sorted by y, then x")
head, _ = parsed(kv("layers", "sparse", "capture", save("small.png", np.full((60, 100, 4), 1, np.uint8), "RGBA")).stdout)
check(head.get("chunk") == "60" and head.get("grid") == "2x1", f"100x60 takes chunk 60: {head}")
zero_blk = path("zero.blk")
head, _ = parsed(kv("layers", "sparse", "capture", save("zero.png", np.zeros((200, 300, 4), np.uint8), "RGBA"),
                    "-o", zero_blk).stdout)
check(head.get("size") == "300x200" and head.get("chunks") == "0", f"all zero: {head}")
stored = blocks_of(zero_blk)
check([b.name for b in stored] == ["Spimage"] and struct.unpack("<I", stored[0].named["count"])[0] == 0,
      f"an empty image writes Spimage with count 0 only: {[b.name for b in stored]}")
check(kv("layers", "sparse", "read", zero_blk, "-o", path("zero_out.png"), expect=1).stderr.find("sparse image has no chunks") >= 0,
      "reading an empty image to a picture is refused")
tiny_blk = path("tiny.blk")
kv("layers", "sparse", "capture", save("tiny.png", np.full((15, 15, 4), 9, np.uint8), "RGBA"), "-o", tiny_blk)
kv("layers", "sparse", "upload", tiny_blk, "-o", path("tiny_out.png"), expect=1)
check(not os.path.exists(path("tiny_out.png")), "a refused upload writes nothing")

# 2. Round trips: capture, write (ZPIC blobs with the prefix; SIF in undo snapshots), read, assemble.
for label, w, h, mode, channels, dtype in [("rgba8", 520, 390, "RGBA", 4, np.uint8), ("rgba16", 300, 260, "RGBA16", 4, np.uint16),
                                           ("grey8", 256, 200, "L", 1, np.uint8), ("grey16", 200, 130, "I;16", 1, np.uint16)]:
    source = save(label + ".png", sparse_pixels(w, h, 128, 0.3, channels, dtype, hash(label) & 0xffff), mode)
    # 16-bit grey has no SIF reader: its chunks are kept as ZPIC from the capture on.
    for purpose, magic in [("0", b"ZPIC"), ("1", b"ZPIC" if label == "grey16" else b"SIF ")]:
        blk = path(f"{label}_{purpose}.blk")
        head, chunks = parsed(kv("layers", "sparse", "capture", source, "-o", blk, "--purpose", purpose).stdout)
        stored = blocks_of(blk)
        spimage = stored[0].named
        count = struct.unpack("<I", spimage["count"])[0]
        xs = struct.unpack(f"<{count}i", spimage["xs"])
        ys = struct.unpack(f"<{count}i", spimage["ys"])
        check(stored[0].name == "Spimage" and [b.name for b in stored[1:]] == ["Blob"] * count and count == int(head["chunks"]) > 0,
              f"{label}/{purpose}: one Blob per chunk: {[b.name for b in stored]}")
        check(struct.unpack("<I", spimage["width"])[0] == w and struct.unpack("<I", spimage["chnksz"])[0] == 128,
              f"{label}/{purpose}: stored fields {spimage.keys()}")
        for blob, x, y in zip(stored[1:], xs, ys):
            cw, ch = min(128, w - x), min(128, h - y)
            prefix, = struct.unpack_from("<I", blob.payload)
            check(blob.payload[4:8] == magic, f"{label}/{purpose}: blob at {x},{y} holds {blob.payload[4:8]}")
            check(prefix == (w // cw) * (y // ch) + x // cw, f"{label}/{purpose}: prefix {prefix} at {x},{y}")
            if magic == b"ZPIC":
                zw, zh = struct.unpack_from("<II", blob.payload, 12)
                check((zw, zh) == (cw, ch), f"{label}: ZPIC chunk {zw}x{zh} at {x},{y}, want {cw}x{ch}")
        out = path(f"{label}_{purpose}_out.png")
        again, _ = parsed(kv("layers", "sparse", "read", blk, "-o", out).stdout)
        again.pop("stored", None)
        stored_size = head.pop("stored", None)
        check(again == head, f"{label}/{purpose}: read back {again}, captured {head}")
        if purpose == "1":
            check(int(stored_size) == sum(len(b.payload) + 12 for b in stored[1:]), f"{label}: stored={stored_size}")
        check(picture_bytes(out) == picture_bytes(source), f"{label}/{purpose}: the assembled picture differs from the source")

# 3. Hashes: one texel is enough, equal chunks hash equal, one pass and two passes agree.
dots = np.zeros((256, 384, 4), np.uint8)
for x, y in [(3, 5), (200, 250), (383, 0), (130, 140)]:
    dots[y, x] = (0, 0, 0, 1)
dots[40:44, 70:74] = 200  # the same 4 x 4 patch in two chunks, at the same place inside each
dots[40 + 64:44 + 64, 70 + 128:74 + 128] = 200
source = save("dots.png", dots, "RGBA")
cells = {}
for s in (32, 128):
    out = kv("layers", "sparse", "hash", source, "--chunk", str(s), "--coverage").stdout
    lines = out.splitlines()
    cells[s] = {(int(f["x"]), int(f["y"])): f["hash"] for f in map(fields, lines) if "hash" in f}
    want = {(x // s, (255 - y) // s) for x, y in [(3, 5), (200, 250), (383, 0), (130, 140), (70, 40), (198, 104)]}
    check(set(cells[s]) == want, f"S={s}: non-zero cells {sorted(cells[s])}, want {sorted(want)}")
    check(f"nonzero={len(want)}" in lines[0], f"S={s}: {lines[0]}")
    cover = float(fields(lines[1]).get("coverage", "-1"))
    check(0 < cover < 0.01, f"S={s}: coverage {cover}")
check(cells[32][(70 // 32, (255 - 40) // 32)] == cells[32][(198 // 32, (255 - 104) // 32)], "equal chunks, equal hashes")
check({(x // 4, y // 4) for x, y in cells[32]} == set(cells[128]), "32 and 128 agree on the empty chunks")

# 4. Update and changed-chunk upload.
base = sparse_pixels(512, 384, 128, 0.5, 4, np.uint8, 7)
filled = sorted({(x // 128, y // 128) for y, x in zip(*np.nonzero(base[..., 0]))})
changed, cleared = filled[0], filled[1]
b = base.copy()
b[changed[1] * 128 + 3, changed[0] * 128 + 5] ^= 0x55
b[cleared[1] * 128:cleared[1] * 128 + 128, cleared[0] * 128:cleared[0] * 128 + 128] = 0
a_png, b_png = save("upd_a.png", base, "RGBA"), save("upd_b.png", b, "RGBA")
a_blk, b_blk = path("upd_a.blk"), path("upd_b.blk")
kv("layers", "sparse", "capture", a_png, "-o", a_blk)
out = kv("layers", "sparse", "update", a_png, b_png, "-o", b_blk).stdout
fresh, _ = parsed(kv("layers", "sparse", "capture", b_png).stdout)
updated, _ = parsed(out)
check(updated == fresh, f"the update equals a fresh capture of B: {updated} / {fresh}")
tail = fields(out.splitlines()[-1])
check(tail == {"reencoded": "1", "kept": str(len(filled) - 2), "removed": "1"}, f"update counts: {tail}")
out_png = path("upd_out.png")
line = kv("layers", "sparse", "upload", b_blk, "--previous", a_blk, "-o", out_png).stdout.strip()
check(fields(line) == {"changed": "2", "full": "0"}, f"changed-chunk upload: {line}")
check(picture_bytes(out_png) == picture_bytes(b_png), "the redrawn texture equals B")
line = kv("layers", "sparse", "upload", b_blk, "-o", out_png).stdout.strip()
check(fields(line)["full"] == "1" and picture_bytes(out_png) == picture_bytes(b_png), f"full upload: {line}")

# An update that changes most of a small grid reads the whole texture back; a picture of 100 x 70
# (chunk 70, a last column 30 wide) keeps its changed edge chunk.
edge = np.zeros((70, 100, 4), np.uint8)
edge[5:20, 3:40] = 90
edge[60:70, 90:100] = 200
edge_b = edge.copy()
edge_b[62:66, 92:95] = 10
ea_png, eb_png, eb_blk = save("edge_a.png", edge, "RGBA"), save("edge_b.png", edge_b, "RGBA"), path("edge_b.blk")
out = kv("layers", "sparse", "update", ea_png, eb_png, "-o", eb_blk).stdout
check(fields(out.splitlines()[-1]) == {"reencoded": "1", "kept": "1", "removed": "0"}, f"edge update: {out}")
kv("layers", "sparse", "read", eb_blk, "-o", path("edge_out.png"))
check(picture_bytes(path("edge_out.png")) == picture_bytes(eb_png), "the edge update reads back as B")

# 5. Hostile blocks from our own writer: each read ends within 5 s with its message.
good = blocks_of(path("rgba8_0.blk"))
full_chunk = [b for b, x, y in zip(good[1:], struct.unpack(f"<{len(good) - 1}i", good[0].named["xs"]),
                                     struct.unpack(f"<{len(good) - 1}i", good[0].named["ys"]))
              if x + 128 <= 520 and y + 128 <= 390][0]


def spimage(width, height, count, xs, ys, hashes, chunk=128, raw_fields=None):
    named = [("width", struct.pack("<I", width)), ("height", struct.pack("<I", height)), ("count", struct.pack("<I", count)),
             ("srgb", b"\0"), ("chnksz", struct.pack("<i", chunk))]
    named += raw_fields or [("xs", struct.pack(f"<{len(xs)}i", *xs)), ("ys", struct.pack(f"<{len(ys)}i", *ys)),
                            ("hashes", struct.pack(f"<{len(hashes)}I", *hashes))]
    return sb.block("Spimage", named)


full_blob = sb.raw("Blob", full_chunk.payload)
cases = [
    ("short", spimage(512, 512, 5, [0, 128, 256, 384, 0], [0] * 5, [1] * 5) + full_blob * 2,
     "Failed to read all the required chunks for sparse image (2/5)", {"size": "512x512", "chunks": "2"}),
    ("wide", spimage(20000, 256, 1, [3968], [0], [9]) + full_blob,
     "SparseImage found invalid dimensions:  Stored (20000 x 256), coverage [3968, 4096], [0, 128])\n"
     "Dimensions changed from 20000 x 256 to 4096 x 256", {"size": "4096x256", "chunks": "1"}),
    ("places", spimage(512, 512, 4, [-128, 2 ** 31 - 1, 0, 64], [0, -2 ** 31, 2 ** 31 - 128, 0], [1] * 4) + full_blob * 4,
     "is outside", {"size": "512x512"}),
    ("count", spimage(512, 512, 0x7fffffff, [], [], [], raw_fields=[("xs", struct.pack("<2i", 0, 128)), ("ys", bytes(8)),
                                                                   ("hashes", struct.pack("<2I", 1, 2))]) + full_blob * 3,
     "(2/2147483647)", {"chunks": "2"}),
    ("noise", spimage(512, 512, 1, [0], [0], [1]) + sb.raw("Blob", bytes(rng.getrandbits(8) for _ in range(700))),
     "does not decode", {"chunks": "1"}),
]
for label, data, message, want in cases:
    blk = run.write(f"hostile_{label}.blk", "")
    with open(blk, "wb") as f:
        f.write(data)
    out_png = path(f"hostile_{label}.png")
    started = time.monotonic()
    done = subprocess.run([KVTOOL, "layers", "sparse", "read", blk, "-o", out_png], capture_output=True, text=True,
                          timeout=30, env=ENV)
    check(time.monotonic() - started < 5, f"hostile {label}: reading took over 5 s")
    head, _ = parsed(done.stdout)
    check(done.returncode in (0, 1) and message in done.stderr, f"hostile {label}: exit {done.returncode}: {done.stderr[-600:]}")
    check(all(head.get(k) == v for k, v in want.items()), f"hostile {label}: {head}")
    if os.path.exists(out_png):
        size = Image.open(out_png).size
        check(f"{size[0]}x{size[1]}" == head.get("size"), f"hostile {label}: picture {size} for {head}")

# 6. A texture project's selection: saved, loaded and saved again byte for byte.
selection = save("selection.png", sparse_pixels(256, 256, 128, 0.25, 1, np.uint8, 3), "L")
first, second = path("sel_a.qxscene"), path("sel_b.qxscene")
snap_a, snap_b = path("sel_a.snap"), path("sel_b.snap")
snap_c = path("sel_c.snap")
run.scene_script(KVTOOL, "sel1", f"add PNTO P\nproject P selection {selection}\nsnapshot {snap_a}\nsave {first}\n", env=ENV)
run.scene_script(KVTOOL, "sel2", f"load {first}\nsave {second}\nsnapshot {snap_b}\nsnapshot {snap_c}\n", env=ENV)
check(filecmp.cmp(first, second, shallow=False), "save, load, save of a selection is byte for byte")
check(filecmp.cmp(snap_b, snap_c, shallow=False), "snapshots of a loaded selection are byte for byte")


def selection_cells(file):
    with open(file, "rb") as f:
        found = sb.find_block(f.read(), "Spimage")
    return found and {k: found.named[k] for k in ("width", "height", "count", "xs", "ys", "hashes")}


check(selection_cells(snap_a) is not None and selection_cells(snap_a) == selection_cells(snap_b),
      "the snapshot before saving and after loading hold the same chunks")
with open(first, "rb") as f:
    scene_bytes = f.read()
found = sb.find_block(scene_bytes, "Spimage")
check(found is not None and struct.unpack("<I", found.named["count"])[0] >= 1, "the scene stores the selection's chunks")
shown = [fields(l) for l in kv("layers", "project", second).stdout.splitlines() if l.startswith("selection ")]
want_chunks = parsed(kv("layers", "sparse", "capture", selection).stdout)[0].get("chunks")
check(shown == [{"size": "256x256", "chunk": "128", "chunks": want_chunks}], f"the loaded project's selection: {shown}")
project = sb.find_block(scene_bytes, "LProject")
check(project is not None and project.named.get("hasSel") == b"\x01", "the project says it has a selection")

# A project that claims a selection it does not store still reads its layers.
plain, resaved = path("nosel.qxscene"), path("nosel_resaved.qxscene")
run.scene_script(KVTOOL, "nosel", f"add PNTO P\nlayers P layer L1\nlayers P layer L2\nsave {plain}\n", env=ENV)
with open(plain, "rb") as f:
    data = bytearray(f.read())
lp = sb.find_block(bytes(data), "LProject")
count = struct.unpack_from("<I", data, lp.start + 8)[0]
for i in range(count):
    header = lp.start + 16 + 16 * i
    if data[header:header + 8].rstrip(b"\0") == b"hasSel":
        data[lp.start + 16 + 16 * count + struct.unpack_from("<I", data, header + 8)[0]] = 1
claimed = path("nosel_claimed.qxscene")
with open(claimed, "wb") as f:
    f.write(bytes(data))
kv("scene", "resave", claimed, resaved)
with open(resaved, "rb") as f:
    again = f.read()
check(again.count(sb.name8("LyrBase")) == bytes(data).count(sb.name8("LyrBase")) >= 3,
      "a claimed selection without its block keeps the layer records")

if run.failures:
    print(f"{len(run.failures)} failures; scratch files in {run.tmp}")
    sys.exit(1)
print("sparse image checks passed")
