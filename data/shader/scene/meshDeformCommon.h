// Shared by the mesh deformation compute passes.
//
// Items: the dispatch grid of a pass over n items has (n + 1, 1, 1) groups up to 65534 items
// and (n mod 65535 + 1, n / 65535 + 1, 1) above, which can be far fewer groups than items, so
// every thread walks the items with the stride of all threads of the grid and checks each
// against the count. uDeformGrid holds the grid's x and y group counts.
//
// Vertex records of the mesh buffer, as raw words: 0-2 position, 3 tangent (10:10:10, bit 30
// right-handed frame), 4 normal, then one packed texture coordinate word (24-byte records,
// uMeshTexCoord0Params.y >= 0) or two floats (28-byte records).
uniform int2 uDeformGrid;

// Threads per group (the passes declare COMPUTE(8, 1, 1)): one SIMD row of the software
// driver. The grid's group count is fixed by the item count, so larger groups only add idle
// threads; on lavapipe 64-thread groups ran the 1M-vertex passes 2-4 times slower.
#define DEFORM_GROUP_SIZE 8u

#define FOR_EACH_DEFORM_ITEM(item, count) \
  for (uint item = (GROUP_ID.y * uint(uDeformGrid.x) + GROUP_ID.x) * DEFORM_GROUP_SIZE + GROUP_INDEX; \
       item < uint(count); item += uint(uDeformGrid.x) * uint(uDeformGrid.y) * DEFORM_GROUP_SIZE)

// The tangent word of a vertex without a tangent frame: tangent (1, 0, 0), right-handed.
#define DEFORM_DEFAULT_TANGENT_WORD (1022u | (511u << 10) | (511u << 20) | 0x40000000u)

uint deformRecordWords(float2 p_texCoordParams)
{
  return p_texCoordParams.y >= 0.0 ? 6u : 7u;
}

float3 deformDecodeUnitVector(uint p_word)
{
  uint3 q = uint3(p_word & 1023u, (p_word >> 10) & 1023u, (p_word >> 20) & 1023u);
  return float3(q) * (2.0 / 1022.0) - 1.0;
}

uint deformEncodeUnitVector(float3 p_vector)
{
  uint3 q = uint3(clamp(p_vector, -1.0, 1.0) * 511.0 + 511.5);
  return q.x | (q.y << 10) | (q.z << 20);
}

// A staged tangent word (0 when the mesh has no tangent frames) as the vertex record holds it.
uint deformTangentWord(uint p_staged)
{
  return p_staged == 0u ? DEFORM_DEFAULT_TANGENT_WORD : p_staged;
}
