"""kvtool gui tooltips: the UI text database's line format read back through the tool, texts held
across a reload (changed, and empty for removed keys), a missing file reported as loaded=false
with the logged error, and the shipped database holding a text for every key the sources use.

Usage: check_tooltips.py KVTOOL (run in the checkout's root)."""
import json
import os
import re
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    result = subprocess.run([KVTOOL, "gui", "tooltips", *args], capture_output=True)
    lines = result.stdout.decode("utf-8").rstrip("\n").split("\n")
    out = {}
    for line in lines[1:]:
        key, _, value = line.partition("=")
        out[key] = json.loads(value)
    return result.returncode, lines[0], out, result.stderr.decode("utf-8")


with tempfile.TemporaryDirectory() as folder:
    first = os.path.join(folder, "first.txt")
    second = os.path.join(folder, "second.txt")
    with open(first, "wb") as f:
        f.write(b"a;b;c\n;;x;y\nno separator\nCase;upper\nquote;say \"hi\"\\\r\nlast;tail")
    with open(second, "wb") as f:
        f.write(b"a;changed\nnew;fresh\n")

    code, loaded, out, _ = run(first, "a", "x", "no separator", "case", "Case", "quote", "last",
                               "--reload", second)
    check(code == 0 and loaded == "loaded=true", "first load: %r %r" % (code, loaded))
    expected = {"a": "b;c", "x": "y", "no separator": None, "case": None, "Case": "upper",
                "quote": 'say "hi"\\', "last": "tail",
                "after a": "changed", "after x": "", "after no separator": None, "after case": None,
                "after Case": "", "after quote": "", "after last": ""}
    for key, value in expected.items():
        check(out.get(key, "absent") == value, "%s: %r, expected %r" % (key, out.get(key, "absent"), value))

    code, loaded, out, err = run(os.path.join(folder, "missing.txt"), "a")
    check(code == 0 and loaded == "loaded=false", "missing file: %r %r" % (code, loaded))
    check(out.get("a", "absent") is None, "missing file lookup: %r" % out.get("a", "absent"))
    check("failed to read tooltip database" in err, "missing file error: %r" % err)

# Every tooltip key the program's sources name (subsystem_topic_field) has a text in the shipped
# database.
code_keys = set()
for root, _, files in os.walk("kelvane"):
    for name in files:
        if name.endswith((".cpp", ".h")):
            with open(os.path.join(root, name), encoding="utf-8") as source:
                code_keys.update(re.findall(r'"([a-z]+_[A-Za-z0-9]+_[A-Za-z0-9_]+)"', source.read()))
check(code_keys, "no tooltip keys found in the sources")
# The tool bar's buttons take the key "vptool_" and the tool's name: every viewport tool's name
# has a text, so no button of the bar is left without its tooltip.
tool_names = set()
for root, _, files in os.walk("kelvane"):
    for name in files:
        if name.startswith("vptool") and name.endswith((".cpp", ".h")):
            with open(os.path.join(root, name), encoding="utf-8") as source:
                tool_names.update(re.findall(r'getName\(\) const(?: override)?\s*\{\s*return "([^"]+)"', source.read()))
check(len(tool_names) >= 20, "few tool names found in the sources: %r" % sorted(tool_names))
code_keys.update("vptool_" + name for name in tool_names)
code, loaded, out, err = run(os.path.abspath("data/text/english.txt"), *sorted(code_keys))
check(code == 0 and loaded == "loaded=true", "shipped database: %r %r %r" % (code, loaded, err))
for key in sorted(code_keys):
    check(out.get(key), "shipped database has no text for %s" % key)

code = subprocess.run([KVTOOL, "gui", "tooltips"], capture_output=True).returncode
check(code == 1, "no file argument exits %r" % code)

for failure in failures:
    print("FAIL:", failure)
print("tooltips: %d failures" % len(failures))
sys.exit(1 if failures else 0)
