/*
 * Sets up an animator's property set, keeps the one observer pointer shared by every animator, and
 * saves and loads the animation. write and read must keep the same order: the "MatAnim" block is
 * closed first, then the root group's blocks follow.
 */
#include "material/materialanimator.h"

#include "core/serializer.h"

namespace orvo {

namespace {

MaterialAnimatorObserver* g_observer = nullptr;

}  // namespace

void setMaterialAnimatorObserver(MaterialAnimatorObserver* p_observer) { g_observer = p_observer; }
MaterialAnimatorObserver* materialAnimatorObserver() { return g_observer; }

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
  // The group's write stands before "&& ok", so it runs even after the block failed, and that
  // failure is still returned.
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
