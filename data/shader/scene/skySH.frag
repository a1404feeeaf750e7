// Sky as its order-2 spherical harmonics: nine coefficients premultiplied with their basis
// constants (band 0; band 1 as y, z, x; band 2 as xy, yz, 3z^2 - 1, xz, x^2 - y^2), with
// optional blue-noise dithering against banding.
uniform float4 uSkyCoefficients[9];
uniform int uDither;
uniform float4 uDitherLdsParams;  // frame counter, then the noise scale per channel
USE_TEXTURE2D_NOSAMPLER(tDitherLdsBlueNoise);

BEGIN_PARAMS
  INPUT0(float3, inDirection)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float3 d = normalize(inDirection);
  float3 color = uSkyCoefficients[0].rgb;
  color += uSkyCoefficients[1].rgb * d.y + uSkyCoefficients[2].rgb * d.z + uSkyCoefficients[3].rgb * d.x;
  color += uSkyCoefficients[4].rgb * (d.x * d.y) + uSkyCoefficients[5].rgb * (d.y * d.z);
  color += uSkyCoefficients[6].rgb * (3.0 * d.z * d.z - 1.0) + uSkyCoefficients[7].rgb * (d.x * d.z);
  color += uSkyCoefficients[8].rgb * (d.x * d.x - d.y * d.y);
  color = max(color, float3(0.0, 0.0, 0.0));
  // The noise is scaled by the switch, not branched on it: a branch on a uniform alone makes
  // the software driver build the program again, and keep the old one, at every draw.
  uint width, height, levels;
  imageSize2D(tDitherLdsBlueNoise, width, height, levels);
  uint frame = uint(uDitherLdsParams.x);
  uint2 texel = (uint2(IN_POSITION.xy) + uint2(frame * 7u, frame * 13u)) % uint2(max(width, 1u), max(height, 1u));
  float3 noise = imageLoad(tDitherLdsBlueNoise, texel).rgb - 0.5;
  color += noise * uDitherLdsParams.yzw * (uDither != 0 ? 1.0 : 0.0);
  OUT_COLOR0 = float4(color, 1.0);
}
