#include "effects/effectclasses.h"

#include "effects/effectcheckered.h"
#include "layers/effectfactory.h"

namespace orvo {

void registerEffectClasses() {
  registerEffectConstructor(effectTag("CXRD"), []() -> Effect* { return new EffectCheckered(); });
}

}  // namespace orvo
