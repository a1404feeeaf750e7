// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// ViewportScene: materials, library assets and layers dropped onto the scene view.
#include <cmath>
#include <limits>
#include <string>

#include "core/log.h"
#include "core/logconsole.h"
#include "core/path.h"
#include "gui/dragpayloadlayers.h"
#include "gui/dragpayloadlibrary.h"
#include "material/materialresource.h"
#include "resource/textureresource.h"
#include "scene/camerasceneobject.h"
#include "scene/scene.h"
#include "viewport/materialassignment.h"
#include "viewport/toolinput.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

// The library's kind of a model asset.
constexpr int32_t kAssetModel = 8;

}  // namespace

bool ViewportScene::acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  if (!p_payload) return false;
  float x = p_x, y = p_y;
  Control::toLocal(this, x, y);
  if (!(x >= 0.0f && y >= 0.0f && x < quad.width() && y < quad.height())) return false;
  SmartReference<MaterialResource> material;
  const ViewportLink& link = viewportLink();
  return dynamic_cast<DragPayloadLibrary*>(p_payload.get()) || dynamic_cast<DragPayloadLayers*>(p_payload.get()) ||
         (link.materialPayload && link.materialPayload(*p_payload, material));
}

bool ViewportScene::drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  return dragDrop(p_x, p_y, std::move(p_payload));
}

bool ViewportScene::dragDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) {
  // The payload reference is this operation's and goes with it, whatever the outcome.
  SmartReference<DragPayload> payload = std::move(p_payload);
  float x = p_x, y = p_y;
  Control::toLocal(this, x, y);
  MaterialAssignment::updateDragGuide(SmartReference<TextureResource>());
  if (!(x >= 0.0f && y >= 0.0f && x < quad.width() && y < quad.height()) || !payload) return false;

  const ViewportLink& link = viewportLink();
  SmartReference<MaterialResource> material;
  const bool isMaterial = link.materialPayload && link.materialPayload(*payload, material);
  auto* library = dynamic_cast<DragPayloadLibrary*>(payload.get());
  auto* layers = dynamic_cast<DragPayloadLayers*>(payload.get());
  if (!isMaterial && !library && !layers) return false;

  // A model from the library goes into the scene wherever it was dropped, read under its root
  // macro so that the scene names its files by the macro and finds them after the library moved.
  if (!isMaterial && library && library->assetKind == kAssetModel) {
    const std::string& path = library->path;
    if (!link.importModel) {
      logWarning("ViewportScene::dragDrop - !importModel");
      return false;
    }
    // The import said why; this names the step for the debug log.
    if (!link.importModel(path)) logDebug("ViewportScene::dragDrop - cannot import '%s'", path.c_str());
    return true;
  }

  if (!acceptsInput) return true;
  Scene* scene = viewportScene();
  CameraSceneObject* camera = getCamera();
  if (!scene || !camera || !scene->getRoot()) return true;
  const Vector4 origin = getViewRayOrigin(p_x, p_y);
  const Vector4 lens = getViewRayDirection(p_x, p_y, true);
  const bool perspective = camera->view.projection != PROJECTION_ORTHOGRAPHIC;
  SmartReference<SceneObject> hit;
  float distance = std::numeric_limits<float>::infinity();
  scene->getRoot()->pick(hit, {origin.x, origin.y, origin.z}, {lens.x, lens.y, lens.z}, distance, !showGuides,
                         perspective ? effectiveFieldOfView() : effectiveOrthoSize(), perspective);
  if (!hit) return true;

  ToolInput input;
  makeToolInput(input);
  const Vector4 direction = getViewRayDirection(p_x, p_y, false);
  input.rayOrigin = {origin.x, origin.y, origin.z};
  input.rayDirection = {direction.x, direction.y, direction.z};
  if (isMaterial) return MaterialAssignment::dropMaterial(input, material.get(), hit.get());
  if (library) return MaterialAssignment::dropLibraryAsset(input, payload, hit.get());
  return MaterialAssignment::dropLayers(input, payload, hit.get());
}

}  // namespace orvo
