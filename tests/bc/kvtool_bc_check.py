#!/usr/bin/env python3
# SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
"""kvtool bc compress end to end, judged by decoders that share nothing with ours.

Pictures are made with numpy and saved by Pillow (PNG) or by hand (PFM); kvtool compresses them
to DDS; Pillow decodes every format back, and NVIDIA Texture Tools' nvdecompress checks BC4 and
BC5 when it is installed. OpenImageIO's iinfo opens a BC6H cube map with its six faces.

Usage: kvtool_bc_check.py KVTOOL
Prints 'N passed, N failed' and exits 1 on any failure.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("FAILED:", what)


def kvtool(*args):
    return subprocess.run([KVTOOL, "bc", "compress", *args], capture_output=True, text=True)


def photo(width, height, seed):
    """A photograph-like RGB picture: soft lighting, hard edges, fine texture and noise."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    u, v = x / width, y / height
    r = 0.55 + 0.35 * np.sin(6 * u + 1.3) * np.cos(4 * v)
    g = 0.45 + 0.30 * np.sin(5 * v + 2 * u)
    b = 0.35 + 0.25 * np.cos(7 * u * v + 0.5)
    img = np.stack([r, g, b], axis=-1)
    disc = (u - 0.62) ** 2 + (v - 0.4) ** 2 < 0.04
    img[disc] = [0.9, 0.75, 0.2]
    img[(u > 0.15) & (u < 0.25)] *= 0.3
    img += (0.03 * np.sin(x * 0.9) * np.sin(y * 1.1))[..., None]
    img += rng.normal(0, 0.01, img.shape)
    return (np.clip(img, 0, 1) * 255 + 0.5).astype(np.uint8)


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def dds_data(path):
    """The block data of a one-level DDS file and its four-character code."""
    raw = open(path, "rb").read()
    fourcc = raw[84:88]
    start = 128 + (20 if fourcc == b"DX10" else 0)
    return fourcc, raw[start:]


def write_pfm(path, rgb):
    """Colour PFM: rows bottom to top, little-endian floats."""
    h, w, _ = rgb.shape
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (w, h))
        f.write(np.ascontiguousarray(rgb[::-1].astype("<f4")).tobytes())


