"""kvtool: a texture project's channel maps linked into a material's fields, read back from the
material's text: the subroutines and values each channel puts in by workflow, tangent and parallax
settings, disabling Displacement under parallax, and unlinking, which gives the material its own
text back byte for byte."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = os.path.abspath(sys.argv[1])
run = CheckRun("kv_lfieldlinks_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)


def subroutines(text):
    """{slot name: (class, {field: value})} of a material text."""
    out, current = {}, None
    for line in text.splitlines():
        if line.startswith("@Sub "):
            slot, _, cls = line[5:].partition(" = ")
            current = out.setdefault(slot, (cls, {}))
        elif line.startswith("@End"):
            current = None
        elif current is not None and " = " in line:
            key, _, value = line.strip().partition(" = ")
            current[1][key] = value
    return out


def texts(lines, names):
    script = run.write("links.kvs", "\n".join(lines) + "\n")
    done = subprocess.run([KVTOOL, "layers", "project", script], capture_output=True, text=True, timeout=300,
                          env=ENV, cwd=run.tmp)
    check(done.returncode == 0, f"links script: exit {done.returncode}: {done.stderr[-600:]}")
    result = {}
    for name in names:
        path = os.path.join(run.tmp, name + ".txt")
        with open(path, "rb") as f:
            result[name] = f.read().decode("utf-8")
    return result


got = texts(["add PNTO P", "project P size 16 16", "mattext Default before.txt",
             "project P link Default", "mattext Default linked.txt",
             "set P tangentHandedness 1", "mattext Default lefty.txt",
             "project P channel enable 3", "mattext Default specular.txt",
             "project P channel enable 10", "mattext Default height.txt",
             "set P useHeightAsParallax 1", "mattext Default parallax.txt",
             "project P channel disable 10", "mattext Default noheight.txt",
             "project P unlink Default", "mattext Default after.txt"],
            ["before", "linked", "lefty", "specular", "height", "parallax", "noheight", "after"])
linked = subroutines(got["linked"])
check(linked.get("SRAlbedo", ("", {}))[1].get("Albedo Map") is not None, "Albedo links into the Albedo Map")
check(linked.get("SRMicrosurface") == ("SRMicrosurfaceRoughnessMap", linked["SRMicrosurface"][1]) and
      linked["SRMicrosurface"][1].get("Roughness") == "1", f"Roughness 1.0: {linked.get('SRMicrosurface')}")
check(linked.get("SRReflectivity", ("", {}))[0] == "SRReflectivityMetalnessMap" and
      linked["SRReflectivity"][1].get("Metalness") == "1", f"Metalness 1.0: {linked.get('SRReflectivity')}")
check(linked.get("SRSurface", ("", {}))[0] == "SRSurfaceNormalMap" and linked["SRSurface"][1].get("Flip Y") == "0",
      f"right-handed normals: {linked.get('SRSurface')}")
check(subroutines(got["lefty"])["SRSurface"][1].get("Flip Y") == "1", "left-handed tangents flip Y")
spec = subroutines(got["specular"])["SRReflectivity"]
check(spec[0] == "SRReflectivityMetalnessAdvanced" and spec[1].get("Specular") == "0.04" and
      spec[1].get("Metalness") == "1", f"Specular in the metalness workflow: {spec}")
height = subroutines(got["height"])
check(height.get("SRDisplacement", ("", {}))[1].get("Scale") == "0.05", f"Displacement as height: {height.get('SRDisplacement')}")
par = subroutines(got["parallax"])
check(par["SRSurface"][0] == "SRSurfaceParallaxMap" and par["SRSurface"][1].get("Depth") == "0.01",
      f"parallax moves Displacement to the surface slot: {par['SRSurface']}")
check("SRDisplacement" not in par, "and out of the displacement slot")
check(subroutines(got["noheight"])["SRSurface"][0] == "SRSurfaceNormalMap",
      f"disabling Displacement under parallax puts Normals back: {subroutines(got['noheight']).get('SRSurface')}")
check(got["after"] == got["before"], "unlinking gives the material its own text back byte for byte")

# An unknown material and a material that is not linked are refused.
for bad in (["add PNTO P", "project P link Nobody"], ["add PNTO P", "project P unlink Default"]):
    script = run.write("bad.kvs", "\n".join(bad) + "\n")
    done = subprocess.run([KVTOOL, "layers", "project", script], capture_output=True, text=True, timeout=300, env=ENV)
    check(done.returncode == 1 and "line 2:" in done.stderr, f"{bad[-1]}: exit {done.returncode}: {done.stderr[-300:]}")

if run.failures:
    print(f"{len(run.failures)} failure(s); scratch folder {run.tmp}")
    sys.exit(1)
print("ok")
