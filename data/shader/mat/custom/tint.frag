// Example custom material shader: tints the albedo through a mask, optionally scrolling.
//
// What a custom shader may define. A custom shader is a set of stage files with one name in
// this folder: NAME.vert and NAME.frag (NAME.hull, NAME.dom and NAME.geom are read for their
// parameters too). Choosing any of them in the material's Extra slot ("Custom") includes each
// file in the matching stage of every material pass, after the other subroutines' sources and
// before the pass's own code (NAME.frag also goes into the traced and painting compute
// stages, where MAT_TEX2D reads level 0). A file may:
//   - declare parameters, one per line, a "uniform" of type float, float2 or vec2, float3 or
//     vec3, float4 or vec4, or int, or a texture declared with "USE_TEXTURE2D", followed on the
//     same line by an annotation: default (up to four numbers), min, max, color, bool, srgb,
//     name "Shown Name", projectmap KIND (a texture project's map kind, such as Mask or
//     Albedo), labels (the rest of the line: the choices of an int). The material panel shows
//     a field for each and the material text stores their values;
//   - declare the built-in values it reads: uCustomTime and uCustomAnimationTime (float),
//     uCustomSeed (int), uCustomScreenSize (float2, pixels), uCustomCameraPosition (float3) and
//     the float4x4 uCustomShadingToModel and uCustomShadingToWorld (from the pass's shading
//     space); a vertex stage takes the twins ending in VP (uCustomTimeVP, ...). Declared on
//     a line of their own they would become fields too; after a parameter's declaration on
//     its line (as below) they are only declarations of the shader;
//   - define MATERIAL_CUSTOM(s), called with the MaterialState s (../matcommon.h) once the
//     other subroutines have filled it, before the pass writes its results.
// Only the first declaration of a line counts, and comments are not told apart from code: a
// declaration inside a comment makes a parameter too. A file may also only declare parameters.
#include "../matcommon.h"

uniform float uTintStrength;   // default 0.5 min 0 max 1 name "Tint Strength"
uniform float3 uTintColor;     // color default 1 0.6 0.2 name "Tint Color"
uniform int uTintMode;         // default 0 name Mode labels Multiply Add Screen
uniform int uTintAnimate;      // bool default 0 name Animate
USE_TEXTURE2D(tTintMask);      // projectmap Mask name "Tint Mask"
uniform float2 uTintScroll; uniform float uCustomTime;  // default 0 0 min -1 max 1 name Scroll

void CustomTint(inout MaterialState s)
{
  float2 uv = s.texCoord + uTintScroll * (uTintAnimate != 0 ? uCustomTime : 0.0);
  float mask = MAT_TEX2D(tTintMask, uv).r * uTintStrength;
  float3 tinted = s.albedo * uTintColor;
  if (uTintMode == 1) tinted = s.albedo + uTintColor;
  if (uTintMode == 2) tinted = 1.0 - (1.0 - s.albedo) * (1.0 - uTintColor);
  s.albedo = lerp(s.albedo, saturate(tinted), mask);
}

#define MATERIAL_CUSTOM(s) CustomTint(s)
