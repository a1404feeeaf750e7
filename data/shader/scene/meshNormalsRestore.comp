// Writes the undeformed tangent frames (the staged tangent and normal words) back into the
// vertex records, after generated normals were switched off.
#include "meshDeformCommon.h"

uniform int uNumVertices;
uniform float2 uMeshTexCoord0Params;
USE_RAWBUFFER(bufferTangentsNormalsIN);
USE_INTERLOCKED_BUFFER(bVertexOut, 0);

COMPUTE(8, 1, 1)
{
  uint stride = deformRecordWords(uMeshTexCoord0Params);
  FOR_EACH_DEFORM_ITEM(vertexIndex, uNumVertices)
  {
    uint2 frame = rawLoad2(bufferTangentsNormalsIN, vertexIndex * 2u);
    interlockedStore2(bVertexOut, vertexIndex * stride + 3u, uint2(deformTangentWord(frame.x), frame.y));
  }
}
