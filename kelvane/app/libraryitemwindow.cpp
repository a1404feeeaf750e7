#include "app/libraryitemwindow.h"

#include <string>
#include <vector>

#include "app/librarythumbnails.h"
#include "app/librarywindow.h"
#include "editor/dragpayloadmaterial.h"
#include "layers/draggedlayers.h"
#include "layerui/smartassetmenu.h"
#include "material/materialfile.h"
#include "material/materialresource.h"

namespace orvo {

namespace {

// The layers' texture project, when the drag still holds layers of one (an undo while the rows
// were dragged leaves layers of no tree).
LayerProject* draggedLayersProject(const DragPayload* p_payload) {
  const std::vector<SmartReference<Layer>> layers = draggedLayers(p_payload);
  return layers.empty() ? nullptr : layers.front()->getProject();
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
    // relative to the asset's contents folder.
    m_owner->createMaterialAsset(
        name,
        [material](const std::string& p_contents, const Library::UserAssetDetails& p_details, std::vector<std::string>&) {
          return exportMaterialFile(*material, (p_contents + p_details.name + ".qxmat").c_str());
        },
        [material](uint32_t p_width, uint32_t p_height) { return renderMaterialThumbnail(material, p_width, p_height); });
    return true;
  }
  LayerProject* project = draggedLayersProject(p_payload.get());
  // The project's selected layers, as a smart material or a smart mask as they qualify.
  return project && createSmartAsset(project, 2);
}

}  // namespace orvo
