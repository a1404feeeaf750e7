// Vertex colour: the albedo map's colour times the mesh's vertex colour (uAlbedoVertexColor:
// use the colour, use its alpha, the colour is sRGB-encoded).
#include "../matcommon.h"

uniform float3 uAlbedoVertexColor;
uniform int uAlbedoVertexMeshColors;

void AlbedoVertex(inout MaterialState s)
{
#ifdef MATERIAL_ALBEDO
  AlbedoMap(s);
#endif
  if (uAlbedoVertexMeshColors == 0) return;
  float3 color = s.vertexColor.rgb;
  if (uAlbedoVertexColor.z > 0.5)
    color = lerp(color / 12.92, pow(max((color + 0.055) / 1.055, 0.0), 2.4), step(0.04045, color));
  if (uAlbedoVertexColor.x > 0.5) s.albedo *= color;
  if (uAlbedoVertexColor.y > 0.5) s.alpha *= s.vertexColor.a;
}

#undef MATERIAL_ALBEDO
#define MATERIAL_ALBEDO(s) AlbedoVertex(s)
