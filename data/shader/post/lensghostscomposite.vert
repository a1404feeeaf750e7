// Lens flare ghosts: vertex i of ghost uInstanceID is grid point i of that bounce pair in the
// traced vertex buffer (12 floats each, see lenstrace.comp). The image plane maps to the frame
// by the rear surface's semi-aperture (uParams.y) vertically and the aspect (uParams.x)
// horizontally. The grid cell's change of area from the front element to the image plane
// concentrates or spreads the light. A light hidden at its own pixel (the depth texture holds
// a nearer surface than the light's view depth) draws nothing.
//   uLightPos = (x, y of the light in normalised device units, its view-space z)
//   uLightParams = (light colour, intensity)
uniform int uInstanceID;
uniform float3 uParams;
uniform float3 uLightPos;
uniform float4 uLightParams;
USE_BUFFER(float4, bVertexBuffer);
USE_TEXTURE2D_NOSAMPLER(tDepth);
USE_SAMPLER(sDepth);

float2 imagePoint(uint p_vertex) { return bVertexBuffer[p_vertex * 3u].xy; }
float2 entryPoint(uint p_vertex) { return bVertexBuffer[p_vertex * 3u + 2u].xy; }

float cellArea(uint p_base, uint p_gridPoint, bool p_image)
{
  uint x = p_gridPoint & 15u;
  uint y = p_gridPoint >> 4;
  uint across = x < 15u ? p_gridPoint + 1u : p_gridPoint - 1u;
  uint down = y < 15u ? p_gridPoint + 16u : p_gridPoint - 16u;
  float2 o = p_image ? imagePoint(p_base + p_gridPoint) : entryPoint(p_base + p_gridPoint);
  float2 a = (p_image ? imagePoint(p_base + across) : entryPoint(p_base + across)) - o;
  float2 b = (p_image ? imagePoint(p_base + down) : entryPoint(p_base + down)) - o;
  return abs(a.x * b.y - a.y * b.x);
}

BEGIN_PARAMS
  INPUT_VERTEXID(vertexId)
  OUTPUT0(float4, outColor)
  OUTPUT1(float3, outAperture)
END_PARAMS
{
  uint base = uint(uInstanceID) * 256u;
  uint gridPoint = vertexId & 255u;
  uint record = (base + gridPoint) * 3u;
  float4 geometry = bVertexBuffer[record];
  float4 colour = bVertexBuffer[record + 1u];

  float2 lightUV = float2(uLightPos.x * 0.5 + 0.5, 0.5 - uLightPos.y * 0.5);
  float surface = tDepth.SampleLevel(sDepth, lightUV, 0.0).r;
  bool hidden = surface > 0.0 && surface < -uLightPos.z;

  float spread = cellArea(base, gridPoint, false) / max(cellArea(base, gridPoint, true), 1e-6);
  float gain = hidden ? 0.0 : uLightParams.w * min(spread, 1e4);
  float3 light = colour.rgb * uLightParams.rgb * gain;
  outColor = float4(all(light < 3.0e38) ? max(light, float3(0.0, 0.0, 0.0)) : float3(0.0, 0.0, 0.0), 1.0);
  outAperture = float3(geometry.zw, colour.w);
  float2 ndc = geometry.xy / uParams.y;
  ndc.x /= uParams.x;
  // A ghost that adds nothing draws nothing (the blend would still count it in alpha).
  OUT_POSITION = gain > 0.0 ? float4(ndc, 0.5, 1.0) : float4(-2.0, -2.0, 0.5, 1.0);
}
