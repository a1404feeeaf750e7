// The flood fill's stencil remap: every triangle of the project's meshes placed at its texture
// coordinates (uFlip -1 where targets are stored top row first), carrying the clip position of
// the surface as the press's view saw it (uModelViewProjectionMatrix), or its canvas position
// with u2DMode.
uniform float4x4 uModelMatrix;
uniform float4x4 uModelViewProjectionMatrix;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;
uniform int u2DMode;
uniform float uFlip;

float2 decodeTexCoord(float2 p_value, float2 p_params)
{
  return p_params.y >= 0.0 ? p_params.x + p_params.y * p_value : p_value;
}

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float4, outClip)
END_PARAMS
{
  float2 uv = decodeTexCoord(inTexCoord0, uMeshTexCoord0Params);
  float keep = min(min(inTangent.x, inColor.x), min(min(inTexCoord1.x, inNormal.x), 0.0)) * 0.0;
  float4 world = mul(uModelMatrix, float4(inPosition, 1.0));
  outClip = u2DMode != 0 ? float4(uv * 2.0 - 1.0, 0.0, 1.0) : mul(uModelViewProjectionMatrix, world);
  outClip.x += keep;
  OUT_POSITION = float4(uv.x * 2.0 - 1.0, (uv.y * 2.0 - 1.0) * uFlip, 0.5, 1.0);
}
