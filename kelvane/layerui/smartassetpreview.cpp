// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The smart-asset preview scene and its thumbnails.
#include "layerui/smartassetpreview.h"

#include <algorithm>
#include <memory>

#include "core/log.h"
#include "cpr/output.h"
#include "cpr/pixelformat.h"
#include "cpr/render.h"
#include "editor/materialpreviewer.h"
#include "effects/effectcheckered.h"
#include "image/imageops.h"
#include "layers/effect.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layerstackevaluation.h"
#include "layers/compositor.h"
#include "layers/paintersceneobject.h"
#include "layers/smartasset.h"
#include "material/materialcreate.h"
#include "material/materialresource.h"
#include "material/materialsubroutine.h"
#include "material/matfieldtexture.h"
#include "paint/toolpreset.h"
#include "paintsupport/layerpaintsupport.h"
#include "resource/resource.h"
#include "resource/textureresource.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

const char* const kSmartPreviewMapFolder = "data/mesh/smartmaterial/";
const char* const kSmartPreviewMapFiles[5] = {"smartmat_ao.zpic", "smartmat_curve.zpic", "smartmat_normal.zpic",
                                              "smartmat_normalobj.zpic", "smartmat_thickness.zpic"};

namespace {

constexpr int32_t kSmartPreviewProjectSize = 2048;
constexpr const char* kSmartLibraryMacro = "%RUDIDIDUVEV%";

// The root's mask stack alone, shown unlit on the model: a mask reads as grey on the preview.
bool showMaskUnlit(SmartAssetPreview& r_preview) {
  // Needs the preview project, its viewport compositor, the root layer and the preview material;
  // false tells renderSmartThumbnail to skip the render and return null.
  LayerProject* project = r_preview.project();
  Compositor* compositor = project ? project->viewportCompositor() : nullptr;
  if (!compositor || !r_preview.root || !r_preview.material) return false;
  // The stack at the project's size: the model samples it like a channel map.
  LayerRenderer& renderer = compositor->renderer;
  LayerBuffer mask = evaluateLayerMask(renderer, *r_preview.root, false);
  ImageHandle image;
  if (mask && mask->texture) image = LayerPaintSupport::textureToImage(mask->texture.get(), false);
  // The buffer goes back to the renderer once its pixels are copied into the image, and also when
  // it held no texture. It must not be read after this.
  if (mask) renderer.recycleBuffer(mask);
  if (!hasLevels(image)) return false;
  // Reduced to one channel first and then widened to the texture's format. The level test after
  // each step catches a failed conversion before the texture is made.
  image = convertImageFormat(image, cpr::R8);
  if (hasLevels(image)) image = convertImageFormat(image, cpr::BGRA8);
  if (!hasLevels(image)) return false;
  cpr::TextureDesc desc;
  desc.width = uint16_t(image->width());
  desc.height = uint16_t(image->height());
  desc.format = cpr::BGRA8;
  // With a mip chain, as channel maps have: a thumbnail reads it at an eighth of its size, where
  // the single level alone aliases (and the anisotropic filter walks its whole footprint).
  SmartReference<TextureResource> texture = createTextureResource(desc, image, TEXTURE_FLAG_MIPS);
  if (!texture) return false;
  MaterialResource& material = *r_preview.material;
  // The project feeds this material its channel maps. The link is cut before the subroutines
  // change, so that the mask texture set below is what the model shows. The next thumbnail links
  // the material again before it comes back here.
  project->unlinkMaterial(&material, false);
  bool changed = false;
  material.setSubroutine("Unlit", 3, changed, false);
  material.setSubroutine("Albedo", 2, changed, false);
  SmartReference<MaterialSubroutine> albedo = material.getSubroutine(2);
  // The field exists once the "Albedo" subroutine is in slot 2, so the lookup has to follow
  // setSubroutine. A missing subroutine or a field of another type gives null and ends in false.
  auto* field = albedo ? dynamic_cast<MatFieldTexture*>(albedo->findField("Albedo Map").get()) : nullptr;
  if (!field) return false;
  field->setTexture(texture, true);
  material.compileShaders(0, false);
  return true;
}

// The thumbnail scene of tool presets: the preview scene with an empty project.
class SmartToolThumbnailScene : public ToolThumbnailScene {
 public:
  SmartToolThumbnailScene() = default;
  // Must succeed before the other methods are of use: until then project() is null, paintMeshes()
  // is empty and render() returns null. No source material is passed, so the preview material
  // starts without text.
  bool make(uint32_t p_mask) { return setupSmartPreviewScene(m_preview, p_mask, nullptr); }
  LayerProject* project() override { return m_preview.project(); }
  std::vector<SubMeshSceneObject*> paintMeshes() override {
    if (!m_preview.previewer || !m_preview.previewer->previewSubMesh) return {};
    return {m_preview.previewer->previewSubMesh};
  }
  ImageHandle render(int p_width, int p_height) override {
    return renderSmartThumbnail(m_preview, p_width, p_height, false);
  }

