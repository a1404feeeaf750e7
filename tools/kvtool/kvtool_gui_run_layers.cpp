// kvtool gui run: the Layers window ("show newlayersview" makes and docks it).
//   print layerswindow   layerswindow={"state": "selector"|"main", "rows": [{"name", "kind",
//                        "depth", "selected", "visible", "expanded", "maskThumb",
//                        "maskDisabled", "greyed", "tag", "quad": [l, b, r, t], "chins"}...]
//                        (top first, quads in root space), "channels": [labels], "channel",
//                        "channelsEnabled", "blend": {"items", "selected"}, "opacity", "link",
//                        "rebuilds"}
//   print selector       selector={"entries": [{"name", "preview", "revision"}...], "add"}
// Controls: layers.channels, layers.blend, layers.opacity.box, layers.link, the row-3 buttons
// layers.ICON, layers.list, rows layers.row:NAME (#2... for later rows of the same name) with
// their parts NAME/visibility, /preview, /mask, /name and /expander (the last two only while
// shown), the selector's layers.selector:OBJECT and layers.selector.add.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/checkbox.h"
#include "gui/discloseable.h"
#include "gui/previewbutton.h"
#include "gui/iconlistbox.h"
#include "gui/listbox.h"
#include "gui/slider.h"
#include "gui/textbox.h"
#include "gui/windowregistry.h"
#include "kvtool_guitarget.h"
#include "kvtool_gui_run.h"
#include "layers/effect.h"
#include "layers/layerproject.h"
#include "resource/textureresource.h"
#include "layers/draggedlayers.h"
#include "layerui/chin.h"
#include "layerui/minilayerprojectselector.h"
#include "layerui/newlayerwindow.h"
#include "layerui/pslistentry.h"
#include "layerui/rowvisbox.h"

