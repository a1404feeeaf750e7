"""The Export Settings window through kvtool gui run: format switches store the record they
leave and show the next one's controls (the USD lists and logo), the viewer's "Export Animations"
starts unchecked, subdivision and displacement move together, Cancel discards, undo restores,
the camera list follows the tree and ends on its last camera, Export completes a bare path,
writes the file, hides the window and reports the outcome at the next show, a resources folder
that cannot be made keeps the window open with its reason listed, and a glTF path naming the
text form is refused.

usage: kvtool_exporter_window_check.py KVTOOL
"""
import os
import shutil
import socket
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import CheckRun, printed, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kvexportwin-")
check = run.check
run.write("cube.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n")
scene = run.write("cams.txt", "add CAMO Alpha\nadd GRPO G\nadd CAMO Beta G\nadd CAMO Gamma\nmesh M cube.obj\n")
out = os.path.join(run.tmp, "out")
os.makedirs(out)

pairs = run.gui_script(KVTOOL, "window", """main 900 700
scene %s
appwindow exporterwindow
show exporterwindow
pass
click exporter.OBJ
pass
print exporter
click text:Triangulate
click exporter.USD
pass
print docexport OBJ
print exporter
click exporter.OBJ
pass
click "text:Apply Displacement"
print exporter
click "text:Apply Subdivisions"
print exporter
click "text:Weld Vertices"
click text:Cancel
pass
print exporter
print docexport OBJ
show exporterwindow
pass
commit
click text:Triangulate
click exporter.USD
pass
commit
click exporter.OBJ
pass
print exporter
undo
pass
print exporter
click exporter.Viewer
pass
print exporter
click exporter.OBJ
pass
dialog %s/chosen
click exporter.browse
pass
print exporter
print docexport OBJ
click exporter.path
combo Ctrl+A
type %s/
key Return
pass
click text:Export
pass
print exporter
show exporterwindow
pass
print exporter
""" % (scene, out, out))
ex = printed(pairs, "exporter")
doc = printed(pairs, "docexport")
if len(ex) != 11 or len(doc) != 3:
    check(False, "printed %d exporter and %d docexport lines" % (len(ex), len(doc)))
    print("%d failures" % len(run.failures))
    sys.exit(1)

check(ex[0]["format"] == "OBJ" and ex[0]["drawers"] == ["Output", "Scene", "Geometry"] and not ex[0]["logo"],
      "OBJ shows its drawers: %r" % ex[0]["drawers"])
check(ex[0]["checks"] == ["Models", "Materials", "UV Maps", "Triangulate", "Apply Subdivisions", "Apply Displacement",
                          "Weld Vertices", ""], "OBJ check boxes in two columns: %r" % ex[0]["checks"])
check(doc[0]["flags"]["exTri"] == 1, "leaving OBJ stored its Triangulate")
check(ex[1]["format"] == "USD" and ex[1]["drawers"][-1] == "USD" and ex[1]["logo"] and ex[1]["usd"] == {"refs": 0, "textures": 0},
      "USD shows its lists and logo: %r" % ex[1])
check((ex[2]["flags"]["exSub"], ex[2]["flags"]["exDis"]) == (1, 1), "displacement brings subdivision")
check((ex[3]["flags"]["exSub"], ex[3]["flags"]["exDis"]) == (0, 0), "no subdivision, no displacement")
check(ex[4]["flags"]["exWld"] == 1 and doc[1]["flags"]["exWld"] == 1 and not ex[4]["shown"],
      "Cancel discards and hides: %r" % ex[4]["flags"])
check(ex[5]["flags"]["exTri"] == 0, "the second Triangulate click unchecked it: %r" % ex[5]["flags"])
check(ex[6]["flags"]["exTri"] == 1, "undo restores the stored value: %r" % ex[6]["flags"])
check(ex[7]["format"] == "Viewer" and ex[7]["flags"]["exAni"] == 0, "viewer: Export Animations unchecked")
check(ex[7]["cameras"] == ["Main Camera", "Alpha", "Beta", "Gamma"] and ex[7]["camera"] == "Gamma",
      "cameras in tree order, the last chosen: %r %r" % (ex[7]["cameras"], ex[7]["camera"]))
