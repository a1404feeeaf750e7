// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The texture project's linked meshes: the sub-meshes it paints on, their bounds and hash, and
// the upkeep of their four G-buffers (divisors 1, 2, 4 and 8 of the viewport size).
#include <algorithm>
#include <functional>

#include "core/log.h"
#include "cpr/render.h"
#include "layers/layerhash.h"
#include "layers/layerproject.h"
#include "material/materialresource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The order is relied on: index 0 is the full-size buffer in linkedMeshes.gbuffer, and index k
// from 1 to 3 is reducedGBuffers[k - 1], so divisor 4 sits in slot 1.
constexpr int32_t kDivisors[4] = {1, 2, 4, 8};

}  // namespace

// Gives null both for a divisor outside the table and for a slot not yet built, so callers must
// check. The pointer carries no reference of its own, and refreshLinkedGBuffers may drop the
// buffer behind it.
LinkedGBuffer* LayerProject::gbufferForDivisor(int32_t p_divisor) const {
  for (int k = 0; k < 4; ++k)
    if (kDivisors[k] == p_divisor) return k == 0 ? linkedMeshes.gbuffer.get() : linkedMeshes.reducedGBuffers[k - 1].get();
  return nullptr;
}

// Both dimensions must match exactly. Very small viewports can give two divisors the same size,
// and then the larger buffer wins: at 4x4, divisors 4 and 8 both yield 1x1 and divisor 4 is
// returned.
LinkedGBuffer* LayerProject::gbufferOfSize(uint32_t p_width, uint32_t p_height) const {
  for (int32_t divisor : kDivisors) {
    LinkedGBuffer* gbuffer = gbufferForDivisor(divisor);
    if (gbuffer && gbuffer->getWidth() == p_width && gbuffer->getHeight() == p_height) return gbuffer;
  }
  return nullptr;
}

bool LayerProject::hasValidGBuffer() const { return linkedMeshes.gbuffer && linkedMeshes.gbuffer->isValid(); }

void LayerProject::refreshLinkedGBuffers(bool p_hashChanged) {
  LinkedMeshes& linked = linkedMeshes;
  const uint32_t vw = uint32_t(viewportWidth()), vh = uint32_t(viewportHeight());
  // A missing full-size buffer counts as a match here; the next test decides whether its absence
  // calls for a build.
  const bool sizeMatches = !linked.gbuffer || (linked.gbuffer->getWidth() == vw && linked.gbuffer->getHeight() == vh);
  if ((linked.meshes.empty() || linked.gbuffer) && !p_hashChanged && sizeMatches) return;
  // Must be read before the references are cleared, so that losing the buffers still files an
  // update.
  const bool had = linked.gbuffer || linked.reducedGBuffers[0] || linked.reducedGBuffers[1] || linked.reducedGBuffers[2];
  linked.gbuffer = nullptr;
  for (SmartReference<LinkedGBuffer>& reduced : linked.reducedGBuffers) reduced = nullptr;
  const LinkedGBufferMaker& maker = linkedGBufferMaker();
  if (!linked.meshes.empty() && maker && cpr::Render::isInitialized()) {
    std::vector<SubMeshSceneObject*> meshes;
    for (const SmartReference<SubMeshSceneObject>& sub : linked.meshes) meshes.push_back(sub.get());
    const int32_t preview = std::max(1, mapOptions.previewUndersample);
    for (int k = 0; k < 4; ++k) {
      const int32_t divisor = kDivisors[k];
      // Integer division can reach zero, hence the floor of 1: a 1000x6 viewport at divisor 8
      // gives 125x1.
      const uint32_t w = std::max(1u, vw / uint32_t(divisor)), h = std::max(1u, vh / uint32_t(divisor));
      logInfo("Regenerate LinkedMeshes gbuffer for %s at resolution %d %d", owner ? owner->name.c_str() : "", int(w),
              int(h));
      SmartReference<LinkedGBuffer> gbuffer = maker(meshes, linked.center, linked.extent, w, h);
      if (gbuffer) {
        // Padding is set in full-size pixels and shrinks with the buffer: 16 becomes 2 at divisor
        // 8.
        gbuffer->refreshGBufferSamples(this, float(mapOptions.paddingSize) / float(divisor), false);
        gbuffer->releaseSkirtSDFBuffer();
        // Only the full-size and preview buffers stay on the GPU. With a preview of 4, divisors 2
        // and 8 are moved to the CPU.
        if (k > 0 && divisor != preview) gbuffer->moveToCPU();
      }
      if (k == 0) linked.gbuffer = gbuffer;
      else linked.reducedGBuffers[k - 1] = gbuffer;
    }
  }
  const bool has = linked.gbuffer || linked.reducedGBuffers[0] || linked.reducedGBuffers[1] || linked.reducedGBuffers[2];
  // A project whose geometry and buffers stayed as they were files nothing.
  if (!loading && (p_hashChanged || had || has)) requestUpdate(0x10, "Linked Meshes LUT hash changed");
}

// Expects mapOptions to hold the new values already, with the old ones passed in. Existing buffers
// are resampled or moved in place, never recreated.
void LayerProject::applyLinkedMeshSettings(int32_t p_oldPadding, int32_t p_oldPreviewUndersample) {
  if (p_oldPadding != mapOptions.paddingSize) {
    for (int k = 0; k < 4; ++k) {
      LinkedGBuffer* gbuffer = gbufferForDivisor(kDivisors[k]);
      if (!gbuffer) continue;
      // Noted before the move to the GPU, so that each buffer returns to where it was after
      // resampling.
      const bool evicted = gbuffer->isEvicted();
      gbuffer->moveToGPU();
      gbuffer->refreshGBufferSamples(this, float(mapOptions.paddingSize) / float(kDivisors[k]), true);
      gbuffer->releaseSkirtSDFBuffer();
      if (evicted) gbuffer->moveToCPU();
    }
  }
  const int32_t preview = std::max(1, mapOptions.previewUndersample);
  const int32_t previous = std::max(1, p_oldPreviewUndersample);
  if (preview != previous) {
    if (LinkedGBuffer* chosen = gbufferForDivisor(preview)) chosen->moveToGPU();
    // The full-size buffer stays on the GPU whatever the preview: going from 1 to 4 evicts
    // nothing, while 2 to 4 evicts divisor 2.
    if (previous != 1)
      if (LinkedGBuffer* old = gbufferForDivisor(previous)) old->moveToCPU();
  }
}

}  // namespace orvo
