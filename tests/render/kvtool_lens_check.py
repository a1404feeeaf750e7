"""kvtool render lens: the lens flare's surface records, bounce list and ghost list as printed.

Checks the printed form line by line and the lens's own rules: each vertex z is the next one's
plus the surface's thickness, the centre of curvature lies one radius before the vertex, the
medium in front of a surface is the one behind the previous surface, and the bounce list holds
every pair of reflecting surfaces once in its fixed order.
"""
import subprocess
import sys

THICKNESS = [2.3, 13, 2.1, 1, 4.4, 53.142, 1.6, 8.6, 1.6, 7.063, 3.6, 0.1, 6, 1.532, 2.8, 2.2, 1.45, 2.5, 1.4,
             2.6, 16.889, 1.4, 7.3, 0.1, 7, 5.2, 2, 39.683, 5]


def main(kvtool):
    out = subprocess.run([kvtool, "render", "lens"], capture_output=True, text=True, check=True).stdout
    lines = out.strip().split("\n")
    assert len(lines) == 29 + 352 + 2, len(lines)
    interfaces = []
    for i, line in enumerate(lines[:29]):
        words = line.split()
        assert words[:2] == ["interface", str(i)], line
        keys = [w.split("=")[0] for w in words[2:]]
        assert keys == ["z", "centre", "front", "behind", "radius", "aperture", "coating", "flat"], line
        interfaces.append({w.split("=")[0]: float(w.split("=")[1]) for w in words[2:]})
    for i, s in enumerate(interfaces):
        expected_z = sum(THICKNESS[i:])
        assert abs(s["z"] - expected_z) < 1e-3, (i, s["z"], expected_z)
        assert abs(s["centre"] - (s["z"] - s["radius"])) < 1e-3, (i, s)
        assert s["front"] == (interfaces[i - 1]["behind"] if i else 1.0), i
        assert s["flat"] == (1 if i in (14, 28) else 0), i
    assert (interfaces[28]["z"], interfaces[28]["centre"]) == (5.0, 5.0)
    assert interfaces[27]["z"] == 44.683 and interfaces[27]["front"] == 1.80454
    assert interfaces[0]["coating"] == 5.3e-05 and interfaces[14]["aperture"] == 7

    pairs = [(first, second) for first in range(1, 27) for second in range(first + 1, 28)] + [(27, 28)]
    for i, line in enumerate(lines[29:29 + 352]):
        first, second = pairs[i]
        assert line == "bounce %d 0x%08X" % (i, (second << 16) | first), line
    assert lines[29] == "bounce 0 0x00020001" and lines[29 + 25] == "bounce 25 0x001B0001"
    assert lines[29 + 26] == "bounce 26 0x00030002" and lines[29 + 351] == "bounce 351 0x001C001B"
    assert lines[-2] == ("ghosts 12,13,14,61,62,63,84,85,106,109,121,122,127,143,145,187,210,231,241,246,247,253,"
                         "260,261,262,266,269,271,323,349"), lines[-2]
    assert lines[-1] == "bounces=352", lines[-1]

    bad = subprocess.run([kvtool, "render", "lens", "extra"], capture_output=True, text=True)
    assert bad.returncode == 1 and "usage: render lens" in bad.stderr and not bad.stdout, bad
    print("render lens agrees")


if __name__ == "__main__":
    main(sys.argv[1])
