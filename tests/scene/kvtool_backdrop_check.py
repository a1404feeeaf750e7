#!/usr/bin/python3
"""kvtool backdrop render against the backdrop rectangle computed here with numpy.

A 2:1 picture (numpy-made PNG: red top half, blue bottom half, a green column at its left
edge, alpha 255 on the left half and 128 on the right) is drawn into square outputs in each
of the four modes, with an opacity of 0.5, with its own alpha off, and with a lens shift in
x. Pixels well inside the rectangle must carry the picture, upright; pixels outside must stay
the clear colour; the one-pixel border is not judged.

usage: kvtool_backdrop_check.py KVTOOL
"""
import atexit
import shutil
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvbackdrop")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def write_png(path, rgba):
    h, w, _ = rgba.shape
    raw = b"".join(b"\0" + rgba[y].astype(np.uint8).tobytes() for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_png(path):
    data = open(path, "rb").read()
    at, idat, w, h = 8, b"", 0, 0
    while at < len(data):
        n = struct.unpack(">I", data[at:at + 4])[0]
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "8-bit RGB or RGBA expected"
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw = zlib.decompress(idat)
    stride = w * channels
    out = np.zeros((h, stride), np.int32)
    prev = np.zeros(stride, np.int32)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int32)
        cur = np.zeros(stride, np.int32)
        for x in range(stride):
            a = cur[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 0:
                p = 0
            elif f == 1:
                p = a
            elif f == 2:
                p = b
            elif f == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            cur[x] = (line[x] + p) & 255
        out[y] = cur
        prev = cur
    out = out.reshape(h, w, channels)
    if channels == 3:
        out = np.concatenate([out, np.full((h, w, 1), 255, np.int32)], axis=2)
    return out


def rectangle(mode, w, h, W, H, frame=(1, 1), lens=(1, 1, 0, 0)):
    """Clip-space (x0, x1, y0, y1) of the backdrop rectangle."""
    fx, fy = frame
    sx, sy, tx, ty = lens
    r = [0.0, 1.0, 0.0, 1.0]
    FW, FH = W * fx * sx, H * fy * sy
    if mode != 0:
        m, o = w / FW * 0.5, h / FH * 0.5
        wider = w / h > FW / FH
        if (mode == 1 and wider) or (mode == 2 and not wider):
            r[0:2] = [0.5 - m * FH / h, 0.5 + m * FH / h]
        elif (mode == 1 and not wider) or (mode == 2 and wider):
            r[2:4] = [0.5 - o * FW / w, 0.5 + o * FW / w]
        elif mode == 3:
            r = [0.5 - m, 0.5 + m, 0.5 - o, 0.5 + o]
    xs = [(2 * (fx * u + (1 - fx) / 2) - 1 + tx) * sx for u in r[0:2]]
    ys = [(2 * (fy * v + (1 - fy) / 2) - 1 + ty) * sy for v in r[2:4]]
    return xs + ys


def render(picture, mode, size, extra=()):
    out = os.path.join(TMP, "out.png")
    args = [KVTOOL, "backdrop", "render", picture, "--mode", str(mode), "--size", "%d,%d" % size, "-o", out,
            "--validate"] + list(extra)
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("kvtool backdrop render failed: %s\n%s" % (" ".join(args), result.stderr[-2000:]))
    return read_png(out)


def check_case(picture, pic, mode, size, extra=(), alpha=1.0, use_alpha=True, lens=(1, 1, 0, 0), label=""):
    W, H = size
    img = render(picture, mode, size, extra).astype(float)
    x0, x1, y0, y1 = rectangle(mode, pic.shape[1], pic.shape[0], W, H, lens=lens)
    # Pixel centres in clip space; the top output row is clip y = +1.
    cx = (np.arange(W) + 0.5) / W * 2 - 1
    cy = 1 - (np.arange(H) + 0.5) / H * 2
    px, py = 2.0 / W, 2.0 / H
    inside = ((cx[None, :] > x0 + px) & (cx[None, :] < x1 - px) & (cy[:, None] > y0 + py) & (cy[:, None] < y1 - py))
    outside = ((cx[None, :] < x0 - px) | (cx[None, :] > x1 + px) | (cy[:, None] < y0 - py) | (cy[:, None] > y1 + py))
    clear = np.array([0, 0, 0, 255])
    check(np.all(img[outside] == clear), "%s mode %d: outside the rectangle stays black" % (label, mode))
    # Expected colour: the picture sampled at the pixel's place in the rectangle.
    u = (cx[None, :] - x0) / (x1 - x0) * np.ones((H, 1))
    v = (y1 - cy[:, None]) / (y1 - y0) * np.ones((1, W))
    tx = np.clip((u * pic.shape[1]).astype(int), 0, pic.shape[1] - 1)
    ty = np.clip((v * pic.shape[0]).astype(int), 0, pic.shape[0] - 1)
    src = pic[ty, tx].astype(float)
    cover = alpha * (src[..., 3] / 255.0 if use_alpha else np.ones(src.shape[:2]))
    want = src[..., :3] * cover[..., None]
    # Texel edges are blurred by filtering: judge pixels whose texel neighbours agree.
    same = np.ones((H, W), bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            ny = np.clip(((v + dy * py / (y1 - y0)) * pic.shape[0]).astype(int), 0, pic.shape[0] - 1)
            nx = np.clip(((u + dx * px / (x1 - x0)) * pic.shape[1]).astype(int), 0, pic.shape[1] - 1)
            same &= np.all(pic[ny, nx] == pic[ty, tx], axis=-1)
    judged = inside & same
    check(judged.sum() > 0.25 * inside.sum(), "%s mode %d: enough pixels judged" % (label, mode))
    diff = np.abs(img[..., :3] - want)[judged]
    check(diff.size and diff.max() <= 2.5, "%s mode %d: covered pixels carry the picture upright (max diff %s)"
          % (label, mode, diff.max() if diff.size else None))


def scene_run(lines):
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    result = subprocess.run([KVTOOL, "scene", "run", path, "--validate"], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("kvtool scene run failed:\n" + result.stderr[-3000:])
    return result.stdout.splitlines()


def bdrop_fields(data):
    """The fields of the first "BDropSO" block, read by the block framing: name[8] | field
    count u32 | data size u32 | field headers (name[8] | offset u32 | size u32) | data."""
    at = data.find(b"BDropSO\0")
    count = struct.unpack_from("<I", data, at + 8)[0]
    payload = at + 16 + 16 * count
    fields = []
    for i in range(count):
        head = at + 16 + 16 * i
        offset, size = struct.unpack_from("<II", data, head + 8)
        fields.append((data[head:head + 8].rstrip(b"\0").decode(), data[payload + offset:payload + offset + size]))
    return fields


def check_block(picture):
    saved, resaved = os.path.join(TMP, "backdrop.kvs"), os.path.join(TMP, "backdrop2.kvs")
    out = scene_run(["new", "add BDRO Plate \"Main Camera\"", "set Plate mode 2", "set Plate alpha 0.75",
                     "set Plate alphaEnabled 0", "get Plate image", "set Plate image " + picture, "get Plate image",
                     "save " + saved, "load " + saved, "get Plate image", "get Plate mode", "set Plate image none",
                     "save " + resaved])
    check(out[0] == "none" and out[1].endswith("picture.png") and out[3] == out[1] and out[4] == "2",
          "image, mode and reading back: %s" % out)
    fields = bdrop_fields(open(saved, "rb").read())
    names = [f[0] for f in fields]
    check(names == ["mode", "alpha", "alphaEn", "image"], "BDropSO fields in order: %s" % names)
    values = dict(fields)
    check(values.get("mode") == struct.pack("<i", 2) and values.get("alpha") == struct.pack("<f", 0.75)
          and values.get("alphaEn") == b"\0", "BDropSO values: %s" % fields[:3])
    text = values.get("image", b"\0\0\0\0")
    check(struct.unpack_from("<I", text)[0] == len(text) - 4 and b"picture.png" in text,
          "the image field is a counted reference text")
    check([f[0] for f in bdrop_fields(open(resaved, "rb").read())] == ["mode", "alpha", "alphaEn"],
          "no image field without a picture")
    again = os.path.join(TMP, "backdrop3.kvs")
    subprocess.run([KVTOOL, "scene", "resave", saved, again], check=True, capture_output=True)
    check(open(again, "rb").read() == open(saved, "rb").read(), "resave reproduces the backdrop byte for byte")


def main():
    w, h = 48, 24
    pic = np.zeros((h, w, 4), np.uint8)
    pic[: h // 2, :, 0] = 220  # red top half
    pic[h // 2:, :, 2] = 200   # blue bottom half
    pic[:, :4, 1] = 180        # green left columns
    pic[:, :, 3] = 255
    pic[:, w // 2:, 3] = 128
    picture = os.path.join(TMP, "picture.png")
    write_png(picture, pic)
    check_block(picture)
    for mode in range(4):
        check_case(picture, pic, mode, (64, 64), label="plain")
    check_case(picture, pic, 1, (64, 64), ["--alpha", "0.5"], alpha=0.5, label="alpha 0.5")
    check_case(picture, pic, 2, (64, 64), ["--use-alpha", "0"], use_alpha=False, label="own alpha off")
    # An opacity typed past 0..1 draws as the nearer end: 5 as 1 (not a picture five times as
    # bright, saturated where its own alpha is 0.5), -2 as 0 (nothing).
    check_case(picture, pic, 1, (64, 64), ["--alpha", "5"], alpha=1.0, label="alpha 5")
    check_case(picture, pic, 1, (64, 64), ["--alpha", "-2"], alpha=0.0, label="alpha -2")
    check_case(picture, pic, 2, (64, 64), ["--lens", "1,1,0.25,0"], lens=(1, 1, 0.25, 0), label="lens shift")
    result = subprocess.run([KVTOOL, "backdrop", "render", picture, "--mode", "7", "--size", "8,8", "-o",
                             os.path.join(TMP, "x.png")], capture_output=True, text=True)
    check(result.returncode == 1 and "usage" in result.stderr, "a bad mode is refused with the usage")
    result = subprocess.run([KVTOOL, "backdrop", "render", os.path.join(TMP, "none.png"), "--mode", "0", "--size",
                             "8,8", "-o", os.path.join(TMP, "x.png")], capture_output=True, text=True)
    check(result.returncode == 1 and "cannot load" in result.stderr, "a missing picture is reported")
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all backdrop checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
