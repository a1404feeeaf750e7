"""The light bake's fixture, shared by its check and its benchmark: a white Lambert quad in z = 0
(the source and the destination) under one hard directional light at 45 degrees, and a blocker
above it facing down."""
import os

import numpy as np

TOWARDS_LIGHT = np.array([1.0, 0.0, 1.0]) / np.sqrt(2.0)
WHITE_TEXT = ("@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 1 1\n@End\n\n"
              "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")


def quad_obj(path, x0, x1, y0, y1, z, material, down=False):
    lines = ["v %r %r %r" % (x0, y0, z), "v %r %r %r" % (x1, y0, z), "v %r %r %r" % (x1, y1, z),
             "v %r %r %r" % (x0, y1, z), "vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1", "vn 0 0 %d" % (-1 if down else 1)]
    if material:
        lines.append("usemtl " + material)
    faces = [(1, 3, 2), (1, 4, 3)] if down else [(1, 2, 3), (1, 3, 4)]
    lines += ["f " + " ".join("%d/%d/1" % (i, i) for i in face) for face in faces]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def write_fixture(folder):
    """The OBJ files and the material in folder: (high, low, blocker, white material)."""
    high = quad_obj(os.path.join(folder, "high.obj"), 0, 1, 0, 1, 0.0, "White")
    low = quad_obj(os.path.join(folder, "low.obj"), 0, 1, 0, 1, 0.0, None)
    # At height 0.3 over x 0.5..0.7, y 0.2..0.5: its shadow falls 0.3 towards -x.
    blocker = quad_obj(os.path.join(folder, "blocker.obj"), 0.5, 0.7, 0.2, 0.5, 0.3, "White", down=True)
    white = os.path.join(folder, "white.mat")
    with open(white, "w") as f:
        f.write(WHITE_TEXT)
    return high, low, blocker, white


def scene_lines(high, low, blocker, output, size):
    """A scene run script: no sky light, the light, the baker's one group (blocker None: none)."""
    z = TOWARDS_LIGHT
    x = np.cross([0.0, 1.0, 0.0], z)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    matrix = list(x) + [0] + list(y) + [0] + list(z) + [0] + [0, 0, 0, 1]
    group = "Scene/Baker/Bake Group"
    lines = ["set Sky brightness 0", "add LITO Sun", "set Sun type 0", "set Sun size 0",
             "call setWorldTransform Sun " + " ".join("%.7f" % v for v in matrix),
             "add BAKO Baker", 'call addGroup "Scene/Baker"', 'mesh HighMesh "%s" "%s/High"' % (high, group)]
    if blocker:
        lines.append('mesh Blocker "%s" "%s/High"' % (blocker, group))
    lines += ['mesh LowMesh "%s" "%s/Low"' % (low, group), 'set "Scene/Baker" opath "%s"' % output,
              'set "Scene/Baker" owidth %d' % size, 'set "Scene/Baker" oheight %d' % size]
    return lines
