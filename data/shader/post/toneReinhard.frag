// Tone map of the post pass: Reinhard, c / (1 + c) per channel.
#define POST_TONE_MAP
float3 postToneMap(float3 c)
{
  c = max(c, float3(0.0, 0.0, 0.0));
  return c / (1.0 + c);
}
