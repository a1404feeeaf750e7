// Seam fusing after a displacement: vertices split at texture seams share a position but were
// displaced with different texture coordinates. Every group of vertices at one position takes
// the displaced position of its head (the group's first vertex), so the surface stays closed;
// tangent frames stay per vertex (hard edges keep their normals).
//
// Items are the listed heads (duplicateVertexListIN); duplicateVertexMapIN holds per vertex
// {group size, offset} (size 0 for members, 1 for vertices of their own), then the member
// lists, each starting with its head.
#include "meshDeformCommon.h"

uniform int uNumPositions;
uniform int uTotalVertices;
uniform float2 uMeshTexCoord0Params;
USE_RAWBUFFER(duplicateVertexMapIN);
USE_RAWBUFFER(duplicateVertexListIN);
USE_INTERLOCKED_BUFFER(bVertexOut, 0);

COMPUTE(8, 1, 1)
{
  uint total = uint(uTotalVertices);
  uint stride = deformRecordWords(uMeshTexCoord0Params);
  FOR_EACH_DEFORM_ITEM(item, uNumPositions)
  {
    uint head = rawLoad(duplicateVertexListIN, item);
    if (head >= total) continue;
    uint2 group = rawLoad2(duplicateVertexMapIN, head * 2u);
    if (group.x <= 1u) continue;
    uint3 position = interlockedLoad3(bVertexOut, head * stride);
    uint first = total * 2u + group.y;
    for (uint k = 1u; k < group.x; ++k)
    {
      uint member = rawLoad(duplicateVertexMapIN, first + k);
      if (member < total && member != head) interlockedStore3(bVertexOut, member * stride, position);
    }
  }
}
