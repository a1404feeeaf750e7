// Lens flare ghosts: the traced light, cut by the aperture shape at the stop (rotated by
// uParams.z degrees) and faded where the rays graze a surface's rim. Alpha is 1: the blend
// keeps the frame and adds the ghost (and counts it in the frame's alpha).
uniform float3 uParams;
USE_TEXTURE2D_NOSAMPLER(tAperture);
USE_SAMPLER(sAperture);

BEGIN_PARAMS
  INPUT0(float4, inColor)
  INPUT1(float3, inAperture)
  OUTPUT_COLOR0(float4)
END_PARAMS
{
  float angle = uParams.z * 0.017453292;
  float c = cos(angle);
  float s = sin(angle);
  float2 p = inAperture.xy;
  float2 turned = float2(p.x * c + p.y * s, -p.x * s + p.y * c);
  float shape = textureWithSamplerLod(tAperture, sAperture, float2(turned.x * 0.5 + 0.5, 0.5 - turned.y * 0.5), 0.0).r;
  float rim = saturate((1.0 - inAperture.z) * 10.0);
  float3 ghost = inColor.rgb * (shape * rim);
  // Where the ghost adds nothing the frame stays as it is, alpha included.
  if (!any(ghost > 0.0)) discard;
  OUT_COLOR0 = float4(ghost, 1.0);
}
