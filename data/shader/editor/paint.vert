// Baker map editor, UV dab: one quad (six vertices, no vertex buffer) around the dab at uBrush
// (u, v, radius) in the map's UV space, with the offset from the dab's centre in radii.
uniform float3 uBrush;

BEGIN_PARAMS
  INPUT_VERTEXID(vertexID)
  OUTPUT0(float2, outOffset)
END_PARAMS
{
  const float2 corners[6] = {float2(-1.0, -1.0), float2(1.0, -1.0), float2(1.0, 1.0),
                             float2(-1.0, -1.0), float2(1.0, 1.0), float2(-1.0, 1.0)};
  float2 corner = corners[vertexID % 6u];
  float2 uv = uBrush.xy + corner * uBrush.z;
  outOffset = corner;
  OUT_POSITION = float4(uv * 2.0 - 1.0, 0.5, 1.0);
}
