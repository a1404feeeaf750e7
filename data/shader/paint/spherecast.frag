// The brush sphere cast: inside the sphere, the surface normal as n * 0.5 + 0.5 with a small
// coverage weight in alpha (small, so that many overlapping fragments sum without saturating
// the 16-bit target); surfaces facing away from the brush (along uBaseNormal) weigh nothing.
uniform float4 uBaseNormal;

BEGIN_PARAMS
  INPUT0(float3, inLocal)
  INPUT1(float3, inNormal)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  if (dot(inLocal, inLocal) > 1.0) discard;
  float3 normal = normalize(inNormal);
  float facing = dot(normal, -uBaseNormal.xyz);
  float weight = (facing > 0.0 || dot(uBaseNormal.xyz, uBaseNormal.xyz) == 0.0) ? 1.0 / 64.0 : 0.0;
  OUT_COLOR0 = float4(normal * 0.5 + 0.5, weight);
}
