// Object-ID pass of the texture canvas: every vertex at its first texture coordinate (through
// the mesh's packing transform), placed over the target by uScaleBias as a fraction of it, so
// that the canvas rectangle's unit square lands where the canvas shows it.
uniform float4 uScaleBias;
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
  // Packed coordinates come with their offset and range (range below 0: stored as they are).
  float2 tc = uMeshTexCoord0Params.y >= 0.0 ? uMeshTexCoord0Params.x + uMeshTexCoord0Params.y * inTexCoord0
                                            : inTexCoord0;
  float2 place = tc * uScaleBias.xy + uScaleBias.zw;
  // The other attributes of the mesh's layout only keep their inputs alive.
  float keep = inPosition.x + inTangent.x + inNormal.x + inTexCoord1.x + inColor.x + uMeshTexCoord1Params.x > 1e30
                   ? 1e-30
                   : 0.0;
  OUT_POSITION = float4(place * 2.0 - 1.0, 0.5 + keep, 1.0);
}