namespace kvtool {

namespace {

using orvo::Control;
using orvo::SmartReference;

// Makes the Layers window readable and addressable for a script. The pass hook stores the window's
// current controls under stable names, the print functions write its state as JSON-like text, and
// two further functions supply the payload and the drop point for dragging layers. They share the
// window's row list, which runs from the bottom row to the top one, so code that lists rows top
// first walks it backwards. Functions that depend on up-to-date rows refresh the window before
// reading them, and an empty returned string means success.
orvo::NewLayerWindow* layersWindow() {
  return dynamic_cast<orvo::NewLayerWindow*>(orvo::WindowRegistry::findWindow("newlayersview"));
}

// The selector is looked for as the window's first item, and just outside the main state. The
// result is null in the main state, with no items, or when that item has another type, so callers
// must test it.
orvo::MiniLayerProjectSelector* selectorOf(orvo::NewLayerWindow& r_window) {
  if (r_window.inMainState() || r_window.items.empty() || !r_window.items[0]) return nullptr;
  return dynamic_cast<orvo::MiniLayerProjectSelector*>(r_window.items[0].get());
}

// Maps the origin of the parent's space to root space and adds it to the edges of the quad, so
// width and height carry over unchanged. A control without a parent prints its quad as it is.
std::string rootQuad(Control& r_control) {
  float x = 0.0f, y = 0.0f;
  if (Control* parent = r_control.parentControl()) Control::toRoot(parent, x, y);
  const orvo::GUIQuad& q = r_control.getQuad();
  return "[" + runNum(q.left() + x) + ", " + runNum(q.bottom() + y) + ", " + runNum(q.right() + x) + ", " +
         runNum(q.top() + y) + "]";
}

void nameLayersControls(RunState& r_state) {
  orvo::NewLayerWindow* w = layersWindow();
  if (!w) return;
  // A null control is skipped rather than stored, so parts of the window that do not exist at the
  // moment need no test at the calls below.
  auto name = [&](const std::string& p_name, Control* p_control) {
    if (p_control) r_state.controls[p_name] = SmartReference<Control>(p_control);
  };
  name("layers.channels", w->channelList);
  name("layers.blend", w->blendList);
  name("layers.opacity", w->opacitySlider);
  name("layers.opacity.box", w->opacityBox);
  name("layers.link", w->linkToggle);
  name("layers.list", w->layerPane.get());
  for (const auto& [icon, button] : w->toolButtons) name("layers." + icon, button);
  // Counts how often a row name has come up, from the top down. Two layers called Paint become
  // "layers.row:Paint" for the upper one and "layers.row:Paint#2" for the lower, the same counting
  // that rowNamed uses for drags.
  std::map<std::string, int> seen;
  for (size_t i = w->rows.size(); i-- > 0;) {
    const std::string base = "layers.row:" + w->rows[i]->layer->name;
    const int n = ++seen[base];
    const std::string rowName = n == 1 ? base : base + "#" + std::to_string(n);
    orvo::RowItem& row = *w->rows[i];
    name(rowName, &row);
    name(rowName + "/visibility", row.visibilityBox.get());
    name(rowName + "/preview", row.thumbnailButton.get());
    // The hidden test keeps a script from being handed a mask button that the row does not show;
    // the expander below is treated alike.
    if (!row.maskButton->isHidden()) name(rowName + "/mask", row.maskButton.get());
    name(rowName + "/name", row.nameText.get());
    if (!row.expandBox->isHidden()) name(rowName + "/expander", row.expandBox.get());
  }
  if (orvo::MiniLayerProjectSelector* selector = selectorOf(*w)) {
    // Entries are keyed by their text alone, with no number added, so of two equal names the later
    // entry takes the key.
    for (orvo::PSListEntry* entry : selector->getEntries()) name(std::string("layers.selector:") + entry->getText(), entry);
    name("layers.selector.add", selector->addButton());
  }
}

// The order of the tests decides. A mask is reported as such wherever it sits. A layer whose
// parent is no group counts as content, unless that parent itself has no parent; this is tested
// before isGroup, so even a group in that place prints as content.
std::string rowKind(const orvo::Layer& p_layer) {
  if (p_layer.isMask()) return "mask";
  if (p_layer.parent && !p_layer.parent->isGroup() && p_layer.parent->parent) return "content";
  return p_layer.isGroup() ? "group" : "layer";
}

std::string printLayersWindow(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print layerswindow";
  orvo::NewLayerWindow* w = layersWindow();
  if (!w) return "no Layers window (show newlayersview)";
  // Refreshed first so that the rows printed match the project as it is now, including changes
  // made by the command just before.
  w->refresh();
  orvo::LayerProject* project = w->shownProject();
  std::string rows;
  for (size_t i = w->rows.size(); i-- > 0;) {
    orvo::RowItem& row = *w->rows[i];
    const orvo::Layer& l = *row.layer;
    // Compares addresses, not names, so two layers with the same name are told apart. Without a
    // project each row prints as not selected.
    const bool selected = project && std::any_of(project->selection.begin(), project->selection.end(),
                                                 [&](const SmartReference<orvo::Layer>& s) { return s.get() == &l; });
    // Groups and plain layers keep their open state in different fields, so the flag is picked by
    // kind.
    const bool expanded = l.isGroup() ? l.groupExpanded : l.masksExpanded;
    // A tag of 0 means there is nothing to name and prints as null below instead of being turned
    // into text.
    const uint32_t tag = l.contentTypeTag();
    rows += std::string(rows.empty() ? "" : ", ") + "{\"name\": " + guiJsonString(l.name) + ", \"kind\": " +
            guiJsonString(rowKind(l)) + ", \"depth\": " + std::to_string(row.depth) + ", \"selected\": " +
            runBool(selected) + ", \"visible\": " + runBool(l.visible) + ", \"expanded\": " + runBool(expanded) +
            ", \"maskThumb\": " + runBool(!l.masks.empty()) + ", \"maskDisabled\": " + runBool(l.maskDisabled) +
            ", \"greyed\": " + runBool(!row.nameText->isEnabled()) + ", \"tag\": " +
            (tag ? guiJsonString(orvo::effectTagText(tag)) : std::string("null")) + ", \"quad\": " + rootQuad(row) +
            ", \"chins\": " + std::to_string(row.chins.size()) + "}";
  }
  std::string channels, blend;
  for (const std::string& c : w->channelItems) channels += std::string(channels.empty() ? "" : ", ") + guiJsonString(c);
  for (const std::string& b : w->blendItems) blend += std::string(blend.empty() ? "" : ", ") + guiJsonString(b);
  // An empty choice prints as null, which a script can tell from an entry whose label happens to
  // be shown.
  auto orNull = [](const std::string& p_text) { return p_text.empty() ? std::string("null") : guiJsonString(p_text); };
  // The opacity comes from a static member of the window class, not from this window object, so it
  // is shared between instances. The link prints true for mode 1 and false for any other mode, and
  // channelsEnabled is false when there is no channel list.
  r_state.print("layerswindow={\"state\": " + guiJsonString(w->inMainState() ? "main" : "selector") + ", \"rows\": [" +
                rows + "], \"channels\": [" + channels + "], \"channel\": " + orNull(w->selectedChannel) +
                ", \"channelsEnabled\": " + runBool(w->channelList && w->channelList->isEnabled()) +
                ", \"blend\": {\"items\": [" + blend + "], \"selected\": " + orNull(w->selectedBlend) +
                "}, \"opacity\": " + std::to_string(orvo::NewLayerWindow::opacityPercent) +
                ", \"link\": " + runBool(w->opacityLinkMode == 1) + ", \"rebuilds\": " + std::to_string(w->rowRebuilds) +
                "}");
  return "";
}

// The main state is no error here: with no selector showing, the entries print as an empty list
// and add as false. An entry without a preview image prints null instead of its width and height.
std::string printSelector(RunState& r_state, const Tokens& p_t) {
  if (p_t.size() != 2) return "print selector";
  orvo::NewLayerWindow* w = layersWindow();
  if (!w) return "no Layers window (show newlayersview)";
  orvo::MiniLayerProjectSelector* selector = selectorOf(*w);
  std::string entries;
  if (selector)
    for (orvo::PSListEntry* entry : selector->getEntries())
      entries += std::string(entries.empty() ? "" : ", ") + "{\"name\": " + guiJsonString(entry->getText()) +
                 ", \"preview\": " +
                 (entry->preview ? "[" + std::to_string(entry->preview->desc().width) + ", " +
                                       std::to_string(entry->preview->desc().height) + "]"
                                 : std::string("null")) +
                 ", \"revision\": " + std::to_string(entry->previewRevision) + "}";
  r_state.print("selector={\"entries\": [" + entries + "], \"add\": " + runBool(selector && selector->addButton()) + "}");
  return "";
}

}  // namespace

// dragdrop layers NAMES: the named layers of the shown project (comma-joined) become the
// selection, and the payload carries the selection (top-most first), as a drag from the first
// one's row does.
std::string layersDragPayload(RunState&, const std::string& p_names, SmartReference<orvo::DragPayload>& r_payload) {
  orvo::NewLayerWindow* w = layersWindow();
  if (!w) return "no Layers window (show newlayersview)";
  // The names are matched against the rows, so these are brought up to date before the search.
  w->refresh();
  orvo::LayerProject* project = w->shownProject();
  if (!project) return "dragdrop layers: no texture project is current";
  std::vector<orvo::Layer*> chosen;
  size_t start = 0;
  while (start <= p_names.size()) {
    // A missing comma gives npos, which min cuts back to the text's length. For "A,,B" the parts
    // are A, an empty one that is skipped, and B; start then becomes 5, past the length of 4, and
    // the loop ends.
    const size_t comma = std::min(p_names.find(',', start), p_names.size());
    const std::string name = p_names.substr(start, comma - start);
    start = comma + 1;
    if (name.empty()) continue;
    orvo::Layer* found = nullptr;
    // The loop does not stop at a match, so the last one stays. As rows are stored bottom first, a
    // repeated name means its top-most row.
    for (const SmartReference<orvo::RowItem>& row : w->rows)
      if (row->layer && row->layer->name == name) found = row->layer;
    if (!found) return "dragdrop layers: no row shows a layer '" + name + "'";
    chosen.push_back(found);
  }
  if (chosen.empty()) return "dragdrop layers: name at least one layer";
  // The selection is replaced only after each name has been found, so an error above leaves it as
  // it was.
  project->clearSelection();
  for (orvo::Layer* layer : chosen) project->selectLayer(layer);
  // Sorted before the payload is built, because the payload takes its layers from the selection;
  // the order in which the names were written does not matter.
  project->sortSelection();
  SmartReference<orvo::DragPayloadLayers> payload = orvo::makeLayersPayload(project->selection);
  r_payload = SmartReference<orvo::DragPayload>(payload.get());
  return "";
}

// layers.list@top: 2 units above the list's top edge (the window takes it); layers.list@below:
// inside the list, below every row (the pane takes it), or 2 units above the list's bottom
// edge when the rows fill it.
std::string layersDropPoint(RunState&, const std::string& p_onto, Control*& r_target, float& r_x, float& r_y) {
  orvo::NewLayerWindow* w = layersWindow();
  if (!w) return "no Layers window (show newlayersview)";
  // Both tests are needed: the list is used as the frame of reference below, and outside the main
  // state the window shows the project selector instead.
  if (!w->scrollBox || !w->inMainState()) return "the Layers window shows no list (no current texture project)";
  // p_onto must begin with "layers.list@"; the caller has to make sure of that, since the prefix
  // is cut off by length and not checked.
  const std::string where = p_onto.substr(std::string("layers.list@").size());
  Control& box = *w->scrollBox;
  float bx = 0, by = 0;
  if (Control* parent = box.parentControl()) Control::toRoot(parent, bx, by);
  // Together with the parent's origin this makes bx and by the list's lower left corner in root
  // space, the base for the points below.
  bx += box.getQuad().left();
  by += box.getQuad().bottom();
  r_x = bx + box.getQuad().width() * 0.5f;
  if (where == "top") {
    r_y = by + box.getQuad().height() + 2.0f;
    // The point lies outside the list, so the window is named as the target instead of the pane.
    r_target = w;
    return "";
  }
  if (where != "below") return "dragdrop: " + p_onto + " (layers.list@top or layers.list@below)";
  // With no rows the free space starts at the list's top edge, so this is the right start value
  // for an empty list.
  float lowest = by + box.getQuad().height();
  if (!w->rows.empty()) {
    float px = 0, py = 0;
    // The origin of the pane in root space; the quads of rows and chins are added to it as
    // offsets.
    Control::toRoot(w->layerPane.get(), px, py);
    // The front row is the bottom one in the list, so its lower edge ends the rows. Its chins can
    // reach further down and are checked as well.
    lowest = py + w->rows.front()->getQuad().bottom();
    for (const SmartReference<orvo::Chin>& chin : w->rows.front()->chins) lowest = std::min(lowest, py + chin->getQuad().bottom());
  }
  // Keeps the point 2 units inside the list at both ends. For a list from 100 to 400 with the rows
  // ending at 250 the result is 248; with rows reaching down to 60 it would be 58 and is raised to
  // 102.
  r_y = std::max(by + 2.0f, std::min(lowest - 2.0f, by + box.getQuad().height() - 2.0f));
  // In that example 248 is below the rows, so the pane is the target, while 102 lies above their
  // end at 60 and the target becomes the window.
  r_target = r_y < lowest ? static_cast<Control*>(w->layerPane.get()) : static_cast<Control*>(w);
  return "";
}

KVTOOL_GUI_RUN_PRINT("layerswindow", printLayersWindow);
KVTOOL_GUI_RUN_PRINT("selector", printSelector);
// Run as a pass hook so that the names follow the rows when the window rebuilds them; a name
// looked up once would keep pointing at the old control.
KVTOOL_GUI_RUN_PASS_HOOK(nameLayersControls);

}  // namespace kvtool
