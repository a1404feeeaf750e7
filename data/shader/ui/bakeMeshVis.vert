// The baker's cage over a target group's meshes (or a custom cage's own meshes): every vertex
// pushed out along its cage normal (input 7: the smoothed cage normals, or the normal again) by
// uBakeOffset = (minimum, maximum) and the painted offset mask, max(minimum, maximum x 2 x mask),
// as the bake's ray setup places its ray origins (the neutral mask, one half, gives the maximum).
// The paint display draws with offsets (0, 0): the surface itself. The position in brush space
// (uModelBrushMatrix: object space into the space of the unit brush sphere) goes to the
// fragment stage for the 3D brush marker.
uniform float4x4 uModelMatrix;
uniform float4x4 uModelMatrixInvTrans;
uniform float4x4 uViewProjectionMatrix;
uniform float4x4 uModelBrushMatrix;
uniform float2 uBakeOffset;
uniform float2 uMeshTexCoord0Params;
USE_TEXTURE2D(tOffsetMask);

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT7(float4, inCageNormal)
  OUTPUT0(float2, outTexCoord)
  OUTPUT1(float3, outBrushPosition)
END_PARAMS
{
  float2 uv = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0
                                            : inTexCoord0;
  // Packed 10:10:10:2 directions read as unsigned normalised values.
  float3 cageNormal = inCageNormal.xyz * (1023.0 * 2.0 / 1022.0) - 1.0;
  float keep = inNormal.x * 0.0;
  float3 world = mul(uModelMatrix, float4(inPosition, 1.0)).xyz;
  float3 n = mul(uModelMatrixInvTrans, float4(cageNormal, 0.0)).xyz;
  float len = length(n);
  n = len > 1e-12 ? n / len : float3(0.0, 0.0, 0.0);
  float mask = texture2DLod(tOffsetMask, uv, 0.0).x;
  float offset = max(uBakeOffset.x, uBakeOffset.y * 2.0 * mask);
  world += n * offset;
  outTexCoord = uv;
  outBrushPosition = mul(uModelBrushMatrix, float4(inPosition, 1.0)).xyz;
  OUT_POSITION = mul(uViewProjectionMatrix, float4(world, 1.0 + keep));
}
