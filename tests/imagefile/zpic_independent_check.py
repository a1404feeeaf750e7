#!/usr/bin/python3
"""ZPIC files checked by a reader that shares no code with the program.

For every ZPIC pixel code, a cube with mips, a 3-D image with mips and BC4-BC7 data, this
script writes a DDS file of random bytes by hand and converts it to A.zpic with kvtool. The ZPIC
file is walked here: header, chunk by chunk, zstd frames (python3-zstandard), the byte-plane
filters undone; the recovered levels must equal the random bytes the DDS file was made from
(rows bottom-up, as images keep them). Then
    kvtool image convert A.dds A1.dds      (the same picture as our DDS writer lays it out)
    kvtool image convert A1.dds A.zpic
    kvtool image convert A.zpic B.dds
must give A1.dds and B.dds byte for byte equal; for RG16, which our DDS writer widens, A.zpic
converted to B.zpic must equal A.zpic instead.

Run with Debian's python3: python3 zpic_independent_check.py path/to/kvtool
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import zstandard
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

# name: (ZPIC code, DXGI format, bits per pixel, block compressed)
FORMATS = {
    "BGRA8": (0x0104, 87, 32, False),
    "RGBA16": (0x0204, 11, 64, False),
    "RGBA_FLOAT32": (0x0304, 2, 128, False),
    "BC4": (0x0004, 80, 4, True),
    "BC5": (0x0005, 83, 8, True),
    "BC6H": (0x0006, 95, 8, True),
    "BC7": (0x0007, 98, 8, True),
    "R8": (0x0101, 61, 8, False),
    "R16": (0x0201, 56, 16, False),
    "RG8": (0x0102, 49, 16, False),
    "RG16": (0x0202, 35, 32, False),
    "R_FLOAT32": (0x0301, 41, 32, False),
    "RG_FLOAT32": (0x0302, 16, 64, False),
}
# Formats the program's DDS writer does not store as they are (it widens them).
DDS_WRITER_LACKS = {"RG16"}
CODE_BYTES = {0x0104: 4, 0x0204: 8, 0x0304: 16, 0x0101: 1, 0x0201: 2, 0x0102: 2, 0x0202: 4, 0x0301: 4,
              0x0302: 8}
BLOCK_BITS = {0x0004: 4, 0x0005: 8, 0x0006: 8, 0x0007: 8}


def level_sizes(width, height, depth, mips, blocks):
    """(width, height, depth) of each level as stored: halving, at least 1, blocks rounded to 4."""
    sizes = []
    for m in range(mips):
        w, h, d = max(width >> m, 1), max(height >> m, 1), max(depth >> m, 1)
        if blocks:
            w, h = (w + 3) // 4 * 4, (h + 3) // 4 * 4
        sizes.append((w, h, d))
    return sizes


def full_chain(width, height, depth):
    return max(width, height, depth).bit_length()


def write_dds(path, fmt, width, height, depth, layers, mips, rng, smooth=False):
    """A DDS with a DX10 header and random (or smoothly varying) level bytes; returns the levels
    in file order."""
    code, dxgi, bits, blocks = FORMATS[fmt]
    flags = 0x1007 | (0x20000 if mips > 1 else 0) | (0x800000 if depth > 1 else 0)
    caps = 0x1000 | (0x400008 if mips > 1 else 0) | (0x8 if depth > 1 else 0)
    caps2 = (0xFE00 if layers == 6 else 0) | (0x200000 if depth > 1 else 0)
    header = struct.pack("<4s7I44x", b"DDS ", 124, flags, height, width, 0, depth if depth > 1 else 0, mips)
    header += struct.pack("<2I4s5I", 32, 0x4, b"DX10", 0, 0, 0, 0, 0)
    header += struct.pack("<4I4x", caps, caps2, 0, 0)
    header += struct.pack("<5I", dxgi, 4 if depth > 1 else 3, 4 if layers == 6 else 0, 1, 0)
    assert len(header) == 148
    levels = []
    for _ in range(layers):
        for (w, h, d) in level_sizes(width, height, depth, mips, blocks):
            size = w * h * d * bits // 8
            if fmt in ("RGBA_FLOAT32", "R_FLOAT32", "RG_FLOAT32"):
                # Finite floats, so nothing is a NaN whose payload a conversion might touch.
                data = rng.uniform(-100.0, 100.0, size // 4).astype("<f4").tobytes()
            elif smooth:
                index = np.arange(size, dtype=np.int64)
                data = ((index // 3 + (index // (w * bits // 8)) * 2 + rng.integers(0, 3, size)) % 256).astype(
                    np.uint8).tobytes()
            else:
                data = rng.integers(0, 256, size, dtype=np.uint8).tobytes()
            levels.append((w, h, d, data, max(height >> (len(levels) % mips), 1)))
    with open(path, "wb") as f:
        f.write(header)
        for level in levels:
            f.write(level[3])
    return levels


def flip_bc4_block(block, valid):
    """Turns an 8-byte BC4 block upside down: endpoints stay, the 12-bit index rows that hold
    texels (all four, or the level's height when it is below 4) reverse."""
    bits = int.from_bytes(block[2:8], "little")
    rows = [(bits >> (12 * r)) & 0xFFF for r in range(4)]
    rows[:valid] = rows[:valid][::-1]
    flipped = sum(rows[r] << (12 * r) for r in range(4))
    return block[:2] + flipped.to_bytes(6, "little")


def image_order(fmt, w, h, d, data, true_height):
    """The bytes of a DDS level as the image keeps them: rows (or block rows) bottom-up."""
    code, _, bits, blocks = FORMATS[fmt]
    out = bytearray()
    if blocks:
        if fmt in ("BC6H", "BC7"):
            return bytes(data)  # these blocks cannot be flipped and stay in file order
        block_bytes = 8 if fmt == "BC4" else 16
        row = (w // 4) * block_bytes
        slice_bytes = row * (h // 4)
        for z in range(d):
            s = data[z * slice_bytes:(z + 1) * slice_bytes]
            for r in reversed(range(h // 4)):
                blocks_row = s[r * row:(r + 1) * row]
                for b in range(0, row, block_bytes):
                    block = blocks_row[b:b + block_bytes]
                    valid = min(true_height, 4)
                    if fmt == "BC4":
                        out += flip_bc4_block(block, valid)
                    else:
                        out += flip_bc4_block(block[:8], valid) + flip_bc4_block(block[8:], valid)
        return bytes(out)
    row = w * bits // 8
    for z in range(d):
        s = data[z * row * h:(z + 1) * row * h]
        for r in reversed(range(h)):
            out += s[r * row:(r + 1) * row]
    return bytes(out)


def unfilter(filt, planes, slice_buf, width, first, rows, nbytes):
    """Undoes filter 1 or 2 of a band into slice_buf (a bytearray of the depth slice)."""
    n = width * rows
    p = np.frombuffer(planes, dtype=np.uint8).reshape(nbytes, n)
    if filt == 1:
        values = np.cumsum(p, axis=1, dtype=np.uint8)  # running sum per plane, modulo 256
        band = values.T.reshape(-1)
        start = first * width * nbytes
        slice_buf[start:start + len(band)] = band.tobytes()
        return
    # Filter 2: value = plane byte + floor((below + left) / 2), pixel by pixel.
    left = np.zeros(nbytes, dtype=np.int32)
    for r in range(rows):
        y = first + r
        row_start = y * width * nbytes
        below = (np.frombuffer(bytes(slice_buf[row_start - width * nbytes:row_start]), dtype=np.uint8)
                 .reshape(width, nbytes).astype(np.int32) if y > 0 else np.zeros((width, nbytes), np.int32))
        out = np.zeros((width, nbytes), dtype=np.int32)
        for x in range(width):
            v = (p[:, r * width + x].astype(np.int32) + ((below[x] + left) >> 1)) & 0xFF
            out[x] = v
            left = v
        slice_buf[row_start:row_start + width * nbytes] = out.astype(np.uint8).tobytes()


def read_zpic(path):
    """Returns (header fields, [level bytes in file order]) of a ZPIC file."""
    with open(path, "rb") as f:
        data = f.read()
    magic, version, code, width, height, depth, layers, mips, rows_per_chunk = struct.unpack_from(
        "<4sHHIIIHHI", data, 0)
    assert magic == b"ZPIC", magic
    assert version >= 256, version
    mips &= 0xFF
    if mips != 1:
        mips = min(mips, full_chain(width, height, depth)) if mips else full_chain(width, height, depth)
    blocks = code in BLOCK_BITS
    bits = BLOCK_BITS[code] if blocks else CODE_BYTES[code] * 8
    nbytes = 0 if blocks else CODE_BYTES[code]
    at = 28
    decompressor = zstandard.ZstdDecompressor()
    levels = []
    for _ in range(layers):
        for (w, h, d) in level_sizes(width, height, depth, mips, blocks):
            row_bytes = w * bits // 8
            level = bytearray()
            for _ in range(d):
                slice_buf = bytearray(row_bytes * h)
                for first in range(0, h, rows_per_chunk):
                    rows = min(rows_per_chunk, h - first)
                    band_bytes = rows * row_bytes
                    payload_size, filt, compression = struct.unpack_from("<IBB", data, at)
                    payload = data[at + 6:at + 6 + payload_size]
                    at += 6 + payload_size
                    start = first * row_bytes
                    if compression != 1:
                        assert payload_size == band_bytes
                        slice_buf[start:start + band_bytes] = payload
                        continue
                    band = decompressor.decompress(payload, max_output_size=band_bytes)
                    assert len(band) == band_bytes, (len(band), band_bytes)
                    if blocks or filt not in (1, 2):
                        slice_buf[start:start + band_bytes] = band
                    else:
                        unfilter(filt, band, slice_buf, w, first, rows, nbytes)
                level += slice_buf
            levels.append(bytes(level))
    assert at == len(data), "nothing follows the last chunk"
    return (code, width, height, depth, layers, mips, rows_per_chunk), levels


def run(kvtool, *args):
    result = kvtoolserver.run([kvtool, *args], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"kvtool {' '.join(args)} failed:\n{result.stdout}\n{result.stderr}")


def main():
    kvtool = sys.argv[1]
    rng = np.random.default_rng(2024)
    noise, smooth = False, True
    cases = [(fmt, 36, 20, 1, 1, full_chain(36, 20, 1), noise) for fmt in FORMATS if not FORMATS[fmt][3]]
    cases += [(fmt, 36, 20, 1, 1, full_chain(36, 20, 1), smooth) for fmt in FORMATS if not FORMATS[fmt][3]]
    cases += [(fmt, 4096, 8, 1, 1, full_chain(4096, 8, 1), noise) for fmt in ("BC4", "BC5", "BC6H", "BC7")]
    cases += [("BGRA8", 16, 16, 1, 6, 5, smooth), ("BC7", 32, 32, 1, 6, 6, noise), ("RGBA16", 16, 8, 4, 1, 5, smooth),
              ("BC4", 64, 16, 4, 1, 3, noise),
              # several bands a slice: the average filter looks into the band below
              ("R8", 300, 2000, 1, 1, 1, smooth), ("RG16", 2048, 600, 1, 1, 1, smooth)]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for fmt, width, height, depth, layers, mips, kind in cases:
            name = f"{fmt} {width}x{height}x{depth} layers {layers} mips {mips} {'smooth' if kind else 'noise'}"
            a = os.path.join(folder, "a.dds")
            a1 = os.path.join(folder, "a1.dds")
            z = os.path.join(folder, "a.zpic")
            b = os.path.join(folder, "b.dds")
            levels = write_dds(a, fmt, width, height, depth, layers, mips, rng, kind)
            try:
                run(kvtool, "image", "convert", a, z)
                header, read = read_zpic(z)
                assert header[0] == FORMATS[fmt][0], f"code {header[0]:#x}"
                assert header[1:6] == (width, height, depth, layers, mips), header
                assert len(read) == len(levels)
                for i, (level, got) in enumerate(zip(levels, read)):
                    assert got == image_order(fmt, *level), f"level {i} differs"
                if fmt in DDS_WRITER_LACKS:
                    # Our DDS writer stores this format widened; ZPIC to ZPIC must be exact.
                    b = os.path.join(folder, "b.zpic")
                    run(kvtool, "image", "convert", z, b)
                    first = z
                else:
                    run(kvtool, "image", "convert", a, a1)
                    run(kvtool, "image", "convert", a1, z)
                    run(kvtool, "image", "convert", z, b)
                    first = a1
                with open(first, "rb") as f1, open(b, "rb") as f2:
                    assert f1.read() == f2.read(), f"{os.path.basename(b)} differs from {os.path.basename(first)}"
                print(f"ok   {name} (rows per chunk {header[6]})")
            except AssertionError as error:
                failures += 1
                print(f"FAIL {name}: {error}")
    if failures:
        print(f"{failures} case(s) failed")
        return 1
    print("all ZPIC cases agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
