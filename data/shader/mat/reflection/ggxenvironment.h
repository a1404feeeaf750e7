// The sky's reflection cube (tReflectionCubeMap, declared by the includer) averaged over the GGX
// lobe at a table of Hammersley half vectors: the lit pass reads it once per fragment from the
// filtered cube the sky builds with this function (scene/skyGGXFilter.frag); the component view
// still sums it per fragment.
#ifndef GGX_ENVIRONMENT_H
#define GGX_ENVIRONMENT_H

#ifndef GGX_IMPORTANCE_SAMPLES
#define GGX_IMPORTANCE_SAMPLES 24
#endif

float GGXAlpha(float p_gloss)
{
  float roughness = max(1.0 - p_gloss, 0.02);
  return roughness * roughness;
}

// The environment over the lobe, averaged at the table's half vectors (radius, cos, sin of each
// point) rotated by p_dither / 256 of a turn; each read at the level (1 - gloss) x 6.
float3 GGXEnvironment(float3 p_samples[GGX_IMPORTANCE_SAMPLES],
                      float3 p_normal, float3 p_view, float p_gloss, float p_dither)
{
  float a = GGXAlpha(p_gloss);
  float3 up = abs(p_normal.z) < 0.999 ? float3(0.0, 0.0, 1.0) : float3(1.0, 0.0, 0.0);
  float3 tx = normalize(cross(up, p_normal));
  float3 ty = cross(p_normal, tx);
  float rotation = p_dither * (2.0 * 3.14159265 / 256.0);
  float c = cos(rotation), sn = sin(rotation);
  float3 sum = float3(0.0, 0.0, 0.0);
  float weight = 0.0;
  for (int i = 0; i < GGX_IMPORTANCE_SAMPLES; ++i)
  {
    float3 sample = p_samples[i];
    float2 dir = float2(sample.y * c - sample.z * sn, sample.y * sn + sample.z * c);
    float u = sample.x * sample.x;
    float cosTheta = sqrt((1.0 - u) / (1.0 + (a * a - 1.0) * u));
    float sinTheta = sqrt(saturate(1.0 - cosTheta * cosTheta));
    float3 h = tx * (sinTheta * dir.x) + ty * (sinTheta * dir.y) + p_normal * cosTheta;
    float3 l = reflect(-p_view, h);
    float nl = dot(p_normal, l);
    if (nl <= 0.0) continue;
    sum += textureCubeLod(tReflectionCubeMap, l, (1.0 - p_gloss) * 6.0).rgb * nl;
    weight += nl;
  }
  return weight > 0.0 ? sum / weight : float3(0.0, 0.0, 0.0);
}
#endif
