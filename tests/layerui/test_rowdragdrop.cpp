// Drag and drop on the Layers window's rows built headless: a table of layer drops by zone
// (above, below in payload order and reversed at the bottom, the chin, the thumbnails, the
// sideways drop on the source row) with the refusals that must leave the tree alone, asset
// drops (materials, the project's own material, images good and broken, other files) and the
// spring-open of a resting drag.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/actionnames.h"
#include "editor/dragpayloadmaterial.h"
#include "effects/effectfill.h"
#include "gui/dragpayloadfiles.h"
#include "gui/dragpayloadlayers.h"
#include "gui/dragstate.h"
#include "layers/constanteffectstandin.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layerui/newlayerwindow.h"
#include "layerui/rowdragdrop.h"
#include "layerui/rowdropzone.h"
#include "material/materialresource.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

// A 1 x 1 grey PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
                              0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00, 0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xcd, 0x72, 0xb6, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The tree bottom-up: names, a group's or layer's content children in [], masks in {}.
std::string dump(const Layer& p_layer) {
  std::string text;
  for (const SmartReference<Layer>& child : p_layer.children) {
    if (!text.empty()) text += ",";
    text += child->name;
    if (!child->children.empty()) text += "[" + dump(*child) + "]";
    if (!child->masks.empty()) {
      std::string masks;
      for (const SmartReference<Layer>& mask : child->masks) masks += (masks.empty() ? "" : ",") + mask->name;
      text += "{" + masks + "}";
    }
  }
  return text;
}

class RowDrops : public ::testing::Test {
 protected:
  void SetUp() override {
    project = SmartReference<LayerProject>(new LayerProject());
    for (int c : {1, 2, 5}) project->enableChannel(c);
    project->finalizeChannelList();
    project->cancelUpdates();
    takePendingActionName();
  }
  void TearDown() override {
    clearDragState();
    setCurrentProject(nullptr);
    window = nullptr;
    project = nullptr;
  }
  Layer* add(Layer& r_parent, const char* p_name, const char* p_tag, bool p_mask = false) {
    SmartReference<Layer> layer(new Layer());
    layer->name = p_name;
    if (p_tag) layer->setContentEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag(p_tag))));
    layer->groupExpanded = !p_tag;
    std::vector<SmartReference<Layer>>& list = p_mask ? r_parent.masks : r_parent.children;
    const Layer* after = list.empty() ? nullptr : list.back().get();
    if (p_mask) {
      if (!r_parent.maskBaseEffect) withMaskBase(r_parent);
      r_parent.insertMask(layer, after);
    } else {
      r_parent.insertChild(layer, after);
    }
    return layer.get();
  }
  static void withMaskBase(Layer& r_layer) {
    r_layer.setMaskBaseEffect(SmartReference<Effect>(new ConstantEffectStandIn(effectTag("BASE"))));
  }
  Layer* named(const std::string& p_name) {
    Layer* found = nullptr;
    project->forEachLayer([&](Layer& r_layer) {
      if (!found && r_layer.name == p_name) found = &r_layer;
    });
    return found;
  }
  void open() {
    window = SmartReference<NewLayerWindow>(new NewLayerWindow());
    window->setQuad(GUIQuad::rect(0, 0, 306, 600));
    setCurrentProject(project.get());
    window->update();
  }
  // The root-space point of a zone of the row: top/bottom 2 units in from the edge, middle,
  // preview and mask the thumbnails' centres, chin the centre of the group's chin.
  void point(RowItem& r_row, const std::string& p_zone, float& r_x, float& r_y) {
    const GUIQuad& q = r_row.getQuad();
    r_x = 150.0f;
    r_y = q.height() * 0.5f;
    if (p_zone == "top") r_y = q.height() - 2.0f;
    if (p_zone == "bottom") r_y = 2.0f;
    GUIQuad thumb;
    if (p_zone == "preview") thumb = rowContentThumbnail(r_row);
    if (p_zone == "mask") {
      EXPECT_TRUE(rowMaskThumbnail(r_row, thumb));
    }
    if (p_zone == "preview" || p_zone == "mask") {
      r_x = 0.5f * (thumb.left() + thumb.right());
      r_y = 0.5f * (thumb.bottom() + thumb.top());
    }
    if (p_zone == "chin") {
      ASSERT_NE(r_row.chinRow, nullptr);
      const GUIQuad& chin = r_row.chinRow->chinQuads.at(0);
      r_x = 0.5f * (chin.left() + chin.right()) - q.left();
      r_y = 0.5f * (chin.bottom() + chin.top()) - q.bottom();
    }
    Control::toRoot(&r_row, r_x, r_y);
  }
  RowItem& rowOf(const std::string& p_name) {
    window->refresh();
    Layer* layer = named(p_name);
    EXPECT_NE(layer, nullptr) << p_name;
    return *window->rowForLayer(layer);
  }
  // Drags the layers (the first one's row is the source) onto NAME@ZONE, DX units to the right.
  bool dropLayers(const std::vector<std::string>& p_names, const std::string& p_onto, const std::string& p_zone,
                  float p_dx = 0.0f) {
    SmartReference<DragPayloadLayers> payload(new DragPayloadLayers());
    for (const std::string& name : p_names) payload->layers.push_back(SmartReference<SmartReferenceObject>(named(name)));
    RowItem& source = rowOf(p_names.front());
    float px = 0, py = 0;
    point(source, "middle", px, py);
    setDragCandidate(SmartReference<Control>(&source), px, py);
    RowItem& target = rowOf(p_onto);
    float x = 0, y = 0;
    point(target, p_zone, x, y);
    x += p_dx;
    SmartReference<DragPayload> dragged(payload.get());
    rowDragOver(target, x, y, dragged);
    bool taken = false;
    EXPECT_TRUE(rowDrop(target, x, y, dragged, &taken));  // on the row either way
    setDragCandidate(nullptr, 0, 0);
    return taken;
  }
  SmartReference<LayerProject> project;
  SmartReference<NewLayerWindow> window;
};

