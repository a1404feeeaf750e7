// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/vptoolareaselect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/output.h"
#include "cpr/rasterstate.h"
#include "cpr/render.h"
#include "cpr/renderbuffer.h"
#include "cpr/texture.h"
#include "gui/autowindow.h"
#include "gui/checkbox.h"
#include "mesh/meshbuffer.h"
#include "render/light.h"
#include "scene/camerasceneobject.h"
#include "scene/fourcc.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/sceneoutline.h"
#include "scene/submeshsceneobject.h"
#include "viewport/selectionmask.h"
#include "viewport/viewportlink.h"
#include "viewport/viewportscene.h"
#include "resource/shaderresource.h"

namespace orvo {

namespace {

// Turns a mask over a scene viewport into a change of the scene's selection. A shape tool hands
// its mask to one of the two selectWithMask overloads; the CPU form uploads it and passes the
// texture on. The texture form draws the scene's objects with the mask bound, giving each drawn
// object a slot in a GPU buffer, and reads that buffer back after the draws. Nonzero entries lead
// through the SlotTable back to objects, which are then applied to the selection in tree order.
// Render state is saved before the passes and put back before the readback.
constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

// 64-bit FNV-1 of the uid's eight bytes, least significant first.
uint64_t uidHash(uint64_t p_uid) {
  uint64_t h = kFnvOffset;
  for (int i = 0; i < 8; ++i) {
    h *= kFnvPrime;
    h ^= (p_uid >> (8 * i)) & 0xFFu;
  }
  return h;
}

// Every object of the tree, each before its children.
std::vector<SceneObject*> depthFirst(Scene& r_scene) {
  std::vector<SceneObject*> order, pending;
  if (SceneObject* root = r_scene.getRoot()) pending.push_back(root);
  while (!pending.empty()) {
    SceneObject* object = pending.back();
    pending.pop_back();
    order.push_back(object);
    const std::vector<SmartReference<SceneObject>>& children = object->getChildren();
    // Pushed in reverse because the stack hands back the last one first: for children A and B it
    // gets B, then A, so A and its whole subtree come out before B. Null children are skipped.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      if (*child) pending.push_back(child->get());
  }
  return order;
}

// Tested only when the selection changes. The draw passes look at isEffectivelyHidden alone, so
// with shadowing on a locked mesh still writes depth and covers what lies behind it, though this
// tool does not select it.
bool unselectable(const SceneObject* p_object) {
  return p_object->isEffectivelyHidden() || (p_object->flags & (SOF_HIDDEN | SOF_LOCKED)) != 0;
}

// settings() casts typeSettings to AreaSelectSettings without a check, so the record has to come
// from this factory.
std::unique_ptr<VPToolTypeSettings> makeSettings() { return std::make_unique<AreaSelectSettings>(); }

// The objects drawn in one selection, by slot.
struct SlotTable {
  std::vector<std::vector<SceneObject*>> objects = std::vector<std::vector<SceneObject*>>(VPToolAreaSelect::kSlots);
  uint32_t next = 0;
  int32_t add(SceneObject* p_object) {
    // next keeps counting and only the slot wraps: draw number 16,384, counted from 0, lands in
    // slot 0 again and joins the object already listed there.
    const uint32_t slot = next++ % VPToolAreaSelect::kSlots;
    objects[slot].push_back(p_object);
    return int32_t(slot);
  }
};

void setObjectParameters(SceneObject& r_object, int32_t p_slot) {
  const matrix world = r_object.getWorldTransform();
  const uint64_t h = uidHash(r_object.uid);
  const float color[4] = {float(h & 255) / 255.0f, float((h >> 8) & 255) / 255.0f, float((h >> 16) & 255) / 255.0f,
                          1.0f};
  cpr::Render::setMatrix("uModelMatrix", world.m);
  cpr::Render::setVec4Array("uColor", color, 1);
  cpr::Render::setInt("uID", p_slot);
}

}  // namespace

VPToolAreaSelect::VPToolAreaSelect() {
  // Not drawn by a default first frame: compiled when first used, or after the first present.
  DeferredShaderCompiles deferred;
  meshIDShader = getShaderResource("data/shader/editor/meshID.vert", "data/shader/editor/selectID.frag");
  pointIDShader = getShaderResource("data/shader/editor/pointID.vert", "data/shader/editor/selectID.frag");
  lightIDShader = getShaderResource("data/shader/editor/lightID.vert", "data/shader/editor/selectID.frag");
}

VPToolAreaSelect::~VPToolAreaSelect() {
  meshIDShader.release();
  pointIDShader.release();
  lightIDShader.release();
}

void VPToolAreaSelect::bindTypeSettings() { typeSettings = toolTypeSettings(getTypeCode(), &makeSettings); }

void VPToolAreaSelect::setActive(bool p_on) {
  VPTool::setActive(p_on);
  // A drag cut short by a tool switch must not live on: the marquee's mouseUp and overlay both do
  // nothing while dragging is 0.
  dragging = 0;
}

void VPToolAreaSelect::placeShadowing(AutoWindow& r_window) {
  // The check box is bound to the address of the shadowing byte, so the record has to exist before
  // settings() is dereferenced.
  if (!typeSettings) bindTypeSettings();
  SmartReference<CheckBox> box(new CheckBox("Shadowing"));
  box->bindUnsignedChar(&settings()->shadowing);
  r_window.add(SmartReference<Control>(box.get()));
  r_window.layout();
}

void VPToolAreaSelect::placeToolSettings(AutoWindow& r_window) { placeShadowing(r_window); }

void VPToolAreaSelect::placeToolbarOptions(AutoWindow& r_strip) { placeShadowing(r_strip); }

void VPToolAreaSelect::selectWithMask(const SelectionMask& p_mask, Viewport* p_viewport) {
  std::unique_ptr<cpr::Texture> texture = uploadSelectionMask(p_mask);
  if (!texture) {
    // Without a texture nothing can be covered: an empty area.
    if (!p_viewport || p_viewport->typeCode() != ViewportScene::kTypeCode) return;
    const bool add = shiftHeld || (m_inputModifiers & 1u), remove = ctrlHeld || (m_inputModifiers & 2u);
    Scene* scene = viewportScene();
    if (scene && !add && !remove) SceneOutline(*scene).selectObject(nullptr, false, false);
    return;
  }
  selectWithMask(std::move(texture), p_viewport);
}

void VPToolAreaSelect::selectWithMask(std::unique_ptr<cpr::Texture> p_mask, Viewport* p_viewport) {
  if (!p_viewport || p_viewport->typeCode() != ViewportScene::kTypeCode) return;
  auto* viewport = static_cast<ViewportScene*>(p_viewport);
  Scene* scene = viewportScene();
  if (!scene) return;
  const bool add = shiftHeld || (m_inputModifiers & 1u);
  const bool remove = ctrlHeld || (m_inputModifiers & 2u);
  SceneOutline outline(*scene);
  if (!p_mask) {
    if (!add && !remove) outline.selectObject(nullptr, false, false);
    return;
  }
  if (!typeSettings) bindTypeSettings();
  const bool shadowing = settings()->shadowing != 0;
  // Clamped at 0 first, because a negative float has no defined conversion to unsigned. The upper
  // bound of 0xFFFF below comes from the uint16_t sizes in the descriptors, where 65,536 would
  // wrap to 0.
  const uint32_t width = uint32_t(std::max(0.0f, viewport->getQuad().width()));
  const uint32_t height = uint32_t(std::max(0.0f, viewport->getQuad().height()));
  if (width == 0 || height == 0 || width > 0xFFFFu || height > 0xFFFFu || !cpr::Render::isInitialized()) return;

  cpr::Texture target;
  cpr::TextureDesc targetDesc;
  targetDesc.width = uint16_t(width);
  targetDesc.height = uint16_t(height);
  targetDesc.renderTarget = 1;
  cpr::RenderBuffer depth;
  cpr::RenderBufferDesc depthDesc;
  depthDesc.width = uint16_t(width);
  depthDesc.height = uint16_t(height);
  depthDesc.pixelFormat = cpr::DEPTH32_FLOAT;
  cpr::Buffer ids;
  // The entries have to start at zero, since after the draws a nonzero entry is the only sign of a
  // hit. At 4 bytes per slot the buffer takes 65,536 bytes.
  std::vector<uint8_t> zeros(kSlots * 4, 0);
  cpr::BufferDesc idDesc;
  idDesc.data = zeros.data();
  idDesc.size = zeros.size();
  idDesc.shaderStride = 4;
  idDesc.type = cpr::BUFFER_LOAD_STORE;
  cpr::Output output;
  cpr::OutputDesc outputDesc;
  outputDesc.render[0].texture = &target;
  outputDesc.render[cpr::RENDER_OUTPUT_DEPTH_STENCIL].renderBuffer = &depth;
  outputDesc.loadStore[0].buffer = &ids;  // register u1 in the program: u0 is the colour output
  if (!target.createWithData(targetDesc, nullptr) || !depth.create(depthDesc) || !ids.create(idDesc) ||
      !output.create(outputDesc)) {
    logWarning("VPToolAreaSelect::selectWithMask - !output");
    return;
  }

  cpr::DepthStencilStateDesc noDepth;
  noDepth.depthTest = 0;
  noDepth.depthWrite = 0;
  cpr::DepthStencilStateDesc writeDepth;
  // Less-or-equal, because the marking pass draws the same meshes that laid down the depth: a
  // visible surface meets its own depth value, and a strict less would reject it. This state does
  // not write, so marking draws do not hide one another.
  cpr::DepthStencilStateDesc testDepth;
  testDepth.depthWrite = 0;
  testDepth.depthTestFunc = cpr::COMPARE_LESS_EQUAL;
  cpr::DepthStencilState noDepthState, writeDepthState, testDepthState;
  noDepthState.create(noDepth);
  writeDepthState.create(writeDepth);
  testDepthState.create(testDepth);
  cpr::RasterStateDesc rasterDesc;
  rasterDesc.cullMode = cpr::CULL_NONE;
  cpr::RasterState raster;
  raster.create(rasterDesc);

  const matrix projection = viewport->getProjectionMatrix();
  const matrix view = viewport->getViewMatrix();
  const std::vector<SceneObject*> order = depthFirst(*scene);
  CameraSceneObject* viewCamera = viewport->getCamera();

  // The passes replace these values with ones that belong to this call; the output in particular
  // is a local that is gone on return, so the old ones are kept here and restored below.
  cpr::Output* savedOutput = cpr::Render::getOutput();
  const int64_t savedLayer = cpr::Render::getOutputLayer();
  cpr::Shader* savedShader = cpr::Render::getShader();
  const cpr::VertexLayout* savedLayout = cpr::Render::getVertexLayout();
  const cpr::Rect savedViewport = cpr::Render::getViewport();
  const cpr::Rect savedScissor = cpr::Render::getScissor();
  const cpr::Rect rect{0, 0, int32_t(width), int32_t(height)};
  cpr::Render::setOutput(&output);
  cpr::Render::setViewport(rect);
  cpr::Render::setScissor(rect);
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL | cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0,
                     0, 1.0f, 0);
  cpr::Render::pushRasterState(&raster);
  cpr::Render::pushBlendState(nullptr);
  cpr::Render::pushDepthStencilState(shadowing ? &testDepthState : &noDepthState);

