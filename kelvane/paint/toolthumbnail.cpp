// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The tool thumbnail: the S-stroke painted by the layer painter into a temporary project (a
// paint mask without a material, the paint layer itself with one), or the material filled in,
// then read back as grey levels or rendered through the thumbnail scene.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "cpr/pixelformat.h"
#include "image/imageops.h"
#include "image/resize.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/maskbasecolor.h"
#include "material/materialcreate.h"
#include "material/materialsurface.h"
#include "mesh/objfixture.h"
#include "mesh/tangentgenerator.h"
#include "paint/brushparam.h"
#include "paint/brushsettings.h"
#include "paint/effectpaint.h"
#include "paint/layerpaintcomposite.h"
#include "paint/layerpainter.h"
#include "paint/paintsurfacecontext.h"
#include "paint/toolpreset.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/textureresource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

namespace TTP = LayerPainter;

ToolThumbnailSceneFactory& toolThumbnailSceneSlot() {
  static ToolThumbnailSceneFactory s_factory;
  return s_factory;
}

// A project of its own on a unit square (UV 0..1 over the whole square) when no thumbnail
// scene is asked for: the brush-only thumbnail reads the painted texture back, so the square
// only gives the painter a surface that covers every texel.
class BareThumbnailScene : public ToolThumbnailScene {
 public:
  explicit BareThumbnailScene(uint32_t p_mask) : m_project(new LayerProject()), m_scene(new Scene(false)) {
    ProjectMapOptions options = m_project->mapOptions;
    options.projectWidth = kToolThumbnailProjectSize;
    options.projectHeight = kToolThumbnailProjectSize;
    m_project->setMapOptions(options);
    m_project->clearChannelList();
    for (int channel = 0; channel < 24; ++channel)
      if ((p_mask | 1u) & (1u << channel)) m_project->enableChannel(channel);
    m_project->finalizeChannelList();
    ObjFixture fixture;
    std::string error;
    if (!parseObjFixture("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                         "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n",
                         fixture, error) ||
        !fixture.mesh)
      return;
    SmartReference<Mesh> mesh = fixture.mesh;
    if (SmartReference<Mesh> generated = createTangentGenerator(0)->generate(mesh, false)) mesh = generated;
    SmartReference<MeshSceneObject> object(new MeshSceneObject(m_scene.get()));
    object->name = "Thumbnail Square";
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(m_scene.get()));
    sub->name = "Thumbnail Square";
    object->addChild(sub, false);
    sub->setup(createMaterial("_Tool Thumb", nullptr, false), 0, mesh->numIndices(), 0, mesh->numWireframeIndices());
    m_scene->root->addChild(object, true);
    m_subMesh = sub.get();
  }
  LayerProject* project() override { return m_project.get(); }
  std::vector<SubMeshSceneObject*> paintMeshes() override {
    return m_subMesh ? std::vector<SubMeshSceneObject*>{m_subMesh} : std::vector<SubMeshSceneObject*>();
  }
  ImageHandle render(int, int) override { return nullptr; }

 private:
  SmartReference<LayerProject> m_project;
  SmartReference<Scene> m_scene;
  SubMeshSceneObject* m_subMesh = nullptr;
};

