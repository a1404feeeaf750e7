/*
 * Carries one projector through an effect's life: the settings panel edits it, the settings hash
 * and the "Ef3D" block include it, and applyPassProjection copies it into a render pass. Panel
 * edits mark the project dirty and bump the revision of each channel. The base Effect's hash and
 * serialized data come first and the projector's part follows, so reading has to keep the order of
 * writing. In the positional modes the hash also depends on the project's input map in slot 2.
 */
#include "effects/effect3d.h"

#include <cstring>

#include "core/serializer.h"
#include "effects/projectiondrawerhook.h"
#include "gui/autowindow.h"
#include "layers/inputmap.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "layers/layerrenderpass.h"

namespace orvo {

Effect3D::Effect3D() { projector.surfaceMode = PROJECTOR_3D; }

Effect3D::~Effect3D() {
  // The callbacks hold a raw pointer to this effect, so they are emptied before the effect goes
  // away.
  projector.onChange = Function<void()>();
  projector.onMethodChange = Function<void()>();
}

bool Effect3D::usesPositionalData() const {
  return projector.surfaceMode == 2 || projector.surfaceMode == 4 || projector.surfaceMode == 16;
}

void Effect3D::placeGUI(Window* p_parent, void*, uint32_t) { addProjectionDrawer(p_parent, 7); }

void Effect3D::addProjectionDrawer(Window* p_parent, int p_allowedMethods) {
  auto* window = dynamic_cast<AutoWindow*>(p_parent);
  LayerProject* project = getProject();
  // The change callback captures the effect, its project and the panel window.
  Effect3D* self = this;
  // Set before the early return below, so a method change still marks the project dirty when there
  // is no drawer builder or no AutoWindow.
  projector.onMethodChange = Function<void()>([self, project, window]() {
    if (project) project->dirty = true;
    for (int c = 0; c < kEffectChannels; ++c) self->bumpRevision(c);
    if (window) window->requestLayout();
  });
  ProjectionDrawerBuilder builder = projectionDrawerBuilder();
  if (!builder || !window) return;
  builder(&projector, window, p_allowedMethods, Function<void()>([self, project]() {
            if (project) project->dirty = true;
            for (int c = 0; c < kEffectChannels; ++c) self->bumpRevision(c);
          }));
}

void Effect3D::collectTools(std::vector<EffectToolRequest>& r_tools) { collectToolsFor(r_tools, &projector, false); }

uint64_t Effect3D::settingsHash(int p_channel) const {
  uint64_t hash = Effect::settingsHash(p_channel);
  hash = projector.hash(hash);
  const LayerProject* project = getProject();
  if (project && usesPositionalData()) hash = layerHashMix(hash, inputMapHash(*project, 2));
  return hash;
}

bool Effect3D::readProjectorBlock(Serializer& r_serializer) {
  const bool rewind = r_serializer.rewindOnMiss;
  // The flag is raised only while the block is looked up and then put back, so later reads keep
  // the caller's setting. When the block is not found, the projector keeps its values.
  r_serializer.rewindOnMiss = true;
  Serializer::ReadBlock block("Ef3D", r_serializer);
  r_serializer.rewindOnMiss = rewind;
  if (!block.found()) return false;
  projector.read(block);
  return true;
}

bool Effect3D::writeProjectorBlock(Serializer& r_serializer) const {
  Serializer::WriteBlock block("Ef3D", r_serializer);
  projector.write(block);
  return block.finish();
}

bool Effect3D::deserialize(Serializer& r_serializer) {
  const bool found = Effect::deserialize(r_serializer);
  readProjectorBlock(r_serializer);
  return found;
}

bool Effect3D::serialize(Serializer& r_serializer) const {
  const bool ok = Effect::serialize(r_serializer);
  // The block is written on the left of &&, so a failure in the base part does not skip it.
  return writeProjectorBlock(r_serializer) && ok;
}

void Effect3D::scaleUnits(float p_factor) {
  // Only the position follows the units: with a factor of 2, (1, 0, 3) becomes (2, 0, 6).
  for (int i = 0; i < 3; ++i) projector.translation[i] *= p_factor;
}

void applyPassProjection(LayerRenderPass& r_pass, const Projector& p_projector) {
  LayerProjector& out = r_pass.projector;
  out.mode = p_projector.surfaceMode;
  out.uvScale[0] = p_projector.UVScale[0];
  out.uvScale[1] = p_projector.UVScale[1];
  out.uvOffset[0] = p_projector.UVOffset[0];
  out.uvOffset[1] = p_projector.UVOffset[1];
  out.uvRotation = p_projector.UVRotation;
  out.triplanarFade = p_projector.triplanarFade;
  out.fragmentNormal = p_projector.triplanarFragNormal;
  out.planarClamp = p_projector.clampPlanar;
  // Column-major with points on the right is the same array as row-major for row vectors.
  const matrix transform = p_projector.getTransform();
  // The size comes from the destination, so the matrix must hold at least that many bytes in the
  // same element order.
  std::memcpy(out.transform, transform.m, sizeof(out.transform));
}

uint64_t inputMapHash(const LayerProject& p_project, int p_slot) {
  if (p_slot < 0 || p_slot >= LayerProject::kInputSlots) return kLayerHashBasis;
  InputMap map = p_project.getInputMap(p_slot, true);
  // The mark goes on a local copy of the map, so hashing leaves the project as it was.
  if (p_slot == 2 && p_project.mapOptions.tangentHandedness == 1) map.leftHanded = true;
  return map.hash();
}

}  // namespace orvo
