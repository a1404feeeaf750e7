#!/usr/bin/python3
"""The Export Settings window exports glTF in the program (run under Xvfb): Shift+Ctrl+E opens
it, a click on the glTF button (the fourth of the format row) lays it out for glTF and a click
on "Export" writes the default GLB file, whose container and document are read back here. The
scene's material is painted in a texture project, whose maps have no files: the export reports
no image it could not open and embeds the maps as the program holds them.

Usage: check_gltf_exporter_on_display.py KELVANE KVTOOL"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, HERE)
from xwindows import Program, geometry, paint_scene, report, write_quad  # noqa: E402
from check_exporter_on_display import PRODUCT, settings_frames  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "testutil"))
from checkrun import run_cache_folder  # noqa: E402


def main():
    kelvane, kvtool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        user, out = os.path.join(folder, "xdg", PRODUCT), os.path.join(folder, "out")
        os.makedirs(user)
        os.makedirs(out)
        with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\noutputDirectory %s/\r\n" % out)
        scene = os.path.join(folder, "painted.qxscene")
        # The scene's export targets lie in the folder that is its maker's home.
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), HOME=out, XDG_CACHE_HOME=run_cache_folder())
        made = paint_scene(kvtool, write_quad(folder), scene, folder, 64, env=env)
        if made.returncode != 0:
            problems.append(f"kvtool paint stroke: {made.stderr[-500:]}")
            return report(problems, "glTF exporter on display")
        program = Program([kelvane, scene], env=dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg")))
        try:
            if not program.wait_for("^first-frame ", timeout=180):
                problems.append(f"no first frame: {program.lines[-5:]}")
                return report(problems, "glTF exporter on display")
            main_window = int(subprocess.run(["xdotool", "search", "--name", PRODUCT], capture_output=True, text=True,
                                             timeout=60).stdout.split()[0])
            subprocess.run(["xdotool", "windowfocus", "--sync", str(main_window)], capture_output=True, timeout=30)
            subprocess.run(["xdotool", "key", "shift+ctrl+e"], capture_output=True, timeout=30)
            frames = []
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not frames:
                frames = [w for w, shown in settings_frames() if shown]
                time.sleep(0.2)
            if not frames:
                problems.append("Shift+Ctrl+E opened no window")
                return report(problems, "glTF exporter on display")
            window = frames[0]
            x0, y0, w, h = geometry(window)
            subprocess.run(["xdotool", "mousemove", str(x0 + 206), str(y0 + 66), "click", "1"], capture_output=True)
            time.sleep(1.5)
            x0, y0, w, h = geometry(window)
            subprocess.run(["xdotool", "mousemove", str(x0 + w - 43), str(y0 + h - 22), "click", "1"], capture_output=True)
            target = os.path.join(out, "qxexport.glb")
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and os.listdir(out) != ["qxexport.glb"]:
                time.sleep(0.2)
            if os.listdir(out) != ["qxexport.glb"]:
                problems.append(f"Export wrote {os.listdir(out)}")
            else:
                time.sleep(0.5)
                data = open(target, "rb").read()
                magic, version, length = struct.unpack_from("<III", data)
                json_length = struct.unpack_from("<I", data, 12)[0]
                doc = json.loads(data[20:20 + json_length])
                if (magic, version, length) != (0x46546C67, 2, len(data)):
                    problems.append(f"GLB header {magic:#x} {version} {length} for {len(data)} bytes")
                if doc.get("asset", {}).get("version") != "2.0" or "Main Camera" not in [n["name"] for n in doc.get("nodes", [])]:
                    problems.append(f"document {sorted(doc)}")
                # The painted maps go into the file, read from the device (they have no files).
                materials = doc.get("materials", [])
                pbr = materials[0].get("pbrMetallicRoughness", {}) if materials else {}
                if not doc.get("images") or "baseColorTexture" not in pbr:
                    problems.append(f"the painted material has no base colour texture: {materials}")
                program.drain()
                unopened = [line for line in program.lines if "cannot open image" in line]
                if unopened:
                    problems.append(f"the export reported {unopened[:2]}")
        finally:
            program.process.kill()
            program.finish(timeout=30)
    return report(problems, "glTF exporter on display")


if __name__ == "__main__":
    sys.exit(main())
