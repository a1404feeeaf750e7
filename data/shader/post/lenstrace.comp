// Lens flare trace: for every bounce pair (group x) and wavelength (group z: red, green, blue)
// a 16 x 16 grid of parallel rays (one per thread) enters the lens, is refracted by
// every surface, reflected at the pair's second surface, travels back to its first, is
// reflected again and leaves through the rear to the image plane z = 0. Lens space: the axis
// is z, lengths in millimetres, the light comes in along uLightParams (towards -z).
//   bLensInterfaces  9 words per surface: centre x, y, z, index behind, index in front,
//                    radius, semi-aperture, coating wavelength (x 1e-7), flat flag (low byte)
//   bBounces         (second << 16) | first per pair
//   uLensFlareOptions = (coating shift: the coatings' design wavelengths x (1 + shift),
//                        flare size: image positions x size / 5)
// Ghost vertex record, 12 floats per grid point, pair p's grid at vertex 256 p:
//   0-1  image-plane position (mm)      2-3  position on the aperture stop / its radius
//   4-6  red, green, blue transmission  7    largest radius / semi-aperture met (1e3: lost)
//   8-9  entry position on the front element's plane (mm)   10-11  0
// The green pass writes the geometry (the lens has no dispersion here: the three passes
// follow the same path); each pass writes its own colour channel.
uniform float4 uLensFlareOptions;
uniform float3 uLightParams;
USE_BUFFER(uint, bLensInterfaces);
USE_BUFFER(uint, bBounces);
USE_LOADSTORE_BUFFER(float, oGhostVertices, 0);

static const float kWavelengths[3] = {650.0e-7, 530.0e-7, 465.0e-7};
static const uint kSurfaces = 29u;
static const uint kApertureStop = 14u;
// The grid's half width on the front element: a little over the entrance pupil (3.3 mm, the
// radius of the axial bundle that fills the aperture stop), so that the stop, not the grid,
// shapes the ghosts' edges and most rays reach the image.
static const float kGridRadius = 3.6;

struct Surface
{
  float3 centre;
  float indexBehind;
  float indexFront;
  float radius;
  float semiAperture;
  float coating;
  bool flat;
};

Surface readSurface(uint p_index)
{
  uint base = p_index * 9u;
  Surface s;
  s.centre = float3(asfloat(bLensInterfaces[base]), asfloat(bLensInterfaces[base + 1u]),
                    asfloat(bLensInterfaces[base + 2u]));
  s.indexBehind = asfloat(bLensInterfaces[base + 3u]);
  s.indexFront = asfloat(bLensInterfaces[base + 4u]);
  s.radius = asfloat(bLensInterfaces[base + 5u]);
  s.semiAperture = asfloat(bLensInterfaces[base + 6u]);
  s.coating = asfloat(bLensInterfaces[base + 7u]);
  s.flat = (bLensInterfaces[base + 8u] & 255u) != 0u;
  return s;
}

// Reflectance of a boundary from index n0 to n2 under a single quarter-wave anti-reflection
// layer designed for p_design (index sqrt(n0 n2), at least 1.38), for light of p_lambda at
// cos p_cos0 of incidence: the two reflected waves (top and bottom of the layer) interfere,
// averaged over both polarisations.
float coatedReflectance(float p_cos0, float p_lambda, float p_design, float p_n0, float p_n2)
{
  float n1 = max(sqrt(p_n0 * p_n2), 1.38);
  float sin0 = sqrt(saturate(1.0 - p_cos0 * p_cos0));
  float sin1 = p_n0 / n1 * sin0;
  float sin2 = p_n0 / p_n2 * sin0;
  if (sin2 >= 1.0) return 1.0;
  float cos1 = sqrt(saturate(1.0 - sin1 * sin1));
  float cos2 = sqrt(saturate(1.0 - sin2 * sin2));
  float rs01 = (p_n0 * p_cos0 - n1 * cos1) / (p_n0 * p_cos0 + n1 * cos1);
  float rp01 = (n1 * p_cos0 - p_n0 * cos1) / (n1 * p_cos0 + p_n0 * cos1);
  float rs12 = (n1 * cos1 - p_n2 * cos2) / (n1 * cos1 + p_n2 * cos2);
  float rp12 = (p_n2 * cos1 - n1 * cos2) / (p_n2 * cos1 + n1 * cos2);
  float ts01 = 1.0 + rs01;
  float tp01 = (1.0 + rp01) * p_n0 / n1;
  float ts10 = 1.0 - rs01;
  float tp10 = (1.0 - rp01) * n1 / p_n0;
  // The layer is a quarter of the design wavelength thick (in the layer's medium).
  float delta = 3.14159265 * (p_design / p_lambda) * cos1;
  float as = ts01 * rs12 * ts10;
  float ap = tp01 * rp12 * tp10;
  float Rs = rs01 * rs01 + as * as + 2.0 * rs01 * as * cos(2.0 * delta);
  float Rp = rp01 * rp01 + ap * ap + 2.0 * rp01 * ap * cos(2.0 * delta);
  return saturate(0.5 * (Rs + Rp));
}

