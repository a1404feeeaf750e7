#!/usr/bin/env python3
"""kvtool gui run's guide commands in a scene viewport: a box previewed with a one-colour map
shows that colour (as render post gives it back through an empty preset) on every box pixel and
asks for the depth pass; a preview naming only a hidden box draws nothing and asks for none;
"preview none" restores the frame. The drag guide asks for the depth pass while a payload and a
texture are under way but, without a texture project, draws nothing; "dragguide none" ends both.

usage: check_gui_guides.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvguiguides")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write

CORNERS = [(-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 1, -0.5), (-0.5, 1, -0.5),
           (-0.5, 0, 0.5), (0.5, 0, 0.5), (0.5, 1, 0.5), (-0.5, 1, 0.5)]
FACES = [(0, 3, 2), (0, 2, 1), (4, 5, 6), (4, 6, 7), (0, 4, 7), (0, 7, 3),
         (1, 2, 6), (1, 6, 5), (3, 7, 6), (3, 6, 2), (0, 1, 5), (0, 5, 4)]
BOX_OBJ = write("box.obj", "".join("v %r %r %r\n" % v for v in CORNERS) + "vt 0.5 0.5\nusemtl Grey\n" +
                "".join("f %d/1 %d/1 %d/1\n" % (a + 1, b + 1, c + 1) for a, b, c in FACES))
GREY = write("grey.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                         "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n")
SCENE = os.path.join(TMP, "scene.qxscene")
lines = ["new", "mesh B " + BOX_OBJ, "add LITO Sun", "set Sun type 0", "set Sun rotation -60 210 0",
         "set \"Main Camera\" translation 0.5 1.5 4", "save " + SCENE]
done = subprocess.run([KVTOOL, "scene", "run", write("scene.txt", "\n".join(lines) + "\n")], capture_output=True,
                      text=True, timeout=300)
if done.returncode != 0:
    raise SystemExit("scene run failed:\n" + done.stderr[-3000:])
COLOUR = (200, 60, 30)
MAP = os.path.join(TMP, "map.png")
Image.new("RGB", (64, 64), COLOUR).save(MAP)
posted = os.path.join(TMP, "posted.png")
subprocess.run([KVTOOL, "render", "post", MAP, "-o", posted, "--preset", write("empty.qxpost", "")], check=True,
               capture_output=True)
WANT = np.asarray(Image.open(posted).convert("RGB")).astype(np.int64)[32, 32]


def gui(name, body):
    script = write(name + ".kvs", "main 400 300\nscene %s --material Grey=%s\nviewports vps size 160 120\nshow vps\n"
                                  "viewopt viewport1 antiAliasing 0\n%s\n" % (SCENE, GREY, body))
    r = subprocess.run([KVTOOL, "gui", "run", script, "--out", TMP], capture_output=True, text=True, timeout=900)
    if r.returncode != 0 or not r.stdout.rstrip().endswith("script ok"):
        raise SystemExit("%s failed:\n%s\n%s" % (name, r.stdout[-2000:], r.stderr[-3000:]))
    return [line for line in r.stdout.splitlines() if line.startswith("passes=")]


def png(name):
    return np.asarray(Image.open(os.path.join(TMP, name)).convert("RGB")).astype(np.int64)


# The box's pixels: where the frame differs from the frame with the box hidden.
passes = gui("preview", "snapshot vps plain.png\nscenecmd call setHidden B 1 1\nsnapshot vps empty.png\n"
                        "scenecmd call setHidden B 0 1\npreview B %s\nsnapshot vps shown.png\nprint passes viewport1\n"
                        "preview none\nsnapshot vps restored.png\nprint passes viewport1\n"
                        "scenecmd call setHidden B 1 1\npreview B %s\nsnapshot vps hidden.png\n"
                        "print passes viewport1" % (MAP, MAP))
plain, empty, shown, restored, hidden = (png(n + ".png") for n in ("plain", "empty", "shown", "restored", "hidden"))
box = np.abs(plain - empty).max(axis=2) > 8
check(box.sum() > 500, "the box covers only %d pixels" % box.sum())
off = np.abs(shown[box] - WANT).max(axis=1)
check(off.max() <= 3, "preview: %d of %d box pixels further than 3/255 from %s (worst %d)" %
      ((off > 3).sum(), box.sum(), WANT.tolist(), off.max()))
check('"Depth Pass"' in passes[0], "preview: no depth pass asked: %s" % passes[0])
check(np.abs(restored - plain).max() <= 3, "preview none: the frame is not restored (max %d)" %
      np.abs(restored - plain).max())
check(np.abs(hidden - empty).max() <= 3, "preview of a hidden box draws (max %d)" % np.abs(hidden - empty).max())
check('"Depth Pass"' not in passes[2], "preview of a hidden box asks for the depth pass: %s" % passes[2])

# The drag guide: a depth pass, nothing drawn without a texture project; none ends it.
passes = gui("drag", "snapshot vps before.png\ndragguide %s\nsnapshot vps dragging.png\nprint passes viewport1\n"
                     "dragguide none\nsnapshot vps after.png\nprint passes viewport1" % MAP)
check('"Depth Pass"' in passes[0], "drag guide: no depth pass during the drag: %s" % passes[0])
check('"Depth Pass"' not in passes[1], "drag guide: a depth pass after the drag ended: %s" % passes[1])
check(np.abs(png("dragging.png") - png("before.png")).max() <= 3, "drag guide: drew without a texture project")

print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