check(ex[7]["drawers"] == ["Output", "Package", "HTML", "Alerts"], "viewer drawers %r" % ex[7]["drawers"])
chosen = os.path.join(out, "chosen.obj")
check(ex[8]["path"] == chosen and doc[2]["path"] == chosen, "the chosen path, completed and stored: %r" % ex[8]["path"])
written = os.path.join(out, "qxexport.obj")
check(not ex[9]["shown"] and ex[9]["path"] == written and os.path.exists(written), "Export completes, writes, hides: %r" % ex[9]["path"])
check([a["text"] for a in ex[10]["alerts"]] == ["OBJ export succeeded to:\n" + written],
      "the outcome at the next show: %r" % ex[10]["alerts"])
check(ex[10]["drawers"] == ["Output", "Scene", "Geometry", "Alerts"] and
      ex[10]["alertText"] == "> OBJ export succeeded to:\n" + written + "\n\n",
      "the outcome shows in an alert list of the OBJ tab: %r %r" % (ex[10]["drawers"], ex[10]["alertText"]))

# A failed OBJ, glTF or FBX export (its folder lies under a file, so nothing can be made there)
# shows its failure in the window's alert list at the next show; switching format empties it. A
# path typed or chosen with a trailing '.' gets the format's extension.
blocker = run.write("blocker", "not a folder\n")
dotted = os.path.join(run.tmp, "dotted")
os.makedirs(dotted)
for name, tab, drawers in (("OBJ", "OBJ", ["Output", "Scene", "Geometry", "Alerts"]),
                           ("GLTF", "GLTF", ["Output", "Scene", "Geometry", "GLTF", "Alerts"]),
                           ("FBX", "FBX", ["Output", "Scene", "Geometry", "Alerts"])):
    pairs = run.gui_script(KVTOOL, "failed_" + tab, """main 900 700
scene %s
appwindow exporterwindow
show exporterwindow
pass
click exporter.%s
pass
click exporter.path
combo Ctrl+A
type %s/m
key Return
pass
click text:Export
pass
show exporterwindow
pass
print exporter
click exporter.USD
pass
click exporter.%s
pass
print exporter
click exporter.path
combo Ctrl+A
type %s/typed.
key Return
pass
click text:Export
pass
show exporterwindow
pass
dialog %s/chosen.
click exporter.browse
pass
print exporter
""" % (scene, tab, blocker, tab, dotted, dotted))
    ex = printed(pairs, "exporter")
    if len(ex) != 3:
        check(False, "%s: printed %d exporter lines" % (name, len(ex)))
        continue
    failure = name + " export failed to complete successfully. Results may be incomplete."
    check(ex[0]["shown"] and ex[0]["drawers"] == drawers and ex[0]["alerts"] == [{"severity": 1, "text": failure}] and
          ex[0]["alertText"] == "> " + failure + "\n\n",
          "%s: the failed export is shown in the window: %r %r" % (name, ex[0]["drawers"], ex[0]["alertText"]))
    check(ex[1]["alerts"] == [] and "Alerts" not in ex[1]["drawers"], "%s: another format empties the list: %r" % (name, ex[1]))
    extension = {"OBJ": ".obj", "GLTF": ".glb", "FBX": ".fbx"}[name]
    typed = os.path.join(dotted, "typed" + extension)
    check(os.path.exists(typed) and not os.path.exists(os.path.join(dotted, "typed.")) and
          ex[2]["alerts"] == [{"severity": 0, "text": name + " export succeeded to:\n" + typed}],
          "%s: typed. is written as %s: %r %r" % (name, typed, sorted(os.listdir(dotted)), ex[2]["alerts"]))
    check(ex[2]["path"] == os.path.join(dotted, "chosen" + extension),
          "%s: the chosen chosen. becomes chosen%s: %r" % (name, extension, ex[2]["path"]))
    shutil.rmtree(dotted)
    os.makedirs(dotted)

