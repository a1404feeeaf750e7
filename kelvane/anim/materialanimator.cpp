/*
 * Stores a material's animated properties as an empty MatAnim marker block followed by the root
 * group's blocks, and reads them back in the same order into the tree that already exists.
 */
#include "anim/materialanimator.h"

#include "core/serializer.h"

namespace orvo {

MaterialAnimator::MaterialAnimator(MaterialResource* p_material) : material(p_material) {
  properties = new AnimatedPropertySet();
  properties->addPropertyGroup("Editable Properties", nullptr);
}

MaterialAnimator::~MaterialAnimator() { material = nullptr; }

bool MaterialAnimator::write(Serializer& p_serializer) const {
  bool ok;
  {
    Serializer::WriteBlock block("MatAnim", p_serializer);
    ok = block.finish();
  }
  // The group's write stands before ok, so its blocks are written even when the marker failed; the
  // result is true only when both succeeded.
  if (properties->getRootGroup()) ok = properties->getRootGroup()->write(p_serializer) && ok;
  return ok;
}

void MaterialAnimator::read(Serializer& p_serializer) {
  {
    Serializer::ReadBlock block("MatAnim", p_serializer);
    if (!block.found()) return;
  }
  if (properties->getRootGroup()) properties->getRootGroup()->read(p_serializer);
}

}  // namespace orvo
