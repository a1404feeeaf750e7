#include "app/libraryitemwindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/librarythumbnails.h"
#include "app/librarywindow.h"
#include "editor/dragpayloadmaterial.h"
#include "layers/draggedlayers.h"
#include "layerui/smartassetmenu.h"
#include "material/materialfile.h"
#include "material/materialresource.h"
#include "material/matfieldtexture.h"
#include "material/materialtexturefields.h"
#include "resource/textureresource.h"

namespace orvo {

namespace {

// The layers' texture project, when the drag still holds layers of one (an undo while the rows
// were dragged leaves layers of no tree).
LayerProject* draggedLayersProject(const DragPayload* p_payload) {
  const std::vector<SmartReference<Layer>> layers = draggedLayers(p_payload);
  return layers.empty() ? nullptr : layers.front()->getProject();
}

// The folders of the first-party library assets whose textures the material uses (each texture
// path cut before its "contents" folder), each once: the new asset depends on them.
void libraryTextureFolders(MaterialResource& r_material, std::vector<std::string>& r_folders) {
  forEachTextureField(r_material, [&](MatFieldTexture& r_field) {
    if (r_field.hasPendingLoad()) r_field.finishLoad();
    const TextureResource* texture = r_field.box().texture();
    const std::string folder = Library::firstPartyAssetFolderOf(texture && texture->name() ? texture->name() : "");
    if (!folder.empty() && std::find(r_folders.begin(), r_folders.end(), folder) == r_folders.end())
      r_folders.push_back(folder);
  });
}

}  // namespace

LibraryItemWindow::LibraryItemWindow(LibraryWindow* p_owner) : m_owner(p_owner) { setWrapRows(); }

LibraryItemWindow::~LibraryItemWindow() = default;

void LibraryItemWindow::onMouseDown(MouseButton, float, float, const Input&) {
  if (m_owner) m_owner->selectedItems.clear();
}

bool LibraryItemWindow::acceptsDrop(float, float, SmartReference<DragPayload> p_payload) {
  if (!m_owner || !m_owner->getLibrary()) return false;
  if (const auto* swatch = dynamic_cast<const DragPayloadMaterial*>(p_payload.get())) return bool(swatch->material);
  return draggedLayersProject(p_payload.get()) != nullptr;
}

bool LibraryItemWindow::drop(float, float, SmartReference<DragPayload> p_payload) {
  if (!m_owner || !m_owner->getLibrary()) return false;
  if (const auto* swatch = dynamic_cast<const DragPayloadMaterial*>(p_payload.get())) {
    SmartReference<MaterialResource> material = swatch->material;
    if (!material) return false;
    const std::string name = !swatch->name.empty() ? swatch->name : material->name() ? material->name() : "Material";
    // The material as it is when the asset is saved; its texture references are written
    // relative to the asset's contents folder, those of first-party library assets by the
    // library's macro (the asset then depends on those assets).
    m_owner->createMaterialAsset(
        name,
        [material](const std::string& p_contents, const Library::UserAssetDetails& p_details,
                   std::vector<std::string>& r_dependencies) {
          if (!exportMaterialFile(*material, (p_contents + p_details.name + ".qxmat").c_str())) return false;
          libraryTextureFolders(*material, r_dependencies);
          return true;
        },
        [material](uint32_t p_width, uint32_t p_height) { return renderMaterialThumbnail(material, p_width, p_height); });
    return true;
  }
  LayerProject* project = draggedLayersProject(p_payload.get());
  // The project's selected layers, as a smart material or a smart mask as they qualify.
  return project && createSmartAsset(project, 2);
}

}  // namespace orvo