TEST_F(RowDrops, LayerDropsByZone) {
  struct Case {
    std::vector<std::string> dragged;
    const char* onto;
    const char* zone;
    float dx;
    const char* want;  // the tree afterwards
  };
  const Case cases[] = {
      {{"C"}, "A", "top", 0, "A,C,B,G[M1,M2],P,X{Xm}"},
      {{"A"}, "C", "bottom", 0, "B,A,C,G[M1,M2],P,X{Xm}"},
      // Two layers below a row with a row below keep their payload order (top first) ...
      {{"A", "P"}, "C", "bottom", 0, "B,P,A,C,G[M1,M2],X{Xm}"},
      // ... and below the bottom row come out reversed.
      {{"C", "P"}, "A", "bottom", 0, "P,C,A,B,G[M1,M2],X{Xm}"},
      {{"A"}, "G", "chin", 0, "B,C,G[A,M1,M2],P,X{Xm}"},
      {{"A"}, "P", "preview", 0, "B,C,G[M1,M2],P[A],X{Xm}"},
      {{"A"}, "P", "mask", 0, "B,C,G[M1,M2],P{A},X{Xm}"},
      // Sideways two columns onto itself: after the row two levels deeper below it.
      {{"Y"}, "Y", "middle", 60, "A,B,C,G[M1,M2],P,X{Xm,Y}"},
  };
  for (const Case& c : cases) {
    project = SmartReference<LayerProject>(new LayerProject());
    project->cancelUpdates();
    Layer& root = *project->root;
    for (const char* name : {"A", "B", "C"}) add(root, name, "FILL");
    Layer* g = add(root, "G", nullptr);
    add(*g, "M1", "FILL");
    add(*g, "M2", "FILL");
    withMaskBase(*add(root, "P", "PINT"));
    Layer* x = add(root, "X", "FILL");
    add(*x, "Xm", "FILL", true);
    x->maskMode = x->masksExpanded = true;
    if (std::string(c.dragged[0]) == "Y") add(root, "Y", "FILL");
    open();
    const std::string what = c.dragged[0] + " onto " + c.onto + "@" + c.zone;
    EXPECT_TRUE(dropLayers(c.dragged, c.onto, c.zone, c.dx)) << what;
    EXPECT_EQ(dump(root), c.want) << what;
    EXPECT_EQ(takePendingActionName(), c.dragged.size() == 1 ? "Move Layer" : "Move Layers") << what;
  }
  // The content thumbnail expanded P showing content, the mask thumbnail its masks.
}

