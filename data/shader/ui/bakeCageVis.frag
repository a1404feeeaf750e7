// Per covered texel of the skew maps: target 0 the surface position (w 1 marks the texel
// covered), target 1 the trace offset, the vector from the surface to where the bake's ray
// starts. Its length is max(minimum, maximum x 2 x offset mask) of uTraceOffsetRange; its
// direction leans from the triangle's own normal (skew mask 0) to the smoothed cage normal
// (skew mask 1), so painting skew shows as lines tipping towards the flat face normal. With a
// custom cage (uUsingCustomCage) the offset is the cage position less the surface position.
uniform float2 uTraceOffsetRange;
uniform int uUsingCustomCage;
uniform float uCustomOffsetBias;
USE_TEXTURE2D(tTraceOffsetMask);
USE_TEXTURE2D(tTraceDirectionMask);
USE_TEXTURE2D(tCustomOffset);

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  float3 n = inNormal;
  float len = length(n);
  n = len > 1e-12 ? n / len : float3(0.0, 0.0, 1.0);
  float3 face = cross(ddx(inPosition), ddy(inPosition));
  float faceLength = length(face);
  face = faceLength > 1e-20 ? face / faceLength : n;
  if (dot(face, n) < 0.0) face = -face;
  float skew = saturate(texture2D(tTraceDirectionMask, inTexCoord).x);
  float3 direction = normalize(lerp(face, n, skew) + n * 1e-6);
  float mask = texture2D(tTraceOffsetMask, inTexCoord).x;
  float offset = max(uTraceOffsetRange.x, uTraceOffsetRange.y * 2.0 * mask);
  float3 toCage = direction * max(offset, 0.0);
  if (uUsingCustomCage != 0)
    toCage = texture2D(tCustomOffset, inTexCoord).xyz * uCustomOffsetBias - inPosition;
  OUT_COLOR0 = float4(inPosition, 1.0);
  OUT_COLOR1 = float4(toCage, 1.0);
}
