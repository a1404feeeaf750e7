// The curvature resolve: the signed mean curvature of the baked high-poly normals (tNormals,
// world space as 0.5 + 0.5 n, alpha the coverage) at each destination texel, convex positive.
//
// Along each texture axis the normals one kernel step (uKernelSize, texture coordinates) to
// either side give dN, and the destination's world-space derivative of position along the
// axis (from the screen-space derivatives of its position and texture coordinates) gives the
// matching dP; the curvature along the axis is dN.dP / dP.dP (1 / r on a sphere of radius r, in
// inverse scene units), and the mean of the two axes is the texel's curvature. Where a side has
// no coverage the step uses the centre instead (a one-sided difference); with neither side it
// is 0. The result, x uStrength / 32, goes through uScaleBias, is dithered by one 8-bit step
// with uDither, and lands in channel 0; channel 1 holds 1 (coverage).
#include "bakeDither.h"

uniform float2 uScaleBias;
uniform float uStrength;
uniform int uDither;
uniform float2 uKernelSize;
uniform float uHandedness;
USE_TEXTURE2D(tNormals);

BEGIN_PARAMS
  INPUT0(float3, inPosition)
  INPUT1(float3, inNormal)
  INPUT2(float4, inTangent)
  INPUT3(float2, inTexCoord)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float2 uv = inTexCoord;
  // World position per unit of texture coordinate: J_P inverse(J_uv) from the screen derivatives.
  float3 dPdx = ddx(inPosition);
  float3 dPdy = ddy(inPosition);
  float2 dUVdx = ddx(uv);
  float2 dUVdy = ddy(uv);
  float det = dUVdx.x * dUVdy.y - dUVdx.y * dUVdy.x;
  float3 dPdu = float3(0.0, 0.0, 0.0);
  float3 dPdv = float3(0.0, 0.0, 0.0);
  if (abs(det) > 1e-20)
  {
    dPdu = (dPdx * dUVdy.y - dPdy * dUVdx.y) / det;
    dPdv = (dPdy * dUVdx.x - dPdx * dUVdy.x) / det;
  }
  float4 centre = texture2DLod(tNormals, uv, 0.0);
  float curvature = 0.0;
  float axes = 0.0;
  if (centre.a > 0.99)
  {
    float3 nc = normalize(centre.xyz * 2.0 - 1.0);
    for (int axis = 0; axis < 2; ++axis)
    {
      float2 step = axis == 0 ? float2(uKernelSize.x, 0.0) : float2(0.0, uKernelSize.y);
      float3 dPdt = axis == 0 ? dPdu : dPdv;
      float4 plus = texture2DLod(tNormals, uv + step, 0.0);
      float4 minus = texture2DLod(tNormals, uv - step, 0.0);
      float3 np = plus.a > 0.99 ? normalize(plus.xyz * 2.0 - 1.0) : nc;
      float3 nm = minus.a > 0.99 ? normalize(minus.xyz * 2.0 - 1.0) : nc;
      float span = (plus.a > 0.99 ? 1.0 : 0.0) + (minus.a > 0.99 ? 1.0 : 0.0);
      float3 dP = dPdt * (span * (axis == 0 ? uKernelSize.x : uKernelSize.y));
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
    uint2 texel = uint2(IN_POSITION.xy);
    value = bakeDither(value, 1.0, texel.y * 65536u + texel.x, 7u);
  }
  OUT_COLOR0 = float4(saturate(value), 1.0, 0.0, 0.0);
}
