// The brush overlay, vertex stage: a paint mesh placed in the view (uOutput3D 1: its world
// position through uViewProjectionMatrix; 0: its texture coordinates, the flat canvas) handing
// the fragment stage the texel of the footprint texture under each surface point.
uniform float4x4 uModelMatrix;
uniform float4x4 uNormalMatrix;
uniform float4x4 uViewProjectionMatrix;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;
uniform float uOutput3D;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float2, outUV)
  OUTPUT1(float3, outNormal)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0 : inTexCoord0;
  // The colour, tangent and second coordinates only keep the layout's inputs alive (0 each).
  float keep = min(inColor.x, 0.0) + min(min(abs(inTexCoord1.x), abs(uMeshTexCoord1Params.x)), 0.0) +
               min(abs(inTangent.x), 0.0);
  float3 normal = inNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  outNormal = mul(uNormalMatrix, float4(normal, 0.0)).xyz;
  outUV = uv;
  float4 world = mul(uModelMatrix, float4(inPosition, 1.0));
  float4 placed = uOutput3D > 0.5 ? world : float4(uv, 0.0, 1.0);
  OUT_POSITION = mul(uViewProjectionMatrix, placed) + float4(0.0, 0.0, 0.0, keep);
}