# With Embed Assets on, a resources folder that cannot be made (beside a path under a file) stops
# the export before it runs: the window stays open with the reason in its alert list and the
# settings as they were, where the reason went only to the log and the window showed nothing.
for tab in ("FBX", "Collada"):
    pairs = run.gui_script(KVTOOL, "noresources_" + tab, """main 900 700
scene %s
appwindow exporterwindow
show exporterwindow
pass
click exporter.%s
pass
click exporter.path
combo Ctrl+A
type %s/m
key Return
pass
click "text:Embed Assets"
click text:Export
pass
print exporter
print logged
""" % (scene, tab, blocker))
    ex, logged = printed(pairs, "exporter"), printed(pairs, "logged")
    reason = "Invalid file path, unable to create resources folder for assets."
    check(ex and ex[0]["shown"] and "Alerts" in ex[0]["drawers"] and
          ex[0]["alerts"] == [{"severity": 1, "text": reason}] and ex[0]["alertText"] == "> " + reason + "\n\n" and
          ex[0]["flags"]["exAst"] == 1,
          "%s: the missing resources folder is shown in the open window: %r" % (tab, ex[:1]))
    check(any(reason in line for line in (logged[0] if logged else [])), "%s: the reason is still logged" % tab)

# kvtool takes the same road: "-o k." writes k.obj.
result = subprocess.run([KVTOOL, "export", "run", scene, "--format", "obj", "-o", os.path.join(dotted, "k.")],
                        capture_output=True, text=True, timeout=600)
last = result.stdout.splitlines()[-1:] or [""]
check(result.returncode == 0 and last[0].startswith("export format=obj ok=1 path=%s " % os.path.join(dotted, "k.obj")) and
      "k.obj" in os.listdir(dotted) and "k." not in os.listdir(dotted), "kvtool: k. is written as k.obj: %r %r" % (last, os.listdir(dotted)))

# glTF is written in its binary form only: a typed x.gltf stays as typed when the window shows
# the format again, and Export refuses it with a reason, where it was quietly turned into x.glb.
gltf_out = os.path.join(run.tmp, "gltf")
os.makedirs(gltf_out)
pairs = run.gui_script(KVTOOL, "gltf", """main 900 700
scene %s
appwindow exporterwindow
show exporterwindow
pass
click exporter.GLTF
pass
click exporter.path
combo Ctrl+A
type %s/x.gltf
key Return
pass
click exporter.OBJ
pass
click exporter.GLTF
pass
print exporter
click text:Export
pass
print logged
show exporterwindow
pass
print exporter
""" % (scene, gltf_out))
logged, ex = printed(pairs, "logged"), printed(pairs, "exporter")
check(ex[:1] and ex[0]["path"] == gltf_out + "/x.gltf", "x.gltf shown as typed: %r" % (ex[:1] and ex[0]["path"]))
ex = ex[1:]
check(any("text glTF (.gltf) is not written, only binary glTF (.glb): " + gltf_out + "/x.gltf" in line
          for line in (logged[0] if logged else [])), "x.gltf: the reason is logged")
check(os.listdir(gltf_out) == [] and ex and [a["severity"] for a in ex[0]["alerts"]] == [1],
      "x.gltf: nothing written, the failure alert: %r %r" % (os.listdir(gltf_out), ex and ex[0]["alerts"]))

# The scene tree's "Export Object(s)" opens the window for the selection alone.
two = run.write("two.txt", "mesh M cube.obj\nmesh N cube.obj\n")
selected_out = os.path.join(run.tmp, "selected")
os.makedirs(selected_out)
pairs = run.gui_script(KVTOOL, "selected", """main 1000 900
scene %s
show scene
pass 2
appwindow exporterwindow
moverow scene.outline 4
click right
pass
click "menu:Export Object(s)"
pass
print exporter
click exporter.OBJ
pass
click exporter.path
combo Ctrl+A
type %s/
key Return
pass
click text:Export
pass
""" % (two, selected_out))
ex = printed(pairs, "exporter")
check(ex[:1] and ex[0]["shown"] and ex[0]["selectedOnly"], "Export Object(s) shows the window for the selection: %r" % ex[:1])
obj = os.path.join(selected_out, "qxexport.obj")
groups = [l for l in open(obj).read().splitlines() if l.startswith("g ")] if os.path.exists(obj) else None
check(groups == ["g M"], "only the selected mesh is written: %r" % groups)

