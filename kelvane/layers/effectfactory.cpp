#include "layers/effectfactory.h"

#include <map>

#include "core/log.h"
#include "layers/constanteffectstandin.h"
#include "layers/effectpending.h"

namespace orvo {

namespace {

// Parameter kinds by letter: b bool, i int, u unsigned, f float, v vect, p projector, m material
// surface, g gradient set, F per-channel floats, V per-channel vects, G per-channel gradients,
// L levels, S curves.
const char* const kGenerator =
    "material properties:g;intensity:f;invert:b;contrast:f;contrast center:f;sharpness:f";

const std::vector<EffectTypeRow> kRows = {
    {effectTag("BASE"), "EffectBaseColor", "Base Color", "Effect", true, ""},
    {effectTag("BLUR"), "EffectBlur", "Blur", "Effect3D", true, "px:u"},
    {effectTag("CELL"), "EffectCellular", "Cellular", "EffectMapped", false,
     "gradient:g;invert:b;intensity:f;scale:i;jitter:f;smoothing:f;phase:f;warp amount:f;warp detail:f;random seed:i"},
    {effectTag("CLDS"), "EffectClouds", "Clouds", "EffectMapped", false,
     "intensity:f;invert:b;scale:f;granularity:f;warp amount:f;warp detail:f;random seed:i;material properties:g"},
    {effectTag("CURV"), "EffectCurves", "Curves", "EffectColorLUT", false, "spline:S"},
    {effectTag("CXRD"), "EffectCheckered", "Checkered", "Effect3D", false,
     "intensity:f;tile count:i;warp amount:f;warp detail:f;invert:b;A:v;B:v"},
    {effectTag("DIRT"), "EffectDirtGenerator", "Dirt", "Effect3D", false,
     "brightness:f;invert:b;sharpness:f;contrast:f;grunge contrast:f;grunge intensity:f;grunge scale:f;grunge "
     "rotation:f;direction contrast:f;direction intensity:f;crevice thickness:f;crevice contrast:f;crevice "
     "intensity:f;occlusion contrast:f;occlusion intensity:f"},
    {effectTag("DIST"), "EffectDistort", "Distort", "Effect", true, ""},
    {effectTag("FILL"), "EffectFill", "Fill", "Effect", true, "projection:p;channel:m"},
    {effectTag("GRMP"), "EffectGradientMap", "Gradient Map", "Effect", false, "color:G;alpha:G"},
    {effectTag("GRPJ"), "EffectGradientProjector", "Gradient", "Effect3D", false, "intensity:f;scale:f;invert:b"},
    {effectTag("HSVF"), "EffectHSVFilter", "Hue / Saturation", "Effect", false,
     "hue:F;saturation:F;value:F;contrast:F"},
    {effectTag("INVT"), "EffectInvert", "Invert", "Effect", false, ""},
    {effectTag("LEVL"), "EffectLevels", "Levels", "EffectColorLUT", false, "level:L"},
    {effectTag("PINT"), "EffectPaint", "Paint", "Effect", true, ""},
    {effectTag("PRLN"), "EffectNoise", "Perlin", "EffectMapped", false,
     "invert:b;intensity:f;unit count:i;scale:f;sampling:i;macro contrast:f;micro contrast:f;macro warp amount:f;"
     "macro warp detail:f;micro warp amount:f;micro warp detail:f;noise passes:u;seed:i;gradient:g"},
    {effectTag("SCRT"), "EffectScratchGenerator", "Scratch", "Effect3D", false,
     "grunge intensity:f;grunge contrast:f;grunge rotation:f;scratch rotation:f;invert:b"},
    {effectTag("SHRP"), "EffectSharpen", "Sharpen", "Effect", true, "radius:f;amount:f"},
    {effectTag("TILE"), "EffectTiles", "Tiles", "Effect3D", false,
     "tile colors:V;bevel colors:V;grout colors:V;shadow colors:V;gradient:g;invert:b;intensity:f;tile count:i;"
     "tile width:f;tile height:f;tile offset:f;tile depth:f;random depth:f;bevel width:f;bevel depth:f;bevel "
     "roundness:f;corner roundness:f;random rotation:f;random seed:i;max x:f;max y:f;max z:f;grout width:f;grout "
     "x:f;grout y:f;grout depth:f;shadow depth:f;shadow width:f"},
    {effectTag("TURB"), "EffectTurbulence", "Turbulence", "EffectMapped", false,
     "projection:p;material properties:g;invert:b;intensity:f;scale:i;frequency:f;amplitude:f;macro contrast:f;"
     "micro contrast:f;macro warp amount:f;macro warp detail:f;micro warp amount:f;micro warp detail:f;noise "
     "passes:u;seed:i"},
    {effectTag("VRNI"), "EffectVoronoi", "Voronoi", "EffectMapped", false,
     "projection:p;material properties:g;intensity:f;invert:b;scale:i;jitter:f;smoothing:f;phase:f;warp amount:f;"
     "warp detail:f;random seed:i"},
    {effectTag("gCLS"), "EffectColorMask", "Color Selection", "Effect", false, "source:u"},
    {effectTag("gCUR"), "EffectCurvature", "Curvature", "EffectGenerator", false,
     "material properties:g;intensity:f;invert:b;contrast:f;contrast center:f"},
    {effectTag("gDIR"), "EffectDirection", "Direction", "EffectGenerator", false,
     "material properties:g;intensity:f;invert:b;contrast:f;contrast center:f"},
    {effectTag("gHEI"), "EffectHeight", "Height", "EffectGenerator", false, kGenerator},
    {effectTag("gOCC"), "EffectOcclusion", "Occlusion", "EffectGenerator", false, kGenerator},
    {effectTag("gTHK"), "EffectThickness", "Thickness", "EffectGenerator", false, kGenerator},
};

// A function-local static is built on the first call, so the map exists whenever the first
// registration arrives.
std::map<EffectType, EffectConstructor>& constructors() {
  static std::map<EffectType, EffectConstructor> table;
  return table;
}

}  // namespace

const std::vector<EffectTypeRow>& effectTypeRows() { return kRows; }

// A linear search, so the lookup does not depend on the tag order. The pointer leads into the
// constant vector and stays valid while the program runs; EffectPending relies on that when it
// keeps the row's address.
const EffectTypeRow* findEffectTypeRow(EffectType p_tag) {
  for (const EffectTypeRow& row : kRows)
    if (row.tag == p_tag) return &row;
  return nullptr;
}

// Registering a tag again replaces the earlier constructor. A tag without a row is refused because
// createEffect checks the row first and would never reach its constructor.
bool registerEffectConstructor(EffectType p_tag, EffectConstructor p_make) {
  if (!findEffectTypeRow(p_tag)) return false;
  constructors()[p_tag] = p_make;
  return true;
}

bool hasEffectConstructor(EffectType p_tag) { return constructors().count(p_tag) != 0; }

SmartReference<Effect> createEffect(uint32_t p_tag, Layer* p_owner) {
  const EffectTypeRow* row = findEffectTypeRow(p_tag);
  // Tags from stored files can be unknown here; a caller that must keep such an effect uses
  // EffectPending::unknownKind instead.
  if (!row) {
    logError("Invalid EffectType %s", effectTagText(p_tag).c_str());
    return nullptr;
  }
  SmartReference<Effect> effect;
  auto it = constructors().find(p_tag);
  if (it != constructors().end() && it->second)
    effect = SmartReference<Effect>(it->second());
  // A program of the layer model alone registers no classes; its mask bases stay constant.
  else if (p_tag == effectTag("FILL") || p_tag == effectTag("BASE"))
    effect = SmartReference<Effect>(new ConstantEffectStandIn(p_tag));
  else
    effect = SmartReference<Effect>(new EffectPending(*row));
  if (!effect) return nullptr;
  // The owner is set after construction, so a constructor still sees a null owner and cannot reach
  // the layer or its project.
  effect->owner = p_owner;
  return effect;
}

}  // namespace orvo
