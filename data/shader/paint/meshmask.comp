// Sparse mesh mask: one thread per triangle of the range (triangle = row x uWidth + column)
// flags the triangle when its UV bounding box, grown by uPadding on every side, overlaps the
// open rectangle of a covered sector (sector (r, c): u c/DIVISIONS_X..(c+1)/DIVISIONS_X,
// v r/DIVISIONS_Y..(r+1)/DIVISIONS_Y, bSparseData row-major, nonzero covered), and counts the
// flagged triangles. bIndices holds the range's indices, bTexCoords two floats per vertex.
uniform float uPadding;
uniform int uIndexCount;
uniform int uStartIndex;
uniform int uWidth;
USE_RAWBUFFER(bIndices);
USE_RAWBUFFER(bTexCoords);
USE_RAWBUFFER(bSparseData);
USE_INTERLOCKED_BUFFER(oFlags, 0);
USE_INTERLOCKED_BUFFER(oCounter, 1);

COMPUTE(16, 16, 1)
{
  uint tri = DISPATCH_THREAD_ID.y * uint(uWidth) + DISPATCH_THREAD_ID.x;
  if (tri * 3u + 2u >= uint(uIndexCount)) return;
  float2 lo = float2(1e30, 1e30);
  float2 hi = float2(-1e30, -1e30);
  for (uint k = 0u; k < 3u; ++k)
  {
    uint vertex = rawLoad(bIndices, tri * 3u + k);
    float2 uv = asfloat(rawLoad2(bTexCoords, vertex * 2u));
    lo = min(lo, uv);
    hi = max(hi, uv);
  }
  // The grown box's sides as float sums with their rounding errors (two-sum), so that a side
  // that meets a sector edge exactly is told apart from one just beyond it.
  precise float2 pad = float2(uPadding, uPadding);
  precise float2 hiSum = hi + pad;
  precise float2 hiPart = hiSum - hi;
  precise float2 hiError = (hi - (hiSum - hiPart)) + (pad - hiPart);
  precise float2 loSum = lo - pad;
  precise float2 loPart = loSum - lo;
  precise float2 loError = (lo - (loSum - loPart)) + (-pad - loPart);
  // Sectors whose open rectangle can meet the box: c/N < hi and (c+1)/N > lo.
  int c0 = max(int(floor(loSum.x * DIVISIONS_X)) - 1, 0);
  int c1 = min(int(ceil(hiSum.x * DIVISIONS_X)), DIVISIONS_X - 1);
  int r0 = max(int(floor(loSum.y * DIVISIONS_Y)) - 1, 0);
  int r1 = min(int(ceil(hiSum.y * DIVISIONS_Y)), DIVISIONS_Y - 1);
  uint hit = 0u;
  for (int r = r0; r <= r1 && hit == 0u; ++r)
  {
    for (int c = c0; c <= c1; ++c)
    {
      if (rawLoad(bSparseData, uint(r * DIVISIONS_X + c)) == 0u) continue;
      float u0 = float(c) / float(DIVISIONS_X), u1 = float(c + 1) / float(DIVISIONS_X);
      float v0 = float(r) / float(DIVISIONS_Y), v1 = float(r + 1) / float(DIVISIONS_Y);
      bool right = hiSum.x > u0 || (hiSum.x == u0 && hiError.x > 0.0);
      bool left = loSum.x < u1 || (loSum.x == u1 && loError.x < 0.0);
      bool top = hiSum.y > v0 || (hiSum.y == v0 && hiError.y > 0.0);
      bool bottom = loSum.y < v1 || (loSum.y == v1 && loError.y < 0.0);
      if (right && left && top && bottom)
      {
        hit = 1u;
        break;
      }
    }
  }
  interlockedStore(oFlags, tri, hit);
  if (hit != 0u)
  {
    uint previous;
    interlockedAdd(oCounter, 0, 1u, previous);
  }
}
