// kvtool gui run: drags onto the Layers window's rows and list (see the header).
#include "kvtool_gui_run_layerdrops.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/dragpayloadmaterial.h"
#include "editor/materialpalette.h"
#include "editor/materialpaletteselection.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlayers.h"
#include "gui/dragpayloadlibrary.h"
#include "gui/dragstate.h"
#include "gui/guiclock.h"
#include "gui/windowregistry.h"
#include "kvtool_gui_run_scene.h"
#include "kvtool_guitarget.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layerui/newlayerwindow.h"
#include "layerui/rowdragdrop.h"
#include "layerui/rowdropzone.h"
#include "material/materialresource.h"
#include "scene/scene.h"
#include "scene/sceneobject.h"

namespace kvtool {

namespace {

using orvo::SmartReference;

// Plays a drag and drop onto the Layers window from one script command, without mouse events. The
// command is parsed, a payload is built from KIND and ARG, ONTO is turned into a target control
// and a root-space point, and then the payload goes through drag-over and drop. A false result
// leaves the command to the caller; true means it was handled, with r_result holding an error or
// empty on success. The drag state is shared by the GUI, so it is set for the drop and cleared
// again on the way out, including the error exits once a drag candidate may exist.
std::vector<std::string> commaParts(const std::string& p_text) {
  std::vector<std::string> parts;
  size_t at = 0;
  // The bound includes the size because a trailing comma leaves at equal to it; substr then gives
  // an empty part, which is dropped. "a,,b," yields a and b.
  while (at <= p_text.size()) {
    const size_t comma = p_text.find(',', at);
    const std::string part = p_text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!part.empty()) parts.push_back(part);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return parts;
}

// Cuts the folder and the last extension: "lib/rust.mask.ext" gives "rust.mask". A leading dot is
// not taken as an extension, so ".rust" stays whole.
std::string stemOf(const std::string& p_path) {
  const size_t slash = p_path.find_last_of('/');
  std::string name = slash == std::string::npos ? p_path : p_path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

orvo::NewLayerWindow* layersWindowOfRun() {
  return dynamic_cast<orvo::NewLayerWindow*>(orvo::WindowRegistry::findWindow("newlayersview"));
}

// The row showing that layer name (NAME#n for the n-th, top first).
orvo::RowItem* rowNamed(const std::string& p_name) {
  orvo::NewLayerWindow* w = layersWindowOfRun();
  if (!w) return nullptr;
  // Brings the rows in line with the layers before the search. The returned pointer is owned by
  // the window's row list, so look the row up again after a later refresh.
  w->refresh();
  std::string name = p_name;
  int nth = 1;
  const size_t hash = p_name.rfind('#');
  // The part after # counts as a number just when it parses as one: "Paint#2" means the second
  // Paint, while "a#b" is searched as a whole name.
  if (hash != std::string::npos && runInt(p_name.substr(hash + 1), nth)) name = p_name.substr(0, hash);
  // Rows are stored bottom first, so walking backwards counts from the top. nth drops only on a
  // name match; a count of 0 or less never reaches zero and finds nothing.
  for (size_t i = w->rows.size(); i-- > 0;)
    if (w->rows[i]->layer && w->rows[i]->layer->name == name && --nth == 0) return w->rows[i].get();
  return nullptr;
}

// The root-space point of a zone of the row.
bool zonePoint(orvo::RowItem& r_row, const std::string& p_zone, float& r_x, float& r_y) {
  const orvo::GUIQuad& q = r_row.getQuad();
  // Stays at 150 on wide rows and falls back to the middle on narrow ones: a width of 400 gives
  // 150, a width of 200 gives 100.
  r_x = std::min(150.0f, q.width() * 0.5f);
  r_y = q.height() * 0.5f;
  if (p_zone == "top") {
    // Two units inside the edge, so the point still lies on this row and not on its neighbour.
    r_y = q.height() - 2.0f;
  } else if (p_zone == "bottom") {
    r_y = 2.0f;
  } else if (p_zone == "preview" || p_zone == "mask") {
    orvo::GUIQuad thumb = orvo::rowContentThumbnail(r_row);
    // For "mask" the content thumbnail's quad is replaced by the mask's. A row that has none to
    // give refuses the zone.
    if (p_zone == "mask" && !orvo::rowMaskThumbnail(r_row, thumb)) return false;
    r_x = 0.5f * (thumb.left() + thumb.right());
    r_y = 0.5f * (thumb.bottom() + thumb.top());
  } else if (p_zone != "middle") {
    return false;
  }
  // Up to here the point is in the row's own space. A false return leaves such unconverted values
  // behind, so callers use the point only on true.
  orvo::Control::toRoot(&r_row, r_x, r_y);
  return true;
}

}  // namespace

bool runLayerDragDrop(RunState& r_state, const Tokens& p_t, std::string& r_result) {
  if (p_t.size() < 4) return false;
  const std::string& kind = p_t[1];
  const std::string& onto = p_t.back();
  // The hold form has exactly six tokens, with the word at index 3, its seconds at 4 and ONTO
  // last.
  const bool hold = p_t.size() == 6 && p_t[3] == "hold";
  const bool rowTarget = onto.rfind("layers.row:", 0) == 0 || onto.rfind("layers.list@", 0) == 0;
  // Claims a command for its kind, its target or its hold. "material brick" dropped on an ordinary
  // control without a hold is none of these and goes back to the caller.
  if (kind != "layers" && kind.rfind("smart:", 0) != 0 && !rowTarget && !hold) return false;
  if (p_t.size() != 4 && !hold) {
    r_result = "dragdrop KIND ARG [hold S] ONTO";
    return true;
  }
  float holdSeconds = 0.0f;
  // Written as a negated comparison so that a NaN is refused along with negative numbers.
  if (hold && (!runFloat(p_t[4], holdSeconds) || !(holdSeconds >= 0.0f) || holdSeconds > 3600.0f)) {
    r_result = "dragdrop: hold takes seconds from 0 to 3600";
    return true;
  }
  orvo::LayerProject* project = orvo::currentProject();
  const std::string& arg = p_t[2];

  SmartReference<orvo::DragPayload> payload;
  orvo::RowItem* source = nullptr;
  if (kind == "layers") {
    if (!project) {
      r_result = "dragdrop layers: no current texture project";
      return true;
    }
    std::vector<orvo::Layer*> layers;
    for (const std::string& name : commaParts(arg)) {
      orvo::RowItem* row = rowNamed(name);
      if (!row) {
        r_result = "dragdrop layers: no row shows a layer named '" + name + "'";
        return true;
      }
      layers.push_back(row->layer);
      if (!source) source = row;
    }
    if (layers.empty()) {
      r_result = "dragdrop layers: no layer names";
      return true;
    }
    // Reached only after each name has found its row, so a wrong name leaves the user's selection
    // as it was.
    project->clearSelection();
    for (orvo::Layer* layer : layers) project->selectLayer(layer);
    project->sortSelection();
    // Made after the selection is set and sorted, because the call is given just the row and no
    // list of layers.
    payload = orvo::rowMakeDragPayload(*source);
    float px = 0.0f, py = 0.0f;
    zonePoint(*source, "middle", px, py);
    orvo::setDragCandidate(SmartReference<orvo::Control>(source), px, py);
  } else if (kind == "smart:material" || kind == "smart:mask") {
    SmartReference<orvo::DragPayloadLibrary> asset(new orvo::DragPayloadLibrary());
    // The result is the same payload as library:5 or library:6 with this path; the smart: spelling
    // merely also claims targets outside the Layers window.
    asset->assetKind = kind == "smart:material" ? 5 : 6;
    asset->path = arg;
    asset->name = stemOf(arg);
    payload = SmartReference<orvo::DragPayload>(asset.get());
  } else if (kind == "material") {
    SmartReference<orvo::DragPayloadMaterial> swatch(new orvo::DragPayloadMaterial());
    if (orvo::MaterialPalette* palette = orvo::activeMaterialPalette()) {
      // The palette is rebuilt just when it lacks the name, and searched again afterwards since
      // the rebuild may have added it.
      if (palette->findEntryByName(arg) < 0) palette->rebuild();
      const int32_t entry = palette->findEntryByName(arg);
      if (entry >= 0) swatch->material = palette->materials[size_t(entry)]->material;
    }
    std::vector<SmartReference<orvo::MaterialResource>> materials;
    // The scene is the second source: its materials are compared by exact name, and the first
    // match is kept. If neither source has one, a new material is registered under the name, so
    // this kind does not fail on an unknown name.
    if (orvo::SceneObject* root = runScene(r_state).getRoot()) root->collectMaterials(materials);
    for (const auto& material : materials)
      if (!swatch->material && material && material->name() && std::string(material->name()) == arg)
        swatch->material = material;
    if (!swatch->material) {
      swatch->material = new orvo::MaterialResource();
      orvo::registerResource(swatch->material.get(), arg.c_str());
    }
    swatch->name = arg;
    payload = SmartReference<orvo::DragPayload>(swatch.get());
  } else if (kind == "files") {
    SmartReference<orvo::DragPayloadFiles> files(new orvo::DragPayloadFiles());
    files->files = commaParts(arg);
    payload = SmartReference<orvo::DragPayload>(files.get());
  } else if (kind.rfind("library:", 0) == 0) {
    int assetKind = 0;
    // The 8 skips the prefix "library:".
    if (!runInt(kind.substr(8), assetKind)) {
      r_result = "dragdrop library:K: K must be a number";
      return true;
    }
    SmartReference<orvo::DragPayloadLibrary> asset(new orvo::DragPayloadLibrary());
    asset->assetKind = assetKind;
    asset->path = arg;
    asset->name = stemOf(arg);
    payload = SmartReference<orvo::DragPayload>(asset.get());
  } else {
    r_result = "dragdrop: unknown kind '" + kind + "' (layers, material, files, library:K, smart:material|mask)";
    return true;
  }

  // Where the drop lands.
  orvo::Control* target = nullptr;
  orvo::RowItem* targetRow = nullptr;
  float x = 0.0f, y = 0.0f;
  std::string rowName, rowZone;
  float dx = 0.0f;
  if (onto.rfind("layers.row:", 0) == 0) {
    // The 11 skips the prefix "layers.row:". From "layers.row:Paint@top+12" the rest is split into
    // the offset 12, the zone top and the name Paint.
    std::string place = onto.substr(11);
    const size_t plus = place.find('+');
    if (plus != std::string::npos) {
      if (!runFloat(place.substr(plus + 1), dx)) {
        // The layers kind has already set a drag candidate by now, so the error exits from here on
        // clear the drag state first.
        orvo::clearDragState();
        r_result = "dragdrop: +DX takes a number";
        return true;
      }
      place = place.substr(0, plus);
    }
    // The last @ separates the zone, so a layer name may contain one as long as a zone is given.
    // Without any @ the whole text is the name and the zone is middle.
    const size_t at = place.rfind('@');
    const std::string name = place.substr(0, at), zone = at == std::string::npos ? "middle" : place.substr(at + 1);
    rowName = name;
    rowZone = zone;
    targetRow = rowNamed(name);
    if (!targetRow || !zonePoint(*targetRow, zone, x, y)) {
      orvo::clearDragState();
      r_result = !targetRow ? "dragdrop: no row shows a layer named '" + name + "'"
                            : "dragdrop: zone '" + zone + "' is not on the row (top, bottom, middle, preview, mask)";
      return true;
    }
    x += dx;
    target = targetRow;
  } else if (onto == "layers.list@top" || onto == "layers.list@below") {
    orvo::NewLayerWindow* w = layersWindowOfRun();
    if (!w || !w->layerPane) {
      orvo::clearDragState();
      r_result = "no Layers window (show newlayersview)";
      return true;
    }
    target = w->layerPane.get();
    const orvo::GUIQuad& q = target->getQuad();
    x = q.width() * 0.5f;
    // Two units outside the pane, above its top edge or below its bottom edge, so the point lies
    // on no part of the pane itself.
    y = onto == "layers.list@top" ? q.height() + 2.0f : -2.0f;
    orvo::Control::toRoot(target, x, y);
  } else {
    target = r_state.findControl(onto);
    if (!target) {
      orvo::clearDragState();
      r_result = "unknown control '" + onto + "'";
      return true;
    }
    x = target->getQuad().width() * 0.5f;
    y = target->getQuad().height() * 0.5f;
    orvo::Control::toRoot(target, x, y);
  }

  orvo::setDragPayload(payload);
  // The rest applies to row targets alone; with any other target the drop follows at once.
  if (hold && targetRow) {
    // The drag rests over the row: one drag-over, the clock moved on, the row's frame step.
    orvo::setDropTarget(SmartReference<orvo::Control>(targetRow));
    // The drag-over must come before the clock moves, so that the row sees the drag begin
    // holdSeconds before its frame step.
    orvo::rowDragOver(*targetRow, x, y, payload);
    orvo::advanceGUIClock(holdSeconds);
    orvo::rowAnimateSpring(*targetRow, orvo::guiCurrentTime());
    if (orvo::NewLayerWindow* w = layersWindowOfRun()) w->refresh();
    // The rows may have moved: the point is found again on the same row.
    targetRow = rowNamed(rowName);
    if (targetRow && zonePoint(*targetRow, rowZone, x, y)) {
      // zonePoint knows nothing of the offset, so it is added again to the fresh point.
      x += dx;
      target = targetRow;
    } else {
      targetRow = nullptr;
    }
  }
  bool dropped = false;
  if (targetRow) {
    // Repeated at the final point, which may differ from the one before the hold, so the row's
    // last drag-over and its drop agree.
    orvo::rowDragOver(*targetRow, x, y, payload);
    orvo::rowDrop(*targetRow, x, y, payload, &dropped);
  } else {
    // Offers the drop to the target and then to its parents until one accepts. The point stays the
    // same on the way up because it is in root space.
    for (SmartReference<orvo::Control> c(target); c && !dropped; c = c->getParent()) dropped = c->drop(x, y, payload);
  }
  orvo::clearDragState();
  // Shows the result of the drop in the rows before the next command reads them.
  if (orvo::NewLayerWindow* w = layersWindowOfRun()) w->refresh();
  // A refused drop is a normal outcome: it prints as false and leaves r_result empty, so the
  // script can test for it.
  r_state.print("drop=" + runBool(dropped));
  r_result.clear();
  return true;
}

}  // namespace kvtool
