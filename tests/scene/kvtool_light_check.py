#!/usr/bin/python3
"""kvtool light verbs against an independent numpy model of the light rules.

- `light kelvin`: the 22-row table and the uniform Catmull-Rom spline, within 1e-6.
- `light pack`: a table of lights covering the three types, both shapes, one- and two-sided
  rectangles, sizes below the threshold, colour temperature, normalised and unnormalised
  brightness, every unit index 0 to 8, a rotated and scaled space matrix and a 66 m rectangle
  in millimetres: every uniform within a few float steps, the buffer bytes read back from the
  GPU word by word (floats within a few steps, halves exact where copied and within one step
  where computed, colour bytes and flags exact), the list limits and the empty list.
- `light shadow-matrix`: corners of the scene box inside [0, 1]^3 for a directional light, the
  box centre at (0.5, 0.5, z) for a spot light aimed at it with the y sign of `gpu info`'s
  "flip vertical", the inverse transform for an omni light, finite matrices for degenerate
  input.
Every GPU run is under the validation layer. Usage: kvtool_light_check.py KVTOOL
"""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
F = np.float32
failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)


def kvtool(*args):
    done = subprocess.run([KVTOOL, "light", *map(str, args)], capture_output=True, text=True)
    return done


# --- The model ------------------------------------------------------------------------------

TABLE = np.array([
    [1.0, 0.02749, 0.0], [1.0, 0.02749, 0.0], [1.0, 0.149664, 0.0], [1.0, 0.256644, 0.008095],
    [1.0, 0.372033, 0.06745], [1.0, 0.476725, 0.153601], [1.0, 0.570376, 0.259196], [1.0, 0.65348, 0.377155],
    [1.0, 0.726878, 0.501606], [1.0, 0.791543, 0.62805], [1.0, 0.848462, 0.753228], [1.0, 0.898581, 0.874905],
    [1.0, 0.942771, 0.991642], [0.906947, 0.890456, 1.0], [0.828247, 0.841838, 1.0], [0.765791, 0.801896, 1.0],
    [0.715255, 0.768579, 1.0], [0.673683, 0.740423, 1.0], [0.638992, 0.716359, 1.0], [0.609681, 0.695588, 1.0],
    [0.609681, 0.695588, 1.0], [0.609681, 0.695588, 1.0]])
METRES = [0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 0.9144, 1609.344]
DEG = F(math.pi / 180.0)


def kelvin_rgb(k):
    x = min(max((k - 1000.0) / 9000.0, 0.0), 1.0) * 18.0
    i = min(int(math.floor(x)), 18)
    t = x - i
    p0, p1, p2, p3 = TABLE[i:i + 4]
    c = p1 + t * (0.5 * (p2 - p0)) + t * t * (p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) + \
        t ** 3 * (-0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3)
    if c.max() > 1:
        c = c / c.max()
    return np.maximum(c, 0.0)


def unit_scale(k):
    return F(1.0 / (METRES[k] if 0 <= k < 8 else 1.0))


DEFAULTS = dict(transform=list(np.eye(4).ravel()), brightness=2.0, color=[1, 1, 1], useTemperature=False,
                temperature=5000.0, type=2, spotAngle=45.0, spotSharpness=4.0, spotVignette=1.0, shape=0,
                lengthX=0.0, lengthY=0.0, size=0.0, castShadows=True, twoSided=True, normalizeBrightness=True,
                gelTiling=1.0)


def full(light):
    out = dict(DEFAULTS)
    out.update(light)
    return out


def sized(v):
    return F(v) if F(v) >= F(0.0001) else F(0)


def diameter(L):
    return sized(L["size"]) if L["shape"] == 0 else F(0)


def lengths(L):
    return (sized(L["lengthX"]), sized(L["lengthY"])) if L["shape"] == 1 else (F(0), F(0))


def area(L):
    if L["shape"] == 0:
        r = F(0.5) * diameter(L)
        return F(3.1415927) * r * r
    if L["shape"] == 1:
        lx, ly = lengths(L)
        return lx * ly
    return F(0)


def color(L):
    c = np.array(L["color"], dtype=float)
    return c * kelvin_rgb(L["temperature"]) if L["useTemperature"] else c