# Preview: the page fills the browser and starts at once, and
# "Export Animations" checked brings the animation entries into the preview package.
data = os.path.join(run.tmp, "previewdata")
# The window open on its Viewer tab over the scene.
VIEWER_TAB = """main 900 700
scene %s
viewports vp size 300 200
viewcamera viewport1 Alpha
draw 1
appwindow exporterwindow
show exporterwindow
pass
click exporter.Viewer
pass
"""
pairs = run.gui_script(KVTOOL, "preview", (VIEWER_TAB + """click "text:Export Animations"
pass
print exporter
print logged
click text:Preview
pass
print shell
print logged
""") % scene, env=dict(os.environ, XDG_DATA_HOME=data))
folder = os.path.join(data, "Pellivar Kelvane 4", "preview")
ex = printed(pairs, "exporter")
shell = printed(pairs, "shell")
# The preview is written under its progress window (a headless run's logs its title).
logged = printed(pairs, "logged")
check(len(logged) == 2 and "Exporting..." in logged[1], "Preview shows its progress window: %r" % logged[1:])
check(ex[:1] and ex[0]["flags"]["exAni"] == 1 and shell == [[os.path.join(folder, "preview.qview")]],
      "Preview hands its package to the shell: %r %r" % (ex[:1] and ex[0]["flags"], shell))
page = open(os.path.join(folder, "preview.html")).read() if os.path.exists(os.path.join(folder, "preview.html")) else ""
check("pellivar.embed( 'preview.qview', { width: 800, height: 600, autoStart: true, fullFrame: true, " in page,
      "the preview page fills the browser and starts: %r" % page[-200:])
package = open(os.path.join(folder, "preview.qview"), "rb").read() if shell else b""
check(b"MatTable.bin\0" in package and b"scene.json\0" in package, "the preview package holds the animation entries")

# The HTML size boxes refuse 0 and below (the page's embed call would be broken) and show the
# size they had; a size of 1 or more is taken.
size_box = "click exporter.%s\ncombo Ctrl+A\ntype %s\nkey Return\npass\n"
pairs = run.gui_script(KVTOOL, "htmlsize", VIEWER_TAB % scene + size_box % ("htmlWidth", "-5") +
                       size_box % ("htmlHeight", "0") + "print exporter\n" + size_box % ("htmlWidth", "1") +
                       size_box % ("htmlHeight", "1024") + "print exporter\n")
sizes = [(e["viewer"]["exWidth"], e["viewer"]["exHeight"]) for e in printed(pairs, "exporter")]
check(sizes == [(800, 600), (1, 1024)], "HTML sizes -5, 0, then 1 and 1024: %r" % sizes)

# A desktop without a program for packages: the preview is shown through the local server
# instead (on port 8080, so only when that port is free here): the browser gets its page, the
# shell never the package.
probe = socket.socket()
try:
    probe.bind(("127.0.0.1", 8080))
    port_free = True
except OSError:
    port_free = False
probe.close()
if port_free:
    pairs = run.gui_script(KVTOOL, "preview_served", (VIEWER_TAB + """shellapps off
click text:Preview
pass
print shell
print httpserver
""") % scene, env=dict(os.environ, XDG_DATA_HOME=data))
    check(printed(pairs, "shell") == [["http://127.0.0.1:8080/preview.html"]] and
          printed(pairs, "httpserver") == [{"port": 8080}],
          "Preview without a program for packages serves the page: %r" % pairs[-2:])
    # Another program on the port: the window says why nothing is shown.
    holder = socket.socket()
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    holder.bind(("127.0.0.1", 8080))
    holder.listen(1)
    try:
        pairs = run.gui_script(KVTOOL, "preview_busy", (VIEWER_TAB + """shellapps off
click text:Preview
pass
print shell
print exporter
""") % scene, env=dict(os.environ, XDG_DATA_HOME=data))
    finally:
        holder.close()
    ex = printed(pairs, "exporter")
    busy = [a for a in ex[0]["alerts"] if a["severity"] == 1] if ex else []
    check(printed(pairs, "shell") == [[]] and busy and "cannot listen on 127.0.0.1:8080" in busy[-1]["text"] and
          ex[0]["alertText"].endswith("> " + busy[-1]["text"] + "\n\n"),
          "Preview with the port taken says so in the list: %r %r" % (printed(pairs, "shell"), ex[:1] and ex[0]))
