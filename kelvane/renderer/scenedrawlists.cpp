// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "renderer/scenedrawlists.h"

#include <utility>

#include "core/log.h"
#include "cpr/globalbindingset.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "render/light.h"
#include "render/scenerendercontext.h"
#include "resource/textureresource.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"

namespace orvo {

namespace {

// Material kinds by their largest subroutine draw order.
constexpr int32_t kKindRefractive = 1;
constexpr int32_t kKindShadowCatcher = 2;
constexpr int32_t kTransparencySlot = 13;

// Spot and omni lights first, by swapping from both ends; the order inside each group is not
// kept.
void partitionPointLightsFirst(std::vector<const Light*>& r_lights) {
  if (r_lights.empty()) return;
  size_t front = 0, back = r_lights.size() - 1;
  while (front < back) {
    while (front < back && r_lights[front]->type != LIGHT_DIRECTIONAL) ++front;
    while (front < back && r_lights[back]->type == LIGHT_DIRECTIONAL) --back;
    if (front < back) std::swap(r_lights[front], r_lights[back]);
  }
}

// The gel textures of the lights that have one, in list order, as the ray tracer's global set.
// Devices without global binding cannot hold such a set: said once, and the set stays empty.
void collectGelTextures(SceneRenderContext& r_context) {
  std::vector<const cpr::Texture*> textures;
  for (const Light* light : r_context.lights)
    if (light->gelTexture) textures.push_back(&light->gelTexture->texture());
  if (textures.empty()) return;
  if (!cpr::Render::getPlatformInfo().globalBindingSupport) {
    static bool s_said = false;
    if (!s_said) logWarning("the device has no global binding: the lights' gel textures are not traced");
    s_said = true;
    return;
  }
  cpr::GlobalBindingSetDesc desc;
  desc.textures = textures.data();
  desc.textureCount = uint32_t(textures.size());
  if (!r_context.lightTextures.create(desc)) logError("the lights' gel textures could not be bound for tracing");
}

}  // namespace

void collectDrawItems(const Scene& p_scene, SceneRenderContext& r_context) {
  r_context.opaqueItems.clear();
  r_context.refractiveItems.clear();
  r_context.shadowCatcherItems.clear();
  r_context.transparentItemCount = 0;
  r_context.opaqueItems.reserve(p_scene.subMeshDrawList.size());
  for (SubMeshDrawItem* item : p_scene.subMeshDrawList) {
    const MaterialResource* material = item->effectiveMaterial();
    const int32_t kind = material ? material->getDrawOrder() : 0;
    if (kind == kKindShadowCatcher)
      r_context.shadowCatcherItems.push_back(item);
    else if (kind == kKindRefractive)
      r_context.refractiveItems.push_back(item);
    else
      r_context.opaqueItems.push_back(item);
    if (material && material->getSubroutine(kTransparencySlot)) ++r_context.transparentItemCount;
  }
}

void collectLights(const Scene& p_scene, SceneRenderContext& r_context) {
  r_context.lights.assign(p_scene.lights.begin(), p_scene.lights.end());
  r_context.shadowMaskLightCount = 0;
  r_context.lightTextures.destroy();
  if (!r_context.rayTracedLighting) {
    // Lights that need a layer of the screen-space shadow texture move to the front, keeping
    // their relative order.
    std::vector<const Light*>& list = r_context.lights;
    for (size_t i = 0; i < list.size(); ++i) {
      if (!list[i]->needsShadowMap()) continue;
      std::swap(list[i], list[r_context.shadowMaskLightCount]);
      ++r_context.shadowMaskLightCount;
    }
    return;
  }
  partitionPointLightsFirst(r_context.lights);
  collectGelTextures(r_context);
}

}  // namespace orvo