  // Readies one pass, or returns false when the shader is null or does not become ready; that pass
  // is then skipped and the others still run. uClipSphere goes back to 0 here, and the light loop
  // sets it anew for each light.
  const auto bindPass = [&](ShaderResource* p_shader, int32_t p_marking) {
    if (!p_shader || !p_shader->waitForShader()) return false;
    cpr::Render::setShader(&p_shader->shader());
    cpr::Render::setMatrix("uProjectionMatrix", projection.m);
    cpr::Render::setMatrix("uViewMatrix", view.m);
    cpr::Render::setInt("uShadowing", shadowing ? 1 : 0);
    cpr::Render::setInt("uMarking", p_marking);
    cpr::Render::setInt("uClipSphere", 0);
    cpr::Render::setTexture("tSelection", p_mask.get());
    cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
    return true;
  };
  // With r_slots null this serves the depth pass: no slot is handed out and each object gets ID 0,
  // while uMarking is 0 as well.
  const auto drawMeshes = [&](SlotTable* r_slots) {
    for (SceneObject* object : order) {
      if (object->isEffectivelyHidden() || object->getTypeCode() != fourCC("SMHO")) continue;
      auto* sub = static_cast<SubMeshSceneObject*>(object);
      const MeshDrawRecord* record = sub->drawItem.drawRecord;
      if (!record || !record->meshBuffer || sub->drawItem.currentRange.indexCount == 0) continue;
      setObjectParameters(*object, r_slots ? r_slots->add(object) : 0);
      record->meshBuffer->bind();
      cpr::Render::drawIndexedFrom(sub->drawItem.currentRange.indexCount, sub->drawItem.currentRange.indexStart);
    }
  };

