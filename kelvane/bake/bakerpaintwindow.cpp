#include "bake/bakerpaintwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/actionnames.h"
#include "core/log.h"
#include "gui/button.h"
#include "gui/input.h"
#include "gui/listbox.h"
#include "gui/shell.h"
#include "gui/slider.h"
#include "gui/spinner.h"
#include "gui/text.h"
#include "image/pixelaccess.h"
#include "mesh/mesh.h"
#include "scene/fourcc.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

constexpr const char* kEditLabel = "Editing Baker Map";

// Advanced by 0.333 per dab call, one for each pass; the seeds of the brushes' noise (which
// no brush asks for yet, so its amplitude is 0).
float g_noise2D = 0.0f;
float g_noise3D = 0.0f;

// Not owning: the editor's window registry (or a script session) holds the window.
BakerPaintWindow* g_window = nullptr;
BakerPaintWindowHooks g_hooks;
uint32_t g_requestedTool = 0;

bool isSingleChannelFormat(uint32_t p_format) {
  return p_format == cpr::R8 || p_format == cpr::R16 || p_format == 17 || p_format == 19;
}

float smoothstep(float p_edge0, float p_edge1, float p_x) {
  if (p_edge1 <= p_edge0) return p_x < p_edge0 ? 0.0f : 1.0f;
  const float t = std::clamp((p_x - p_edge0) / (p_edge1 - p_edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

uint16_t* texels16(const ImageHandle& p_image) {
  return reinterpret_cast<uint16_t*>(p_image->level(0, 0).data);
}

// Blends one 16-bit texel towards p_value by p_amount (0..1).
void blendTexel(uint16_t& r_texel, float p_value, float p_amount) {
  const float old = float(r_texel) / 65535.0f;
  const float blended = old + (std::clamp(p_value, 0.0f, 1.0f) - old) * std::clamp(p_amount, 0.0f, 1.0f);
  r_texel = uint16_t(std::lround(std::clamp(blended, 0.0f, 1.0f) * 65535.0f));
}

Vector3 transformPoint(const matrix& p_m, const float* p_p) {
  return {p_m.m[0] * p_p[0] + p_m.m[4] * p_p[1] + p_m.m[8] * p_p[2] + p_m.m[12],
          p_m.m[1] * p_p[0] + p_m.m[5] * p_p[1] + p_m.m[9] * p_p[2] + p_m.m[13],
          p_m.m[2] * p_p[0] + p_m.m[6] * p_p[1] + p_m.m[10] * p_p[2] + p_m.m[14]};
}

// Whether a cage ("BKCO") lies between the sub-mesh and the first destination ("BKDO") above it.
bool insideCage(SceneObject* p_object) {
  for (SceneObject* at = p_object->getParent(); at; at = at->getParent()) {
    if (at->getTypeCode() == fourCC("BKCO")) return true;
    if (at->getTypeCode() == fourCC("BKDO")) return false;
  }
  return false;
}

void collectSubMeshObjects(SceneObject* p_object, std::vector<SubMeshSceneObject*>& r_list) {
  if (p_object->getTypeCode() == fourCC("SMHO")) r_list.push_back(static_cast<SubMeshSceneObject*>(p_object));
  for (const SmartReference<SceneObject>& child : p_object->getChildren()) collectSubMeshObjects(child.get(), r_list);
}

}  // namespace

float bakerDabWeight(float p_distance, float p_size, float p_sharpness) {
  const float outer = 0.5f * p_size;
  if (!(outer > 0.0f) || !(p_distance < outer)) return 0.0f;
  const float inner = std::clamp(p_sharpness, 0.0f, 1.0f) * outer;
  if (p_distance <= inner) return 1.0f;
  return 1.0f - smoothstep(inner, outer, p_distance);
}

BakerPaintWindow::BakerPaintWindow() : AutoWindow("Painter") {
  setMinWidth(526.0f);
  setMinHeight(610.0f);
  setPreferredWidth(526.0f);
  setPreferredHeight(610.0f);
}

BakerPaintWindow::~BakerPaintWindow() {
  if (g_window == this) g_window = nullptr;
}

void BakerPaintWindow::setEntries(const std::vector<BakerPaintEntry>& p_entries) {
  entries = p_entries;
  for (BakerPaintEntry& entry : entries) {
    // The canvas starts as the map's pixels.
    if (entry.map && hasLevels(entry.map->image) && !hasLevels(entry.canvas))
      entry.canvas = duplicateImage(entry.map->image);
  }
  currentIndex = 0;
  if (!entries.empty() && hasLevels(entries[0].canvas)) singleChannel = isSingleChannelFormat(entries[0].canvas->format());
  setEntry(0);
  rebuildControls();
}

void BakerPaintWindow::setEntry(size_t p_index) {
  if (p_index >= entries.size()) return;
  currentIndex = p_index;
  const BakerPaintEntry& entry = entries[p_index];
  if (!hasLevels(entry.canvas)) return;
  singleChannel = isSingleChannelFormat(entry.canvas->format());
  if (entry.map && hasLevels(entry.map->image) &&
      (entry.map->image->width() != entry.canvas->width() || entry.map->image->height() != entry.canvas->height() ||
       entry.map->image->format() != entry.canvas->format()))
    logWarning("size/format mismatch between target texture and image in PainterWindow");
  mapWidth = entry.canvas->width();
  mapHeight = entry.canvas->height();
}

void BakerPaintWindow::clear() {
  entries.clear();
  currentIndex = 0;
  objectId = 0;
  paintCursor = nullptr;
  changeCallback = nullptr;
  resetStrokeMask();
  scratchMap = nullptr;
  strokeMask = nullptr;
}

void BakerPaintWindow::setBrushColor(float p_r, float p_g, float p_b) {
  brushColor[0] = p_r;
  brushColor[1] = singleChannel ? p_r : p_g;
  brushColor[2] = singleChannel ? p_r : p_b;
}

void BakerPaintWindow::setFillColor(float p_r, float p_g, float p_b, float p_a) {
  fillColor[0] = p_r;
  fillColor[1] = p_g;
  fillColor[2] = p_b;
  fillColor[3] = p_a;
}

const BakerPaintEntry* BakerPaintWindow::currentEntry() const {
  return currentIndex < entries.size() ? &entries[currentIndex] : nullptr;
}

SmartReference<BakerPaintImageRef> BakerPaintWindow::getCurrentMap() const {
  const BakerPaintEntry* entry = currentEntry();
  return entry ? entry->map : nullptr;
}

void BakerPaintWindow::setPaintCursor(float* p_cursor) {
  paintCursor = p_cursor;
  if (!paintCursor) return;
  paintCursor[2] = brushSize;
  paintCursor[3] = brushSharpness;
}

void BakerPaintWindow::updatePaintCursor(float p_u, float p_v) {
  if (!paintCursor) return;
  paintCursor[0] = p_u;
  paintCursor[1] = p_v;
  paintCursor[2] = brushSize;
  paintCursor[3] = brushSharpness;
}

void BakerPaintWindow::clearPaintCursor() {
  if (paintCursor) std::fill(paintCursor, paintCursor + 4, 0.0f);
}

bool BakerPaintWindow::readBack() {
  bool any = false;
  for (BakerPaintEntry& entry : entries) {
    if (!entry.map || !hasLevels(entry.canvas)) continue;
    ImageHandle& map = entry.map->image;
    if (hasLevels(map) && map->desc() == entry.canvas->desc()) {
      std::memcpy(map->level(0, 0).data, entry.canvas->level(0, 0).data, size_t(map->level(0, 0).byteSize));
    } else {
      ImageHandle copy = duplicateImage(entry.canvas);
      if (!hasLevels(copy)) continue;
      map = copy;
    }
    // The texture was made from the old pixels: the next bake makes it again from the map.
    entry.texture = nullptr;
    any = true;
  }
  return any;
}

void BakerPaintWindow::commitStroke() {
  readBack();
  if (changeCallback) changeCallback();
  setPendingActionNameIfNone(kEditLabel);
}

bool BakerPaintWindow::clearCanvas() {
  BakerPaintEntry* entry = targetOf(-1);
  if (!entry) return false;
  uint16_t* texels = texels16(entry->canvas);
  const uint16_t value = uint16_t(std::lround(std::clamp(fillColor[0], 0.0f, 1.0f) * 65535.0f));
  std::fill(texels, texels + entry->canvas->level(0, 0).byteSize / 2, value);
  readBack();
  if (changeCallback) changeCallback();
  return true;
}

bool BakerPaintWindow::resizeMap() {
  BakerPaintEntry* entry = targetOf(-1);
  if (!entry) return false;
  // Typed sizes are held to the spinner's range: a huge map would exhaust memory.
  mapWidth = std::clamp(mapWidth, kBakerMapSideMin, kBakerMapSideMax);
  mapHeight = std::clamp(mapHeight, kBakerMapSideMin, kBakerMapSideMax);
  ImageDesc desc;
  desc.width = mapWidth;
  desc.height = mapHeight;
  desc.format = uint8_t(entry->canvas->format());
  ImageHandle resized = createImage(desc);
  if (!hasLevels(resized)) {
    logError("Not enough memory for a %u x %u baker map; the map keeps its size.", mapWidth, mapHeight);
    mapWidth = entry->canvas->width();
    mapHeight = entry->canvas->height();
    return false;
  }
  const ImagePixelAccessor from(entry->canvas, 0, 0);
  for (uint32_t i = 0; i < mapHeight; ++i)
    for (uint32_t j = 0; j < mapWidth; ++j) {
      const RGBAFloat value = from.sampleBilinear((float(j) + 0.5f) / float(mapWidth), (float(i) + 0.5f) / float(mapHeight));
      // Rounded to the nearest 16-bit step, so a texel sampled at an old texel centre keeps its value.
      texels16(resized)[size_t(i) * mapWidth + j] = uint16_t(std::lround(std::clamp(value[0], 0.0f, 1.0f) * 65535.0f));
    }
  entry->canvas = resized;
  if (entry->map) entry->map->image = duplicateImage(resized);
  readBack();
  if (changeCallback) changeCallback();
  return true;
}

void BakerPaintWindow::pickColor(float p_u, float p_v) {
  const BakerPaintEntry* entry = currentEntry();
  if (!entry) return;
  ImageHandle image = entry->map && hasLevels(entry->map->image) ? entry->map->image : entry->canvas;
  if (!hasLevels(image)) return;
  const ImagePixelAccessor pixels(image, 0, 0);
  if (!pixels.reader) return;
  const uint32_t x = std::min(uint32_t(std::floor(std::max(0.0f, float(pixels.width) * p_u - 0.5f))), pixels.width - 1);
  const uint32_t y = std::min(uint32_t(std::floor(std::max(0.0f, float(pixels.height) * p_v - 0.5f))), pixels.height - 1);
  const RGBAFloat value = readPixelAt(pixels, x, y);
  if (singleChannel) setBrushColor(value[0], value[0], value[0]);
  else setBrushColor(value[0], value[1], value[2]);
}

BakerPaintEntry* BakerPaintWindow::targetOf(int p_entry) {
  const size_t index = p_entry < 0 ? currentIndex : size_t(p_entry);
  if (index >= entries.size() || !hasLevels(entries[index].canvas)) return nullptr;
  BakerPaintEntry* entry = &entries[index];
  // Painting works on one-channel 16-bit canvases, the format of every map.
  return entry->canvas->format() == cpr::R16 ? entry : nullptr;
}

void BakerPaintWindow::colorOf(int p_colorKind, float r_color[3]) const {
  for (int c = 0; c < 3; ++c)
    r_color[c] = p_colorKind == 1 ? 1.0f - brushColor[c] : p_colorKind == 2 ? fillColor[c] : brushColor[c];
}

uint32_t BakerPaintWindow::paintStroke2D(float p_u, float p_v, float p_du, float p_dv, float p_startSize,
                                         float p_endSize, int p_colorKind, int p_entry) {
  setPendingActionNameIfNone(kEditLabel);
  BakerPaintEntry* entry = targetOf(p_entry);
  if (!entry || !(brushSize > 0.0f)) return 0;
  float color[3];
  colorOf(p_colorKind, color);
  const float strength = brushFlow * brushFlow;
  g_noise2D += 0.333f;
  const float length = std::sqrt(p_du * p_du + p_dv * p_dv);
  const int n = std::max(1, int(4.0f * length / brushSize));
  ImageHandle& canvas = entry->canvas;
  const uint32_t width = canvas->width(), height = canvas->height();
  uint16_t* texels = texels16(canvas);
  for (int i = 1; i <= n; ++i) {
    const float t = float(i) / float(n);
    const float u = p_u - t * p_du, v = p_v - t * p_dv;
    const float size = ((1.0f - t) * p_startSize + t * p_endSize) * brushSize;
    const float reach = 0.5f * size;
    // The texels whose centres can lie within the dab.
    const int x0 = std::max(0, int(std::floor((u - reach) * float(width) - 0.5f)));
    const int x1 = std::min(int(width) - 1, int(std::ceil((u + reach) * float(width) - 0.5f)));
    const int y0 = std::max(0, int(std::floor((v - reach) * float(height) - 0.5f)));
    const int y1 = std::min(int(height) - 1, int(std::ceil((v + reach) * float(height) - 0.5f)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float dx = (float(x) + 0.5f) / float(width) - u, dy = (float(y) + 0.5f) / float(height) - v;
        const float weight = bakerDabWeight(std::sqrt(dx * dx + dy * dy), size, brushSharpness);
        if (weight > 0.0f) blendTexel(texels[size_t(y) * width + size_t(x)], color[0], weight * strength);
      }
    ++dabCount;
  }
  return uint32_t(n);
}

bool BakerPaintWindow::paintStroke3D(float p_sizeFactor, int p_colorKind, int p_entry) {
  setPendingActionNameIfNone(kEditLabel);
  BakerPaintEntry* entry = targetOf(p_entry);
  if (!entry || !objectId || !scene) return false;
  const float radius = brushRadius * p_sizeFactor;
  if (!(radius > 1e-5f)) return false;
  SceneObject* destination = scene->findObjectById(objectId);
  if (!destination) return false;
  ImageHandle& canvas = entry->canvas;
  const uint32_t width = canvas->width(), height = canvas->height();
  ImageDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = cpr::R8;
  if (!hasLevels(scratchMap) || scratchMap->width() != width || scratchMap->height() != height) {
    scratchMap = createImage(desc);
    if (!hasLevels(scratchMap)) return false;
  }
  uint8_t* scratch = scratchMap->level(0, 0).data;
  std::memset(scratch, 0, size_t(width) * height);
  g_noise3D += 0.333f;

  // The brush coverage in UV layout: each matching triangle rasterised at its texture
  // coordinates, each covered texel weighted by its surface point's distance to the sphere.
  std::vector<SubMeshSceneObject*> subMeshes;
  collectSubMeshObjects(destination, subMeshes);
  const SmartReference<MaterialResource> filter =
      p_entry >= 0 && size_t(p_entry) < entries.size() ? entries[size_t(p_entry)].material : nullptr;
  const Vector3 centre{brushCenter[0], brushCenter[1], brushCenter[2]};
  for (SubMeshSceneObject* subMesh : subMeshes) {
    if (p_entry >= 0 && subMesh->getMaterial() != filter) continue;
    MeshSceneObject* meshObject = subMesh->getParentMesh();
    const Mesh* mesh = meshObject ? meshObject->mesh.get() : nullptr;
    if (!mesh || mesh->components(MESH_ATTR_POSITION) < 3 || mesh->components(MESH_ATTR_TEXCOORD0) < 2) continue;
    const float* positions = mesh->attribute(MESH_ATTR_POSITION);
    const float* uvs = mesh->attribute(MESH_ATTR_TEXCOORD0);
    const uint32_t pc = mesh->components(MESH_ATTR_POSITION), tc = mesh->components(MESH_ATTR_TEXCOORD0);
    const matrix world = meshObject->getWorldTransform();
    const SubMeshRange& range = subMesh->drawItem.currentRange;
    const uint32_t end = std::min(range.indexStart + range.indexCount, mesh->numIndices());
    for (uint32_t i = range.indexStart; i + 2 < end; i += 3) {
      Vector3 p[3];
      float tu[3], tv[3];
      bool valid = true;
      for (int k = 0; k < 3; ++k) {
        const uint32_t index = mesh->indices()[i + uint32_t(k)];
        if (index >= mesh->numVertices()) valid = false;
        if (!valid) break;
        p[k] = transformPoint(world, positions + size_t(index) * pc);
        tu[k] = uvs[size_t(index) * tc] * float(width);
        tv[k] = uvs[size_t(index) * tc + 1] * float(height);
      }
      if (!valid) continue;
      const float area = (tu[1] - tu[0]) * (tv[2] - tv[0]) - (tu[2] - tu[0]) * (tv[1] - tv[0]);
      if (!(std::fabs(area) > 1e-12f)) continue;
      const int x0 = std::max(0, int(std::floor(std::min({tu[0], tu[1], tu[2]}))));
      const int x1 = std::min(int(width) - 1, int(std::ceil(std::max({tu[0], tu[1], tu[2]}))));
      const int y0 = std::max(0, int(std::floor(std::min({tv[0], tv[1], tv[2]}))));
      const int y1 = std::min(int(height) - 1, int(std::ceil(std::max({tv[0], tv[1], tv[2]}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
          const float b1 = ((cx - tu[0]) * (tv[2] - tv[0]) - (tu[2] - tu[0]) * (cy - tv[0])) / area;
          const float b2 = ((tu[1] - tu[0]) * (cy - tv[0]) - (cx - tu[0]) * (tv[1] - tv[0])) / area;
          const float b0 = 1.0f - b1 - b2;
          if (b0 < 0.0f || b1 < 0.0f || b2 < 0.0f) continue;
          const Vector3 at{b0 * p[0].x + b1 * p[1].x + b2 * p[2].x, b0 * p[0].y + b1 * p[1].y + b2 * p[2].y,
                           b0 * p[0].z + b1 * p[1].z + b2 * p[2].z};
          const float dx = at.x - centre.x, dy = at.y - centre.y, dz = at.z - centre.z;
          // The unit brush sphere: distance over radius against a dab of diameter 2.
          const float weight = bakerDabWeight(std::sqrt(dx * dx + dy * dy + dz * dz) / radius, 2.0f, brushSharpness);
          uint8_t& texel = scratch[size_t(y) * width + size_t(x)];
          texel = std::max(texel, uint8_t(std::lround(weight * 255.0f)));
        }
    }
  }

  // The stroke mask adds up the coverage of every 3D dab since the last reset.
  if (!hasLevels(strokeMask) || strokeMask->width() != width || strokeMask->height() != height) {
    strokeMask = createImage(desc);
    strokeMaskValid = false;
    if (!hasLevels(strokeMask)) return false;
  }
  uint8_t* mask = strokeMask->level(0, 0).data;
  if (!strokeMaskValid) {
    std::memset(mask, 0, size_t(width) * height);
    strokeMaskValid = true;
  }
  float color[3];
  colorOf(p_colorKind, color);
  const float strength = brushFlow * brushFlow;
  uint16_t* texels = texels16(canvas);
  for (size_t t = 0; t < size_t(width) * height; ++t) {
    if (!scratch[t]) continue;
    mask[t] = uint8_t(std::min(255, int(mask[t]) + int(scratch[t])));
    blendTexel(texels[t], color[0], float(scratch[t]) / 255.0f * strength);
  }
  ++dabCount;
  return true;
}

float BakerPaintWindow::brushAngle() const {
  return std::min(std::pow(std::max(brushSize, 0.0f), 0.7f) * 90.0f, 90.0f);
}

void BakerPaintWindow::rebuildControls() {
  AutoWindow::clear();
  BakerPaintWindow* self = this;
  // 1. The map size and its spinner.
  add(SmartReference<Control>(new Text("Size:")));
  char size[48];
  std::snprintf(size, sizeof(size), "%u x %u", mapWidth, mapHeight);
  add(SmartReference<Control>(new Text(size)));
  SmartReference<Spinner> spinner(new Spinner());
  spinner->setStep(1.0f);
  spinner->changeCallback = [self](Control* p_control) {
    self->stepSizeSpinner(int32_t(std::lround(static_cast<Spinner*>(p_control)->getValue())));
    self->rebuildControls();
  };
  add(SmartReference<Control>(spinner.get()));
  addStretchSpace();
  // 2. The texture sets.
  if (entries.size() > 1) {
    SmartReference<ListBox> sets(new ListBox("  Texture Set"));
    for (const BakerPaintEntry& entry : entries) sets->addLabel(entry.setName.c_str());
    sets->selectIndex(int(currentIndex), false);
    sets->onSelect.set([self](int, int p_index) {
      if (p_index >= 0) self->setEntry(size_t(p_index));
    });
    add(SmartReference<Control>(sets.get()));
  }
  add(nullptr);
  // 3. The brush value, Clear and the viewport brush mode.
  if (singleChannel) {
    SmartReference<Slider> value(new Slider("Value"));
    value->setRange(0.0f, 1.0f);
    value->setValue(brushColor[0]);
    value->setTooltip("painter_brushvalue", false);
    value->onChange = [self](Control* p_control) {
      const float v = static_cast<Slider*>(p_control)->value();
      self->setBrushColor(v, v, v);
    };
    add(SmartReference<Control>(value.get()));
  }
  SmartReference<Button> clearButton(new Button("Clear..."));
  clearButton->setTooltip("painter_clear", false);
  clearButton->clickCallback = [self](Button*) {
    // messageBox answers OK without asking when the application runs headless.
    if (messageBox(MESSAGE_BOX_OK_CANCEL, "Are you sure you wish to clear the canvas?", "Clear Canvas") == 1)
      self->clearCanvas();
  };
  add(SmartReference<Control>(clearButton.get()));
  addStretchSpace();
  SmartReference<ListBox> mode(new ListBox("  Viewport Brush"));
  mode->addLabel("UV Paint");
  mode->addLabel("3D Paint");
  mode->selectIndex(viewportBrushMode, false);
  mode->setTooltip("painter_viewportbrush", false);
  mode->onSelect.set([self](int, int p_index) {
    if (p_index >= 0) self->viewportBrushMode = p_index;
  });
  add(SmartReference<Control>(mode.get()));
  addSpacer(48.0f);
  add(nullptr);
  // 4. The brush.
  struct Row {
    const char* label;
    const char* key;
    float* value;
    float maximum, exponent;
  } rows[] = {{"Size", "painter_brushsize", &brushSize, kBakerBrushSizeMax, 1.5f},
              {"Flow", "painter_brushflow", &brushFlow, 1.0f, 1.0f},
              {"Sharpness", "painter_brushsharpness", &brushSharpness, 1.0f, 1.0f}};
  for (const Row& row : rows) {
    SmartReference<Slider> slider(new Slider(row.label));
    slider->setRange(0.0f, row.maximum);
    slider->setExponent(row.exponent);
    slider->setValue(*row.value);
    slider->setTooltip(row.key, false);
    float* field = row.value;
    slider->onChange = [self, field](Control* p_control) {
      *field = static_cast<Slider*>(p_control)->value();
      if (self->paintCursor) self->updatePaintCursor(self->paintCursor[0], self->paintCursor[1]);
    };
    add(SmartReference<Control>(slider.get()));
  }
  add(nullptr);
  layout();
}

bool BakerPaintWindow::onKeyDown(const Input& p_input) {
  if (!p_input.key(Input::KEY_CTRL).down) return false;
  bool handled = false;
  for (int32_t k = 0; k < Input::kKeyCount; ++k) {
    if (!p_input.key(k).pressed) continue;
    const char* name = Input::keyName(k);
    if (name && (std::strcmp(name, "[") == 0 || std::strcmp(name, "]") == 0)) handled = handleKey(name[0], true) || handled;
  }
  return handled;
}

void BakerPaintWindow::onTextInput(const char* p_text) {
  if (p_text && p_text[0] && !p_text[1]) handleKey(p_text[0], false);
}

void BakerPaintWindow::stepSizeSpinner(int32_t p_value) {
  if (p_value > lastSpinnerValue && mapWidth < kBakerMapSideMax && mapHeight < kBakerMapSideMax) {
    mapWidth *= 2;
    mapHeight *= 2;
  } else if (p_value < lastSpinnerValue && mapWidth > kBakerMapSideMin && mapHeight > kBakerMapSideMin) {
    mapWidth /= 2;
    mapHeight /= 2;
  }
  lastSpinnerValue = p_value;
  resizeMap();
}

bool BakerPaintWindow::handleKey(char p_key, bool p_ctrl) {
  if (p_ctrl) {
    if (p_key != '[' && p_key != ']') return false;
    brushSharpness = std::clamp(brushSharpness + (p_key == ']' ? 0.1f : -0.1f), 0.0f, 1.0f);
    if (paintCursor) paintCursor[3] = brushSharpness;
    return true;
  }
  if (p_key == '[' || p_key == ']') {
    brushSize = std::clamp(brushSize * (p_key == ']' ? 1.41421f : 0.7071086f), kBakerBrushSizeMin, kBakerBrushSizeMax);
    if (paintCursor) paintCursor[2] = brushSize;
    return true;
  }
  if (p_key >= '0' && p_key <= '9') {
    brushFlow = 0.1f * float(p_key - '0') + 0.1f;
    return true;
  }
  return false;
}

void BakerPaintWindow::zoomAt(float p_wheel, float p_cursorU, float p_cursorV) {
  const float next = std::clamp((1.0f - p_wheel * 0.006f) * zoom, 1.0f / 32.0f, 1.0f);
  panU = std::clamp((panU - p_cursorU) * next / zoom + p_cursorU, 0.0f, 1.0f - next);
  panV = std::clamp((panV - p_cursorV) * next / zoom + p_cursorV, 0.0f, 1.0f - next);
  zoom = next;
}

void BakerPaintWindow::panBy(float p_du, float p_dv) {
  panU = std::clamp(panU - p_du, 0.0f, 1.0f - zoom);
  panV = std::clamp(panV - p_dv, 0.0f, 1.0f - zoom);
}

ImageHandle BakerPaintWindow::drawCanvas(uint32_t p_width, uint32_t p_height) const {
  ImageDesc desc;
  desc.width = std::max(1u, p_width);
  desc.height = std::max(1u, p_height);
  desc.format = cpr::BGRA8;
  ImageHandle out = createImage(desc);
  if (!hasLevels(out)) return out;
  uint8_t* pixels = out->level(0, 0).data;
  const uint32_t w = desc.width, h = desc.height;
  const BakerPaintEntry* entry = currentEntry();
  // 1. The map in grey through the view.
  if (entry && hasLevels(entry->canvas)) {
    const ImagePixelAccessor map(entry->canvas, 0, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const float u = zoom * (float(x) + 0.5f) / float(w) + panU, v = zoom * (float(y) + 0.5f) / float(h) + panV;
        const uint32_t mx = std::min(uint32_t(u * float(map.width)), map.width - 1);
        const uint32_t my = std::min(uint32_t(v * float(map.height)), map.height - 1);
        const uint8_t grey = uint8_t(std::lround(std::clamp(readPixelAt(map, mx, my)[0], 0.0f, 1.0f) * 255.0f));
        uint8_t* p = pixels + (size_t(y) * w + x) * 4;
        p[0] = p[1] = p[2] = grey;
        p[3] = 255;
      }
  }
  // 2.-4. The UV wireframe of the destination's sub-meshes.
  SceneObject* destination = scene && objectId ? scene->findObjectById(objectId) : nullptr;
  if (!destination) return out;
  std::vector<SubMeshSceneObject*> subMeshes;
  collectSubMeshObjects(destination, subMeshes);
  const float wire[4] = {0.9f, 0.3f, 0.0f, 0.6f};
  auto plot = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= int(w) || y >= int(h)) return;
    uint8_t* p = pixels + (size_t(y) * w + size_t(x)) * 4;
    // BGRA: blue, green, red.
    const float rgb[3] = {wire[2], wire[1], wire[0]};
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(float(p[c]) * (1.0f - wire[3]) + rgb[c] * 255.0f * wire[3]));
  };
  for (SubMeshSceneObject* subMesh : subMeshes) {
    if (entry && entry->material && subMesh->getMaterial() != entry->material) continue;
    if (insideCage(subMesh)) continue;
    MeshSceneObject* meshObject = subMesh->getParentMesh();
    const Mesh* mesh = meshObject ? meshObject->mesh.get() : nullptr;
    if (!mesh || mesh->components(MESH_ATTR_TEXCOORD0) < 2 || !mesh->wireframeIndices()) continue;
    const float* uvs = mesh->attribute(MESH_ATTR_TEXCOORD0);
    const uint32_t tc = mesh->components(MESH_ATTR_TEXCOORD0);
    const SubMeshRange& range = subMesh->drawItem.currentRange;
    const uint32_t end = std::min(range.lineStart + range.lineCount, mesh->numWireframeIndices());
    for (uint32_t i = range.lineStart; i + 1 < end; i += 2) {
      const uint32_t a = mesh->wireframeIndices()[i], b = mesh->wireframeIndices()[i + 1];
      if (a >= mesh->numVertices() || b >= mesh->numVertices()) continue;
      // Canvas pixel coordinates of the edge's ends through the view.
      const float ax = (uvs[size_t(a) * tc] - panU) / zoom * float(w), ay = (uvs[size_t(a) * tc + 1] - panV) / zoom * float(h);
      const float bx = (uvs[size_t(b) * tc] - panU) / zoom * float(w), by = (uvs[size_t(b) * tc + 1] - panV) / zoom * float(h);
      const int steps = std::max(1, int(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay)))));
      if (steps > 1 << 16) continue;
      for (int s = 0; s <= steps; ++s) {
        const float t = float(s) / float(steps);
        plot(int(std::floor(ax + t * (bx - ax))), int(std::floor(ay + t * (by - ay))));
      }
    }
  }
  return out;
}

// ---- The process-wide editor ----

BakerPaintWindow* getBakerPaintWindow() { return g_window; }

void setBakerPaintWindow(BakerPaintWindow* p_window) { g_window = p_window; }

void setBakerPaintWindowHooks(const BakerPaintWindowHooks& p_hooks) { g_hooks = p_hooks; }

bool isBakerPaintWindowVisible() {
  if (!g_window) return false;
  return g_hooks.isVisible ? g_hooks.isVisible() : g_window->shown;
}

void showBakerPaintWindow() {
  if (!g_window) return;
  if (g_hooks.show) g_hooks.show();
  else g_window->shown = true;
}

void requestBakerTool(uint32_t p_code) {
  g_requestedTool = p_code;
  if (g_hooks.requestTool) g_hooks.requestTool(p_code);
}

uint32_t lastRequestedBakerTool() { return g_requestedTool; }

}  // namespace orvo
