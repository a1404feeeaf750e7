// The refraction's tint (optionally times the albedo) and the thickness its light crosses. In
// the paint pass a transmissive surface shows the tint where it lets light through; the export
// pass keeps the mask.
#ifndef MAT_TRANSMISSIVITY_REFRACTION_RASTER
#define MAT_TRANSMISSIVITY_REFRACTION_RASTER
#include "../matcommon.h"

uniform float4 uMediumTint;
uniform float uRefractionIORSquash;
uniform float uRefractionThickness;

float3 RefractionTint(MaterialState s)
{
  return uMediumTint.rgb * (uMediumTint.w > 0.5 ? s.albedo : float3(1.0, 1.0, 1.0));
}

#if defined(MATERIAL_PASS_EXPORT)
// The exported maps carry the mask of where the surface refracts; the viewer tints and refracts
// on its own, so the albedo and alpha stay as they are.
void RefractionExport(inout MaterialState s)
{
  s.refractionMask = s.transmissivity;
}
#define MATERIAL_TRANSMISSION(s) RefractionExport(s)
#elif defined(MATERIAL_PASS_PAINT)
void RefractionExport(inout MaterialState s)
{
  s.albedo = lerp(s.albedo, RefractionTint(s), s.transmissivity);
  s.alpha *= 1.0 - 0.5 * s.transmissivity;
#ifdef MATERIAL_REFRACTION_PAINT
  MATERIAL_REFRACTION_PAINT(s);
#endif
}
#define MATERIAL_TRANSMISSION(s) RefractionExport(s)
#endif
#endif