else:
    print("note: port 8080 is taken; the served preview is not checked")

# No per-user data folder (no HOME, no XDG_DATA_HOME): the window says so, and no package lands
# in the working folder nor goes to the shell or the local server.
stray = os.path.join(os.getcwd(), "preview.qview")
stray_before = os.path.exists(stray)
no_home = {k: v for k, v in os.environ.items() if k not in ("HOME", "XDG_DATA_HOME")}
pairs = run.gui_script(KVTOOL, "preview_nofolder", (VIEWER_TAB + """click text:Preview
pass
print shell
print exporter
""") % scene, env=dict(no_home, XDG_CACHE_HOME=run_cache_folder()))
ex = printed(pairs, "exporter")
warned = [a["text"] for a in ex[0]["alerts"] if a["severity"] == 1] if ex else []
check(printed(pairs, "shell") == [[]] and warned and "per-user data folder cannot be found" in warned[-1] and
      ex[0]["alertText"].endswith("> " + warned[-1] + "\n\n") and (stray_before or not os.path.exists(stray)),
      "Preview without a data folder says why in the list and writes nothing: %r %r" % (printed(pairs, "shell"), ex[:1]))

# A preview package that cannot be written (a folder stands at its path): the failure shows in
# the list at once, the window stays open and keeps what was checked in it.
blocked = os.path.join(run.tmp, "blockeddata")
os.makedirs(os.path.join(blocked, "Pellivar Kelvane 4", "preview", "preview.qview"))
pairs = run.gui_script(KVTOOL, "preview_blocked", (VIEWER_TAB + """click "text:Export Animations"
pass
click text:Preview
pass
print shell
print exporter
""") % scene, env=dict(os.environ, XDG_DATA_HOME=blocked))
ex = printed(pairs, "exporter")
check(printed(pairs, "shell") == [[]] and ex and ex[0]["shown"] and ex[0]["flags"]["exAni"] == 1 and
      ex[0]["alerts"][-1] == {"severity": 1, "text": "Failed to generate viewer preview file."} and
      ex[0]["alertText"].endswith("> Failed to generate viewer preview file.\n\n"),
      "A preview that cannot be written says so in the list at once: %r" % ex[:1])

# Export uses what the window shows: "Write HTML" checked just before Export writes the page.
page_out = os.path.join(run.tmp, "page")
os.makedirs(page_out)
run.gui_script(KVTOOL, "page", (VIEWER_TAB + """click exporter.path
combo Ctrl+A
type %s/
key Return
pass
click "text:Write HTML"
pass
click text:Export
pass
""") % (scene, page_out), env=dict(os.environ, XDG_DATA_HOME=data))
check(sorted(os.listdir(page_out)) == ["qxexport.html", "qxexport.qview"],
      "the page is written: %r" % os.listdir(page_out))

# The alert list after an export: every line of its text is laid out in the scroll box (not one
# line's height), and the list shows its bottom, the outcome with the package's path.
alerts_scene = run.write("alerts.txt", "add CAMO Alpha\nmesh M cube.obj\nadd LITO A\nadd LITO B\nset B type 2\n")
pairs = run.gui_script(KVTOOL, "alerts", (VIEWER_TAB + """click exporter.path
combo Ctrl+A
type %s/
key Return
pass
click text:Export
pass
show exporterwindow
pass
print exporter
print scroll exporter.alerts
print quad exporter.alerts
""") % (alerts_scene, page_out), env=dict(os.environ, XDG_DATA_HOME=data))
ex, scroll, quad = printed(pairs, "exporter"), printed(pairs, "scroll"), printed(pairs, "quad")
if ex and scroll and quad:
    lines = ex[0]["alertText"].rstrip("\n").count("\n") + 1
    content = scroll[0]["content"][3] - scroll[0]["content"][1]
    shown = quad[0][3] - quad[0][1]
    check(ex[0]["alerts"][-1]["text"].startswith("Viewer export succeeded to:") and lines >= 4,
          "alerts after the export: %r" % ex[0]["alerts"])
    check(content >= 12 * lines and scroll[0]["thumb"] is not None and
          abs(scroll[0]["offset"] - max(0.0, content - shown)) < 0.5,
          "%d alert lines in a content of %g units shown from %g of %g: %r" % (lines, content, scroll[0]["offset"],
                                                                             shown, scroll))
