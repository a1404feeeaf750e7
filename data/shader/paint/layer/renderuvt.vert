// UV triangle map, vertex stage: the mesh placed in texture space by its first texture
// coordinates (u, v) -> clip (2u - 1, 2v - 1), so that row 0 of the target holds v near 1 and a
// texel (x, y) of a W x H map covers UV ((x + 0.5) / W, 1 - (y + 0.5) / H).
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0 : inTexCoord0;
  // The other attributes only keep the vertex layout's inputs alive (each term is 0).
  float keep = min(min(min(inColor.x, inTangent.x), inNormal.x), 0.0) +
               min(min(abs(inTexCoord1.x), abs(inPosition.x)), 0.0) + min(abs(uMeshTexCoord1Params.x), 0.0);
  OUT_POSITION = float4(uv * 2.0 - 1.0, 0.5, 1.0 + keep);
}
