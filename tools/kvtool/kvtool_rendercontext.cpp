// kvtool render context: the render context of a scene for a frame.
//   render context SCENE [--set NAME=V]... [--material NAME=FILE]... [--draw PASS] [--validate]
//     SCENE is a ".qxscene" file or a "scene run" script, run first. The context is built
//     from the options, then the scene's mesh bounds, draw items and lights go into it:
//       items opaque=NAME,... refractive=NAME,... shadowCatcher=NAME,... transparent=N
//       lights NAME,... shadowMask=N
//       bounds X0 Y0 Z0 X1 Y1 Z1 | bounds empty
//     (sub-mesh and light object names in list order). With --draw the opaque items are drawn
//     with that material pass into the main output of a 64 x 64 frame backing, one line each:
//       draw index=I name=NAME id=ID cull=0|1 drawn=0|1
//     Last "context NAME=V ..." with the fields the context derives from the options.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cpr/depthstencilstate.h"
#include "cpr/mat.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/texture.h"
#include "kvtool.h"
#include "kvtool_gpusession.h"
#include "kvtool_renderoptions.h"
#include "kvtool_scenescript.h"
#include "core/eventqueue.h"
#include "material/materialresource.h"
#include "render/framebacking.h"
#include "render/lightingcomponentmask.h"
#include "render/scenerendercontext.h"
#include "renderer/drawmeshitems.h"
#include "renderer/meshdrawitems.h"
#include "renderer/scenedrawlists.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/meshdrawrecord.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// Nine significant digits are enough to tell any two floats apart, so a printed bound reads back
// to the same value: 0.1f widened to double prints as 0.100000001.
std::string num(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", p_value);
  return text;
}

// The names of the scene's sub-mesh objects by draw item and of its light objects by light.
struct SceneNames {
  // The keys are addresses of draw items inside the scene's objects, not copies, so the maps can
  // only be used while the scene and those objects exist.
  std::map<const orvo::SubMeshDrawItem*, std::string> items;
  std::map<const orvo::Light*, std::string> lights;

  // Two passes over the scene, one per object type code; each static_cast relies on the collecting
  // call returning only objects of the code it was given.
  explicit SceneNames(const orvo::Scene& p_scene) {
    std::vector<SmartReference<orvo::SceneObject>> objects;
    p_scene.collectObjectsOfType(objects, orvo::fourCC("SMHO"));
    for (const auto& object : objects)
      items[&static_cast<orvo::SubMeshSceneObject*>(object.get())->drawItem] = object->name;
    // The vector is reused, and emptying it keeps sub-mesh objects out of the second loop, where
    // they would be cast to light objects.
    objects.clear();
    p_scene.collectObjectsOfType(objects, orvo::fourCC("LITO"));
    for (const auto& object : objects)
      lights[static_cast<orvo::LightSceneObject*>(object.get())->getLight()] = object->name;
  }
  // An item that belongs to no collected object gives "?", so the printed list keeps one entry per
  // item and its positions still match the draw indices.
  std::string of(const orvo::SubMeshDrawItem* p_item) const {
    auto found = items.find(p_item);
    return found == items.end() ? "?" : found->second;
  }
};

// Keeps list order and duplicates. An empty list gives an empty text, so the line then reads
// "opaque=" followed directly by the space before the next field.
std::string itemList(const std::vector<orvo::SubMeshDrawItem*>& p_items, const SceneNames& p_names) {
  std::string text;
  for (size_t i = 0; i < p_items.size(); ++i) {
    if (i) text += ',';
    text += p_names.of(p_items[i]);
  }
  return text;
}

void printLists(const orvo::SceneRenderContext& p_context, const SceneNames& p_names) {
  std::printf("items opaque=%s refractive=%s shadowCatcher=%s transparent=%u\n",
              itemList(p_context.opaqueItems, p_names).c_str(), itemList(p_context.refractiveItems, p_names).c_str(),
              itemList(p_context.shadowCatcherItems, p_names).c_str(), p_context.transparentItemCount);
  // Lights are looked up by pointer as items are, with the same "?" fallback. With no lights the
  // name field is empty and two spaces stand before "shadowMask=".
  std::string lights;
  for (size_t i = 0; i < p_context.lights.size(); ++i) {
    auto found = p_names.lights.find(p_context.lights[i]);
    if (i) lights += ',';
    lights += found == p_names.lights.end() ? std::string("?") : found->second;
  }
  std::printf("lights %s shadowMask=%u\n", lights.c_str(), p_context.shadowMaskLightCount);
}

