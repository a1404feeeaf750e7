#!/usr/bin/env python3
"""kvtool anim material checked from outside: the group tree of real materials, the change
masks that applying the timeline posts, replacing and removing subroutines, texture tiling,
and the written blocks parsed with struct and read back into a fresh material.

usage: kvtool_animmaterial_check.py KVTOOL
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kvtool_anim_check import parse_blocks  # noqa: E402

KVTOOL = sys.argv[1]

SUBS = {
    "Height": ("SRDisplacement", "SRDisplacementHeight"),
    "Albedo": ("SRAlbedo", "SRAlbedoMap"),
    "Refraction": ("SRTransmission", "SRTransmissionRefraction"),
    "Cutout": ("SRTransparency", "SRTransparencyAlphaTest"),
    "Specular": ("SRReflectivity", "SRReflectivitySpecularMap"),
    "ClearSpecular": ("SRClearcoatReflectivity", "SRReflectivitySpecularMap"),
    "Merge": ("SRMerge", "SRMerge"),
}
FIVE = ["Height", "Albedo", "Refraction", "Cutout", "Merge"]


def material(tmp, name, labels):
    path = os.path.join(tmp, name + ".txt")
    with open(path, "w") as f:
        for label in labels:
            slot, cls = SUBS[label]
            f.write(f"@Sub {slot} = {cls}\n@End\n\n")
    return path


def run(mat, *ops, read=None, write=None, ok=True):
    args = [KVTOOL, "anim", "material", mat]
    if read:
        args += ["--read", read]
    args += ["--op", *map(str, ops)]
    if write:
        args += ["--write", write]
    p = subprocess.run(args, capture_output=True, text=True)
    assert p.returncode in (0, 1), f"crashed: {ops} {p.stderr[-2000:]}"
    assert (p.returncode == 0) == ok, f"{ops}: {p.returncode} {p.stderr[-2000:]}"
    return p.stdout.strip().split("\n") if p.stdout.strip() else []


def applied(out):
    return [line for line in out if line.startswith("applied=")]


def read_tree(path):
    blocks = parse_blocks(open(path, "rb").read())
    assert blocks[0][0] == "MatAnim" and blocks[0][1] == [] and blocks[0][2] == b"", blocks[0]
    tree, at = group(blocks, 1)
    assert at == len(blocks)
    return tree


def group(blocks, at):
    """The group whose "PropGrp" is at index at: ({"props": {name: keys}, "groups": [(name,
    group)]}, next index)."""
    name, _, data = blocks[at]
    assert name == "PropGrp", name
    groups, props = struct.unpack("<II", data)
    at += 1
    tree = {"props": {}, "groups": []}
    for _ in range(props):
        assert blocks[at][0] == "AnimProp"
        prop = string_of(blocks[at][2])
        assert blocks[at + 1][0] == "APData" and blocks[at + 2][0] == "KFData"
        (count,) = struct.unpack("<I", blocks[at + 2][2])
        keys = []
        for k in range(count):
            kf = blocks[at + 3 + k]
            assert kf[0] == "kfval"
            fields = {tag: kf[2][off:off + size] for tag, off, size in kf[1]}
            keys.append((struct.unpack("<I", fields["frame"])[0], struct.unpack("<d", fields["value"])[0]))
        tree["props"][prop] = keys
        at += 3 + count
    for _ in range(groups):
        assert blocks[at][0] == "APSubGrp"
        child_name = string_of(blocks[at][2])
        child, at = group(blocks, at + 1)
        tree["groups"].append((child_name, child))
    return tree, at


def string_of(payload):
    (length,) = struct.unpack_from("<I", payload)
    return payload[4:4 + length].decode()


def child(tree, name, n=0):
    return [g for g_name, g in tree["groups"] if g_name == name][n]


def check_tree(tmp):
    assert run(material(tmp, "merge", ["Merge"]), "tree") == ["groups=Main"]
    five = material(tmp, "five", FIVE)
    assert run(five, "tree") == ["groups=Main,Height,Albedo,Refraction,Cutout"]
    two = material(tmp, "two", ["Specular", "ClearSpecular", "Merge"])
    assert run(two, "tree") == ["groups=Main,Specular,Specular"]
    out = os.path.join(tmp, "tree.blk")
    run(five, "tree", write=out)
    tree = read_tree(out)
    assert [name for name, _ in tree["groups"]] == ["Main", "Height", "Albedo", "Refraction", "Cutout"]
    albedo = child(tree, "Albedo")
    colour = child(albedo, "Color")
    assert list(colour["props"]) == ["R", "G", "B"] and colour["groups"] == []
    assert "Color" not in albedo["props"]
    # The colour is edited and read per channel; the subgroup itself is no property.
    assert run(five, "edit", "Albedo/Color/G=0.25", "value", "Albedo/Color/G") == ["Albedo/Color/G=0.25"]
    run(five, "value", "Albedo/Color", ok=False)
    run(five, "edit", "Nowhere/Alpha=1", ok=False)
    run(five, "swap", "13", "NoSuchLabel", ok=False)


def keyed(path, a, b):
    """Ops keying PATH to a at frame 0 and b at frame 30 (only what changed is keyed, so a may
    not be the default value)."""
    return ["edit", f"{path}={a}", "key", "0", "edit", f"{path}={b}", "key", "30"]


def check_events(tmp):
    five = material(tmp, "five", FIVE)
    cases = [
        (keyed("Cutout/Alpha", 0.2, 0.8), "0x2000"),
        (keyed("Albedo/Color/R", 0.1, 0.9), "0x0"),
        (keyed("Height/Scale", 0.1, 0.3), "0x1"),
        (keyed("Main/Tile U", 3, 2), "0x1"),
        (keyed("Refraction/Depth (cm)", 1, 5), "0x10"),
        # Keying does not refresh the last values: both are keyed together.
        (["edit", "Refraction/Depth (cm)=1", "edit", "Cutout/Threshold=0.1", "key", "0",
          "edit", "Refraction/Depth (cm)=5", "edit", "Cutout/Threshold=0.6", "key", "30"], "0x2010"),
    ]
    for ops, mask in cases:
        out = run(five, *ops, "time", "0", "time", "1")
        assert applied(out) == [f"applied=1 mask={mask}"] * 2, (ops, out)
    # Tiling without a displacement subroutine posts nothing.
    flat = material(tmp, "flat", ["Albedo", "Merge"])
    out = run(flat, *keyed("Main/Tile U", 3, 2), "time", "0", "time", "1")
    assert applied(out) == ["applied=1 mask=0x0"] * 2, out
    # The same time twice applies once: an edit survives; forced, the keys win again.
    out = run(five, *keyed("Cutout/Alpha", 0.2, 0.8), "time", "1", "edit", "Cutout/Alpha=0.5", "time", "1",
              "value", "Cutout/Alpha", "time", "1", "force", "value", "Cutout/Alpha")
    assert out == ["applied=1 mask=0x0", "applied=0 mask=0x0", "Cutout/Alpha=0.5", "applied=1 mask=0x2000",
                   "Cutout/Alpha=0.8"], out


def check_swap_and_remove(tmp):
    five = material(tmp, "five", FIVE)
    out_path = os.path.join(tmp, "swap.blk")
    out = run(five, *keyed("Cutout/Alpha", 0.2, 0.8), "swap", "13", "Dither", "tree", "time", "0", "time", "1",
              write=out_path)
    assert out == ["groups=Main,Height,Albedo,Refraction,Dither", "applied=1 mask=0x0", "applied=1 mask=0x0"], out
    assert child(read_tree(out_path), "Dither")["props"]["Alpha"] == []
    # A new instance of the same class keeps the keys, which drive its storage (the mask is
    # computed from the subroutine in the slot).
    out = run(five, *keyed("Cutout/Alpha", 0.2, 0.8), "time", "0", "swap", "13", "Cutout", "tree", "time", "1",
              "value", "Cutout/Alpha", write=out_path)
    assert out == ["applied=1 mask=0x2000", "groups=Main,Height,Albedo,Refraction,Cutout", "applied=1 mask=0x2000",
                   "Cutout/Alpha=0.8"], out
    assert child(read_tree(out_path), "Cutout")["props"]["Alpha"] == [(0, 0.20000000298023224),
                                                                      (30, 0.800000011920929)]
    out = run(five, *keyed("Refraction/Depth (cm)", 1, 5), "remove", "4", "tree", "time", "0", "time", "1",
              write=out_path)
    assert out == ["groups=Main,Height,Albedo,Cutout", "applied=1 mask=0x0", "applied=1 mask=0x0"], out
    tree = read_tree(out_path)
    assert [name for name, _ in tree["groups"]] == ["Main", "Height", "Albedo", "Cutout"]
    run(five, "remove", "4", "value", "Refraction/Depth (cm)", ok=False)


def check_tiling(tmp):
    five = material(tmp, "five", FIVE)
    assert run(five, "tiling") == ["tiling=1 1 0 0"]
    out = run(five, "edit", "Main/Texture Tiling=4", "edit", "Main/Tile U=2", "edit", "Main/Offset V=0.5", "tiling")
    assert out == ["tiling=8 4 0 0.5"], out


def check_round_trip(tmp):
    five = material(tmp, "five", FIVE)
    first = os.path.join(tmp, "first.blk")
    ops = ["edit", "Cutout/Alpha=0.2", "edit", "Albedo/Color/B=0.1", "edit", "Height/Scale=0.25", "key", "0",
           "edit", "Cutout/Alpha=0.8", "edit", "Albedo/Color/B=0.7", "edit", "Height/Scale=0.5", "key", "30"]
    run(five, *ops, write=first)
    tree = read_tree(first)
    assert child(tree, "Height")["props"]["Scale"] == [(0, 0.25), (30, 0.5)]
    assert child(child(tree, "Albedo"), "Color")["props"]["B"] == [(0, 0.10000000149011612), (30, 0.699999988079071)]
    # Read into a fresh material: the same keys, the same values at the same times, and the
    # same bytes written again.
    second = os.path.join(tmp, "second.blk")
    probe = ["time", "0.5", "value", "Cutout/Alpha", "value", "Albedo/Color/B", "value", "Height/Scale"]
    assert run(five, *probe, read=first, write=second) == run(five, *ops, *probe)
    assert open(first, "rb").read() == open(second, "rb").read()
    # A file without "MatAnim" leaves the material without keys.
    empty = os.path.join(tmp, "empty.blk")
    open(empty, "wb").write(b"")
    third = os.path.join(tmp, "third.blk")
    run(five, read=empty, write=third)
    assert child(read_tree(third), "Cutout")["props"]["Alpha"] == []


def main():
    with tempfile.TemporaryDirectory() as tmp:
        check_tree(tmp)
        check_events(tmp)
        check_swap_and_remove(tmp)
        check_tiling(tmp)
        check_round_trip(tmp)
    print("ok")


if __name__ == "__main__":
    main()
