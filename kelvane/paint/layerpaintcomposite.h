// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// LayerPaintComposite: the live composite of the paint layer being painted. Per active channel
// it keeps a snapshot of the channel texture as it was before the current stroke and an output
// drawing into the channel texture; compositing a stroke redraws each channel from its snapshot
// and the stroke texture, so a stroke can be recomposited any number of times without adding up.
// A forced refresh retakes the snapshots (the strokes so far become the new base).
//
//   colour:  out.a = existing.a x (1 - a) + colour.a x a     (a: the stroke texture's red)
//            out.rgb = (existing.rgb x existing.a x (1 - a) + colour.rgb x colour.a x a) / out.a
//   erase:   out.rgb = existing.rgb, out.a = existing.a x (1 - a)
// (content holds straight colour and alpha; over opaque content the colour formula is
// existing x (1 - a) + colour x a).
//
// Process-wide, main thread only, with the GPU device current.
#pragma once

#include <cstdint>
#include <map>

#include "core/smartreference.h"
#include "cpr/output.h"
#include "cpr/render.h"
#include "cpr/texture.h"

namespace orvo {

class Effect;
class EffectPaint;
class MaterialSurface;
class ProjectMemoryReport;
class TextureResource;

struct LayerPaintCompositeRequest {
  Effect* compositeEffect = nullptr;      // composite into the current effect's channels
  const cpr::Texture* target = nullptr;   // direct mode: draw into this
  const cpr::Texture* existing = nullptr; // direct mode: the background
  const cpr::Texture* stroke = nullptr;   // "tStroke"
  int32_t mode = 1;                       // 1 material, 2 erase, 3 paint white
  float color[4] = {1, 1, 1, 1};
  const MaterialSurface* material = nullptr;
  const cpr::Texture* fitToBrushBuffer = nullptr;
  uint32_t channelMask = 0xFFFFFFu;
  // When set, only texels inside this UV box (u0, v0, u1, v1) are drawn: outside it the stroke
  // is empty, so the channel already equals its snapshot there.
  bool boxed = false;
  float box[4] = {0, 0, 1, 1};
};

// The scissor rectangle of a UV box on a target of the given size (rows counted as the platform
// stores its targets), widened by a texel and clamped to the target.
cpr::Rect scissorForUVBox(const float p_box[4], int32_t p_width, int32_t p_height);

namespace LayerPaintComposite {

bool init();
void setEffect(Effect* p_effect);
EffectPaint* currentEffect();
void setKeepAlive(bool p_on);
void update();
void refresh(bool p_force);
// The same as refresh(true) after a composite drawn within the UV box (as scissorForUVBox gives
// it): the snapshots take the channels' content again there only, since elsewhere it has not
// changed. Where a snapshot does not match its channel any more, refresh(true) instead.
void refreshBox(const float p_box[4]);
void clear();
void render(const LayerPaintCompositeRequest& p_request);
void composite(const LayerPaintCompositeRequest& p_request);
// One draw into the current output.
void compositeColor(const cpr::Texture* p_stroke, const cpr::Texture* p_existing, const float p_color[4],
                    bool p_erasing);
void compositeMaterial(int32_t p_channel, const MaterialSurface* p_material, const cpr::Texture* p_stroke,
                       const cpr::Texture* p_existing, const cpr::Texture* p_fitToBrushBuffer);
bool hasTarget();
uint32_t activeChannels();
cpr::Output* getOutput(int32_t p_channel);
const cpr::Texture* getSnapshot(int32_t p_channel);
// Every snapshot texture, under category 6.
void reportMemory(ProjectMemoryReport& r_report);
// Drops the shared resources (at shutdown).
void shutdown();

}  // namespace LayerPaintComposite
}  // namespace orvo
