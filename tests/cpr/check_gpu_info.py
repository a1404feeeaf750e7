#!/usr/bin/python3
"""Compares the format table of `kvtool gpu info` with vulkaninfo's format features of the
same device: sampled, sRGB sampled, render/depth target, storage (load and store)."""
import glob
import json
import os
import subprocess
import sys
import tempfile

# cpr pixel format -> (Vulkan format, its sRGB form or None)
FORMATS = {
    "BGRA8": ("B8G8R8A8_UNORM", "B8G8R8A8_SRGB"), "RGBA16": ("R16G16B16A16_UNORM", None),
    "RGBA_FLOAT16": ("R16G16B16A16_SFLOAT", None), "RGBA_FLOAT32": ("R32G32B32A32_SFLOAT", None),
    "RGB5_A1": ("A1R5G5B5_UNORM_PACK16", None), "RGB10_A2": ("A2B10G10R10_UNORM_PACK32", None),
    "BC1": ("BC1_RGBA_UNORM_BLOCK", "BC1_RGBA_SRGB_BLOCK"), "BC2": ("BC2_UNORM_BLOCK", "BC2_SRGB_BLOCK"),
    "BC3": ("BC3_UNORM_BLOCK", "BC3_SRGB_BLOCK"), "BC4": ("BC4_UNORM_BLOCK", None),
    "BC5": ("BC5_UNORM_BLOCK", None), "BC6H": ("BC6H_UFLOAT_BLOCK", None),
    "BC7": ("BC7_UNORM_BLOCK", "BC7_SRGB_BLOCK"), "R8": ("R8_UNORM", None), "R16": ("R16_UNORM", None),
    "RG8": ("R8G8_UNORM", None), "RG16": ("R16G16_UNORM", None), "R_FLOAT16": ("R16_SFLOAT", None),
    "RG_FLOAT16": ("R16G16_SFLOAT", None), "R_FLOAT32": ("R32_SFLOAT", None),
    "RG_FLOAT32": ("R32G32_SFLOAT", None), "R11G11B10_FLOAT": ("B10G11R11_UFLOAT_PACK32", None),
    "DEPTH16": ("D16_UNORM", None), "DEPTH24": ("D24_UNORM_S8_UINT", None),
    "DEPTH32_FLOAT": ("D32_SFLOAT", None), "DEPTH24_STENCIL8": ("D24_UNORM_S8_UINT", None),
}


def features(formats, name):
    entry = formats.get("VK_FORMAT_" + name)
    if not entry:
        return set()
    return set(entry["VkFormatProperties"]["optimalTilingFeatures"])


def main():
    kvtool = sys.argv[1]
    info = subprocess.run([kvtool, "gpu", "info"], capture_output=True, text=True, check=True).stdout
    facts = dict(line.split(": ", 1) for line in info.splitlines() if ": " in line)
    table = {}
    for line in info.splitlines():
        words = line.split()
        if words and words[0] in FORMATS:
            table[words[0]] = [w == "true" for w in words[1:]]
    if len(table) != len(FORMATS):
        print("format table incomplete:", sorted(set(FORMATS) - set(table)))
        return 1
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, XDG_RUNTIME_DIR=folder)
        subprocess.run(["vulkaninfo", "--json"], cwd=folder, env=env, capture_output=True, check=True)
        files = glob.glob(os.path.join(folder, "*.json"))
        if not files:
            print("vulkaninfo wrote no JSON file")
            return 1
        with open(files[0]) as handle:
            device = json.load(handle)["capabilities"]["device"]
    name = device["properties"]["VkPhysicalDeviceProperties"]["deviceName"]
    if not name.startswith(facts.get("adapter", "?")):
        print("different adapters: kvtool %r, vulkaninfo %r" % (facts.get("adapter"), name))
        return 1
    formats = device["formats"]
    failures = 0
    for pixel, (vk, srgb) in FORMATS.items():
        f = features(formats, vk)
        sampled = "VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT" in f
        srgb_sampled = srgb is not None and "VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT" in features(formats, srgb)
        target = bool({"VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT", "VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT"} & f)
        storage = "VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT" in f
        expected = [sampled, srgb_sampled, target, storage, target and storage]
        if table[pixel] != expected:
            print("%s: kvtool %s, vulkaninfo %s" % (pixel, table[pixel], expected))
            failures += 1
    print("%d formats compared, %d differ" % (len(FORMATS), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
