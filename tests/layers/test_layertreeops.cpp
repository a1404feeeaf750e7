// The Layers window's questions over a project's tree: row numbers, the menu checks, the
// channel being edited and its caption, the effect being edited and spatial adjustments above.
#include <gtest/gtest.h>

#include "cpr/render.h"
#include "gpufixture.h"

#include "core/actionnames.h"
#include "core/eventqueue.h"
#include "layers/constanteffectstandin.h"
#include "layers/layerprojectevents.h"
#include "layers/layer.h"
#include "layers/layerproject.h"
#include "layers/layertreeops.h"
#include "layers/paintlayercontent.h"
#include "layers/layerrenderpass.h"
#include "resource/resource.h"

using namespace orvo;

namespace {

// A null tag leaves the layer without a content effect, which is how the tests make a group.
// Inserting before nullptr appends, so layers end up in the parent's list in the order of the
// calls.
SmartReference<Layer> add(Layer& r_parent, const char* p_name, const char* p_tag, bool p_asMask = false) {
  SmartReference<Layer> layer(new Layer());
  layer->name = p_name;
  if (p_tag) layer->setContentEffect(createEffect(effectTag(p_tag), layer.get()));
  if (p_asMask) {
    // The base effect is created with the first mask only; a second mask on the same parent must
    // not replace it, since tests compare against its pointer.
    if (!r_parent.maskBaseEffect) r_parent.setMaskBaseEffect(createEffect(effectTag("BASE"), &r_parent));
    r_parent.insertMask(layer, nullptr);
  } else {
    r_parent.insertChild(layer, nullptr);
  }
  return layer;
}

// An adjustment that samples neighbours, as a blur would.
class BlurLike : public ConstantEffectStandIn {
 public:
  BlurLike() : ConstantEffectStandIn(effectTag("BLUR")) {}
  bool isAdjustment() const override { return true; }
  // This answer is what makes the effect count as spatial; isPointwiseAdjustment is expected to be
  // false for it.
  bool isNeighbourhoodFilter() const override { return true; }
};

// Scoped current project. Declare it after the project's own reference, so that it is destroyed
// first and the global pointer is cleared while the project still exists.
struct Current {
  explicit Current(LayerProject* p_project) { setCurrentProject(p_project); }
  ~Current() { setCurrentProject(nullptr); }
};

}  // namespace

// A current project composites on the shared device; its GPU objects go before the device.
class LayerTreeOpsGpu : public cprtest::GpuTest {
 protected:
  // Output and shader are unbound before the layer pass and the resources are released, and the
  // base class goes last because the releases still need its device.
  void TearDown() override {
    cpr::Render::setOutput(nullptr);
    cpr::Render::setShader(nullptr);
    releaseLayerPassResources();
    releaseAllResources();
    GpuTest::TearDown();
  }
};

// Rows count depth first from the root at 0: A is 1, G is 2 and B, inside G, is 3. Once A is in
// mask mode its mask M takes row 2, pushing G to 3 and B to 4.
TEST(LayerTreeOps, RowsFollowTheWindowsWalk) {
  SmartReference<LayerProject> project(new LayerProject());
  Layer& root = *project->root;
  SmartReference<Layer> a = add(root, "A", "FILL");
  SmartReference<Layer> m = add(*a, "M", "FILL", true);
  SmartReference<Layer> g = add(root, "G", nullptr);
  SmartReference<Layer> b = add(*g, "B", "FILL");
  EXPECT_EQ(layerRowIndex(&root), 0);
  EXPECT_EQ(layerRowIndex(a.get()), 1);
  EXPECT_EQ(layerRowIndex(m.get()), -1) << "a mask of a layer not in mask mode has no row";
  EXPECT_EQ(layerRowIndex(g.get()), 2);
  EXPECT_EQ(layerRowIndex(b.get()), 3);
  EXPECT_EQ(layerRowIndex(nullptr), -1);
  a->maskMode = true;
  EXPECT_EQ(layerRowIndex(m.get()), 2);
  EXPECT_EQ(layerRowIndex(b.get()), 4);
  for (int row = 1; row <= 4; ++row) {
    Layer* found = nullptr;
    // The layer passed in only identifies the tree: rows are counted from the root even though B
    // sits at the bottom. ASSERT stops the loop before found could be used as null.
    ASSERT_TRUE(layerAtRow(row, b.get(), found)) << row;
    EXPECT_EQ(layerRowIndex(found), row);
  }
  Layer* none = nullptr;
  EXPECT_FALSE(layerAtRow(-1, a.get(), none));
  // With M shown the rows run from 0 to 4, so 5 is the first one past the end.
  EXPECT_FALSE(layerAtRow(5, a.get(), none));
  // The search reaches below direct children: B is a grandchild of the root, and M hangs in A's
  // mask list rather than among its children.
  EXPECT_EQ(root.findByUID(b->uid), b.get());
  EXPECT_EQ(root.findByUID(m->uid), m.get());
  EXPECT_EQ(root.findByUID(0xdeadbeef), nullptr);
}