def main():
    tmp = tempfile.mkdtemp(prefix="kvbc-")
    try:
        run_checks(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


def run_checks(tmp):
    src = photo(256, 192, 7)
    png = os.path.join(tmp, "photo.png")
    Image.fromarray(src, "RGB").save(png)

    # BC7: quality, opacity, orientation (a flipped file would score far below 38 dB).
    out = os.path.join(tmp, "photo_bc7.dds")
    r = kvtool("--format", "bc7", png, out)
    check(r.returncode == 0, f"bc7 compress: {r.stderr}")
    check(out in r.stdout.strip().splitlines()[-1], "bc7: the result line names the file")
    dec = np.asarray(Image.open(out).convert("RGBA"))
    quality = psnr(src, dec[..., :3])
    check(quality >= 38.0, f"bc7 PSNR {quality:.2f} dB >= 38")
    check(bool(np.all(dec[..., 3] == 255)), "bc7 of an opaque picture decodes with alpha 255 everywhere")
    print(f"bc7: PSNR {quality:.2f} dB")

    # A flat colour takes mode 6 (mode bits: six zeros then a one), decoded exactly and opaque.
    flat = os.path.join(tmp, "flat.png")
    Image.new("RGB", (8, 8), (128, 64, 200)).save(flat)
    out = os.path.join(tmp, "flat.dds")
    check(kvtool("--format", "bc7", flat, out).returncode == 0, "bc7 of a flat colour")
    _, data = dds_data(out)
    check(len(data) == 4 * 16 and all(data[i] & 0x7F == 0x40 for i in range(0, len(data), 16)),
          "flat-colour blocks use mode 6")
    dec = np.asarray(Image.open(out).convert("RGBA"))
    check(bool(np.all(dec == [128, 64, 200, 255])), "flat colour decodes exactly and opaque")

    # Same bytes for one job and for eight.
    for fmt in ("bc7", "bc4", "bc5"):
        one, eight = os.path.join(tmp, f"t1_{fmt}.dds"), os.path.join(tmp, f"t8_{fmt}.dds")
        kvtool("--format", fmt, "--threads", "1", png, one)
        kvtool("--format", fmt, "--threads", "8", png, eight)
        check(open(one, "rb").read() == open(eight, "rb").read(), f"{fmt}: --threads 1 and 8 write the same file")

    # BC4 and BC5: Pillow and nvdecompress agree with the source.
    nvdecompress = shutil.which("nvdecompress")
    for fmt, channels in (("bc4", 1), ("bc5", 2)):
        out = os.path.join(tmp, f"photo_{fmt}.dds")
        r = kvtool("--format", fmt, png, out)
        check(r.returncode == 0, f"{fmt} compress: {r.stderr}")
        fourcc, _ = dds_data(out)
        check(fourcc == (b"ATI1" if fmt == "bc4" else b"ATI2"), f"{fmt} four-character code {fourcc}")
        dec = np.asarray(Image.open(out))
        dec = dec[..., None] if dec.ndim == 2 else dec
        quality = psnr(src[..., :channels], dec[..., :channels])
        check(quality >= 38.0, f"{fmt} (Pillow) PSNR {quality:.2f} dB")
        print(f"{fmt}: PSNR {quality:.2f} dB")
        if nvdecompress:
            subprocess.run([nvdecompress, out], capture_output=True)
            nv = np.asarray(Image.open(out[:-4] + ".tga").convert("RGB"))
            check(int(np.max(np.abs(nv[..., :channels].astype(int) - dec[..., :channels].astype(int)))) <= 1,
                  f"{fmt}: nvdecompress and Pillow decode alike")

    # The BC4 fixtures, byte for byte: a flat block, and a block of black and white only, whose
    # best pair is 255 / 0 without error (white is index 0, black index 1, rows top-down).
    grey = os.path.join(tmp, "grey.png")
    Image.new("L", (4, 4), 77).save(grey)
    out = os.path.join(tmp, "grey.dds")
    check(kvtool("--format", "bc4", grey, out).returncode == 0, "bc4 of a grey picture")
    check(dds_data(out)[1] == bytes([77, 0, 0, 0, 0, 0, 0, 0]), "flat BC4 block is the value then zeros")
    pattern = np.array([[0, 255, 255, 0], [255, 255, 0, 0], [0, 0, 0, 255], [255, 0, 255, 255]], np.uint8)
    bw = os.path.join(tmp, "bw.png")
    Image.fromarray(pattern, "L").save(bw)
    out = os.path.join(tmp, "bw.dds")
    check(kvtool("--format", "bc4", bw, out).returncode == 0, "bc4 of black and white")
    bits = 255
    for k, value in enumerate(pattern.flatten()):
        bits |= (0 if value else 1) << (16 + 3 * k)
    check(dds_data(out)[1] == struct.pack("<Q", bits), "black-and-white BC4 block")
    bgr = os.path.join(tmp, "rg.png")
    Image.new("RGB", (4, 4), (200, 30, 90)).save(bgr)
    out = os.path.join(tmp, "rg.dds")
    check(kvtool("--format", "bc5", bgr, out).returncode == 0, "bc5 of a colour")
    check(dds_data(out)[1] == bytes([200] + [0] * 7 + [30] + [0] * 7), "BC5 stores red, then green")

    # BC6H: a smooth HDR gradient, decoded by Pillow (8 bits, 0-1), mean relative error < 3 %.
    h, w = 64, 128
    y, x = np.mgrid[0:h, 0:w].astype(np.float32)
    level = 0.2 * (5.0 ** (x / (w - 1)))
    hdr = np.stack([level, level * (0.7 + 0.3 * y / (h - 1)), level * (0.9 - 0.3 * y / (h - 1))], axis=-1)
    pfm = os.path.join(tmp, "gradient.pfm")
    write_pfm(pfm, hdr)
    out = os.path.join(tmp, "gradient.dds")
    r = kvtool("--format", "bc6h", pfm, out)
    check(r.returncode == 0, f"bc6h compress: {r.stderr}")
    dec = np.asarray(Image.open(out).convert("RGB")).astype(np.float64) / 255.0
    rel = float(np.mean(np.abs(dec - hdr) / hdr))
    check(rel < 0.03, f"bc6h mean relative error {rel:.4f} < 0.03")
    check(bool(np.all(dec >= 0)), "bc6h decodes no negative values")
    print(f"bc6h: mean relative error {rel * 100:.2f} %")
    one, eight = os.path.join(tmp, "t1_bc6h.dds"), os.path.join(tmp, "t8_bc6h.dds")
    kvtool("--format", "bc6h", "--threads", "1", pfm, one)
    kvtool("--format", "bc6h", "--threads", "8", pfm, eight)
    check(open(one, "rb").read() == open(eight, "rb").read(), "bc6h: --threads 1 and 8 write the same file")

    # Orientation with a partial block row: 10 x 6 ramps open the right way up in every format.
    ramp = (np.arange(6 * 10).reshape(6, 10) * 4).astype(np.uint8)
    odd = os.path.join(tmp, "odd.png")
    Image.fromarray(np.stack([ramp, ramp, ramp], axis=-1), "RGB").save(odd)
    for fmt in ("bc4", "bc5", "bc7"):
        out = os.path.join(tmp, f"odd_{fmt}.dds")
        check(kvtool("--format", fmt, odd, out).returncode == 0, f"{fmt} of a 10 x 6 picture")
        dec = np.asarray(Image.open(out).convert("RGB")).astype(int)
        check(dec.shape[:2] == (6, 10) and int(np.max(np.abs(dec[..., 0] - ramp))) <= 8,
              f"{fmt}: 10 x 6 picture decodes the right way up: {dec[:, 0, 0]}")

    # A BC6H cube without mips, as the sky's background is stored: OpenImageIO takes it as a cube
    # (it refuses a cube map whose caps do not say the file holds several surfaces).
    cube_source, cube = os.path.join(tmp, "cube_source.dds"), os.path.join(tmp, "cube_bc6h.dds")
    r = subprocess.run([KVTOOL, "image", "pano2cube", pfm, cube_source], capture_output=True, text=True)
    check(r.returncode == 0, f"pano2cube: {r.stderr}")
    check(kvtool("--format", "bc6h", cube_source, cube).returncode == 0, "bc6h of a cube")
    if shutil.which("iinfo"):
        info = subprocess.run(["iinfo", "-v", cube], capture_output=True, text=True)
        check(info.returncode == 0 and "CubeFace" in info.stdout and "Invalid" not in info.stdout + info.stderr,
              f"iinfo opens the BC6H cube: {info.stdout.strip()} {info.stderr.strip()}")

    # Refusals: the loaded image goes to the encoder as it is.
    wide = os.path.join(tmp, "wide.png")
    Image.fromarray(np.full((8, 8), 1000, np.uint16)).save(wide)
    for fmt, path in (("bc7", wide), ("bc5", grey), ("bc6h", png), ("bc7", pfm)):
        out = os.path.join(tmp, "refused.dds")
        r = kvtool("--format", fmt, path, out)
        check(r.returncode == 1 and "block encoding failed" in r.stderr and not os.path.exists(out),
              f"{fmt} refuses {os.path.basename(path)}: {r.returncode} {r.stderr.strip()}")
    for args in (("--format", "bc3", png, "x.dds"), ("--format", "bc7", "--threads", "0", png, "x.dds"),
                 ("--format", "bc7", png, os.path.join(tmp, "x.png")),
                 ("--format", "bc7", os.path.join(tmp, "missing.png"), os.path.join(tmp, "x.dds"))):
        r = kvtool(*args)
        check(r.returncode == 1 and "kvtool: bc compress:" in r.stderr, f"bad arguments {args}: {r.stderr}")


if __name__ == "__main__":
    sys.exit(main())
