#include "effects/effectclasses.h"

#include "effects/effectbasecolor.h"
#include "effects/effectcheckered.h"
#include "effects/effectdistort.h"
#include "layers/effectfactory.h"

namespace orvo {

void registerEffectClasses() {
  registerEffectConstructor(effectTag("CXRD"), []() -> Effect* { return new EffectCheckered(); });
  registerEffectConstructor(effectTag("BASE"), []() -> Effect* { return new EffectBaseColor(); });
  registerEffectConstructor(effectTag("DIST"), []() -> Effect* { return new EffectDistort(); });
}

}  // namespace orvo
