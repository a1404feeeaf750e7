#!/usr/bin/python3
# Loads thousands of damaged copies of the image fixtures through `kvtool image load` built with
# AddressSanitizer and UndefinedBehaviorSanitizer. A run passes when every load ends with exit
# code 0 (loaded) or 1 (refused with a message): no crash, no sanitizer report, no hang, and no
# single allocation above the cap (so a hostile size is refused before memory is taken).
#
#   cmake --preset asan && cmake --build --preset asan -j4 --target kvtool
#   /usr/bin/python3 tests/imagefile/mutate_load.py [--count 3000] [--seed 1] [--kvtool build/asan/bin/kvtool]
#
# Not part of the test suite (it takes minutes); failing inputs are kept in --keep for replay.
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(SOURCE, "tests", "data", "imagefile")
EXTREMES = [0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE]


def mutate(data, rng):
    data = bytearray(data)
    kind = rng.randrange(7)
    if kind == 0:  # a few random bytes anywhere
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    elif kind == 1:  # extreme values in the header, where sizes and counts live
        for _ in range(rng.randint(1, 4)):
            at = rng.randrange(min(len(data), 160))
            for i in range(rng.choice((1, 2, 4))):
                if at + i < len(data):
                    data[at + i] = rng.choice(EXTREMES)
    elif kind == 2:  # cut short
        data = data[:rng.randrange(len(data))]
    elif kind == 3:  # bit flips
        for _ in range(rng.randint(1, 16)):
            at = rng.randrange(len(data))
            data[at] ^= 1 << rng.randrange(8)
    elif kind == 4:  # a block repeated
        a = rng.randrange(len(data))
        b = min(len(data), a + rng.randint(1, 64))
        data[a:a] = data[a:b] * rng.randint(1, 4)
    elif kind == 5:  # a block removed
        a = rng.randrange(len(data))
        del data[a:a + rng.randint(1, 64)]
    else:  # random bytes inserted
        a = rng.randrange(len(data) + 1)
        data[a:a] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 32)))
    return bytes(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kvtool", default=os.path.join(SOURCE, "build", "asan", "bin", "kvtool"))
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--keep", default=os.path.join(tempfile.gettempdir(), "kv-image-mutations"))
    args = parser.parse_args()

    seeds = sorted(f for f in os.listdir(FIXTURES) if not f.endswith(".py") and os.path.isfile(os.path.join(FIXTURES, f)))
    rng = random.Random(args.seed)
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:exitcode=86:max_allocation_size_mb=1024:allocator_may_return_null=0"
    env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=87"
    os.makedirs(args.keep, exist_ok=True)
    counts = {0: 0, 1: 0}
    bad = 0
    with tempfile.TemporaryDirectory() as work:
        for i in range(args.count):
            seed = seeds[i % len(seeds)]
            data = mutate(open(os.path.join(FIXTURES, seed), "rb").read(), rng)
            path = os.path.join(work, "m%05d_%s" % (i, seed))
            open(path, "wb").write(data)
            try:
                r = subprocess.run([args.kvtool, "image", "load", path], capture_output=True, env=env,
                                   timeout=args.timeout)
                code, err = r.returncode, r.stderr.decode(errors="replace")
            except subprocess.TimeoutExpired:
                code, err = "timeout", ""
            sanitizer = "Sanitizer" in err or "runtime error" in err
            if code in (0, 1) and not sanitizer:
                counts[code] += 1
                os.remove(path)
                continue
            bad += 1
            shutil.copy(path, args.keep)
            print("FAILED %s: exit %s\n%s" % (os.path.basename(path), code, err[-3000:]), flush=True)
            os.remove(path)
    print("%d loaded, %d refused, %d failed (kept in %s)" % (counts[0], counts[1], bad, args.keep))
    print("%d passed, %d failed" % (counts[0] + counts[1], bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
