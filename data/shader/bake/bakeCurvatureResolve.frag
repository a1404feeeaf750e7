// The curvature resolve: the signed mean curvature of the baked high-poly normals (tNormals,
// world space as 0.5 + 0.5 n, alpha the coverage) at each destination texel, convex positive.
//
// The kernel step is uKernelSize in texels (rounded, at least one texel). Along each axis of the
// target the normals one step to either side give dN, and the destination's world-space change
// of position over the same texels (its screen derivative) gives dP; the curvature along the
// axis is dN.dP / dP.dP (1 / r on a sphere of radius r, in inverse scene units), and the mean of
// the two axes is the texel's curvature. Where a side has no coverage the step uses the centre
// instead (a one-sided difference); with neither side the axis is left out. The result,
// x uStrength / 32, goes through uScaleBias, is dithered by one 8-bit step with uDither, and
// lands in channel 0; channel 1 holds 1 (coverage). With uHighByte (8-bit bakes) the value is
// the high byte of its 16-bit form, so an 8-bit map is what a 16-bit one gives when cut down.
#include "bakeDither.h"

uniform float2 uScaleBias;
uniform float uStrength;
uniform int uDither;
uniform float2 uKernelSize;
uniform float uHandedness;
uniform int uHighByte;
USE_TEXTURE2D(tNormals);

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  uint width, height, mips;
  imageSize2D(tNormals, width, height, mips);
  int2 size = int2(int(width), int(height));
  int2 p = int2(IN_POSITION.xy);
  int2 reach = max(int2(round(uKernelSize * float2(size))), int2(1, 1));
  float3 dPdx = ddx(inPosition);
  float3 dPdy = ddy(inPosition);
  float4 centre = imageLoad(tNormals, p);
  float curvature = 0.0;
  float axes = 0.0;
  if (centre.a > 0.99)
  {
    float3 nc = normalize(centre.xyz * 2.0 - 1.0);
    for (int axis = 0; axis < 2; ++axis)
    {
      int2 step = axis == 0 ? int2(reach.x, 0) : int2(0, reach.y);
      int2 q0 = clamp(p + step, int2(0, 0), size - 1);
      int2 q1 = clamp(p - step, int2(0, 0), size - 1);
      float4 plus = imageLoad(tNormals, q0);
      float4 minus = imageLoad(tNormals, q1);
      bool hasPlus = plus.a > 0.99 && any(q0 != p);
      bool hasMinus = minus.a > 0.99 && any(q1 != p);
      float3 np = hasPlus ? normalize(plus.xyz * 2.0 - 1.0) : nc;
      float3 nm = hasMinus ? normalize(minus.xyz * 2.0 - 1.0) : nc;
      float span = (hasPlus ? 1.0 : 0.0) + (hasMinus ? 1.0 : 0.0);
      float3 dP = (axis == 0 ? dPdx : dPdy) * (span * float(axis == 0 ? reach.x : reach.y));
      float len2 = dot(dP, dP);
      if (span > 0.0 && len2 > 1e-30)
      {
        curvature += dot(np - nm, dP) / len2;
        axes += 1.0;
      }
    }
  }
  curvature = axes > 0.0 ? curvature / axes : 0.0;
  float value = curvature * uHandedness * uStrength / 32.0 * uScaleBias.x + uScaleBias.y;
  if (uDither != 0)
  {
    uint2 texel = uint2(p);
    value = bakeDither(value, 1.0, texel.y * 65536u + texel.x, 7u);
  }
  value = saturate(value);
  if (uHighByte != 0) value = floor(round(value * 65535.0) / 256.0) / 255.0;
  OUT_COLOR0 = float4(value, 1.0, 0.0, 0.0);
}