COMPUTE(16, 16, 1)
{
  uint pair = bBounces[GROUP_ID.x];
  uint first = pair & 65535u;
  uint second = pair >> 16;
  uint channel = GROUP_ID.z;
  float lambda = kWavelengths[channel];
  float coatingScale = 1.0 + uLensFlareOptions.x;

  Surface front = readSurface(0u);
  float2 grid = float2(GROUP_THREAD_ID.xy) / 15.0 * 2.0 - 1.0;
  float3 direction = normalize(uLightParams);
  float2 entry = grid * kGridRadius;
  float frontZ = front.centre.z + front.radius;
  // Start 1 mm before the front vertex so that the ray meets the grid point on its plane.
  float3 position = float3(entry, frontZ) + direction / direction.z;

  float transmission = 1.0;
  float reach = 0.0;
  float2 stop = float2(0.0, 0.0);
  bool alive = direction.z < 0.0;
  int surface = 0;
  int travel = 1;
  uint phase = 0u;
  uint count = kSurfaces + 2u * (second - first);
  for (uint k = 0u; k < count && alive; ++k)
  {
    Surface s = readSurface(uint(surface));
    float vertexZ = s.centre.z + s.radius;
    float3 hit;
    float3 normal;
    if (s.flat)
    {
      float t = (vertexZ - position.z) / direction.z;
      hit = position + direction * t;
      normal = float3(0.0, 0.0, 1.0);
    }
    else
    {
      float3 oc = position - s.centre;
      float b = dot(direction, oc);
      float disc = b * b - (dot(oc, oc) - s.radius * s.radius);
      if (disc < 0.0) { alive = false; break; }
      float root = sqrt(disc);
      float3 hitA = position + direction * (-b - root);
      float3 hitB = position + direction * (-b + root);
      // The surface is the cap of the sphere around its vertex.
      hit = abs(hitA.z - vertexZ) < abs(hitB.z - vertexZ) ? hitA : hitB;
      normal = normalize(hit - s.centre);
    }
    if (dot(normal, direction) > 0.0) normal = -normal;
    position = hit;
    reach = max(reach, length(hit.xy) / s.semiAperture);
    if (uint(surface) == kApertureStop) stop = hit.xy / s.semiAperture;

    float n1 = travel > 0 ? s.indexFront : s.indexBehind;
    float n2 = travel > 0 ? s.indexBehind : s.indexFront;
    float cosIncidence = saturate(-dot(direction, normal));
    uint bounceAt = phase == 0u ? second : first;
    bool glass = n1 != n2;
    if (phase < 2u && uint(surface) == bounceAt)
    {
      direction = reflect(direction, normal);
      // A surface with the same medium on both sides (the stop, the rear flat) still
      // reflects through its coating layer.
      transmission *= coatedReflectance(cosIncidence, lambda, s.coating * coatingScale, n1, n2);
      travel = -travel;
      ++phase;
    }
    else if (glass)
    {
      float3 bent = refract(direction, normal, n1 / n2);
      if (dot(bent, bent) == 0.0) { alive = false; break; }
      direction = normalize(bent);
      transmission *= 1.0 - coatedReflectance(cosIncidence, lambda, s.coating * coatingScale, n1, n2);
    }
    surface += travel;
  }
  alive = alive && direction.z < 0.0;
  float2 image = position.xy;
  if (alive) image = (position + direction * (-position.z / direction.z)).xy;

  uint base = ((GROUP_ID.x * 256u) + GROUP_THREAD_ID.y * 16u + GROUP_THREAD_ID.x) * 12u;
  oGhostVertices[base + 4u + channel] = alive ? transmission : 0.0;
  if (channel == 1u)
  {
    float2 scaled = image * (uLensFlareOptions.y / 5.0);
    oGhostVertices[base + 0u] = scaled.x;
    oGhostVertices[base + 1u] = scaled.y;
    oGhostVertices[base + 2u] = stop.x;
    oGhostVertices[base + 3u] = stop.y;
    oGhostVertices[base + 7u] = alive ? reach : 1000.0;
    oGhostVertices[base + 8u] = entry.x;
    oGhostVertices[base + 9u] = entry.y;
    oGhostVertices[base + 10u] = 0.0;
    oGhostVertices[base + 11u] = 0.0;
  }
}
