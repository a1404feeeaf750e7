// The brush sphere cast: the mesh laid out in the plane spanned by uU and uV around the brush
// sphere (uOrigin, uRadius), so the sphere fills the output; seen along uN. The world normal and
// the point's place inside the sphere go to the fragment stage.
uniform float4x4 uModelMatrix;
uniform float4x4 uModelInverseTranspose;
uniform float4x4 uCameraMatrix;
uniform float4 uOrigin;
uniform float4 uU;
uniform float4 uV;
uniform float4 uN;
uniform float uRadius;
uniform int u3DSpace;
uniform float2 uMeshTexCoord0Params;
uniform float2 uMeshTexCoord1Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
  OUTPUT0(float3, outLocal)
  OUTPUT1(float3, outNormal)
END_PARAMS
{
  float3 normal = inNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  // The tangent, coordinates and colour only keep their inputs alive.
  float keep = min(min(inTangent.x, inColor.x), min(min(inTexCoord0.x, inTexCoord1.x), 0.0)) * 0.0 +
               (uMeshTexCoord0Params.x + uMeshTexCoord1Params.x) * 0.0;
  float4 world = mul(uModelMatrix, float4(inPosition, 1.0));
  if (u3DSpace != 0) world = mul(uCameraMatrix, world);
  float3 local = (world.xyz - uOrigin.xyz) / max(uRadius, 1e-20);
  outLocal = local + keep;
  outNormal = mul(uModelInverseTranspose, float4(normal, 0.0)).xyz;
  OUT_POSITION = float4(dot(local, uU.xyz), dot(local, uV.xyz), dot(local, uN.xyz) * 0.25 + 0.5, 1.0);
}
