// Mesh deformation by a material (pass 9): the threads of the grid walk the vertices to
// process (see meshDeformCommon.h for the grid and the stride). Reads the rest
// data of the deformation staging (positions, packed tangent frames, texture coordinates,
// packed or as floats by uInputMeshTexCoords0Params) and writes the mesh buffer's vertex
// records through the staging output (load/store attachment 0):
//   words 0-2 position, word 3 tangent (10:10:10, bit 30 right-handed), word 4 normal,
//   word 5 packed texture coordinate (24-byte records) or words 5-6 floats (28-byte records).
// The displacement source of slot 0 moves each vertex through MATERIAL_DISPLACE. The staged
// tangent frame words are written back as they are (a vertex without tangents gets the default
// tangent word the mesh buffer packs), so an undisplaced frame stays bit for bit.
#include "matcommon.h"
#include "../scene/meshDeformCommon.h"

uniform int uUseVertexIndices;
uniform int uNumPositions;
uniform int uTotalVertices;
uniform float2 uInputMeshTexCoords0Params;
uniform float2 uOutputMeshTexCoords0Params;
USE_RAWBUFFER(vertexIndicesIN);
USE_RAWBUFFER(bufferPositionsIN);
USE_RAWBUFFER(bufferTangentsNormalsIN);
USE_RAWBUFFER(bufferTexCoordsIN);
USE_INTERLOCKED_BUFFER(bVertexOut, 0);

float2 deformTexCoord(uint p_vertex)
{
  if (uInputMeshTexCoords0Params.y >= 0.0)
  {
    uint word = rawLoad(bufferTexCoordsIN, p_vertex);
    float2 normalised = float2(word & 65535u, word >> 16) / 65535.0;
    return uInputMeshTexCoords0Params.x + uInputMeshTexCoords0Params.y * normalised;
  }
  return asfloat(rawLoad2(bufferTexCoordsIN, p_vertex * 2u));
}

COMPUTE(8, 1, 1)
{
  bool packedTexCoords = uOutputMeshTexCoords0Params.y >= 0.0;
  uint stride = packedTexCoords ? 6u : 7u;
  FOR_EACH_DEFORM_ITEM(index, uNumPositions)
  {
    uint vertexIndex = uUseVertexIndices != 0 ? rawLoad(vertexIndicesIN, index) : index;
    if (vertexIndex >= uint(uTotalVertices)) continue;

    float3 position = asfloat(rawLoad3(bufferPositionsIN, vertexIndex * 3u));
    uint2 frame = rawLoad2(bufferTangentsNormalsIN, vertexIndex * 2u);
    uint tangentWord = deformTangentWord(frame.x);
    float3 tangent = decodePackedUnitVector(tangentWord);
    float3 normal = decodePackedUnitVector(frame.y);
    float handedness = (tangentWord & 0x40000000u) != 0u ? 1.0 : -1.0;
    float3 bitangent = cross(normal, tangent) * handedness;
    float2 texCoord = deformTexCoord(vertexIndex);

#ifdef MATERIAL_DISPLACE
    position = MATERIAL_DISPLACE(position, normal, tangent, bitangent, materialTexCoord(texCoord));
#endif

    uint base = vertexIndex * stride;
    interlockedStore3(bVertexOut, base, asuint(position));
    interlockedStore2(bVertexOut, base + 3u, uint2(tangentWord, frame.y));
    if (packedTexCoords)
    {
      float scale = uOutputMeshTexCoords0Params.y < 1.1920929e-07 ? 0.0 : 65535.0 / uOutputMeshTexCoords0Params.y;
      uint2 q = uint2((texCoord - uOutputMeshTexCoords0Params.x) * scale + 0.5);
      interlockedStore(bVertexOut, base + 5u, (q.x & 65535u) | (q.y << 16));
    }
    else
    {
      interlockedStore2(bVertexOut, base + 5u, asuint(texCoord));
    }
  }
}
