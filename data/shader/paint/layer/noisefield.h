// The lattice noise shared by the noise effects' shaders: an integer hash of lattice cells, a
// quintic gradient noise in three dimensions whose lattice can repeat per axis (period 0 = no
// repeat), and the domain warp. Lattices are held to 16384 cells per period so that very fine
// passes stay finite; beyond that the pass only aliases.

static const float kNoiseMaxPeriod = 16384.0;

uint noiseHash(uint3 p_cell, uint p_seed)
{
  uint h = p_seed * 0x27d4eb2du + 0x165667b1u;
  h ^= p_cell.x * 0x85ebca6bu;
  h = (h << 13u) | (h >> 19u);
  h ^= p_cell.y * 0xc2b2ae35u;
  h = (h << 11u) | (h >> 21u);
  h ^= p_cell.z * 0x9e3779b1u;
  h ^= h >> 16u;
  h *= 0x7feb352du;
  h ^= h >> 15u;
  h *= 0x846ca68bu;
  h ^= h >> 16u;
  return h;
}

// A lattice cell folded into the period (components with period 0 are left alone).
int3 noiseWrapCell(int3 p_cell, int3 p_period)
{
  int3 c = p_cell;
  if (p_period.x > 0) c.x = ((c.x % p_period.x) + p_period.x) % p_period.x;
  if (p_period.y > 0) c.y = ((c.y % p_period.y) + p_period.y) % p_period.y;
  if (p_period.z > 0) c.z = ((c.z % p_period.z) + p_period.z) % p_period.z;
  return c;
}

float3 noiseGradientAt(int3 p_cell, int3 p_period, uint p_seed)
{
  uint h = noiseHash(uint3(noiseWrapCell(p_cell, p_period)), p_seed);
  float3 g = float3(float(h & 0x3FFu), float((h >> 10u) & 0x3FFu), float((h >> 20u) & 0x3FFu)) / 511.5 - 1.0;
  return g;
}

// Gradient noise, about -1..1.
float noiseGradient(float3 p_position, int3 p_period, uint p_seed)
{
  float3 cellF = floor(p_position);
  float3 f = p_position - cellF;
  int3 c = int3(cellF);
  float3 u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  float n000 = dot(noiseGradientAt(c + int3(0, 0, 0), p_period, p_seed), f - float3(0.0, 0.0, 0.0));
  float n100 = dot(noiseGradientAt(c + int3(1, 0, 0), p_period, p_seed), f - float3(1.0, 0.0, 0.0));
  float n010 = dot(noiseGradientAt(c + int3(0, 1, 0), p_period, p_seed), f - float3(0.0, 1.0, 0.0));
  float n110 = dot(noiseGradientAt(c + int3(1, 1, 0), p_period, p_seed), f - float3(1.0, 1.0, 0.0));
  float n001 = dot(noiseGradientAt(c + int3(0, 0, 1), p_period, p_seed), f - float3(0.0, 0.0, 1.0));
  float n101 = dot(noiseGradientAt(c + int3(1, 0, 1), p_period, p_seed), f - float3(1.0, 0.0, 1.0));
  float n011 = dot(noiseGradientAt(c + int3(0, 1, 1), p_period, p_seed), f - float3(0.0, 1.0, 1.0));
  float n111 = dot(noiseGradientAt(c + int3(1, 1, 1), p_period, p_seed), f - float3(1.0, 1.0, 1.0));
  float x00 = lerp(n000, n100, u.x);
  float x10 = lerp(n010, n110, u.x);
  float x01 = lerp(n001, n101, u.x);
  float x11 = lerp(n011, n111, u.x);
  return lerp(lerp(x00, x10, u.y), lerp(x01, x11, u.y), u.z) * 1.6;
}

// The lattice period of a scale in UV space: a whole number of cells per texture.
float noisePeriod(float p_scale)
{
  return clamp(floor(p_scale + 0.5), 1.0, kNoiseMaxPeriod);
}

uint noiseSeedBits(float p_seed)
{
  return uint(int(p_seed));
}

// The warp of a texture position (UV, periodic over the texture) or of a surface position: a
// displacement of up to p_amplitude half cells of a warp lattice p_scale x p_warpScale x
// p_warpFrequency / 5 cells per unit.
float3 noiseWarp(float3 p_position, bool p_uv, float p_scale, float p_amplitude, float p_frequency, float p_warpScale,
                 uint p_seed)
{
  if (!(p_amplitude > 0.0)) return p_position;
  float cells = p_scale * p_warpScale * p_frequency * 0.2;
  cells = p_uv ? noisePeriod(cells) : clamp(cells, 1.0 / 1024.0, kNoiseMaxPeriod);
  int3 period = p_uv ? int3(int(cells), int(cells), 0) : int3(0, 0, 0);
  float3 q = p_position * cells;
  float3 offset = float3(noiseGradient(q, period, p_seed ^ 0x51ed27u), noiseGradient(q, period, p_seed ^ 0xa3c59ac3u),
                         p_uv ? 0.0 : noiseGradient(q, period, p_seed ^ 0x2c1b3c6du));
  return p_position + offset * (p_amplitude * 0.5 / cells);
}