def soften(L):
    L = dict(L)
    if L["type"] == 0:
        def s(v):
            a = 0.5 * v
            return a / (a + 2)
        if L["lengthX"] >= 0.0001:
            L["lengthX"] = s(L["lengthX"])
        if L["lengthY"] >= 0.0001:
            L["lengthY"] = s(L["lengthY"])
        if L["size"] >= 0.0001:
            L["size"] = 0.5 * s(L["size"])
    return L


def rows(m16):
    """16 floats row by row, as a matrix applied to row vectors."""
    return np.array(m16, dtype=float).reshape(4, 4)


def spot_cos(L):
    return math.cos(F(0.5) * F(L["spotAngle"]) * DEG) if L["type"] == 1 else -1.0


def raster(lights, shadows, space, units):
    n = min(len(lights), 64)
    s = float(unit_scale(units))
    out = {"uLightCount": [n], "uLightShadowCount": [min(shadows, 32)]}
    pos, lx_, ly_, col, size = [], [], [], [], []
    for L in map(full, lights[:n]):
        M = rows(L["transform"]) @ space
        directional = L["type"] == 0
        pos += list(M[2] if directional else M[3])
        lx_ += list(M[0, :3]) + [spot_cos(L)]
        ly_ += list(M[1, :3]) + [L["spotSharpness"]]
        c = L["brightness"]
        if not directional:
            c *= s * s
            if not L["normalizeBrightness"] and area(L) > 0:
                c *= float(area(L))
        col += list(color(L) * c)
        lx, ly = lengths(L)
        x, y, z = 0.5 * float(lx), 0.5 * float(ly), 0.5 * float(diameter(L))
        if directional:
            x, y, z = 0.5 * x / (x + 2), 0.5 * y / (y + 2), 0.25 * z / (z + 2)
        size += [x, y, z, spot_cos(L)]
    out.update(uLightPosition=pos, uLightX=lx_, uLightY=ly_, uLightColor=col, uLightSize=size)
    return out


