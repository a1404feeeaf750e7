/*
 * Fills the effect factory with a creator for the effect classes of this area, and finds the
 * gradient editor inside an effect. The factory is keyed by a four-character tag, so a lookup
 * yields a new object of the class registered under that tag. The second function works on an
 * existing effect and goes by its dynamic type instead of its tag.
 */
#include "effects/effectclasses.h"

#include "effects/effectbasecolor.h"
#include "effects/effectcheckered.h"
#include "effects/effectdistort.h"
#include "effects/effectgradientmap.h"
#include "effects/effectgradientprojector.h"
#include "effects/effecthsvfilter.h"
#include "effects/effectinvert.h"
#include "effects/effectturbulence.h"
#include "effects/effectvoronoi.h"
#include "effects/effectcellular.h"
#include "effects/effectfill.h"
#include "effects/effectsharpen.h"
#include "effects/effectblur.h"
#include "effects/effectscratchgenerator.h"
#include "effects/effectocclusion.h"
#include "effects/effectcurvature.h"
#include "effects/effectthickness.h"
#include "effects/effectheight.h"
#include "effects/effectnoise.h"
#include "effects/effectclouds.h"
#include "effects/effecttiles.h"
#include "effects/effectcurves.h"
#include "effects/effectlevels.h"
#include "effects/effectdirection.h"
#include "effects/effectcolormask.h"
#include "effects/effectdirtgenerator.h"
#include "layers/effectfactory.h"

namespace orvo {

// The tag given here has to equal the one the class reports from typeTag(), as EffectCheckered
// does with CXRD; otherwise a tag taken from an effect would not lead back to its class.
void registerEffectClasses() {
  // The lambda captures nothing and runs only when an effect is wanted, so registering builds no
  // effect. It returns a plain new object, which the caller takes over.
  registerEffectConstructor(effectTag("CXRD"), []() -> Effect* { return new EffectCheckered(); });
  registerEffectConstructor(effectTag("BASE"), []() -> Effect* { return new EffectBaseColor(); });
  registerEffectConstructor(effectTag("DIST"), []() -> Effect* { return new EffectDistort(); });
  registerEffectConstructor(effectTag("INVT"), []() -> Effect* { return new EffectInvert(); });
  registerEffectConstructor(effectTag("HSVF"), []() -> Effect* { return new EffectHSVFilter(); });
  registerEffectConstructor(effectTag("GRMP"), []() -> Effect* { return new EffectGradientMap(); });
  registerEffectConstructor(effectTag("GRPJ"), []() -> Effect* { return new EffectGradientProjector(); });
  registerEffectConstructor(effectTag("TURB"), []() -> Effect* { return new EffectTurbulence(); });
  registerEffectConstructor(effectTag("VRNI"), []() -> Effect* { return new EffectVoronoi(); });
  registerEffectConstructor(effectTag("CELL"), []() -> Effect* { return new EffectCellular(); });
  registerEffectConstructor(effectTag("FILL"), []() -> Effect* { return new EffectFill(); });
  registerEffectConstructor(effectTag("SHRP"), []() -> Effect* { return new EffectSharpen(); });
  registerEffectConstructor(effectTag("BLUR"), []() -> Effect* { return new EffectBlur(); });
  registerEffectConstructor(effectTag("SCRT"), []() -> Effect* { return new EffectScratchGenerator(); });
  registerEffectConstructor(effectTag("gOCC"), []() -> Effect* { return new EffectOcclusion(); });
  // Tags are case-sensitive and some look alike: gCUR makes EffectCurvature, while CURV below
  // makes EffectCurves.
  registerEffectConstructor(effectTag("gCUR"), []() -> Effect* { return new EffectCurvature(); });
  registerEffectConstructor(effectTag("gTHK"), []() -> Effect* { return new EffectThickness(); });
  registerEffectConstructor(effectTag("gHEI"), []() -> Effect* { return new EffectHeight(); });
  registerEffectConstructor(effectTag("PRLN"), []() -> Effect* { return new EffectNoise(); });
  registerEffectConstructor(effectTag("CLDS"), []() -> Effect* { return new EffectClouds(); });
  registerEffectConstructor(effectTag("TILE"), []() -> Effect* { return new EffectTiles(); });
  registerEffectConstructor(effectTag("CURV"), []() -> Effect* { return new EffectCurves(); });
  registerEffectConstructor(effectTag("LEVL"), []() -> Effect* { return new EffectLevels(); });
  registerEffectConstructor(effectTag("gDIR"), []() -> Effect* { return new EffectDirection(); });
  registerEffectConstructor(effectTag("gCLS"), []() -> Effect* { return new EffectColorMask(); });
  registerEffectConstructor(effectTag("DIRT"), []() -> Effect* { return new EffectDirtGenerator(); });
}

// A null effect also gives null, since dynamic_cast passes null through. The result points at a
// member of the effect, so it is valid only while the effect lives and must not be deleted. A
// further class that holds a ChannelGradientEditor needs its own test here.
ChannelGradientEditor* channelGradientEditorOf(Effect* p_effect) {
  if (auto* projector = dynamic_cast<EffectGradientProjector*>(p_effect)) return &projector->gradients;
  if (auto* map = dynamic_cast<EffectGradientMap*>(p_effect)) return &map->gradients;
  return nullptr;
}

}  // namespace orvo
