// Test compute stage for the deformation staging: declares everything the staging binds and
// rewrites, for each vertex to process, the position words of its vertex record with the
// staged rest position, so a dispatch leaves the record's bytes as they were.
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

COMPUTE(64, 1, 1)
{
  uint index = DISPATCH_THREAD_ID.x;
  if (index >= uint(uNumPositions)) return;
  uint vertexIndex = uUseVertexIndices != 0 ? rawLoad(vertexIndicesIN, index) : index;
  if (vertexIndex >= uint(uTotalVertices)) return;
  // The frame and texture words are read so every input is in use.
  uint2 frame = rawLoad2(bufferTangentsNormalsIN, vertexIndex * 2u);
  uint texWord = uInputMeshTexCoords0Params.y >= 0.0 ? rawLoad(bufferTexCoordsIN, vertexIndex) : 0u;
  uint stride = uOutputMeshTexCoords0Params.y >= 0.0 ? 6u : 7u;
  uint3 position = rawLoad3(bufferPositionsIN, vertexIndex * 3u);
  if ((frame.x & 0x80000000u) != 0u && texWord == 0xFFFFFFFFu) position = uint3(0u, 0u, 0u);  // never: bit 31 is clear
  interlockedStore3(bVertexOut, vertexIndex * stride, position);
}
