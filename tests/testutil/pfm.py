"""PFM images as kvtool writes them: a "PF" (RGB) or "Pf" (one channel) header, the size, a scale
whose sign gives the byte order, then float rows from the bottom of the picture up."""
import numpy as np


def read_pfm(path, dtype=np.float32):
    """The picture as rows top first, (height, width, channels), in dtype."""
    with open(path, "rb") as f:
        kind = f.readline().strip()
        width, height = map(int, f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), "<f4" if scale < 0 else ">f4")
    return np.flipud(data.reshape(height, width, 3 if kind == b"PF" else 1)).astype(dtype, copy=False)