TEST(LayerTreeOps, MenuChecks) {
  SmartReference<LayerProject> project(new LayerProject());
  Layer& root = *project->root;
  SmartReference<Layer> paint = add(root, "Paint", "PINT");
  SmartReference<Layer> fill = add(root, "Fill", "FILL");
  SmartReference<Layer> one = add(*fill, "One", "PINT", true);
  SmartReference<Layer> g = add(root, "G", nullptr);
  SmartReference<Layer> inG = add(*g, "InG", "FILL");
  struct Case {
    std::vector<Layer*> selection;
    bool rasterize, withChildren, merge, mask;
  };
  // The four flags follow the field order: rasterize, withChildren, merge, mask. For Fill the
  // layer itself can be rasterized, while the mask check stays false because a single paint mask
  // is already in that form.
  const Case cases[] = {
      {{paint.get()}, false, false, false, false},     // a lone paint layer
      {{fill.get()}, true, true, false, false},        // one paint mask: nothing to rasterize
      {{g.get()}, false, true, false, false},          // a group
      {{paint.get(), fill.get()}, false, false, true, false},
      {{paint.get(), inG.get()}, false, false, false, false},  // different parents
      {{}, false, false, false, false},
  };
  for (const Case& c : cases) {
    // selectLayer adds to the selection, so without clearing, each case would also contain the
    // layers of the one before.
    project->clearSelection();
    for (Layer* layer : c.selection) project->selectLayer(layer);
    // The empty case needs its own label, because front() on an empty vector is undefined.
    const std::string what = c.selection.empty() ? "none" : c.selection.front()->name;
    EXPECT_EQ(canRasterizeSelection(project.get()), c.rasterize) << what;
    EXPECT_EQ(canRasterizeWithChildren(project.get()), c.withChildren) << what;
    EXPECT_EQ(canMergeSelection(project.get()), c.merge) << what;
    EXPECT_EQ(canRasterizeMask(project.get()), c.mask) << what;
  }
  // A paint layer with children may rasterize them; two paint masks can be merged.
  add(*paint, "Child", "FILL");
  // The second mask is what turns canRasterizeMask for Fill from false in the table to true below.
  add(*fill, "Two", "PINT", true);
  project->clearSelection();
  project->selectLayer(paint.get());
  EXPECT_TRUE(canRasterizeWithChildren(project.get()));
  project->clearSelection();
  project->selectLayer(fill.get());
  EXPECT_TRUE(canRasterizeMask(project.get()));
  EXPECT_FALSE(canRasterizeSelection(nullptr));
}

TEST_F(LayerTreeOpsGpu, EditedChannelCaptionAndEffect) {
  // No project is current yet, so these three calls pin the fallbacks: a fixed caption, -1 passed
  // through and a null effect.
  EXPECT_EQ(channelCaption(2), "No Project Selected");
  EXPECT_EQ(resolveEditChannel(-1), -1);
  EXPECT_EQ(currentProjectEffect(), nullptr);
  SmartReference<LayerProject> project(new LayerProject());
  project->enableChannel(5);
  project->enableChannel(1);
  Current current(project.get());
  EXPECT_EQ(channelCaption(0), "Mask") << "Mask reads its name though it is not enabled";
  EXPECT_EQ(channelCaption(5), "Roughness");
  // Channel 2 exists but was not enabled, and 24, 40 and -1 name no enabled channel either; all of
  // them share the generic caption instead of failing.
  EXPECT_EQ(channelCaption(2), "Current Map");
  EXPECT_EQ(channelCaption(24), "Current Map");
  EXPECT_EQ(channelCaption(40), "Current Map");
  EXPECT_EQ(channelCaption(-1), "Current Map");
  // An explicit channel is returned as given, even one that is not enabled; only -1 asks for the
  // channel to be worked out from the selected layer.
  EXPECT_EQ(resolveEditChannel(7), 7);
  SmartReference<Layer> fill = add(*project->root, "Fill", "FILL");
  SmartReference<Layer> mask = add(*fill, "M", "PINT", true);
  project->selectLayer(fill.get());
  EXPECT_EQ(currentProjectEffect(), fill->contentEffect.get());
  // The as... helpers return the same effect when its kind matches and null otherwise, so they
  // double as type checks.
  EXPECT_EQ(asFillEffect(currentProjectEffect()), fill->contentEffect.get());
  EXPECT_EQ(asPaintEffect(currentProjectEffect()), nullptr);
  fill->maskMode = true;
  // Mask mode alone switches the edited effect from the layer's content to its mask base; the
  // selection has not changed.
  EXPECT_EQ(currentProjectEffect(), fill->maskBaseEffect.get());
  EXPECT_EQ(resolveEditChannel(-1), 0) << "a layer in mask mode edits the Mask";
  EXPECT_TRUE(isMaskEffect(fill->maskBaseEffect.get()));
  EXPECT_TRUE(isMaskEffect(mask->contentEffect.get()));
  EXPECT_FALSE(isMaskEffect(fill->contentEffect.get()));
  EXPECT_NE(asPaintEffect(mask->contentEffect.get()), nullptr);
  EXPECT_FALSE(isEffectHidden(mask->contentEffect.get()));
  // Only the host layer is hidden here. The mask's own flag is untouched, so the check must look
  // up through the layer that owns the mask.
  fill->visible = false;
  EXPECT_TRUE(isEffectHidden(mask->contentEffect.get()));
}

