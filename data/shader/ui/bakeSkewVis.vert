// One line per texel of the 256 x 256 skew maps, fetched by vertex index (vertex 2i and 2i + 1
// belong to texel i, row by row): from the surface position towards the bake ray's start, of
// length uOffsetLength. Texels no triangle covered (w 0) and zero offsets give a line outside
// the clip volume.
uniform float4x4 uViewProjection;
uniform float uOffsetLength;
USE_TEXTURE2D(tOffsets);
USE_TEXTURE2D(tPositions);

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float, outAlong)
END_PARAMS
{
  uint texel = vertexId >> 1u;
  float2 uv = (float2(float(texel & 255u), float(texel >> 8u)) + 0.5) / 256.0;
  float4 position = texture2DLod(tPositions, uv, 0.0);
  float4 offset = texture2DLod(tOffsets, uv, 0.0);
  float len = length(offset.xyz);
  float along = float(vertexId & 1u);
  outAlong = along;
  if (position.w < 0.5 || len < 1e-12) {
    OUT_POSITION = float4(0.0, 0.0, 2.0, 1.0);
    return;
  }
  float3 world = position.xyz + offset.xyz / len * (uOffsetLength * along);
  OUT_POSITION = mul(uViewProjection, float4(world, 1.0));
}
