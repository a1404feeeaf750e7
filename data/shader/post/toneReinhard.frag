// Tone map of the post pass: Reinhard, c / (1 + c) per channel.
#define POST_TONE_MAP
float3 postToneMap(float3 c)
{
  // An infinite value maps to 1 like every huge one, not to infinity over infinity.
  c = clamp(c, float3(0.0, 0.0, 0.0), float3(1e18, 1e18, 1e18));
  return c / (1.0 + c);
}