  SlotTable slots;
  // The meshes' depth first, so that the marking draws keep to what the view shows.
  if (shadowing && bindPass(meshIDShader.get(), 0)) {
    cpr::Render::pushDepthStencilState(&writeDepthState);
    drawMeshes(nullptr);
    cpr::Render::popDepthStencilState();
  }
  if (bindPass(meshIDShader.get(), 1)) drawMeshes(&slots);
  if (viewport->showGuides) {
    if (bindPass(pointIDShader.get(), 1)) {
      const int32_t size[2] = {int32_t(width), int32_t(height)};
      cpr::Render::setInt2Array("uBufferSize", size, 1);
      cpr::Render::setVertexLayout(nullptr);
      for (SceneObject* object : order) {
        if (object->isEffectivelyHidden()) continue;
        const uint32_t code = object->getTypeCode();
        // The view's own camera sits at the eye: nothing of it can show.
        if (object == viewCamera || (code != fourCC("LITO") && code != fourCC("CAMO"))) continue;
        // A light may take one slot here and another in the light pass; a hit in either one
        // selects it.
        setObjectParameters(*object, slots.add(object));
        cpr::Render::draw(6);
      }
    }
    if (bindPass(lightIDShader.get(), 1)) {
      cpr::Render::setVertexLayout(nullptr);
      for (SceneObject* object : order) {
        if (object->isEffectivelyHidden() || object->getTypeCode() != fourCC("LITO")) continue;
        const Light* light = static_cast<LightSceneObject*>(object)->getLight();
        if (!light || !light->visibleShape) continue;
        const bool sphere = light->shape == LIGHT_SHAPE_SPHERE;
        cpr::Render::setInt("uSphere", sphere ? 1 : 0);
        cpr::Render::setInt("uClipSphere", sphere ? 1 : 0);
        const float size[2] = {sphere ? light->size : light->lengthX, sphere ? light->size : light->lengthY};
        cpr::Render::setVec2Array("uLightSize", size, 1);
        setObjectParameters(*object, slots.add(object));
        cpr::Render::draw(6);
      }
    }
  }
  cpr::Render::popDepthStencilState();
  cpr::Render::popBlendState();
  cpr::Render::popRasterState();
  cpr::Render::setShader(savedShader);
  cpr::Render::setVertexLayout(savedLayout);
  cpr::Render::setOutput(savedOutput, savedLayer);
  cpr::Render::setViewport(savedViewport);
  cpr::Render::setScissor(savedScissor);