// Everything of the painter, the paint context and the current project the thumbnail changes,
// put back when it ends.
class ThumbnailPainterHold {
 public:
  ThumbnailPainterHold() {
    TTP::State& s = TTP::state();
    m_target = s.targetEffect;
    m_channel = s.channel;
    m_painting = s.paintingRequested;
    m_composite = s.compositeWanted;
    m_commit = s.commitHook;
    m_undoName = s.pendingUndoName;
    m_subMeshes = paintSurfaceContext().subMeshes;
    m_project = currentProject();
    m_initialized = s.initialized;
    if (m_initialized) {
      const TTP::Stroke& stroke = TTP::globalStroke();
      m_seeds[0] = stroke.seed;
      m_seeds[1] = stroke.savedSeed;
      m_seeds[2] = stroke.startSeed;
    }
    s.commitHook = nullptr;
  }
  ~ThumbnailPainterHold() {
    TTP::State& s = TTP::state();
    TTP::setActiveEffect(nullptr, 2);
    paintSurfaceContext().subMeshes = m_subMeshes;
    setCurrentProject(m_project);
    s.paintingRequested = m_painting;
    s.compositeWanted = m_composite;
    s.commitHook = m_commit;
    s.pendingUndoName = m_undoName;
    s.lastStroke = TTP::State::LastStroke();
    TTP::invalidatePaintMeshes();
    // A painter started for the thumbnail alone lets its GPU resources go again; a running one
    // goes on with its own target and the seeds its next stroke would have rolled.
    if (!m_initialized) {
      TTP::shutdown();
      return;
    }
    TTP::setActiveEffect(m_target.get(), m_channel);
    TTP::Stroke& stroke = TTP::globalStroke();
    stroke.seed = m_seeds[0];
    stroke.savedSeed = m_seeds[1];
    stroke.startSeed = m_seeds[2];
  }
  ThumbnailPainterHold(const ThumbnailPainterHold&) = delete;
  ThumbnailPainterHold& operator=(const ThumbnailPainterHold&) = delete;

 private:
  SmartReference<Effect> m_target;
  int32_t m_channel = 2;
  bool m_painting = false, m_composite = false, m_initialized = false;
  uint32_t m_seeds[3] = {0, 0, 0};
  std::function<void(const char*)> m_commit;
  std::string m_undoName;
  std::vector<SubMeshSceneObject*> m_subMeshes;
  LayerProject* m_project = nullptr;
};

StrokePoint canvasStrokePoint(const ToolThumbnailSample& p_sample) {
  StrokePoint point;
  static_cast<PaintSample&>(point) = initPaintSample();
  point.uv = {p_sample.x, p_sample.y, 0, 0};
  point.position = {p_sample.x, p_sample.y, 0, 1};
  point.frame.m[12] = p_sample.x;
  point.frame.m[13] = p_sample.y;
  return point;
}

void paintThumbnailStroke(const BrushSettings& p_brush, float p_previewSize) {
  TTP::Stroke& stroke = TTP::globalStroke();
  TTP::beginStroke(stroke, p_brush);
  if (!TTP::state().strokeInProgress) return;
  const std::vector<ToolThumbnailSample> samples = toolThumbnailStroke(p_previewSize);
  for (size_t i = 0; i < samples.size(); ++i) {
    const StrokePoint point = canvasStrokePoint(samples[i]);
    stroke.addSample(point);
    if (i == 0) stroke.addSample(point);
    TTP::processStroke(stroke, false);
    TTP::updateFrame();
  }
  TTP::endStrokeAndCommit();
  TTP::updateFrame();
}

// value x coverage / 255 of the first two channels as one grey level, in four 8-bit channels.
ImageHandle greyLevelsOf(ImageHandle p_image, int p_width, int p_height) {
  ImageHandle sized = resizeImage(p_image, uint32_t(p_width), uint32_t(p_height));
  if (!hasLevels(sized)) return nullptr;
  ImageHandle pair = convertImageFormat(sized, cpr::RG8);
  if (!hasLevels(pair)) return nullptr;
  uint8_t* texels = static_cast<uint8_t*>(pair->level(0, 0).data);
  const size_t count = size_t(p_width) * size_t(p_height);
  for (size_t i = 0; i < count; ++i) texels[2 * i] = uint8_t(unsigned(texels[2 * i]) * unsigned(texels[2 * i + 1]) / 255u);
  ImageHandle single = convertImageFormat(pair, cpr::R8);
  return hasLevels(single) ? convertImageFormat(single, cpr::BGRA8) : nullptr;
}

}  // namespace

void setToolThumbnailSceneFactory(ToolThumbnailSceneFactory p_factory) {
  toolThumbnailSceneSlot() = std::move(p_factory);
}