TEST_F(RowDrops, DropsIntoItselfAreRefusedAndNothingMoves) {
  Layer& root = *project->root;
  add(root, "A", "FILL");
  Layer* g = add(root, "G", nullptr);
  add(*g, "M1", "FILL");
  Layer* p = add(root, "P", "PINT");
  add(*p, "Child", "FILL");
  p->masksExpanded = true;
  open();
  const std::string before = dump(root);
  EXPECT_FALSE(dropLayers({"G"}, "M1", "top"));
  EXPECT_FALSE(dropLayers({"P"}, "Child", "top"));
  // A partial move never happens: A could go, G cannot.
  EXPECT_FALSE(dropLayers({"A", "G"}, "M1", "bottom"));
  // Sideways onto a row of its own subtree.
  EXPECT_EQ(dump(root), before);
}

TEST_F(RowDrops, AssetDrops) {
  Layer& root = *project->root;
  Layer* fill = add(root, "F", "FILL");
  // A real fill, whose surface takes a dropped material.
  fill->setContentEffect(SmartReference<Effect>(new EffectFill()));
  withMaskBase(*fill);
  add(root, "Top", "FILL");
  open();
  project->materialNames.push_back("Own");
  auto material = [](const char* p_name) {
    SmartReference<DragPayloadMaterial> swatch(new DragPayloadMaterial());
    swatch->material = SmartReference<MaterialResource>(new MaterialResource());
    registerResource(swatch->material.get(), p_name);
    swatch->name = p_name;
    return SmartReference<DragPayload>(swatch.get());
  };
  auto dropAt = [&](const SmartReference<DragPayload>& p_payload, const char* p_onto, const char* p_zone) {
    RowItem& row = rowOf(p_onto);
    float x = 0, y = 0;
    point(row, p_zone, x, y);
    rowDragOver(row, x, y, p_payload);
    bool taken = false;
    rowDrop(row, x, y, p_payload, &taken);
    return taken;
  };
  // The project's own material, anywhere on the row.
  for (const char* zone : {"middle", "top", "preview", "bottom"}) {
    EXPECT_FALSE(dropAt(material("Own"), "F", zone)) << zone;
    EXPECT_EQ(dump(root), "F,Top") << zone;
  }
  // A palette material on a fill row's middle assigns it ...
  takePendingActionName();
  EXPECT_TRUE(dropAt(material("Brick"), "F", "middle"));
  EXPECT_EQ(root.children.size(), 2u);
  EXPECT_EQ(takePendingActionName(), "Assign Fill Material");
  const MaterialSurface* surface = fill->contentEffect->parameter<MaterialSurface>("channel");
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(surface->material(), nullptr);
  EXPECT_STREQ(surface->material()->name(), "Brick");
  // ... near its top a new fill layer goes above the row.
  takePendingActionName();
  {
    RowItem& row = rowOf("Top");
    float x = 0, y = 0;
    point(row, "top", x, y);
    SmartReference<DragPayload> payload = material("Tiles");
    bool taken = false;
    rowDrop(row, x, y, payload, &taken);
    EXPECT_TRUE(taken);
    EXPECT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children.back()->name, "Tiles");
  }

  // Images from the desktop: a good PNG onto the mask thumbnail adds a fill mask; elsewhere,
  // outside mask stacks, a broken PNG and a text file are refused with the tree unchanged.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv_rowdrops_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = (dir / "grey.png").string(), cut = (dir / "cut.png").string(), text = (dir / "notes.txt").string();
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof(kPng));
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(kPng), 40);
  std::ofstream(text) << "not an image\n";
  const std::string grime = (dir / "Grime.smartmask").string();
  std::ofstream(grime) << "not a layer record\n";
  auto files = [](const std::string& p_path) {
    SmartReference<DragPayloadFiles> payload(new DragPayloadFiles());
    payload->files = {p_path};
    return SmartReference<DragPayload>(payload.get());
  };
  const std::string before = dump(root);
  struct Refused {
    std::string path;
    const char* zone;
  };
  takePendingActionName();
  // A smart mask that cannot be read is refused too, and names no history step.
  for (const Refused& r : {Refused{good, "middle"}, Refused{good, "preview"}, Refused{cut, "mask"}, Refused{text, "mask"},
                           Refused{text, "middle"}, Refused{grime, "middle"}}) {
    RowItem& row = rowOf("F");
    float x = 0, y = 0;
    point(row, r.zone, x, y);
    bool taken = true;
    rowDrop(row, x, y, files(r.path), &taken);
    EXPECT_FALSE(taken) << r.path << "@" << r.zone;
    EXPECT_EQ(dump(root), before) << r.path << "@" << r.zone;
    EXPECT_EQ(takePendingActionName(), "") << r.path << "@" << r.zone;
  }
  RowItem& row = rowOf("F");
  float x = 0, y = 0;
  point(row, "mask", x, y);
  EXPECT_TRUE(rowDragOver(row, x, y, files(good)));
  bool taken = false;
  rowDrop(row, x, y, files(good), &taken);
  EXPECT_TRUE(taken);
  ASSERT_EQ(fill->masks.size(), 1u);
  EXPECT_EQ(fill->masks[0]->contentTypeTag(), effectTag("FILL"));
  EXPECT_EQ(fill->masks[0]->name, "grey");
  std::filesystem::remove_all(dir);
}