TEST(LayerTreeOps, SpatialAdjustmentsAboveALayer) {
  SmartReference<LayerProject> project(new LayerProject());
  Layer& root = *project->root;
  SmartReference<Layer> g = add(root, "G", nullptr);
  SmartReference<Layer> low = add(*g, "Low", "FILL");
  // Builds the layer by hand because add() creates effects from a tag, while this one needs the
  // local class.
  auto blur = [](Layer& r_parent, const char* p_name) {
    SmartReference<Layer> layer(new Layer());
    layer->name = p_name;
    SmartReference<Effect> effect(new BlurLike());
    layer->setContentEffect(effect);
    r_parent.insertChild(layer, nullptr);
    return layer;
  };
  SmartReference<Layer> below = blur(root, "Below");  // after G in the root: above it
  SmartReference<Layer> inside = blur(*g, "Inside");
  SmartReference<Layer> hidden = blur(*g, "Hidden");
  hidden->visible = false;
  add(*g, "Fill", "FILL");
  // The result starts with Low's own siblings and then moves out to those of its parent G, hence
  // Inside before Below. Hidden is skipped as invisible, and the later Fill because it is no
  // adjustment.
  const std::vector<Layer*> found = spatialAdjustmentsAbove(low.get());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], inside.get());
  EXPECT_EQ(found[1], below.get());
  EXPECT_TRUE(spatialAdjustmentsAbove(below.get()).empty());
  EXPECT_FALSE(isPointwiseAdjustment(inside->contentEffect.get()));
}

namespace {
// The observer is a plain function that carries no state, so what it saw is kept in globals.
LayerProject* g_selectedSeen = nullptr;
int g_selectedCalls = 0;
void seeSelected(LayerProject* p_project) {
  g_selectedSeen = p_project;
  ++g_selectedCalls;
}
}  // namespace

// A project becoming current asks itself to update (project switched) and tells the observers.
TEST_F(LayerTreeOpsGpu, ProjectSelectedRequestsAnUpdateAndTellsObservers) {
  // Empties the queue first, so that the event taken below is the one caused by the switch.
  discardEvents();
  addLayerProjectSelectedObserver(&seeSelected);
  addLayerProjectSelectedObserver(&seeSelected);  // once only
  SmartReference<LayerProject> project(new LayerProject());
  setCurrentProject(project.get());
  EXPECT_EQ(g_selectedSeen, project.get());
  EXPECT_EQ(g_selectedCalls, 1);
  SmartReference<Event> event = takeEvent();
  auto* request = dynamic_cast<EventLayerProjectRequest*>(event.get());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->project, project.get());
  EXPECT_TRUE(request->projectSwitched);
  EXPECT_FALSE(request->fullRecomposite || request->relinkMaterials || request->refreshLinkedMeshes || request->resetMasks);
  setCurrentProject(project.get());
  EXPECT_EQ(g_selectedCalls, 1) << "no change, no call";
  setCurrentProject(nullptr);
  discardEvents();
}

// With every map of the project turned off a merged or rasterized layer would hold nothing: both
// are refused before anything moves, the layers keep their content and no step is named. A mask
// still rasterizes its Mask channel.
TEST(LayerTreeOps, MergeAndRasterizeRefusedWithNoMapEnabled) {
  SmartReference<LayerProject> project(new LayerProject());
  // Bits 1 to 23 must be clear for the refusal to apply; bit 0, the Mask channel, is left out of
  // the test.
  ASSERT_EQ(project->channelMask & 0xfffffeu, 0u);
  Layer& root = *project->root;
  SmartReference<Layer> a = add(root, "A", "FILL");
  SmartReference<Layer> b = add(root, "B", "FILL");
  SmartReference<Layer> m = add(*a, "M", "PINT", true);
  Effect* fillA = a->contentEffect.get();
  // Takes away any name left by earlier work; otherwise the empty name expected below would prove
  // nothing about the refused steps.
  takePendingActionName();
  project->selectLayer(b.get());
  project->selectLayer(a.get());
  EXPECT_FALSE(mergeSelectedLayers(*project));
  EXPECT_FALSE(project->rasterizeLayer(a.get(), true));
  EXPECT_EQ(pendingActionName(), "");
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].get(), a.get());
  EXPECT_EQ(root.children[1].get(), b.get());
  EXPECT_EQ(a->contentEffect.get(), fillA);
  // A mask layer yields bit 0 whatever the project's maps are, while an ordinary layer follows the
  // project's mask: with only channel 2 on, A gives 1 << 2, which is 4.
  EXPECT_EQ(project->rasterizeChannels(*m), 1u);
  project->channelMask = 1u << 2;
  EXPECT_EQ(project->rasterizeChannels(*a), 1u << 2);
}