 private:
  SmartAssetPreview m_preview;
};

}  // namespace

// Null until setupSmartPreviewScene has made the holder, which is why callers test the result even
// on a record they were handed.
LayerProject* SmartAssetPreview::project() const { return holder ? holder->project() : nullptr; }

// Fills the record step by step and leaves what it has made in place on failure, so a false return
// means the record is partly filled and not to be rendered. The order matters: the material needs
// the submesh, the holder needs the scene, and the project comes from the holder.
bool setupSmartPreviewScene(SmartAssetPreview& r_preview, uint32_t p_mask, MaterialResource* p_material) {
  r_preview.previewer = SmartReference<MaterialPreviewer>(new MaterialPreviewer());
  r_preview.previewer->setPreviewMesh(2);
  Scene* scene = r_preview.previewer->scene.get();
  if (!scene || !scene->root || !r_preview.previewer->previewSubMesh) return false;
  // The source material is read as text and a separate one is built from it. The changes made for
  // mask thumbnails therefore land on the preview's material and not on the painted project's.
  const std::string text = p_material ? p_material->toString() : std::string();
  r_preview.material = createMaterial("_LP Thumb", text.empty() ? nullptr : text.c_str(), false);
  if (!r_preview.material) return false;
  r_preview.previewer->previewSubMesh->setMaterial(r_preview.material);
  r_preview.holder = SmartReference<PainterSceneObject>(new PainterSceneObject(scene, true));
  r_preview.holder->name = "Smart Preview";
  scene->root->addChild(SmartReference<SceneObject>(r_preview.holder.get()), true);
  LayerProject* project = r_preview.project();
  if (!project) return false;
  project->clearChannelList();
  // One bit per channel: a mask of 5 enables channels 0 and 2. The list is emptied first, so
  // channels the new project came with do not stay on, and it is finalized below once the map size
  // is set.
  for (int channel = 0; channel < 24; ++channel)
    if (p_mask & (1u << channel)) project->enableChannel(channel);
  ProjectMapOptions options = project->mapOptions;
  options.projectWidth = kSmartPreviewProjectSize;
  options.projectHeight = kSmartPreviewProjectSize;
  project->setMapOptions(options);
  project->finalizeChannelList();
  if (project->root) project->root->allocateThumbnails(project->thumbnailDesc);
  project->linkMaterial(r_preview.material.get(), 0);
  project->refreshLinkedMeshes();
  project->setCompositorL(effectTag("FULL"));
  project->setCompositorF(effectTag("FULL"));
  return true;
}

// The valid flag is set as the last step, so each early return hands back a record that callers
// can recognise as unusable.
SmartAssetPreview buildSmartAssetPreview(const LayerProject& p_project, bool p_isMask) {
  SmartAssetPreview preview;
  preview.isMask = p_isMask;
  SmartReference<Layer> root = buildSmartAssetRoot(p_project, p_isMask);
  if (!root) return preview;
  const std::vector<SmartReference<MaterialResource>> linked = p_project.collectMaterials();
  // The first material linked to the painted project stands for all of them; a project without
  // linked materials gets a preview material without text.
  if (!setupSmartPreviewScene(preview, p_project.channelMask, linked.empty() ? nullptr : linked.front().get()))
    return preview;
  LayerProject* project = preview.project();
  preview.root = root;
  // Goes after the last existing child, which puts the asset on top of whatever the new project
  // already holds; null is passed when there is no child to follow.
  project->root->insertChild(root, project->root->children.empty() ? nullptr : project->root->children.back().get());
  for (int slot = 0; slot < 5; ++slot) {
    const std::string path = std::string(kSmartPreviewMapFolder) + kSmartPreviewMapFiles[slot];
    // A map that fails to load is logged and the preview goes on without it, so a missing file
    // changes the look of the thumbnail but does not stop the export.
    if (!project->setInputMapFile(slot, path)) logWarning("smart preview: input map %s not loaded", path.c_str());
  }
  // The preview project keeps its own references; the cache forgets the maps.
  for (int slot = 0; slot < 5; ++slot)
    if (TextureResource* texture = project->inputMapTexture(slot)) releaseResource(texture);
  if (p_isMask) project->disableChannel(10);
  project->validate();
  for (const std::string& path : smartLibraryReferences(*root))
    if (std::find(preview.libraryReferences.begin(), preview.libraryReferences.end(), path) ==
        preview.libraryReferences.end())
      preview.libraryReferences.push_back(path);
  root->allocateThumbnails(project->thumbnailDesc);
  preview.valid = true;
  return preview;
}