else:
    check(False, "alert list printed nothing: %r" % pairs[-3:])

# The chosen camera (the list's last, Gamma) deleted in the scene window while the window stays
# open: Export writes the package through the camera the list falls back on, not a failure.
deleted_out = os.path.join(run.tmp, "deleted")
os.makedirs(deleted_out)
pairs = run.gui_script(KVTOOL, "deleted", (VIEWER_TAB.replace("main 900 700", "main 1600 900") + """click exporter.path
combo Ctrl+A
type %s/
key Return
pass
show scene
pass 2
moverow scene.outline 7
click
pass
click scene.delete
pass
print outline scene.outline
click text:Export
pass
show exporterwindow
pass
print exporter
""") % (scene, deleted_out), env=dict(os.environ, XDG_DATA_HOME=data))
rows = [r["label"] for r in printed(pairs, "outline")[0]["rows"]] if printed(pairs, "outline") else []
ex = printed(pairs, "exporter")
check(rows and "Gamma" not in rows and "Beta" in rows, "Gamma deleted from the tree: %r" % rows)
deleted_package = os.path.join(deleted_out, "qxexport.qview")
check(ex and ex[0]["alerts"][-1]["text"] == "Viewer export succeeded to:\n" + deleted_package
      and os.path.exists(deleted_package),
      "Export after the chosen camera was deleted: %r" % (ex and ex[0]["alerts"]))

# Another scene opened while the window stays shown on its Viewer tab: the window shows that
# scene's settings and cameras, and Export writes it to its own path. The last scene's package
# keeps its bytes and its title does not reach the new scene's document.
first_out, second_out = os.path.join(run.tmp, "first"), os.path.join(run.tmp, "second")
os.makedirs(first_out)
os.makedirs(second_out)
with open(os.path.join(first_out, "qxexport.qview"), "wb") as f:
    f.write(b"first scene's package")
second = run.write("second.txt", "add CAMO Delta\nmesh M cube.obj\nset Scene exPath 2 %s/\n" % second_out)
pairs = run.gui_script(KVTOOL, "replaced", (VIEWER_TAB + """click exporter.path
combo Ctrl+A
type %s/
key Return
pass
click exporter.Viewer
pass
scene %s
pass
print exporter
click text:Export
pass
print docexport Viewer
""") % (scene, first_out, second), env=dict(os.environ, XDG_DATA_HOME=data))
ex, doc = printed(pairs, "exporter"), printed(pairs, "docexport")
check(ex and ex[0]["shown"] and ex[0]["path"] == second_out + "/qxexport.qview" and
      ex[0]["cameras"] == ["Main Camera", "Delta"] and ex[0]["camera"] == "Delta",
      "the opened scene's settings and cameras: %r" % (ex and {k: ex[0][k] for k in ("path", "cameras", "camera")}))
check(open(os.path.join(first_out, "qxexport.qview"), "rb").read() == b"first scene's package" and
      os.path.exists(os.path.join(second_out, "qxexport.qview")) and doc and
      doc[0]["path"] == second_out + "/qxexport.qview",
      "Export wrote the opened scene to its own path: %r %r" % (os.listdir(second_out), doc))
# A scene bundle reads the scene back into new contents: still the same scene, so the outcome
# of the export is there at the next show.
bundle_out = os.path.join(run.tmp, "bundle")
os.makedirs(bundle_out)
pairs = run.gui_script(KVTOOL, "bundle", """main 900 700
scene %s
appwindow exporterwindow
show exporterwindow
pass
click exporter.SceneBundle
pass
click exporter.path
combo Ctrl+A
type %s/
key Return
pass
click text:Export
pass
pass
show exporterwindow
pass
print exporter
""" % (scene, bundle_out))
ex = printed(pairs, "exporter")
check(ex and [a["text"] for a in ex[0]["alerts"]] == ["Scene Bundle export succeeded to:\n" + bundle_out + "/qxexport.qxscene"],
      "the bundle's outcome at the next show: %r" % (ex and ex[0]["alerts"]))
