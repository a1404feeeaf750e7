// A painted mesh's wireframe around the cursor, vertex stage: the edges through
// uModelViewProjectionMatrix, shifted on screen by uSSOffset (clip units per pixel, for the
// halo drawn around the lines).
uniform float4x4 uModelViewProjectionMatrix;
uniform float2 uSSOffset;
uniform float2 uMeshTexCoord0Params;

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float4, inTangent)
  INPUT3(float4, inNormal)
  INPUT4(float2, inTexCoord0)
  INPUT5(float2, inTexCoord1)
  INPUT6(float4, inColor)
END_PARAMS
{
  float keep = inTangent.x + inNormal.x + inTexCoord0.x + inTexCoord1.x + inColor.x + uMeshTexCoord0Params.x > 1e30
                   ? 1e-30 : 0.0;
  float4 clip = mul(uModelViewProjectionMatrix, float4(inPosition, 1.0));
  // Two clip units span the view: a pixel's offset is 2 / size, times w for the divide.
  OUT_POSITION = clip + float4(uSSOffset * 2.0 * clip.w, keep, 0.0);
}
