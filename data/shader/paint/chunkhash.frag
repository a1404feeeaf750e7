// One texel per chunk: a 32-bit hash of the chunk's texels (two 16-bit halves, low half in
// the first channel), 0 exactly when every texel's first uComponents components equal uNeutral.
//
// Hash: FNV-1a steps over the texels that differ from uNeutral, in row order, each feeding
// its position inside the chunk (x | y << 16) and the bit pattern of each compared component;
// then a 32-bit avalanche mix, and 1 in place of a mixed 0. Texels equal to uNeutral feed
// nothing, so equal chunks hash equal wherever they lie in the texture.
//
// MEASURE_COVERAGE also writes the share of differing texels to colour target 1;
// COVERAGE_SECOND_PASS reads the first pass's block shares from tCoverageInput and averages
// them over the chunk's blocks (the hashes then are the block hashes, neutral 0).
uniform int2 uTexSize;
uniform int uComponents;
uniform int uChunkSizeX;
uniform int uChunkSizeY;
uniform float4 uNeutral;
USE_TEXTURE2D_NOSAMPLER(tTex);
USE_SAMPLER(uSamp);
#ifdef COVERAGE_SECOND_PASS
USE_TEXTURE2D_NOSAMPLER(tCoverageInput);
#endif

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
#ifdef MEASURE_COVERAGE
  OUTPUT_COLOR1(float4)
#endif
END_PARAMS
{
  int2 cell = int2(IN_POSITION.xy);
  int2 origin = cell * int2(uChunkSizeX, uChunkSizeY);
  int2 limit = min(origin + int2(uChunkSizeX, uChunkSizeY), uTexSize);
  float2 invSize = 1.0 / float2(uTexSize);
  uint h = 2166136261u;
  uint differing = 0u;
  uint texels = 0u;
  float shares = 0.0;
  HINT_LOOP
  for (int y = origin.y; y < limit.y; ++y) {
    HINT_LOOP
    for (int x = origin.x; x < limit.x; ++x) {
      float2 at = (float2(x, y) + 0.5) * invSize;
      float4 v = tTex.SampleLevel(uSamp, at, 0.0);
      texels += 1u;
#ifdef COVERAGE_SECOND_PASS
      shares += tCoverageInput.SampleLevel(uSamp, at, 0.0).x;
#endif
      bool same = v.x == uNeutral.x;
      if (uComponents > 1) same = same && v.y == uNeutral.y;
      if (uComponents > 2) same = same && v.z == uNeutral.z;
      if (uComponents > 3) same = same && v.w == uNeutral.w;
      if (same) continue;
      differing += 1u;
      h = (h ^ (uint(x - origin.x) | (uint(y - origin.y) << 16))) * 16777619u;
      h = (h ^ asuint(v.x)) * 16777619u;
      if (uComponents > 1) h = (h ^ asuint(v.y)) * 16777619u;
      if (uComponents > 2) h = (h ^ asuint(v.z)) * 16777619u;
      if (uComponents > 3) h = (h ^ asuint(v.w)) * 16777619u;
    }
  }
  if (differing == 0u) {
    h = 0u;
  } else {
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    if (h == 0u) h = 1u;
  }
  OUT_COLOR0 = float4(float(h & 0xffffu) / 65535.0, float(h >> 16) / 65535.0, 0.0, 0.0);
#ifdef MEASURE_COVERAGE
#ifdef COVERAGE_SECOND_PASS
  float share = texels > 0u ? shares / float(texels) : 0.0;
#else
  float share = texels > 0u ? float(differing) / float(texels) : 0.0;
#endif
  OUT_COLOR1 = float4(share, 0.0, 0.0, 0.0);
#endif
}
