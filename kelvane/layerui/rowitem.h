// One row of the Layers window's list: a layer's visibility toggle, its content thumbnail (a
// folder button for a group), its mask-stack thumbnail, its name (renamed after a double click)
// and its expand toggle. The row lays these out for its nesting depth, draws its tag-coloured
// background, tree lines and group bracket, and turns clicks into selection, renaming,
// visibility, open/closed and expanded changes. The window sets the depth, the neighbour links
// and the chins on every rebuild.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gui/control.h"
#include "layers/layer.h"
#include "layerui/rowdropzone.h"

namespace orvo {

class CheckBox;
class Chin;
class ColorPicker;
class DoubleClickText;
class LayerProject;
class PreviewButton;
class RowVisBox;
class TextureResource;

class RowItem : public Control {
 public:
  static constexpr uint32_t kTypeCode = controlCode("NLRI");
  static constexpr float kHeight = 29.0f;
  static constexpr float kWidth = 286.0f;
  // Deep rows stop losing width at kMinWidth (or the list's width when that is narrower), and
  // their thumbnails stop moving right where they would leave the name less than kMinNameWidth:
  // every row, however deep, shows its thumbnails and the start of its name and takes clicks.
  static constexpr float kMinWidth = 160.0f;
  static constexpr float kMinNameWidth = 40.0f;
  static constexpr float kTopLeft = 27.0f;  // a top-level row's content thumbnail left edge

  explicit RowItem(Layer* p_layer);
  ~RowItem() override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Places the thumbnails and the name for the nesting depth, then refreshes the icons.
  void relayout(int p_depth);
  // Thumbnail button kind (preview or folder) and every image brought up to date with the layer.
  void refreshIcons();
  void setQuad(const GUIQuad& p_quad) override;
  void animateSelf() override;
  void drawSelf() override;
  void drawOverlay() override;
  // A press and its release on the row select through the window (Shift and Ctrl as held).
  void onMouseDown(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  void onMouseUp(MouseButton p_button, float p_x, float p_y, const Input& p_input) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  // Hands a press (false) or a release (true) to the window's row selection; a release after a
  // press that newly selected the layer is left alone.
  void select(bool p_release);
  bool isSelected() const;
  bool isFillLayer() const;
  // The shared colour picker on the fill's colour in the project's active channel (grey for a
  // one- or two-component channel or inside a mask stack); its edits find the layer again by
  // uid, so a layer deleted or changed meanwhile takes nothing.
  void openFillColorPicker();
  static ColorPicker* fillColorPicker();
  // The texture a thumbnail's enlarged preview shows: the layer rendered alone for the channel
  // (Mask for a mask or inside a mask stack), else its thumbnail.
  SmartReference<TextureResource> renderPreview(int p_channel);
  // Drag and drop of rows and assets (rowdragdrop.h).
  bool isDragSource(float p_x, float p_y) override;
  SmartReference<DragPayload> createDragPayload(float p_x, float p_y) override;
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;

  // Units the row is narrower than a top-level row: 5 per enclosing group below the root,
  // not counting a mask stack's owner.
  float indent() const;
  // The row's width in a list p_listWidth wide: that less the indent, but not below kMinWidth.
  float widthIn(float p_listWidth) const;
  // Left edge of the content thumbnail in the row's space.
  float thumbnailLeft() const;
  // Puts the thumbnails at depthLeft, or as far left as needed (not past a top-level row's) for
  // them and kMinNameWidth of name to fit a row p_width wide; returns the right-most one's right edge.
  float placeThumbnails(float p_width);
  // The background colour of a colour tag (a tag above 7 shows as 0), linear RGB.
  static void tagColor(uint8_t p_tag, bool p_group, float r_rgb[3]);

  Layer* layer;                   // the layer shown
  // The layer's uid and its project's owner object when the row was made: they find the layer
  // again once a new tree replaced it (an undo reads the stack back as new layers).
  uint64_t layerUid = 0;
  uint64_t ownerId = 0;
  uint64_t sceneContents = 0;  // Scene::contents of the scene holding the project
  SmartReference<Layer> heldLayer;  // keeps it alive while the window keeps the row
  SmartReference<RowVisBox> visibilityBox;
  SmartReference<PreviewButton> thumbnailButton;  // a GroupPreviewButton for a group
  SmartReference<PreviewButton> maskButton;
  SmartReference<DoubleClickText> nameText;
  SmartReference<CheckBox> expandBox;
  RowItem* rowBelow = nullptr;
  RowItem* rowAbove = nullptr;
  std::vector<SmartReference<Chin>> chins;  // under this row, innermost group first
  std::vector<GUIQuad> chinQuads;           // where those chins sit, in the pane's space
  RowItem* chinRow = nullptr;               // for an open group: the member row its chin sits under
  int depth = 0;
  float depthLeft = 27.0f;  // the content thumbnail's left edge for the depth, before fitting the row
  bool laidOut = false;     // relayout has placed the thumbnails for a depth
  bool pressSelected = false;

  // Set by the window: the row selection, whether a layer is selected, rebuilding the list,
  // and whether the window holds the keyboard focus.
  std::function<void(RowItem*, bool, const Input&)> onSelect;  // (row, release, input)
  std::function<bool(const Layer*)> selected;
  std::function<void()> onListChanged;
  std::function<bool()> windowFocused;
  // The row's context menu, made by the row menu's owner; null answers none.
  std::function<ContextMenu*(RowItem*, float, float, const Input&)> contextMenuHook;

  RowSpringState spring;  // what a hovering drag opened

  // The texture project whose owner object has the uid, as the window's scene holds it now (null
  // when none): a rename finds its layer through it when that project is not the current one.
  // Shared with the name box, which may outlive the row; the window fills it in.
  using ProjectFinder = std::function<LayerProject*(uint64_t)>;
  std::shared_ptr<ProjectFinder> projectFinder = std::make_shared<ProjectFinder>();

 private:
  void makeThumbnailButton(bool p_group, const GUIQuad* p_place);
  void drawTreeLines();
  void drawGroupBracket();
  bool thumbnailIsGroup = false;
};

}  // namespace orvo
