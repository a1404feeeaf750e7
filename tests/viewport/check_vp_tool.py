#!/usr/bin/env python3
"""kvtool vp tool: the slot's temporary tools, the toolbar's selection sequence, the factory's
answers and the tool shortcuts, read from the printed lines."""
import subprocess
import sys

KVTOOL = sys.argv[1]


def run(*ops, toolbar=None, ok=True):
    args = [KVTOOL, "vp", "tool"] + (["--toolbar", toolbar] if toolbar else []) + list(ops)
    done = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if ok and done.returncode != 0:
        raise SystemExit(f"failed: {args}\n{done.stderr}")
    return done.stdout.splitlines(), done.stderr, done.returncode


def expect(got, want, what):
    if got != want:
        raise SystemExit(f"{what}:\n  got  {got}\n  want {want}")


# Slot: a push while a temporary tool runs is refused and keeps it; an empty push sets the
# current tool aside and the pop resumes it with its record, one more activation and no new
# binding; two tools of one code share a record, kept after both are gone.
out, _, _ = run("make:a:SASM", "make:t:PCLR", "select:a", "log", "push:t", "push:empty", "state", "pop", "log",
                "push:empty", "state", "log", "pop", "state", "log")
expect(out, ["made a", "made t", "current=a",
             "log=a.setActive:1,a.bindTypeSettings,a.placeToolSettings,a.placeToolbarOptions,event.ToolChange:0:SASM",
             "push=true", "push=false", "slot current=t saved=a",
             "tool a active=0 activations=1 settings=1", "tool t active=1 activations=1 settings=2",
             "pop=true", "log=a.setResumed:0,t.setActive:1,t.bindTypeSettings,t.setActive:0,a.setResumed:1",
             "push=true", "slot current=- saved=a",
             "tool a active=0 activations=2 settings=1", "tool t active=0 activations=1 settings=2",
             "log=a.setResumed:0", "pop=true", "slot current=a saved=-",
             "tool a active=1 activations=3 settings=1", "tool t active=0 activations=1 settings=2",
             "log=a.setResumed:1"], "temporary tools")

out, _, _ = run("make:a:LAPL", "make:b:LAPL", "select:a", "select:b", "state", "select:none", "drop:a", "drop:b",
                "make:c:LAPL", "make:d:LAPS", "select:c", "select:d", "state")
expect(out[5:7], ["tool a active=0 activations=1 settings=1", "tool b active=1 activations=1 settings=1"],
       "one record per code")
expect(out[-3:], ["slot current=d saved=-", "tool c active=0 activations=1 settings=1",
                  "tool d active=1 activations=1 settings=2"], "the record outlives its tools")

# The toolbar's sequence: the old tool deactivated before the new one activates, then its
# settings and options placed, then the event with both codes.
out, _, _ = run("make:a:SASM", "make:b:SASE", "select:a", "log", "select:b", "log")
expect(out[-1], "log=a.setActive:0,b.setActive:1,b.bindTypeSettings,b.placeToolSettings,b.placeToolbarOptions,"
                "event.ToolChange:SASM:SASE", "selection sequence")

# Factory: codes it does not make (or not yet) answer null with the message.
out, err, _ = run("alloc:SASL", "alloc:BSYM", "alloc:ABCD", "alloc:XFRM", "sets")
expect(out, ["alloc SASL=null", "alloc BSYM=null", "alloc ABCD=null", "alloc XFRM=XFRM Transform",
             "transform=SLCT,TRSL,ROT8,SCLE,XFRM area=SASM,SASE,LAPL,LAPS "
             "paint=LPMS,LPME,LPPL,LPPS,LPFS,LPUS,LPCS,WAND"], "factory")
for code in ("SASL", "BSYM", "ABCD"):
    if f"VPToolType {code} not accounted for in AllocByType" not in err:
        raise SystemExit(f"no message for {code}: {err}")

# Shortcuts: S cycles the held marquee and ellipse codes; Ctrl+W only with the wand held; W
# gives the translation tool; no current tool takes the first held code; of two keys the lower
# key value (Q below W) wins.
out, _, _ = run("shortcut:S", "shortcut:S", "shortcut:S", "shortcut:W:2", "shortcut:W", "shortcut:W,Q",
                "shortcut:G")
expect(out, ["shortcut=SASM", "shortcut=SASE", "shortcut=SASM", "shortcut=0", "shortcut=TRSL", "shortcut=SLCT",
             "shortcut=0"], "shortcuts on the default toolbar")
out, _, _ = run("shortcut:W:2", "shortcut:S", "shortcut:S", toolbar="WAND,LPME,SASE")
expect(out, ["shortcut=WAND", "shortcut=LPME", "shortcut=SASE"], "shortcuts with paint codes")

# Bad input: a clear error, exit 1.
for ops in (["select:nobody"], ["shortcut:NOKEY"], ["frobnicate"], ["shortcut:S:99"]):
    _, err, code = run(*ops, ok=False)
    if code != 1 or not err.splitlines()[-1].startswith("kvtool: vp tool: "):
        raise SystemExit(f"{ops}: exit {code}, {err!r}")
_, err, code = run("state", toolbar="SAS", ok=False)
if code != 1 or "four-letter" not in err:
    raise SystemExit(f"bad toolbar: exit {code}, {err!r}")
print("ok")
