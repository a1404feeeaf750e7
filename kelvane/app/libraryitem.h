// LibraryItem: one tile of a library window's grid, standing for one entry of the window's
// tree. In the thumbnail layouts (sizes 1 to 5: 64 to 192) a square thumbnail over a 36-high
// caption; in the list layout (size 0) an 18-high row. Assets show a badge while not installed
// (the cloud) or with an update, a download strip with "Queued" or "Downloading" and its fill
// while queued, and a colour-label marker. A release on a folder opens it; on an asset it
// selects (Ctrl toggles, Shift extends the range), and a second plain click within 0.4 seconds
// loads, updates or downloads the asset.
#pragma once

#include <functional>
#include <string>

#include "app/libraryentry.h"
#include "gui/control.h"

namespace orvo {

class FilterDisplay;
class LibraryItemLabel;
class LibraryWindow;
class TextureLoadJob;
class TextureResource;

class LibraryItem : public Control {
 public:
  static constexpr double kDoubleClickSeconds = 0.4;

  LibraryItem(LibraryEntry* p_entry, LibraryWindow* p_owner);
  ~LibraryItem() override;

  LibraryEntry* entry() const { return m_entry.get(); }
  Library::Node* node() const { return m_entry ? m_entry->node.get() : nullptr; }
  // The tile's size for the window's item window width and its children's places.
  void computeSize();
  // Whether the tile has a thumbnail or a thumbnail load afterwards.
  bool requestThumbnail();
  // Finishes a preview load; asks for the preview when the tile is in or near the view.
  void pollThumbnail(bool p_inView = true);
  SmartReference<TextureResource> getThumbnail() const;
  bool hasThumbnail() const { return bool(m_thumbnail); }
  // The label set, written to the asset's description; a tile that no longer passes leaves the grid.
  void setColorLabel(int p_label);
  void closeColorLabelPopup();

  FilterDisplay* marker() const { return m_marker; }
  LibraryItemLabel* label() const { return m_label; }
  int sizeIndex() const { return m_sizeIndex; }
  // The download strip's fill, 0 to 1: empty while the total is unknown.
  static float stripFill(int64_t p_received, int64_t p_total);
  // "cloud", "update" or "none" for the node's badge.
  const char* badge() const;
  // "Queued", "Downloading" or null while the node is not queued.
  const char* stripText() const;

  void getLayoutSize(float& r_width, float& r_height, bool& r_stretchX, bool& r_stretchY) override;
  void animateSelf() override;
  void drawSelf() override;
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  // One installed asset other than a scene drags alone while fewer than two tiles are selected.
  bool isDragSource(float p_x, float p_y) override;
  // The asset's kind, main file and name; null (no drag) when its files are not in order, and
  // the asset then shows as not installed.
  SmartReference<DragPayload> createDragPayload(float p_x, float p_y) override;

  std::function<void(int)> colorLabelCallback;

 private:
  void drawImage(TextureResource* p_image, const GUIQuad& p_rect, float r, float g, float b, float a);

  SmartReference<LibraryEntry> m_entry;
  LibraryWindow* m_owner = nullptr;
  SmartReference<TextureLoadJob> m_thumbnailJob;
  SmartReference<TextureResource> m_thumbnail;
  SmartReference<TextureResource> m_images[16];
  double m_lastPreviewLook = 0.0;
  bool m_previewAsked = false;
  // Size and modification time of a preview file that did not load; it is not read again
  // until it changes (a new download of it). Empty while none failed.
  std::string m_failedPreviewStamp;
  FilterDisplay* m_marker = nullptr;
  LibraryItemLabel* m_label = nullptr;
  int m_sizeIndex = 2;
  float m_hoverAmount = 0.0f;
  float m_width = 128.0f;
  float m_height = 164.0f;
};

}  // namespace orvo
