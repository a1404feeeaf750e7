// The Layers window: without a current texture project it shows the project selector; with one
// its control rows (channel, blending and opacity, the add/duplicate/group/delete buttons) above
// the bottom-up list of the project's layers, groups and masks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gui/autowindow.h"
#include "gui/scrollbox.h"
#include "layerui/layerpane.h"
#include "layerui/rowitem.h"

namespace orvo {

class Button;
class LayerProject;
class IconListBox;
class LayerPane;
class Slider;
class ListBox;
class MenuButton;
class QevDropButton;
class Scene;
class SceneObject;
class TextBox;

// What the window needs from the application: the scene, selecting a scene object in the
// outline and adding a texture-project object. Any may be empty.
struct LayersWindowHooks {
  std::function<Scene*()> scene;
  std::function<void(SceneObject*)> selectObject;
  std::function<void()> addProject;
};

class NewLayerWindow : public AutoWindow {
 public:
  static constexpr uint32_t kTypeCode = controlCode("NLWD");

  explicit NewLayerWindow(LayersWindowHooks p_hooks = {});
  uint32_t typeCode() const override { return kTypeCode; }

  void buildMainUI();
  void refresh();
  // Per frame: refresh, then, after a selection change, the painting target follows the
  // selection (the paint layer's effect and its channel, Mask inside a mask stack).
  void update();
  // The part of the frame that does not depend on the window being shown, for frames in which it
  // is not (and so builds nothing): another current project resets Layer Settings and the brush
  // editor, a selection change reaches them, and the painting target follows the selection.
  void followSelection();
  void updatePainterTarget();
  Layer* addLayerForTag(uint32_t p_tag);
  void animateSelf() override;
  void setQuad(const GUIQuad& p_quad) override;
  ContextMenu* getContextMenu(float p_x, float p_y, const Input& p_input) override;
  bool onKeyDown(const Input& p_input) override;
  // Notes whether Shift and Ctrl are held, for the row selection.
  void processKeyboard(const Input& p_input) override;

  // ---- the list
  RowItem* rowForLayer(Layer* p_layer);
  void collectRows(Layer* p_layer, std::vector<RowItem*>& r_list);
  // The rows again from the project's tree; a name being edited carries on in its layer's new row.
  void rebuildRows();
  void selectRow(RowItem* p_row, bool p_release);
  // Sizes the list for a window of the given width and lays it out in the scroll box.
  void layoutRows(float p_width);
  // Places the rows (top down from the pane's top edge) and their chins in a pane that high.
  void placeRows(float p_paneHeight);
  // A drag over the window outside the rows and the pane: near the list's top edge anything the
  // pane takes goes to the top of the root; dragged layers also go to its bottom elsewhere over
  // the list. With p_drawIndicator the line where they would land is drawn.
  bool dropOnList(bool p_testOnly, bool p_drawIndicator);
  bool acceptsDrop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  bool drop(float p_x, float p_y, SmartReference<DragPayload> p_payload) override;
  void drawOverlay() override;

  // ---- channel, blending and opacity
  void fillChannelList();
  void selectChannel(const std::string& p_label);
  void syncBlendList();
  void setBlendMode(const std::string& p_label);
  // Takes the opacity number as typed: non-finite text changes nothing.
  void applyOpacityText(const std::string& p_text);
  void applyOpacity();
  void setOpacityLinkMode(int p_state);
  // The blend modes offered for a channel, with "Pass-Thru" first for a group.
  static std::vector<std::string> offeredBlendModes(int p_channel, bool p_group);
  // The labels the channel list shows for a channel mask, in display order, without Mask.
  static std::vector<std::string> channelLabels(uint32_t p_mask);

  bool inMainState() const { return mainState; }
  LayerProject* shownProject() const { return project; }

  LayersWindowHooks hooks;
  std::vector<SmartReference<RowItem>> rows;  // index 0 is the bottom row
  SmartReference<ScrollBox> scrollBox;
  SmartReference<LayerPane> layerPane;
  LayerProject* project = nullptr;
  uint64_t treeHash = 0;
  int opacityLinkMode = 1;
  int blendListChannel = 24;
  Layer* blendListLayer = nullptr;
  uint64_t channelListHash = 0;
  bool shiftHeld = false;
  bool ctrlHeld = false;
  SmartReference<AutoWindow> mainUI;
  IconListBox* channelList = nullptr;
  Slider* opacitySlider = nullptr;
  ListBox* blendList = nullptr;
  TextBox* opacityBox = nullptr;
  Button* linkToggle = nullptr;
  MenuButton* maskMenuButton = nullptr;
  QevDropButton* groupButton = nullptr;
  // The row-3 buttons by icon name, left to right.
  std::vector<std::pair<std::string, Button*>> toolButtons;
  std::vector<std::string> blendItems;     // what the blend list holds, in order
  std::vector<std::string> channelItems;   // what the channel list holds, in order
  std::string selectedBlend;
  std::string selectedChannel;
  int64_t rowRebuilds = 0;                 // rows made since the window was made (reused rows not counted)
  std::map<Layer*, SmartReference<RowItem>> layersRowMap;
  // Given to every row made: the row's context menu (its owner sets it).
  std::function<ContextMenu*(RowItem*, float, float, const Input&)> rowMenuHook;

  static int opacityPercent;

 private:
  void rebuildRowList();
  bool mainState = false;
  int currentRowDepth = 0;
  bool hasLayoutItem = false;
  LayerProject* followedProject = nullptr;  // not counted: the project followSelection last saw
};

// Finds "newlayersview" through the editor's window lookup (set by the application) and runs
// its refresh.
void refreshLayersWindow();
std::function<NewLayerWindow*()>& layersWindowLookup();

// A 64-bit FNV-1a hash of everything the list shows of a layer tree: layers, order, names,
// visibility, expansion and mask state.
uint64_t layerTreeHash(const Layer* p_root);
// A layer's place in a depth-first walk of the tree (each layer before its masks, then its
// children); -1 when it is not in the tree.
int layerTreePosition(const Layer* p_root, const Layer* p_layer);

}  // namespace orvo