  // The hit slots' objects, in traversal order.
  std::vector<uint8_t> hit(order.size(), 0);
  if (const void* mapped = ids.map(cpr::BUFFER_MAP_READ)) {
    const auto* entries = static_cast<const uint32_t*>(mapped);
    std::vector<SceneObject*> hitObjects;
    for (uint32_t slot = 0; slot < kSlots; ++slot)
      if (entries[slot] != 0) hitObjects.insert(hitObjects.end(), slots.objects[slot].begin(), slots.objects[slot].end());
    ids.unmap();
    // Sorted by address so that each object of the traversal can be looked up by binary search. An
    // object listed twice, such as a light hit in both guide passes, still gives one flag and so
    // appears once in collected.
    std::sort(hitObjects.begin(), hitObjects.end());
    for (size_t i = 0; i < order.size(); ++i)
      hit[i] = std::binary_search(hitObjects.begin(), hitObjects.end(), order[i]) ? 1 : 0;
  } else {
    logWarning("VPToolAreaSelect::selectWithMask - !map");
  }
  std::vector<SceneObject*> collected;
  for (size_t i = 0; i < order.size(); ++i)
    if (hit[i]) collected.push_back(order[i]);

  // This looks at the hits before locked and hidden ones are dropped, so an area holding nothing
  // but locked objects leaves the selection as it was.
  if (collected.empty() && !add && !remove) outline.selectObject(nullptr, false, false);
  bool selectedOne = false;
  for (SceneObject* object : collected) {
    if (unselectable(object)) continue;
    SceneObject* target = object;
    // A sub-mesh stands for its parent, which is what gets selected. Both must be selectable, so a
    // locked parent blocks its sub-meshes.
    if (object->getTypeCode() == fourCC("SMHO") && object->getParent()) target = object->getParent();
    if (target != object && unselectable(target)) continue;
    if (remove) {
      outline.deselectObject(target);
    } else {
      // The first object replaces the old selection unless Shift is held, and the rest are added:
      // with three hits and no modifier the add argument runs false, true, true.
      outline.selectObject(target, add || selectedOne, false);
      selectedOne = true;
    }
  }
}

}  // namespace orvo