def trace_uniforms(lights, weight):
    n = min(len(lights), 64)
    mask = [0, 0]
    points = 0
    for i, L in enumerate(map(full, lights[:n])):
        points += L["type"] != 0
        if area(L) > 0:
            mask[i // 32] |= 1 << (i % 32)
    w = weight / (n + 1)
    pdf = [w, (1 - w) / n if n else 1 - w]
    return {"uLightCountTotal": [n], "uLightCountPoint": [points], "uLightChoosePDF": pdf,
            "uLightAreaMask": [int(np.uint32(m).view(np.int32)) for m in mask]}


def half(v):
    v = F(v)
    if np.isnan(v):
        return 0
    bits = int(np.array(v, dtype=F).view(np.uint32))
    sign = (bits >> 16) & 0x8000
    if abs(v) >= 65504:
        return sign | 0x7BFF
    e = min(max(((bits >> 23) & 0xFF) - 112, 0), 31)
    return sign | (e << 10) | ((bits >> 13) & 0x3FF)


def perspective(fov, near, far):
    f = math.tan(fov * (math.pi / 360.0))
    m = np.zeros(16)
    m[0], m[5] = 1.0 / f, 1.0 / f
    m[10], m[11], m[14] = -far / (far - near), -1.0, -near * far / (far - near)
    return m.reshape(4, 4)


def ortho(l, r, b, t, n, f):
    m = np.zeros(16)
    m[0], m[5], m[10] = 2 / (r - l), 2 / (t - b), -1 / (f - n)
    m[12], m[13], m[14], m[15] = -(l + r) / (r - l), -(b + t) / (t - b), -n / (f - n), 1
    return m.reshape(4, 4)


def shadow_matrix(L, box, units, flip):
    T = rows(L["transform"])
    if L["type"] == 2:
        return np.linalg.inv(T)
    lo, hi = np.array(box[:3], float), np.array(box[3:], float)
    if L["type"] == 1:
        R = 0.0 if np.any(lo > hi) else 0.5 * np.linalg.norm(hi - lo)
        d = np.linalg.norm(0.5 * (lo + hi) - T[3, :3])
        far = min(math.sqrt(255.0 * max(L["brightness"], 0.0)) * float(unit_scale(units)), 2 * (R + d))
        r = 0.5 * float(diameter(L))
        near = max(0.001 * far, r)
        if not far > near:
            near = max(r, 0.001)
            far = 2 * near
        proj = perspective(min(max(L["spotAngle"], 0.001), 179.999), near, far)
        view = np.linalg.inv(T)
    else:
        B = np.zeros((2, 3))
        for j in range(3):
            a = T[j, :3]
            B[0, j] = np.sum(np.minimum(a * lo, a * hi))
            B[1, j] = np.sum(np.maximum(a * lo, a * hi))
            w = (B[1, j] - B[0, j]) / 1024.0
            B[0, j] -= w
            B[1, j] += w
            if not B[1, j] > B[0, j]:
                B[0, j] -= 0.0005
                B[1, j] += 0.0005
        m = 2 * np.abs(B).max()
        proj = ortho(B[0, 0], B[1, 0], B[0, 1], B[1, 1], m - B[0, 2], m - B[1, 2])
        eye = T.copy()
        eye[3, :3] = m * T[2, :3]
        eye[3, 3] = 1
        view = np.linalg.inv(eye)
    bias = np.array([[0.5, 0, 0, 0], [0, -0.5 if flip else 0.5, 0, 0], [0, 0, 0.5, 0], [0.5, 0.5, 0.5, 1]])
    return view @ proj @ bias


def trace_records(lights, space, box, units, flip):
    """Expected data words (as ('f', value) or ('h', low, high, exact) or ('u', value)) and projections."""
    data, projections = [], []
    s = float(unit_scale(units))
    for raw in map(full, lights[:64]):
        L = soften(raw)
        M = rows(L["transform"]) @ space
        P = shadow_matrix(L, box, units, flip).ravel().copy()
        if L["type"] == 1:
            P[2], P[6], P[10], P[14] = min(max(L["spotVignette"], 0), 1), 0, 0, 0
        projections.append(P)
        directional = L["type"] == 0
        lx, ly = lengths(L)
        c = color(L)
        byte = [int(F(min(max(v, 0.0), 1.0)) * F(255)) for v in c]
        flags = byte[2] | byte[1] << 8 | byte[0] << 16 | (1 << 24 if L["castShadows"] else 0)
        intensity = F(L["brightness"]) / F(255)
        if not directional:
            intensity *= F(s) * F(s)
        if (L["normalizeBrightness"] or directional) and area(L) > 0:
            intensity /= area(L)
        if L["type"] == 1:
            spot = ("h", max(0.0001, abs(math.sin(F(0.5) * F(L["spotAngle"]) * DEG))), max(0.0, L["spotSharpness"]),
                    False)
        else:
            one_sided = L["shape"] == 1 and not L["twoSided"] and area(L) != 0
            spot = ("h", -1.0, 1.0 if one_sided else -1.0, True)
        record = [("f", v) for v in (M[2, :3] if directional else M[3, :3])]
        record += [("h", 0.5 * float(diameter(L)), L["gelTiling"], True), ("h", ly, lx, True),
                   ("h", M[0, 0], M[0, 1], False), ("h", M[1, 0], M[1, 1], False), ("h", M[0, 2], M[1, 2], False),
                   ("u", flags), ("f", intensity), spot, ("u", 0xFFFFFFFF)]
        data.append(record)
    return data, projections


def close(got, want, what, rtol=2e-5, atol=2e-6):
    got, want = np.asarray(got, float), np.asarray(want, float)
    ok = got.shape == want.shape and np.all(np.abs(got - want) <= atol + rtol * np.abs(want))
    check(ok, f"{what}: got {got.ravel()[:12]}, want {want.ravel()[:12]}")


def half_close(got, want, exact):
    return got == want if exact else abs(got - want) <= 1 and (got ^ want) & 0x8000 == 0


# --- Runs -----------------------------------------------------------------------------------

def pack(tmp, lights, space=None, box=(0, 0, 0, 0, 0, 0), units=2, shadows=0, weight=0.5):
    path = os.path.join(tmp, "lights.json")
    with open(path, "w") as f:
        json.dump(lights, f)
    data, proj = os.path.join(tmp, "data.bin"), os.path.join(tmp, "proj.bin")
    args = ["pack", path, "--box", ",".join(map(repr, box)), "--units", units, "--shadows", shadows,
            "--sky-weight", repr(weight), "--data", data, "--projections", proj, "--validate"]
    if space is not None:
        args += ["--space", ",".join(repr(float(v)) for v in space.ravel())]
    done = kvtool(*args)
    check(done.returncode == 0, f"pack exit {done.returncode}: {done.stderr[-800:]}")
    if done.returncode != 0:
        return None
    values = {}
    lines = done.stdout.strip().splitlines()
    for line in lines[:-1]:
        words = line.split()
        values[words[0]] = [float(w) for w in words[1:]]
    with open(data, "rb") as f:
        data_bytes = f.read()
    with open(proj, "rb") as f:
        proj_bytes = f.read()
    return values, lines[-1], data_bytes, proj_bytes


def flip_vertical():
    done = subprocess.run([KVTOOL, "gpu", "info"], capture_output=True, text=True)
    for line in done.stdout.splitlines():
        if line.startswith("flip vertical:"):
            return line.split(":")[1].strip() in ("yes", "true")
    check(False, "gpu info prints no flip vertical line")
    return True


def compare_pack(tmp, what, lights, space=np.eye(4), box=(0, 0, 0, 0, 0, 0), units=2, shadows=0, weight=0.5,
                 flip=True):
    got = pack(tmp, lights, space, box, units, shadows, weight)
    if got is None:
        return None
    values, last, data_bytes, proj_bytes = got
    n = min(len(lights), 64)
    check(last == f"lights={n}", f"{what}: last line {last}")
    want = raster(lights, shadows, space, units)
    want.update(trace_uniforms(lights, weight))
    order = ["uLightCount", "uLightShadowCount", "uLightPosition", "uLightX", "uLightY", "uLightColor", "uLightSize",
             "uLightCountTotal", "uLightCountPoint", "uLightChoosePDF", "uLightAreaMask"]
    check(list(values) == order, f"{what}: uniform order {list(values)}")
    for name in order:
        if name in values:
            close(values[name], want[name], f"{what} {name}")
    check(len(data_bytes) == 48 * n and len(proj_bytes) == 64 * n,
          f"{what}: read back {len(data_bytes)} and {len(proj_bytes)} bytes for {n} lights")
    records, projections = trace_records(lights, space, box, units, flip)
    for i in range(min(n, len(data_bytes) // 48)):
        words = struct.unpack_from("<12I", data_bytes, 48 * i)
        for j, expected in enumerate(records[i]):
            word = words[j]
            if expected[0] == "f":
                value = struct.unpack("<f", struct.pack("<I", word))[0]
                close([value], [expected[1]], f"{what} light {i} word {j}")
            elif expected[0] == "u":
                check(word == expected[1], f"{what} light {i} word {j}: {word:#x}, want {expected[1]:#x}")
            else:
                lo, hi = half(expected[1]), half(expected[2])
                ok = half_close(word & 0xFFFF, lo, expected[3]) and half_close(word >> 16, hi, expected[3])
                check(ok, f"{what} light {i} word {j}: {word:#010x}, want {hi:04x}{lo:04x}")
        got_p = np.frombuffer(proj_bytes[64 * i:64 * i + 64], dtype="<f4")
        close(got_p, projections[i], f"{what} light {i} projection", rtol=1e-4, atol=1e-5)
    return values


def main():
    # kelvinToRgb.
    temps = [500, 1000, 1250, 3333, 5000, 6600, 9999, 10000, 20000]
    done = kvtool("kelvin", *temps)
    check(done.returncode == 0, f"kelvin: {done.stderr}")
    got = np.array([[float(v) for v in line.split()] for line in done.stdout.strip().splitlines()])
    want = np.array([kelvin_rgb(t) for t in temps])
    check(got.shape == want.shape and np.abs(got - want).max() <= 1e-6, f"kelvin: {got} vs {want}")
    for t, row in ((500, [1, 0.02749, 0]), (1000, [1, 0.02749, 0]), (10000, [0.609681, 0.695588, 1]),
                   (20000, [0.609681, 0.695588, 1])):
        check(np.abs(got[temps.index(t)] - row).max() <= 1e-6, f"kelvin {t}: {got[temps.index(t)]}")

    flip = flip_vertical()
    angle = math.radians(30)
    rot = np.array([[math.cos(angle), math.sin(angle), 0, 0], [-math.sin(angle), math.cos(angle), 0, 0],
                    [0, 0, 1, 0], [0, 0, 0, 1]])

    def placed(position, axes=np.eye(3)):
        T = np.eye(4)
        T[:3, :3] = axes
        T[3, :3] = position
        return list(T.ravel())

    tilted = np.array([[1, 0, 0], [0, math.cos(0.4), math.sin(0.4)], [0, -math.sin(0.4), math.cos(0.4)]])
    lights = [
        {},
        {"type": 0, "size": 2.0, "transform": placed([0, 0, 0], tilted)},
        {"type": 0, "shape": 1, "lengthX": 3.0, "lengthY": 0.5},
        {"type": 0, "size": 0.00005, "brightness": 7.5},
        {"type": 1, "spotAngle": 60, "spotSharpness": 2.5, "spotVignette": 0.3, "transform": placed([1, 2, 3])},
        {"type": 1, "size": 0.4, "spotAngle": 20, "spotVignette": 1.7, "brightness": 40,
         "transform": placed([-2, 1, 5], tilted)},
        {"type": 1, "shape": 1, "lengthX": 1, "lengthY": 2, "twoSided": False, "spotSharpness": -3},
        {"type": 2, "size": 0.5, "color": [0.2, 0.7, 1.4], "normalizeBrightness": False},
        {"type": 2, "size": 0.5, "useTemperature": True, "temperature": 3200},
        {"type": 2, "shape": 1, "lengthX": 0.5, "lengthY": 0.25, "twoSided": False, "normalizeBrightness": False},
        {"type": 2, "shape": 1, "lengthX": 0.5, "lengthY": 0.25, "twoSided": True},
        {"type": 2, "shape": 1, "lengthX": 0.00005, "lengthY": 4, "twoSided": False, "normalizeBrightness": False},
        {"type": 2, "shape": 1, "size": 3.0, "lengthX": 2, "lengthY": 2},
        {"type": 2, "shape": 0, "lengthX": 2, "lengthY": 2, "size": 0},
        {"type": 2, "shape": 1, "lengthX": 66000, "lengthY": 1000, "brightness": 3, "twoSided": False,
         "transform": placed([100, 2000, -300])},
        {"type": 1, "useTemperature": True, "temperature": 9000, "color": [1, 0.5, -0.25], "castShadows": False,
         "gelTiling": 3.5, "transform": placed([0, 5, 0])},
        {"type": 2, "color": [2.0, 0.5, 0.1], "brightness": 0.0},
        {"type": 0, "shape": 1, "lengthX": 100, "lengthY": 0.2, "useTemperature": True, "temperature": 12000},
        {"type": 2, "size": 1e-3, "transform": placed([0.5, -0.5, 0.25], tilted.T)},
        {"type": 1, "spotAngle": 179.0, "transform": placed([3, 3, 3])},
    ]
    space = rot @ np.diag([2.0, 2.0, 2.0, 1.0])
    space[3, :3] = [1, -2, 0.5]
    box = (-1.5, -1, -2, 2, 3, 1)
    with tempfile.TemporaryDirectory() as tmp:
        for units in range(9):
            compare_pack(tmp, f"table units {units}", lights, space, box, units, shadows=3, weight=0.25, flip=flip)
        # The 66 m rectangle in millimetres: its lengths pack as the largest half, never infinity.
        got = pack(tmp, [lights[14]], None, box, 0)
        if got:
            word = struct.unpack_from("<I", got[2], 16)[0]
            check((word >> 16) == 0x7BFF, f"66 m rectangle: lengthX packs as {word >> 16:#06x}, want 0x7bff")
        # Limits: 70 lights bind 64 and pack 64; a shadow count of 40 binds 32.
        many = [{"type": i % 3, "size": 0.1 * (i % 5), "transform": placed([i, 0, 0])} for i in range(70)]
        values = compare_pack(tmp, "70 lights", many, np.eye(4), box, 2, shadows=40, weight=0.5, flip=flip)
        if values:
            check(values["uLightCount"] == [64] and values["uLightShadowCount"] == [32],
                  f"70 lights: {values['uLightCount']} {values['uLightShadowCount']}")
        # The empty list: both counts 0, nothing uploaded, the whole choice on the sky.
        values = compare_pack(tmp, "empty", [], weight=0.3, flip=flip)
        if values:
            check(values["uLightCountTotal"] == [0] and values["uLightCount"] == [0], "empty list counts")
            close(values["uLightChoosePDF"], [0.3, 0.7], "empty list choose PDF")

        # Shadow matrices.
        def shadow(light, box_text, units=2):
            path = os.path.join(tmp, "one.json")
            with open(path, "w") as f:
                json.dump([light], f)
            done = kvtool("shadow-matrix", path, "--box", box_text, "--units", units, "--validate")
            check(done.returncode == 0, f"shadow-matrix: {done.stderr[-500:]}")
            if done.returncode != 0:
                return None
            return np.array([[float(v) for v in line.split()] for line in done.stdout.strip().splitlines()])

        def to_texture(M, p):
            v = np.append(np.asarray(p, float), 1.0) @ M
            return v[:3] / v[3]

        lo, hi = np.array(box[:3]), np.array(box[3:])
        box_text = ",".join(map(repr, box))
        sun = {"type": 0, "transform": placed([5, 5, 5], tilted)}
        M = shadow(sun, box_text)
        if M is not None:
            corners = [[(lo, hi)[(c >> k) & 1][k] for k in range(3)] for c in range(8)]
            inside = all(np.all((to_texture(M, c) >= -1e-6) & (to_texture(M, c) <= 1 + 1e-6)) for c in corners)
            check(inside, f"directional: corners {[to_texture(M, c) for c in corners]}")
            close(M, shadow_matrix(full(sun), box, 2, flip), "directional matrix", rtol=1e-4, atol=1e-5)
        centre = 0.5 * (lo + hi)
        position = np.array([4.0, 3.0, 5.0])
        z_axis = (position - centre) / np.linalg.norm(position - centre)
        x_axis = np.cross([0, 1, 0], z_axis)
        x_axis /= np.linalg.norm(x_axis)
        y_axis = np.cross(z_axis, x_axis)
        spot = {"type": 1, "brightness": 10, "spotAngle": 50, "transform": placed(position, np.array([x_axis, y_axis, z_axis]))}
        M = shadow(spot, box_text)
        if M is not None:
            t = to_texture(M, centre)
            check(abs(t[0] - 0.5) < 1e-5 and abs(t[1] - 0.5) < 1e-5 and 0 < t[2] < 1, f"spot centre maps to {t}")
            above = to_texture(M, centre + 0.3 * y_axis)
            check((above[1] < 0.5) == flip, f"spot: a point above the centre maps to y {above[1]} (flip {flip})")
            close(M, shadow_matrix(full(spot), box, 2, flip), "spot matrix", rtol=1e-4, atol=1e-5)
        omni = {"type": 2, "transform": placed([1, -2, 3], tilted)}
        M = shadow(omni, box_text)
        if M is not None:
            close(M, np.linalg.inv(rows(omni["transform"])), "omni matrix", rtol=1e-5, atol=1e-5)
        for what, light, text in (("spot of brightness 0", {"type": 1, "brightness": 0}, box_text),
                                  ("spot with an empty box at the light", {"type": 1}, "0,0,0,0,0,0"),
                                  ("directional over an empty box", {"type": 0}, "0,0,0,0,0,0"),
                                  ("directional over a flat box", {"type": 0}, "-1,-1,0,1,1,0")):
            M = shadow(light, text)
            if M is not None:
                check(np.all(np.isfinite(M)), f"{what}: {M}")

        # Bad input gets a message, not a crash.
        bad = os.path.join(tmp, "bad.json")
        for text in ('{"type": 1}', '[{"typo": 1}]', '[{"size": "big"}]', '[{"transform": [1, 2]}]', "[1"):
            with open(bad, "w") as f:
                f.write(text)
            done = kvtool("pack", bad)
            check(done.returncode == 1 and "kvtool: light" in done.stderr, f"bad input {text}: {done.stderr}")

    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    for f in failures[:40]:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
