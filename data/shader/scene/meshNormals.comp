// Vertex normals from the displaced positions: each vertex sums the (area-weighted) normals of
// the triangles listed for it in the valence map, through its fused representative when the
// map groups triangles by position (uFuseValence), so vertices split at seams get one normal.
// The tangent is made orthogonal to the new normal; its handedness bit is kept. A vertex
// whose triangles have no area keeps its normal.
//
// fusedVertexValenceMapIN: per vertex {triangle count, offset}, then the triangle lists.
#include "meshDeformCommon.h"

uniform int uNumVertices;
uniform int uFuseValence;
uniform float2 uMeshTexCoord0Params;
USE_RAWBUFFER(fusedVertexValenceMapIN);
USE_RAWBUFFER(fusedIndexMapIN);
USE_RAWBUFFER(triangleIndicesIN);
USE_INTERLOCKED_BUFFER(bVertexOut, 0);

COMPUTE(8, 1, 1)
{
  uint total = uint(uNumVertices);
  uint stride = deformRecordWords(uMeshTexCoord0Params);
  FOR_EACH_DEFORM_ITEM(vertexIndex, uNumVertices)
  {
    uint key = uFuseValence != 0 ? rawLoad(fusedIndexMapIN, vertexIndex) : vertexIndex;
    if (key >= total) key = vertexIndex;
    uint2 list = rawLoad2(fusedVertexValenceMapIN, key * 2u);
    float3 sum = float3(0.0, 0.0, 0.0);
    for (uint k = 0u; k < list.x; ++k)
    {
      uint tri = rawLoad(fusedVertexValenceMapIN, total * 2u + list.y + k);
      uint3 corners = rawLoad3(triangleIndicesIN, tri * 3u);
      if (corners.x >= total || corners.y >= total || corners.z >= total) continue;
      float3 p0 = asfloat(interlockedLoad3(bVertexOut, corners.x * stride));
      float3 p1 = asfloat(interlockedLoad3(bVertexOut, corners.y * stride));
      float3 p2 = asfloat(interlockedLoad3(bVertexOut, corners.z * stride));
      sum += cross(p1 - p0, p2 - p0);
    }
    float length2 = dot(sum, sum);
    if (!(length2 > 1e-30)) continue;
    float3 normal = sum * rsqrt(length2);
    uint tangentWord = interlockedLoad(bVertexOut, vertexIndex * stride + 3u);
    float3 tangent = deformDecodeUnitVector(tangentWord);
    tangent -= normal * dot(normal, tangent);
    float tangentLength2 = dot(tangent, tangent);
    uint newTangent = tangentWord;
    if (tangentLength2 > 1e-12)
      newTangent = deformEncodeUnitVector(tangent * rsqrt(tangentLength2)) | (tangentWord & 0x40000000u);
    interlockedStore2(bVertexOut, vertexIndex * stride + 3u, uint2(newTangent, deformEncodeUnitVector(normal)));
  }
}