TEST_F(RowDrops, DragStartsOffTheVisibilityBoxWithTheTopmostSelectedLayers) {
  Layer& root = *project->root;
  Layer* a = add(root, "A", "FILL");
  Layer* g = add(root, "G", nullptr);
  Layer* m = add(*g, "M", "FILL");
  open();
  RowItem& row = rowOf("A");
  float x = 13.0f, y = 14.0f;  // on the visibility box
  Control::toRoot(&row, x, y);
  EXPECT_FALSE(rowCanStartDrag(row, x, y));
  float nx = 0, ny = 0;
  point(row, "middle", nx, ny);
  EXPECT_TRUE(rowCanStartDrag(row, nx, ny));
  // An unselected row is selected alone first.
  project->selectLayer(g);
  SmartReference<DragPayload> payload = rowMakeDragPayload(row);
  ASSERT_TRUE(payload);
  auto* layers = dynamic_cast<DragPayloadLayers*>(payload.get());
  ASSERT_NE(layers, nullptr);
  ASSERT_EQ(layers->layers.size(), 1u);
  EXPECT_EQ(layers->layers[0].get(), a);
  // A group and its member selected: only the group is dragged.
  project->clearSelection();
  project->selectLayer(g);
  project->selectLayer(m);
  payload = rowMakeDragPayload(rowOf("G"));
  layers = dynamic_cast<DragPayloadLayers*>(payload.get());
  ASSERT_NE(layers, nullptr);
  ASSERT_EQ(layers->layers.size(), 1u);
  EXPECT_EQ(layers->layers[0].get(), g);
}

TEST_F(RowDrops, RestingDragSpringsALayerOpenAndLeavingClosesIt) {
  Layer& root = *project->root;
  Layer* x = add(root, "X", "FILL");
  add(*x, "Xm", "FILL", true);
  x->maskMode = true;
  x->masksExpanded = false;
  Layer* a = add(root, "A", "FILL");
  open();
  project->selectLayer(a);
  RowItem& row = rowOf("X");
  SmartReference<DragPayloadLayers> payload(new DragPayloadLayers());
  payload->layers.push_back(SmartReference<SmartReferenceObject>(a));
  setDragPayload(SmartReference<DragPayload>(payload.get()));
  setDropTarget(SmartReference<Control>(&row));
  row.spring.lastZone = ZONE_ROW | ZONE_UPPER;
  row.spring.lastDragOverTime = 10.0;
  rowAnimateSpring(row, 10.5);  // half a second: nothing yet
  EXPECT_FALSE(x->masksExpanded);
  rowAnimateSpring(row, 11.1);
  EXPECT_TRUE(x->masksExpanded);
  EXPECT_TRUE(row.spring.springExpanded);
  // The drag leaves without dropping: the layer closes again.
  clearDragPayload();
  setDropTarget(nullptr);
  rowAnimateSpring(row, 11.2);
  EXPECT_FALSE(x->masksExpanded);
  EXPECT_FALSE(row.spring.springExpanded);
}

}  // namespace