ImageHandle paintToolThumbnail(const BrushSettings* p_brush, const MaterialSurface* p_surface, uint32_t p_activeMaps,
                               int p_width, int p_height) {
  if (p_width <= 0 || p_height <= 0) return nullptr;
  TTP::State& s = TTP::state();
  if (s.strokeInProgress) {
    logWarning("tool thumbnail: not rendered while a stroke is being painted");
    return nullptr;
  }
  // The preview brush paints flat across the square, ten times its size (at most 300).
  BrushSettings brush = p_brush ? *p_brush : BrushSettings();
  const float previewSize = toolThumbnailPreviewSize(brush);
  brush.tip.param(BRUSH_SIZE).value = previewSize;
  brush.projection.falloff = 0.0f;
  brush.projection.maxAngle = 180.0f;
  // The stroke runs over the square's canvas.
  brush.projection.mode = PROJECTION_UV;
  const MaterialSurface material = p_surface ? *p_surface : MaterialSurface();
  const uint32_t mask = (p_activeMaps & (1u << 2)) ? p_activeMaps : (p_activeMaps | 0x64u);

  std::unique_ptr<ToolThumbnailScene> scene;
  if (p_surface && toolThumbnailSceneSlot()) scene = toolThumbnailSceneSlot()(mask, true);
  if (p_surface && !scene) return nullptr;  // a material needs the thumbnail scene to show
  if (!scene) scene.reset(new BareThumbnailScene(mask));
  LayerProject* project = scene->project();
  if (!project) return nullptr;

  ImageHandle result;
  {
    ThumbnailPainterHold hold;
    setCurrentProject(project);
    paintSurfaceContext().subMeshes = scene->paintMeshes();
    TTP::invalidatePaintMeshes();
    SmartReference<Layer> layer = project->newEffectLayer(effectTag("PINT"));
    if (!layer) return nullptr;
    project->insertAndSelect(layer);
    SmartReference<Layer> painted = layer;
    if (!p_surface) {
      painted = project->addMask(0);
      if (!painted) return nullptr;
    }
    auto* effect = dynamic_cast<EffectPaint*>(painted->contentEffect.get());
    if (!effect) return nullptr;
    effect->tools.activeSlot = 0;
    PaintToolSettings& slot = effect->tools.slot(0);
    slot.brush = brush;
    slot.channelMask = mask;
    slot.material = material;
    // A paint mask shows the stroke's coverage: it paints white.
    if (!p_surface) slot.material.setChannelColor(0, 1.0f, 1.0f, 1.0f);
    // The root's base colours: a dark, rough, non-metal ground under the paint.
    if (project->root && !project->root->contentEffect)
      project->root->setContentEffect(createEffect(effectTag("BASE"), project->root.get()));
    if (project->root)
      if (MaskBaseColor* base = maskBaseColorOf(project->root->contentEffect.get())) {
        base->setColor(2, 0.01f, 0.01f, 0.01f);
        base->setColor(5, 0.9f, 0.9f, 0.9f);
        base->setColor(6, 0.0f, 0.0f, 0.0f);
      }
    TTP::initialize();
    s.paintingRequested = true;
    s.compositeWanted = true;
    TTP::setActiveEffect(effect, 2);
    TTP::updateFrame();
    if (!s.resourcesAllocated) {
      logWarning("tool thumbnail: the painting buffers cannot be made");
      return nullptr;
    }
    LayerPaintComposite::refresh(true);
    if (p_brush) {
      paintThumbnailStroke(brush, previewSize);
    } else {
      // The material over the whole square, through a white fill mask.
      slot.material.projector.surfaceMode = PROJECTOR_UV;
      SmartReference<TextureResource> white =
          getTextureResource("data/texture/white.tga", cpr::TextureDesc(), 0, true);
      if (!white) return nullptr;
      LayerPaintCompositeRequest request;
      request.compositeEffect = effect;
      request.stroke = &white->texture();
      request.mode = 1;
      request.material = &slot.material;
      request.channelMask = mask;
      LayerPaintComposite::render(request);
      TTP::updateFrame();
    }
    effect->syncImages();
    if (p_surface) {
      result = scene->render(p_width, p_height);
    } else {
      SmartReference<TextureResource> texture = effect->contentTexture(0);
      if (texture) result = greyLevelsOf(LayerPaintSupport::textureToImage(texture.get(), false), p_width, p_height);
    }
  }
  return result;
}

}  // namespace orvo