// The opaque items drawn with material pass p_pass into the main output of a 64 x 64 frame
// backing, as the frame would: the camera of the options pushed, back-face culling off where an
// object asks.
bool drawOpaque(int32_t p_pass, orvo::SceneRenderContext& r_context, const SceneNames& p_names) {
  constexpr uint32_t kSize = 64;
  orvo::FrameBacking backing;
  backing.allocate(kSize, kSize, orvo::FrameBackingDesc());
  // The comparison turns the exit status from fail into this function's false, on which the caller
  // sets its result to 1.
  if (!backing.mainOutput.valid()) return fail("render context: cannot make the 64 x 64 frame backing") == 0;
  r_context.frameBacking = &backing;
  cpr::RasterStateDesc noCullDesc;
  noCullDesc.cullMode = cpr::CULL_NONE;
  cpr::RasterState noCull;
  cpr::DepthStencilState depthState;
  cpr::Texture white;
  cpr::Texture whiteLayers;  // the shadow mask is an array of layers
  cpr::TextureDesc layersDesc;
  layersDesc.type = cpr::TEXTURE_ARRAY;
  // All 32 bits are set, so each channel is at its maximum whatever the channel order.
  const uint32_t whiteTexel = 0xffffffffu;
  if (!noCull.create(noCullDesc) || !depthState.create(cpr::DepthStencilStateDesc()) ||
      !white.createWithData(cpr::TextureDesc(), &whiteTexel) || !whiteLayers.createWithData(layersDesc, &whiteTexel))
    return fail("render context: cannot make the render states") == 0;
  // No occlusion, reflection mask or shadow mask is rendered here, so constant white textures take
  // their places. The first two share one plain texture; the shadow mask needs the layered one.
  r_context.occlusionTexture = r_context.reflectionMaskTexture = &white;
  r_context.shadowMaskTexture = &whiteLayers;
  // The clear names no target, so the output has to be set before it.
  cpr::Render::setOutput(&backing.mainOutput);
  cpr::Render::setViewport(cpr::Rect{0, 0, int32_t(kSize), int32_t(kSize)});
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
  cpr::Render::setDepthStencilState(&depthState);
  cpr::Render::setBlendState(nullptr);
  // This starts three pushes, one each for projection, view and, further down, model. The loop
  // after the draw pops each stack once; a push added here needs its own pop there.
  r_context.view->pushProjection(0.0f, 0.0f, 0.0f);
  r_context.view->pushView();
  const uint32_t mode = cpr::Mat::getMode();
  cpr::Mat::setMode(cpr::Mat::MODEL);
  cpr::Mat::push();
  // The callback's index is used on this same list, so the list must not change while
  // drawMeshItems runs.
  const std::vector<orvo::SubMeshDrawItem*>& items = r_context.opaqueItems;
  orvo::drawMeshItems(p_pass, items, r_context, nullptr, &noCull, true, [&](uint32_t p_index, bool p_drawn) {
    const orvo::SubMeshDrawItem* item = items[p_index];
    const orvo::MaterialResource* material = item->effectiveMaterial();
    // Worked out from the item, not reported by the draw: an item without a draw record counts as
    // culled, and only a record with cullBackFaces off prints cull=0.
    const bool cull = !item->drawRecord || item->drawRecord->cullBackFaces;
    std::printf("draw index=%u name=%s id=%d cull=%d drawn=%d\n", p_index, p_names.of(item).c_str(),
                material ? orvo::materialDrawHash(material) : 0, cull ? 1 : 0, p_drawn ? 1 : 0);
  });
  for (uint32_t stack : {uint32_t(cpr::Mat::MODEL), uint32_t(cpr::Mat::VIEW), uint32_t(cpr::Mat::PROJECTION)}) {
    cpr::Mat::setMode(stack);
    cpr::Mat::pop();
  }
  cpr::Mat::setMode(mode);
  // The states, textures and backing are locals that go away on return, so they are unbound and
  // the rendering is finished while they still exist.
  cpr::Render::setShader(nullptr);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setDepthStencilState(nullptr);
  cpr::Render::setOutput(nullptr);
  cpr::Render::finish(0);
  r_context.shadowMaskTexture = r_context.occlusionTexture = r_context.reflectionMaskTexture = nullptr;
  r_context.frameBacking = nullptr;
  return true;
}

