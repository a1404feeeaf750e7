// Tone map of the post pass: the ACES filmic fit c (2.51 c + 0.03) / (c (2.43 c + 0.59) + 0.14),
// clamped to 0..1.
#define POST_TONE_MAP
float3 postToneMap(float3 c)
{
  // Above 1e18 the squares would overflow to infinity over infinity; the curve is 1 there.
  c = clamp(c, float3(0.0, 0.0, 0.0), float3(1e18, 1e18, 1e18));
  return saturate((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14));
}