# A camera chosen in the list, then a path chosen with "...": the export keeps the chosen camera
# and the list keeps the viewer's alerts (choosing the path laid the window out anew, which
# picked the list's last camera again and emptied the alerts).
browse_out = os.path.join(run.tmp, "browse")
os.makedirs(browse_out)
pairs = run.gui_script(KVTOOL, "browse_camera", (VIEWER_TAB + """click text:Camera
pass
click menu:Alpha
pass
print exporter
dialog %s/chosen
click exporter.browse
pass
print exporter
""") % (scene, browse_out), env=dict(os.environ, XDG_DATA_HOME=data))
ex = printed(pairs, "exporter")
check(len(ex) == 2 and ex[0]["camera"] == "Alpha" and ex[1]["camera"] == "Alpha" and
      ex[1]["path"] == browse_out + "/chosen.qview" and ex[1]["alerts"] == ex[0]["alerts"] != [],
      "the chosen camera and the alerts after choosing the path: %r" %
      [{k: e[k] for k in ("camera", "path", "alerts")} for e in ex])
# A bare file name typed for a scene never saved: the export lands in the default output folder
# and the outcome names it in full, where it went to the working folder (the program's own).
out_home = os.path.join(run.tmp, "outhome")
default_out = os.path.join(run.tmp, "default_out")
os.makedirs(os.path.join(out_home, "Pellivar Kelvane 4"))
os.makedirs(default_out)
with open(os.path.join(out_home, "Pellivar Kelvane 4", "prefs.txt"), "w", newline="") as f:
    f.write("outputDirectory %s/\r\n" % default_out)
stray = os.path.join(os.getcwd(), "kvexportwin_bare.obj")
pairs = run.gui_script(KVTOOL, "bare_name", """main 900 700
scene new
appwindow exporterwindow
show exporterwindow
pass
click exporter.OBJ
pass
click exporter.path
combo Ctrl+A
type kvexportwin_bare.obj
key Return
pass
click text:Export
pass
show exporterwindow
pass
print exporter
""", env=dict(os.environ, XDG_DATA_HOME=out_home))
ex = printed(pairs, "exporter")
landed = os.path.join(default_out, "kvexportwin_bare.obj")
check(os.path.exists(landed) and not os.path.exists(stray) and ex and
      [a["text"] for a in ex[0]["alerts"]] == ["OBJ export succeeded to:\n" + landed],
      "a bare name lands in the default output folder: %r" % (ex and ex[0]["alerts"]))
for name in (stray, stray[:-4] + ".mtl"):
    if os.path.exists(name):
        os.remove(name)
# Shown again with its outcome, the window is taller by its alert list: its frame follows, and
# every control lies inside the frame, the format row at its top and Export at its bottom (the
# window's column kept the height it had when hidden, so the row sat 133 units down and Export
# below the frame's bottom edge).
regrown = os.path.join(run.tmp, "regrown")
os.makedirs(regrown)
pairs = run.gui_script(KVTOOL, "regrown", """main 900 700
appwindow exporterwindow
show exporterwindow
pass
click exporter.OBJ
pass
click exporter.path
combo Ctrl+A
type %s/
key Return
pass
click text:Export
pass
show exporterwindow
pass 2
print frames
print quad exporter.OBJ
print quad text:Export
print quad text:Cancel
""" % regrown)
frame = [f for f in (printed(pairs, "frames") or [[]])[0] if f["name"] == "exporterwindow"]
quads = printed(pairs, "quad")
check(frame and not frame[0]["hidden"] and len(quads) == 3 and
      all(q[1] >= 0 and q[3] <= frame[0]["h"] for q in quads) and quads[0][3] > frame[0]["h"] - 80,
      "controls inside the regrown frame %r: %r" % (frame and frame[0]["h"], quads))

print("%d failures" % len(run.failures))
sys.exit(1 if run.failures else 0)
