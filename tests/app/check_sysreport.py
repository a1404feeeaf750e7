#!/usr/bin/python3
"""kvtool sysreport against the machine's own tools: the system files, uname, vulkaninfo's device
and driver, kvtool gpu info's memory figures, the X display's monitor (run under Xvfb at
1600 x 900) and no display at all; the user line and the mailto link.

Usage: check_sysreport.py KVTOOL"""
import os
import platform
import re
import subprocess
import sys
import urllib.parse

FAILURES = []


def expect(what, got, wanted):
    if got != wanted:
        FAILURES.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


def run(args, env=None):
    result = subprocess.run(args, capture_output=True, timeout=120, env=env)
    if result.returncode != 0:
        FAILURES.append(f"{' '.join(args)}: exit {result.returncode}\n{result.stderr.decode()}")
    return result.stdout.decode()


def main():
    kvtool = sys.argv[1]
    out = run([kvtool, "sysreport"])
    if "\r\n" not in out:
        FAILURES.append("no CR LF between the report's lines")
    if not out.endswith("\n") or out.endswith("\r\n"):
        FAILURES.append("the report does not end with one line break")
    lines = dict(line.split(": ", 1) for line in out.rstrip("\n").split("\r\n"))
    expect("first line", out.split("\r\n")[0], "Kelvane Build: 4064")
    expect("labels", list(lines), ["Kelvane Build", "OS", "CPU", "RAM", "GPU", "VRAM", "Display(s)",
                                   "Shader Compiler", "Driver Version"])

    pretty = ""
    with open("/etc/os-release") as f:
        for line in f:
            if line.startswith("PRETTY_NAME="):
                pretty = line.split("=", 1)[1].strip().strip('"')
    expect("OS", lines.get("OS"), pretty + " " + platform.release())
    with open("/proc/cpuinfo") as f:
        model = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "")
    expect("CPU", lines.get("CPU", "").strip(), model)
    # The installed memory: the kernel's memory blocks (offline ones too), else MemTotal.
    blocks = "/sys/devices/system/memory"
    try:
        with open(blocks + "/block_size_bytes") as f:
            block = int(f.read().strip(), 16)
        count = sum(1 for n in os.listdir(blocks) if re.fullmatch(r"memory\d+", n))
        ram = f"{(block * count) >> 30} GB" if block and count else None
    except (OSError, ValueError):
        ram = None
    if ram is None:
        with open("/proc/meminfo") as f:
            kb = int(next(l for l in f if l.startswith("MemTotal:")).split()[1])
        ram = f"{kb >> 20} GB"
    expect("RAM", lines.get("RAM"), ram)

    summary = subprocess.run(["vulkaninfo", "--summary"], capture_output=True).stdout.decode()
    device = re.search(r"deviceName\s*=\s*(.*)", summary)
    driver = re.search(r"driverInfo\s*=\s*(.*)", summary)
    if device:
        expect("GPU", lines.get("GPU"), device.group(1).strip())
    if driver:
        expect("Driver Version", lines.get("Driver Version"), driver.group(1).strip() or "Unknown")

    info = dict(l.split(": ", 1) for l in run([kvtool, "gpu", "info"]).splitlines() if ": " in l)
    dedicated, shared = int(info["dedicated video memory"]), int(info["shared system memory"])
    if info["cache-coherent uma"] == "true" and shared:
        vram = f"{shared >> 20} MB (shared)"
    else:
        vram = "Unknown" if dedicated == 0 else f"{dedicated >> 20} MB"
    expect("VRAM", lines.get("VRAM"), vram)
    expect("Shader Compiler", lines.get("Shader Compiler"), info["compiler version"])

    if os.environ.get("DISPLAY"):
        expect("Display(s) under Xvfb", lines.get("Display(s)"), "Monitor 0: 1600 x 900")
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    bare = run([kvtool, "sysreport"], env=env)
    expect("Display(s) without a display", dict(l.split(": ", 1) for l in bare.rstrip("\n").split("\r\n")).get("Display(s)"),
           "none")

    out = run([kvtool, "sysreport", "--user", "Ana", "--mailto"])
    report, _, tail = out.rpartition("\nmailto=")
    expect("user line", report.split("\r\n")[0], "User: Ana")
    url = tail.rstrip("\n")
    prefix, _, body = url.partition("?body=")
    if not prefix.startswith("mailto:"):
        FAILURES.append(f"mailto link: {prefix!r}")
    expect("mail body", urllib.parse.unquote(body), "\r\n\r\n" + "=" * 21 + "\r\n" + report)
    if not body.startswith("%0D%0A%0D%0A" + "%3D" * 21 + "%0D%0AUser%3A%20Ana%0D%0A"):
        FAILURES.append(f"mail body encoding: {body[:120]!r}")
    if re.search(r"[^A-Za-z0-9%._-]", body):
        FAILURES.append("the mail body keeps characters it should encode")

    out = subprocess.run([kvtool, "sysreport", "--bogus"], capture_output=True)
    expect("unknown switch exit", out.returncode, 1)

    for failure in FAILURES:
        print("FAIL:", failure)
    print(f"{len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