// Composites the preview project, lets the model wear the result and reads the rendered target
// back. Each call does the whole pass again, so two sizes of one preview do not depend on each
// other. Null comes back for a zero or negative size or an incomplete scene.
ImageHandle renderSmartThumbnail(SmartAssetPreview& r_preview, int p_width, int p_height, bool p_withChecker) {
  LayerProject* project = r_preview.project();
  if (!project || !r_preview.previewer || !r_preview.material || p_width <= 0 || p_height <= 0) return nullptr;
  MaterialPreviewer& previewer = *r_preview.previewer;
  SubMeshSceneObject* subMesh = previewer.previewSubMesh;
  if (!subMesh) return nullptr;
  // A faint checker under the asset while the thumbnail is made.
  SmartReference<Layer> checker;
  if (p_withChecker && project->root) {
    checker = project->newEffectLayer(effectTag("CXRD"));
    if (auto* effect = checker ? dynamic_cast<EffectCheckered*>(checker->contentEffect.get()) : nullptr)
      effect->intensity = 0.3f;
    if (checker) {
      // At the bottom of the stack (a parent as the "after" layer puts it first).
      if (r_preview.isMask && r_preview.root) r_preview.root->insertMask(checker, r_preview.root.get());
      else project->root->insertChild(checker, project->root.get());
    }
  }
  if (r_preview.isMask) {
    bool changed = false;
    r_preview.material->setSubroutine("", 0, changed, false);
    r_preview.material->setSubroutine("", 1, changed, false);
  }
  subMesh->setMaterial(r_preview.material);
  project->refreshLinkedMeshes();
  {
    // Compositing draws with vertex layouts of its own, so the caller's layout is saved and put
    // back around it.
    const cpr::VertexLayout* layout = cpr::Render::getVertexLayout();
    project->recomposite(true, false, false);
    cpr::Render::setVertexLayout(layout);
  }
  // Linked again after compositing and before the mask step, since showMaskUnlit unlinks the
  // material and a second thumbnail would otherwise start from an unlinked one.
  project->relinkMaterial(r_preview.material.get(), false);
  // A flag instead of an early return: every path from here has to reach the checker's removal at
  // the end.
  bool shown = true;
  if (r_preview.isMask) shown = showMaskUnlit(r_preview);
  ImageHandle image;
  if (shown) {
    cpr::TextureDesc desc;
    desc.width = uint16_t(p_width);
    desc.height = uint16_t(p_height);
    desc.format = cpr::BGRA8;
    desc.sRGB = 1;
    desc.renderTarget = 1;
    SmartReference<TextureResource> target = createTextureResource(desc, ImageHandle(), TEXTURE_FLAG_SINGLE_LEVEL);
    cpr::Output output;
    if (target && output.createFromTexture(&target->texture(), nullptr)) {
      {
        // The scope ends with this block, so the render state is restored before the target is
        // read back.
        cpr::RenderStateScope keep;
        previewer.render(r_preview.material, &output, false);
      }
      subMesh->setMaterial(r_preview.material);
      image = LayerPaintSupport::textureToImage(target.get(), false);
      // The rows are turned over so that the first row of the image is the top one. A read-back
      // without levels becomes null, which lets callers test the handle alone.
      if (hasLevels(image)) flipImageVertical(image);
      else image = nullptr;
    }
  }
  // The checker has to leave before the function returns. For a mask it sits inside the root layer
  // that exportSmartAssetFiles packs next, so one left behind would be saved with the asset and
  // the second thumbnail would add another.
  if (checker && checker->getParent()) checker->getParent()->removeChild(checker.get());
  return image;
}

// Both sides have to match: 256 x 1024 gives null, as does 512 x 512.
ImageHandle SmartThumbnails::at(uint32_t p_width, uint32_t p_height) const {
  if (p_width == 256 && p_height == 256) return small;
  if (p_width == 1024 && p_height == 1024) return large;
  return nullptr;
}

SmartThumbnails renderSmartThumbnails(SmartAssetPreview& r_preview) {
  SmartThumbnails thumbnails;
  thumbnails.small = renderSmartThumbnail(r_preview, 256, 256, true);
  thumbnails.large = renderSmartThumbnail(r_preview, 1024, 1024, true);
  return thumbnails;
}

void installSmartPreviewScene() {
  setToolThumbnailSceneFactory([](uint32_t p_mask, bool) -> std::unique_ptr<ToolThumbnailScene> {
    std::unique_ptr<SmartToolThumbnailScene> scene(new SmartToolThumbnailScene());
    // A scene that could not be made is destroyed here and the factory returns null, so its caller
    // does not receive a half-built one.
    if (!scene->make(p_mask)) return nullptr;
    return std::unique_ptr<ToolThumbnailScene>(scene.release());
  });
}

}  // namespace orvo
