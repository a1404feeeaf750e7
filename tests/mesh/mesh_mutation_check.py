"""Byte-mutated mesh files through kvtool mesh info: every run must end with exit 0 or 1 and a
clean sanitizer report, and no single allocation may exceed what the file could justify.
Run against a sanitizer build, this is the fuzzing of the mesh-block reader.

usage: mesh_mutation_check.py KVTOOL [COUNT] [SEED]
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from meshblocks import MeshData, floats, u32s, write_mesh

KVTOOL = sys.argv[1]
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)

# Allocations above 1 MB fail loudly under the sanitizers; the fixtures are a few KB.
ENV = dict(os.environ, ASAN_OPTIONS="max_allocation_size_mb=1:allocator_may_return_null=0:detect_leaks=1",
           UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")


def fixtures():
    cube = MeshData(8, {0: (3, floats([c for x in (0, 1) for y in (0, 1) for z in (0, 1) for c in (x, y, z)])),
                        1: (4, floats([0.5] * 32)), 5: (2, floats([0.25] * 16)), 9: (5, floats([1.5] * 40))},
                    indices=[0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5], wire=[0, 1, 1, 3, 3, 2, 2, 0],
                    groups=[(0, 2), (6, 2)], dynamic=1)
    small = MeshData(3, {0: (3, floats([0, 0, 0, 1, 0, 0, 0, 1, 0]))}, indices=[0, 1, 2], wire=[0, 1])
    return [write_mesh(cube), write_mesh(cube) + write_mesh(small), write_mesh(small, legacy=True) + write_mesh(cube)]


def mutate(data):
    data = bytearray(data)
    for _ in range(rng.choice((1, 1, 2, 3, 8))):
        kind = rng.random()
        at = rng.randrange(len(data))
        if kind < 0.45:
            data[at] = rng.randrange(256)
        elif kind < 0.7:
            # Counts and sizes live in u32 words: set one to a telling value.
            at -= at % 4
            value = rng.choice((0, 1, 2, 3, 11, 12, 255, 0x7fffffff, 0xffffffff, 0x40000000, rng.randrange(1 << 32)))
            data[at:at + 4] = struct.pack("<I", value)
        elif kind < 0.85:
            del data[at:at + rng.randrange(1, 40)]
        else:
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 24)))
    if rng.random() < 0.1:
        data = data[:rng.randrange(len(data))]
    return bytes(data)


def main():
    bases = fixtures()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        def one(k):
            path = os.path.join(folder, "m%d.mesh" % k)
            with open(path, "wb") as f:
                f.write(cases[k])
            r = subprocess.run([KVTOOL, "mesh", "info", path], capture_output=True, text=True, errors="replace", env=ENV)
            bad = r.returncode not in (0, 1) or "Sanitizer" in r.stderr or "runtime error" in r.stderr
            os.remove(path)
            return None if not bad else (k, r.returncode, r.stderr[-2000:])
        cases = [mutate(rng.choice(bases)) for _ in range(COUNT)]
        with ThreadPoolExecutor(6) as pool:
            for result in pool.map(one, range(COUNT)):
                if result:
                    failures.append(result)
                    bad_path = os.path.join(tempfile.gettempdir(), "mesh-mutation-%d.mesh" % result[0])
                    with open(bad_path, "wb") as f:
                        f.write(cases[result[0]])
                    print("FAIL: case %d exit %d (kept as %s)\n%s" % (result[0], result[1], bad_path, result[2]))
    print("%d of %d mutated files failed" % (len(failures), COUNT))
    return 1 if failures else 0


sys.exit(main())
