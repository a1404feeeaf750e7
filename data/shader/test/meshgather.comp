// Test compute stage: gathers the corner positions of uTriangleCount triangles through a mesh
// buffer's shader bindings, starting at triangle uMeshTriangleOffset. One thread per
// triangle writes its three corners (9 floats) to load/store buffer 0.
// Index entries are 16-bit (two per word, low half first) or 32-bit; vertex records are 6
// words when the first texture coordinates are packed (range >= 0), else 7.
// ("triangle" is a word of the shading language, hence "tri".)
uniform int uMeshIndices16bit;
uniform int uMeshTriangleOffset;
uniform float2 uMeshIntersectionTexCoord0Params;
uniform int uTriangleCount;
USE_RAWBUFFER(bMeshIndices);
USE_RAWBUFFER(bMeshVertices);
USE_INTERLOCKED_BUFFER(oCorners, 0);

uint meshIndex(uint p_entry)
{
  if (uMeshIndices16bit != 0)
  {
    uint pair = rawLoad(bMeshIndices, p_entry >> 1);
    return (p_entry & 1u) != 0u ? pair >> 16 : pair & 65535u;
  }
  return rawLoad(bMeshIndices, p_entry);
}

COMPUTE(64, 1, 1)
{
  uint tri = DISPATCH_THREAD_ID.x;
  if (tri >= uint(uTriangleCount)) return;
  uint recordWords = uMeshIntersectionTexCoord0Params.y >= 0.0 ? 6u : 7u;
  uint first = (uint(uMeshTriangleOffset) + tri) * 3u;
  for (uint corner = 0u; corner < 3u; ++corner)
  {
    uint vertex = meshIndex(first + corner);
    interlockedStore3(oCorners, tri * 9u + corner * 3u, rawLoad3(bMeshVertices, vertex * recordWords));
  }
}
