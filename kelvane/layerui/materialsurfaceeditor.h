// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The property panel that edits one material surface: the "Active Maps" drawer choosing the
// channels the surface fills, the "Projection" drawer over its projector, and the "Material
// Properties" drawer with the reference material section and one channel row per shown channel.
// The surface is not owned: its owner keeps it alive while the panel exists. The surface is
// copied and pasted through the clipboard as a "MaterialSurface" payload (the "MatSrf" chunk,
// then a "Mat" block with the reference material's text and name). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/function.h"
#include "gui/autocontainer.h"
#include "material/materialsurface.h"

namespace orvo {

class AutoImageBox;
class Button;
class ChannelEditor;
class ContextMenu;
class Drawer;
class ProjectorDrawer;
class Text;
class TexturedControl;

class MaterialSurfaceEditor : public AutoContainer {
 public:
  static constexpr uint32_t kTypeCode = controlCode("MSED");
  static constexpr const char* kPayloadType = "MaterialSurface";

  // Builds the panel for the surface (never null); p_activeChannels is the owner's mask, read
  // and written through the pointer; an allowed mask of exactly 1 makes a mask-only editor.
  MaterialSurfaceEditor(MaterialSurface* p_surface, uint32_t* p_activeChannels, uint32_t p_allowedChannels,
                        bool p_brushProjection);
  ~MaterialSurfaceEditor() override;
  uint32_t typeCode() const override { return kTypeCode; }

  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  void processKeyboard(const Input& p_input) override;
  void handleEvent(Event* p_event) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  // Rebuilds the Material Properties content: the reference section and the channel rows.
  void rebuild();
  void notifyChanged();
  // Marks the preview due: the preview image renders it at its next draw (through the shared
  // surface previewer; without one it stays due).
  void renderPreview();
  // Renders the preview into the preview image's texture now; false without a previewer or
  // texture (the preview stays due).
  bool renderPreviewNow();
  // Renders the reference material's thumbnail when its key (the material's settings hash,
  // with the current project's map options) moved.
  void refreshMaterialThumbnail();
  // The owner adds this image of the whole surface beside the panel.
  AutoImageBox* previewImage() const { return m_preview.get(); }
  int32_t previewRenders() const { return m_previewRenders; }
  void updateMaterialName();
  void relayout();
  // Drops a payload carrying a material (palette) or a library material file; true when the
  // payload is of one of those kinds.
  bool acceptDrop(SmartReference<DragPayload> p_payload);

  // Clipboard. Each paste does nothing when no "MaterialSurface" payload is on the clipboard,
  // and refuses a payload whose blocks do not fit it ("clipboard data is not a material
  // surface"), leaving the surface unchanged; false then.
  void copySurfaceData();
  bool pasteSurfaceData();
  bool pasteMaterialReference();
  bool pasteChannelData(int p_channel);
  static bool canPaste();

  // Reference material actions.
  void relinkMaterial();
  void reloadMaterial();
  void removeMaterial();
  void setReferenceFile(const std::string& p_path);
  // Shows the reference material in the Materials window's palette; a file reference is
  // imported into the palette first and becomes the reference.
  void editMaterial();
  // The open-file dialog for a material file, set as a file reference.
  void importMaterial();
  // Starts the colour sampler for the shown channels (sampling the surface under the cursor),
  // or stops it when it runs; the eyedropper button is highlighted while it runs for this editor.
  void toggleColorSampler();
  // The sampler's colours of the shown channels become their colours.
  void applySampledColors();
  bool samplingColors() const { return m_sampling; }
  Button* sampleButton() const { return m_sampleButton; }

  // The context menus of the preview, the reference drawer and the row of a channel.
  ContextMenu* buildPreviewMenu();
  ContextMenu* buildReferenceMenu();
  ContextMenu* buildChannelMenu(int p_channel);

  MaterialSurface* surface() const { return m_surface; }
  uint32_t activeMask() const { return m_activeChannels ? *m_activeChannels : 0u; }
  uint32_t allowedMask() const { return m_allowedChannels; }
  uint32_t shownMask() const { return activeMask() & m_allowedChannels; }
  ChannelEditor* row(int p_channel) const {
    return p_channel >= 0 && p_channel < MATERIAL_SURFACE_CHANNELS ? m_rows[p_channel] : nullptr;
  }
  ProjectorDrawer* projectionDrawer() const { return m_projectionDrawer; }
  Drawer* activeMapsDrawer() const { return m_activeMapsDrawer; }
  Drawer* propertiesDrawer() const { return m_propertiesDrawer; }
  Drawer* referenceDrawer() const { return m_referenceDrawer; }
  const std::string& referenceText() const { return m_referenceText; }
  uint64_t thumbnailKey() const { return m_thumbnailKey; }
  bool previewDirty = true;

  Function<void(Control*)> onChanged;
  Function<void()> onActiveChannelsChanged;

  // The drawer memory shared by every editor of the run: Active Maps, Projection, Material
  // Properties, Material Reference.
  static bool drawerOpen[4];

 private:
  // The preview image as a bitmap on the clipboard (after a copy empties it); nothing without one.
  void copyPreviewBitmap();
  void buildMaterialReference();
  void setMaterialRefreshed(SmartReference<MaterialResource> p_material);

  MaterialSurface* m_surface;
  uint32_t* m_activeChannels;
  uint32_t m_allowedChannels;
  TexturedControl* m_thumbnail = nullptr;
  ChannelEditor* m_rows[MATERIAL_SURFACE_CHANNELS] = {};
  AutoWindow* m_propertiesContent = nullptr;
  ProjectorDrawer* m_projectionDrawer = nullptr;
  Drawer* m_activeMapsDrawer = nullptr;
  Drawer* m_propertiesDrawer = nullptr;
  Drawer* m_referenceDrawer = nullptr;
  uint64_t m_thumbnailKey = 0;
  uint64_t m_surfaceKey = 0;
  SmartReference<TextureResource> m_placeholder;
  Text* m_materialName = nullptr;
  std::string m_referenceText;
  bool m_rebuilding = false;
  Button* m_sampleButton = nullptr;
  SmartReference<AutoImageBox> m_preview;
  SmartReference<TextureResource> m_thumbnailTexture;
  int32_t m_previewRenders = 0;
  bool m_sampling = false;  // the colour sampler runs for this editor
};

}  // namespace orvo
