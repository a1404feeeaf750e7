// Walks over a project's layer tree (a layer, its children, then its masks, pre-order) and over
// the texture projects of a scene.
#include <functional>

#include "layers/compositor.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerrenderer.h"
#include "layers/layerstackevaluation.h"
#include "layers/paintersceneobject.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace orvo {

namespace {

void walkLayers(Layer* p_layer, const std::function<void(Layer&)>& p_step, int p_depth) {
  if (!p_layer || p_depth > kLayerMaxDepth) return;
  SmartReference<Layer> hold(p_layer);
  p_step(*p_layer);
  // Copies: a step may edit the lists it walks.
  const std::vector<SmartReference<Layer>> children = p_layer->children;
  for (const SmartReference<Layer>& child : children) walkLayers(child.get(), p_step, p_depth + 1);
  const std::vector<SmartReference<Layer>> masks = p_layer->masks;
  for (const SmartReference<Layer>& mask : masks) walkLayers(mask.get(), p_step, p_depth + 1);
}

// In a mask: one of its parent's masks, or below a parent that lies in a mask stack.
bool inMask(const Layer& p_layer) {
  if (!p_layer.parent) return false;
  return p_layer.isMask() || p_layer.parent->isInMaskStack();
}

void walkProjects(SceneObject* p_object, const std::function<void(LayerProject&)>& p_step, int p_depth) {
  if (!p_object || p_depth > kLayerMaxDepth) return;
  SmartReference<SceneObject> hold(p_object);
  if (p_object->getTypeCode() == fourCC("PNTO")) {
    if (LayerProject* project = static_cast<PainterSceneObject*>(p_object)->project()) p_step(*project);
  }
  const std::vector<SmartReference<SceneObject>> children = p_object->getChildren();
  for (const SmartReference<SceneObject>& child : children) walkProjects(child.get(), p_step, p_depth + 1);
}

}  // namespace

void LayerProject::forEachLayer(const std::function<void(Layer&)>& p_visitor, Layer* p_start) {
  walkLayers(p_start ? p_start : root.get(), p_visitor, 0);
}

void LayerProject::countMaskedLayers(int32_t& r_counter, Layer* p_start) {
  forEachLayer([&](Layer& r_layer) {
    if (!r_layer.masks.empty() && !inMask(r_layer)) ++r_counter;
  }, p_start);
}

void LayerProject::evaluateMaskedLayers(Layer* p_start) {
  Compositor* compositor = viewportCompositor();
  if (!compositor) return;
  // The masks are cached at the size they are made: make them at the size the channels are
  // composited at (a project just made current has not been composited yet, and its compositor
  // still stands at the size it starts with).
  compositor->resize(uint32_t(viewportWidth()), uint32_t(viewportHeight()));
  LayerRenderer& renderer = compositor->renderer;
  forEachLayer([&](Layer& r_layer) {
    if (r_layer.masks.empty() || inMask(r_layer)) return;
    LayerBuffer mask = evaluateLayerMask(renderer, r_layer, true);
    if (mask) renderer.recycleBuffer(mask);
  }, p_start);
}

bool LayerProject::anySparsified(Layer* p_start) {
  bool found = false;
  const int32_t width = viewportWidth(), height = viewportHeight();
  forEachLayer([&](Layer& r_layer) {
    if (!found) found = r_layer.sparsify(width, height);
  }, p_start);
  return found;
}

void requestUpdateAllProjects(Scene& r_scene, SceneObject* p_start) {
  walkProjects(p_start ? p_start : r_scene.root.get(),
               [](LayerProject& r_project) { r_project.requestUpdate(4, "Something somewhere in the scene changed!\n"); }, 0);
}

void releaseOtherProjects(Scene& r_scene, LayerProject* p_newCurrent, SceneObject* p_start) {
  forEachSceneProject(r_scene, p_start, [&](LayerProject& r_project) {
    if (&r_project != p_newCurrent) r_project.releaseGPUData(p_newCurrent != nullptr);
  });
}

void evictOtherProjects(Scene& r_scene, LayerProject* p_keep, SceneObject* p_start) {
  forEachSceneProject(r_scene, p_start, [&](LayerProject& r_project) {
    if (&r_project != p_keep) r_project.releaseGPUData(true);
  });
}

void forEachSceneProject(Scene& r_scene, SceneObject* p_start, const std::function<void(LayerProject&)>& p_step) {
  walkProjects(p_start ? p_start : r_scene.root.get(), p_step, 0);
}

}  // namespace orvo