void printDerived(const orvo::SceneRenderContext& p_context) {
  // Most values are read from the context as built; lightingMask alone is computed here, from the
  // view mode and component view of the options the context points to.
  const orvo::SceneRenderOptions& options = *p_context.options;
  std::printf(
      "context rayTracedLighting=%d rayTracedOcclusionView=%d cameraTrace=%d clearsMainBuffer=%d denoise=%d "
      "denoiseSampleTarget=%d featureOutput=%d accumulate=%d samplesPerPixel=%d reflectionBounces=%d "
      "transmissionBounces=%d scatter=%d specularRefraction=%d hideRefraction=%d materialSkipMask=%u "
      "indirectOnly=%u,%u,%u lightingMask=%u mediumIOR=%s\n",
      p_context.rayTracedLighting, p_context.rayTracedOcclusionView, p_context.cameraTrace, p_context.clearsMainBuffer,
      p_context.denoise, p_context.denoiseSampleTarget, p_context.featureOutput, p_context.accumulate,
      p_context.samplesPerPixel, p_context.reflectionBounces, p_context.transmissionBounces, p_context.scatter,
      p_context.specularRefraction, p_context.hideRefraction, p_context.materialSkipMask, p_context.indirectOnly[0],
      p_context.indirectOnly[1], p_context.indirectOnly[2],
      orvo::lightingComponentMask(options.viewMode, options.componentView, 0), num(p_context.mediumIOR).c_str());
}

}  // namespace

int runRenderContext(const Args& p_args) {
  const std::string usage =
      "usage: render context SCENE [--set NAME=V]... [--material NAME=FILE]... [--draw PASS] [--validate]";
  orvo::SceneRenderOptions options;
  std::vector<std::string> materials;
  std::string scenePath, error;
  // -1 means no --draw was given. The accepted range starts at 0, so the value cannot clash with a
  // real pass.
  long long pass = -1;
  for (size_t i = 1; i < p_args.size(); ++i) {
    const std::string& a = p_args[i];
    // Empty when the option is the last argument, which avoids reading past the end; the branches
    // that take a value then step over it with an extra ++i.
    const std::string next = i + 1 < p_args.size() ? p_args[i + 1] : std::string();
    // Accepted but not acted on here, as GpuSession receives the whole argument list.
    if (a == "--validate") continue;
    if (a == "--set") {
      if (!setRenderOption(options, next, error)) return fail(error);
      ++i;
    } else if (a == "--material") {
      if (next.empty()) return fail("--material takes NAME=FILE");
      materials.push_back(next);
      ++i;
    } else if (a == "--draw") {
      if (!parseInt(next, pass) || pass < 0 || pass > 14) return fail("--draw takes a material pass 0 to 14");
      ++i;
    } else if (scenePath.empty() && a.compare(0, 2, "--") != 0) {
      scenePath = a;
    } else {
      return fail("unknown render context argument " + a + "\n" + usage);
    }
  }
  if (scenePath.empty()) return fail(usage);
  GpuSession gpu(p_args);
  if (!gpu.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    // The scene, context and names live in this inner block so that they are gone before the
    // session is closed.
    SmartReference<orvo::Scene> scene = loadRenderScene(scenePath, materials);
    if (!scene) {
      result = 1;
    } else {
      orvo::SceneRenderContext context(options);
      context.sky = scene->currentSkyResource;
      context.sceneHasBackdrops = !scene->backdrops.empty();
      // Bounds are computed only when there are meshes; the same test further down chooses between
      // "bounds empty" and the six numbers.
      if (!scene->subMeshDrawList.empty()) context.sceneBounds = scene->computeMeshBounds();
      orvo::collectDrawItems(*scene, context);
      orvo::collectLights(*scene, context);
      const SceneNames names(*scene);
      printLists(context, names);
      const orvo::Bounds& box = context.sceneBounds;
      if (scene->subMeshDrawList.empty())
        std::printf("bounds empty\n");
      else
        std::printf("bounds %s %s %s %s %s %s\n", num(box.minimum.x).c_str(), num(box.minimum.y).c_str(),
                    num(box.minimum.z).c_str(), num(box.maximum.x).c_str(), num(box.maximum.y).c_str(),
                    num(box.maximum.z).c_str());
      // A failed draw also suppresses the closing "context" line, so that line appears only in a
      // run that got through.
      if (pass >= 0 && !drawOpaque(int32_t(pass), context, names)) result = 1;
      if (result == 0) printDerived(context);
    }
    std::fflush(stdout);
    // Released by hand, not at the closing brace, so that the events are discarded after this
    // reference is dropped. The names map still holds addresses into the scene but is not read
    // again.
    scene = nullptr;
    orvo::discardEvents();
  }
  // A failed close turns a good run into exit status 1, and a successful one leaves an earlier
  // failure standing.
  if (!gpu.close()) result = 1;
  return result;
}

}  // namespace kvtool
