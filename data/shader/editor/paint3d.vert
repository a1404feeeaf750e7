// Baker map editor, 3D brush: each vertex of the destination's sub-mesh placed at its first
// texture coordinate, carrying its position in the space where the brush is the unit sphere.
uniform float4x4 uModelBrushMatrix;
uniform float uFlip;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float3, outBrushPosition)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0
                                            : inTexCoord0;
  // The other attributes of the mesh's layout only keep their inputs alive.
  // (A comparison the compiler cannot fold away; no real attribute sum reaches it.)
  float keep = inTangent.x + inNormal.x + inTexCoord1.x + uMeshTexCoord1Params.x + inColor.x > 1e30 ? 1e-30 : 0.0;
  outBrushPosition = mul(uModelBrushMatrix, float4(inPosition, 1.0)).xyz;
  outBrushPosition.x += keep;
  float2 clip = uv * 2.0 - 1.0;
  OUT_POSITION = float4(clip.x, clip.y * uFlip, 0.5, 1.0);
}
