// Shadow map pass: depth only; a surface without coverage leaves no depth.
#include "../matcommon.h"

void MergeShadowMap(MaterialState s)
{
  clip(s.alpha - 0.5);
}
