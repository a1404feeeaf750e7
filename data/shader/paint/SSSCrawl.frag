// The compensation map's crawl pass: the lookup from a texel of the unit footprint to the texture
// coordinate it paints (red, green) and whether a surface is there (blue 1, else 0).
// Without compensation (uSkipCompensation 1) that is the surface the brush sees at the texel.
// With it, the texel's footprint point is found along the surface: from the footprint's centre
// the crawl walks the scope in even steps toward the texel (and on past it) and adds up the
// brush-space distances between the surface points it passes; where the walked distance reaches
// the texel's distance from the centre in brush space (uBrushFromFootprint undoes the
// footprint's scale and turn), that surface point is the one painted. The scope is read with
// linear filtering, so on a flat surface facing the brush the walked distance is the straight
// one and the lookup equals the uncompensated one.
// The second output is the paint stage's view of the same crawl, per seen surface point: red and
// green move the footprint point of the surface seen at the texel to where its surface distance
// from the centre puts it (0 without compensation), blue is that surface's brush-space depth
// (-large where no surface is seen).
#ifndef MAX_CRAWL_STEPS
#define MAX_CRAWL_STEPS 400
#endif
USE_TEXTURE2D_NOSAMPLER(tTex);
USE_TEXTURE2D_NOSAMPLER(tPosTex);
USE_SAMPLER(sScope);
uniform int uSkipCompensation;
uniform int2 uTexSize;
uniform int uTypeB;
uniform float uFlip;
uniform float4 uBrushFromFootprint;  // brush xy = (dot(x.xy, q), dot(x.zw, q))

BEGIN_PARAMS
  OUTPUT_COLOR0(float4)
  OUTPUT_COLOR1(float4)
END_PARAMS
{
  float2 size = float2(max(uTexSize, int2(1, 1)));
  int2 texel = int2(IN_POSITION.xy);
  float4 here = tTex.Load(int3(texel, 0));
  float covered = uTypeB != 0 ? 1.0 : here.z;
  float3 seen = tPosTex.Load(int3(texel, 0)).xyz;
  OUT_COLOR1 = float4(0.0, 0.0, here.z > 0.5 ? seen.z : -1e30, 1.0);
  if (uSkipCompensation != 0) {
    OUT_COLOR0 = float4(here.xy, here.z > 0.5 ? covered : 0.0, 1.0);
    return;
  }
  float2 centre = size * 0.5;
  float2 target = float2(texel) + 0.5;
  // Footprint y runs against the rows where the platform flips its targets.
  float2 q = (target - centre) / centre;
  q.y *= uFlip;
  float2 b = float2(dot(uBrushFromFootprint.xy, q), dot(uBrushFromFootprint.zw, q));
  float want = length(b);
  float4 start = textureWithSamplerLod(tTex, sScope, centre / size, 0.0);
  float3 previous = textureWithSamplerLod(tPosTex, sScope, centre / size, 0.0).xyz;
  float span = length(target - centre);
  int n = int(ceil(span));
  if (start.z < 0.999 || here.z < 0.5 || n < 1) {
    OUT_COLOR0 = float4(here.xy, here.z > 0.5 && start.z >= 0.999 ? 1.0 : 0.0, 1.0);
    if (here.z > 0.5 && start.z < 0.999) OUT_COLOR1 = float4(q * 1e3, seen.z, 1.0);
    return;
  }
  float2 stepTexels = (target - centre) / float(n);
  // The surface distance from the centre to the point seen at this texel.
  {
    float3 from = previous;
    float reached = 0.0;
    bool whole = true;
    for (int k = 1; k <= n && k <= MAX_CRAWL_STEPS; ++k) {
      float2 at = centre + stepTexels * float(k);
      float4 surface = textureWithSamplerLod(tTex, sScope, at / size, 0.0);
      if (surface.z < 0.999) {
        whole = false;
        break;
      }
      float3 position = textureWithSamplerLod(tPosTex, sScope, at / size, 0.0).xyz;
      reached += length(position - from);
      from = position;
    }
    // A point the surface does not join to the centre lies outside every footprint.
    float scale = !whole ? 1e3 : (want > 1e-6 ? reached / want : 1.0);
    OUT_COLOR1 = float4(q * (scale - 1.0), seen.z, 1.0);
  }
  float walked = 0.0;
  float2 previousUV = start.xy;
  float4 result = float4(0.0, 0.0, 0.0, 1.0);
  for (int i = 1; i <= MAX_CRAWL_STEPS; ++i) {
    float2 at = centre + stepTexels * float(i);
    if (at.x < 0.0 || at.y < 0.0 || at.x > size.x || at.y > size.y) break;
    float4 surface = textureWithSamplerLod(tTex, sScope, at / size, 0.0);
    if (surface.z < 0.999) break;
    float3 position = textureWithSamplerLod(tPosTex, sScope, at / size, 0.0).xyz;
    float segment = length(position - previous);
    if (walked + segment >= want - (want * 1e-4 + 1e-5)) {
      float t = segment > 0.0 ? saturate((want - walked) / segment) : 1.0;
      result = float4(lerp(previousUV, surface.xy, t), covered, 1.0);
      break;
    }
    walked += segment;
    previous = position;
    previousUV = surface.xy;
  }
  OUT_COLOR0 = result;
}
