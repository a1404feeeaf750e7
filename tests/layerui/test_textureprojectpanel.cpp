// The texture-project panel built headless: the six drawers and their kept open states, the
// project settings handlers, the Map Settings window, linked-material names, the input-map and
// project-map lists, and the export settings with the output maps written to a folder.
#include <gtest/gtest.h>
#include <tuple>
#include <utility>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/eventqueue.h"
#include "core/filesystem.h"
#include "core/memorystream.h"
#include "gui/autowindow.h"
#include "gui/button.h"
#include "gui/dragpayloadfiles.h"
#include "gui/drawer.h"
#include "gui/listbox.h"
#include "gui/menubutton.h"
#include "gui/sizeeditor.h"
#include "gui/slider.h"
#include "gui/text.h"
#include "gui/textbox.h"
#include "gui/windowstack.h"
#include "image/image.h"
#include "imagefile/imagefile.h"
#include "layers/inputmap.h"
#include "layers/layerproject.h"
#include "layers/outputmapdef.h"
#include "layers/outputmappreview.h"
#include "layers/paintersceneobject.h"
#include "layerui/channelwindow.h"
#include "layerui/layoutwindow.h"
#include "layerui/mapsettingswindow.h"
#include "layerui/textureprojectpanel.h"
#include "resource/resource.h"
#include "scene/scene.h"
#include "viewport/standardguides.h"
#include "viewport/vpguidetexturepreview.h"

using namespace orvo;

// Drives the panel through its free functions and the controls found in its window, then checks
// what reached the object's project: its map options, its export preset and its pending update.
// The fixture gives each test a fresh scene, object and window, and place() fills that window. The
// current project, the edit copies, the drawer states and the Map Settings window are reached
// without naming an object, so they are shared by whatever panels exist. A test therefore places a
// panel before it uses them, and undoes by hand what TearDown does not know about.
class TextureProjectPanelTest : public ::testing::Test {
 protected:
  // Events are thrown away first so that nothing queued by an earlier test is left to reach this
  // one's objects. The panel is installed before any object exists, and the tests place it only
  // after that.
  void SetUp() override {
    discardEvents();
    installTextureProjectPanel();
    scene = SmartReference<Scene>(new Scene(true));
    // The second argument decides whether the object has a project: true here, so project() can be
    // used at once, and false in the test that runs the handlers without one.
    object = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
    object->name = "Helmet";
    object->uid = scene->newUid();
    // The scene takes a reference to the base type, so a new one is made from the raw pointer. The
    // fixture's own reference and the scene's then both hold the object, which needs the count to
    // live in the object itself.
    scene->addObject(SmartReference<SceneObject>(object.get()));
    panel = SmartReference<AutoWindow>(new AutoWindow());
  }
  // Deselection runs while the window, object and scene are all still there, because it takes the
  // panel down. The current project is cleared separately, since a test may have made another
  // object's project current. Pending updates are cancelled before the object goes, and the three
  // references are dropped in the reverse order of their creation.
  void TearDown() override {
    object->setSelected(false);
    setCurrentProject(nullptr);
    if (object->project()) object->project()->cancelUpdates();
    panel = nullptr;
    object = nullptr;
    scene = nullptr;
    discardEvents();
  }
  // The window is emptied first, so a second call in the same test starts with no controls from
  // the first. Pointers taken from the earlier controls should not be used after it.
  void place() {
    panel->clear();
    placeTextureProjectPanel(*object, *panel);
  }
  // Looks at the window's direct items only, so a drawer nested inside another would not be
  // listed. The titles keep the order of the items, which lets a test check the order as well as
  // the names.
  std::vector<std::string> drawerTitles() const {
    std::vector<std::string> titles;
    for (const SmartReference<Control>& item : panel->items)
      if (item && item->typeCode() == Drawer::kTypeCode) titles.push_back(item->getText());
    return titles;
  }
  // Returns the first direct drawer whose title matches exactly, or null. The tests use the result
  // without a check, so a changed title has to be changed here in the callers too. The type code
  // is compared before the cast, which has no check of its own.
  Drawer* drawer(const char* p_title) const {
    for (const SmartReference<Control>& item : panel->items)
      if (item && item->typeCode() == Drawer::kTypeCode && std::string(item->getText()) == p_title)
        return static_cast<Drawer*>(item.get());
    return nullptr;
  }
  // Copies the pending request before cancelling it, since the cancel would otherwise wipe what
  // the test wants to see. Leaving nothing pending means the next call shows just what the next
  // handler filed, not a merge with the earlier one. The object must have a project.
  LayerProject::UpdateRequest takeRequest() {
    LayerProject::UpdateRequest request = object->project()->pendingUpdate;
    object->project()->cancelUpdates();
    return request;
  }

  SmartReference<Scene> scene;
  SmartReference<PainterSceneObject> object;
  SmartReference<AutoWindow> panel;
};

namespace {

// Reads the first menu button among the direct items and ignores later ones. Content without such
// a button gives an empty list, so a comparison with expected labels then fails instead of
// crashing.
std::vector<std::string> menuLabels(const AutoWindow& p_content) {
  for (const SmartReference<Control>& item : p_content.items)
    if (item && item->typeCode() == MenuButton::kTypeCode) {
      std::vector<std::string> labels;
      for (const auto& entry : static_cast<MenuButton&>(*item).menu->items) labels.push_back(entry->label);
      return labels;
    }
  return {};
}

}  // namespace

TEST_F(TextureProjectPanelTest, SixDrawersInOrderWithOpenStatesKeptAcrossObjects) {
  place();
  EXPECT_EQ(drawerTitles(), (std::vector<std::string>{"Project Settings", "Linked Materials", "Input Maps",
                                                      "Project Maps", "Export Settings", "Output Maps"}));
  EXPECT_EQ(currentProject(), object->project());
  drawer("Input Maps")->setOpen(false);
  // Deselecting drops both the current project and the panel kept for the object, so the place()
  // below has to build new drawers. A closed drawer after that can only come from state held
  // outside the controls.
  object->setSelected(false);
  EXPECT_EQ(currentProject(), nullptr);
  EXPECT_EQ(textureProjectPanel(*object), nullptr);
  place();
  EXPECT_FALSE(drawer("Input Maps")->isOpen());
  EXPECT_TRUE(drawer("Linked Materials")->isOpen());
  // The open state outlives the panel and the object, so it is put back here. Otherwise a later
  // test in the same process would begin with this drawer closed.
  drawer("Input Maps")->setOpen(true);
  EXPECT_TRUE(textureProjectDrawerOpen(DRAWER_INPUT_MAPS));
}

TEST_F(TextureProjectPanelTest, PaddingRangeFollowsTheProjectSizeWithoutARebuild) {
  // The rows fit the larger side divided by 64, rounded down, and never less than 4. For 8192 by
  // 2048 that is 8192 / 64 = 128; 300 gives 4.69 and so 4; 255 gives 3 and is raised to 4.
  const struct {
    int32_t width, height;
    int range;
  } cases[] = {{4096, 4096, 64}, {300, 200, 4}, {512, 512, 8}, {8192, 2048, 128}, {255, 100, 4}};
  for (const auto& c : cases) EXPECT_EQ(paddingRangeFor(c.width, c.height), c.range) << c.width << "x" << c.height;
  // Written straight into the options before the panel is placed, so the slider is built for 4096
  // and starts with a maximum of 64 whatever size a new project has.
  object->project()->mapOptions.projectWidth = object->project()->mapOptions.projectHeight = 4096;
  place();
  Slider* padding = textureProjectPanel(*object)->padding.get();
  EXPECT_EQ(padding->maximum(), 64.0f);
  resizeProject(*object, 8192, 2048);
  EXPECT_EQ(object->project()->mapOptions.projectWidth, 8192);
  // The same pointer as before the resize shows that the slider was adjusted in place. A rebuild
  // would put a different control here and leave the one held by the test out of use.
  EXPECT_EQ(textureProjectPanel(*object)->padding.get(), padding);
  EXPECT_EQ(padding->maximum(), 128.0f);
}

TEST_F(TextureProjectPanelTest, ProjectSettingsHandlersQueueTheirUpdates) {
  place();
  // Drops whatever building the panel may have queued, so the request read next comes from the
  // handler under test.
  object->project()->cancelUpdates();
  setViewportResolution(*object, 4);
  EXPECT_EQ(object->project()->mapOptions.viewportUndersample, 4);
  LayerProject::UpdateRequest request = takeRequest();
  // The rebuilt channel buffers file their own, larger request; the handler's flags join it.
  EXPECT_EQ(request.flags & 48u, 48u);
  // The undersample divides the size of the working buffers but leaves the project size alone:
  // with a 4096 wide project and a value of 4, the buffer of channel 2 is 1024 wide.
  EXPECT_EQ(object->project()->channelBufferDesc(2, 0).width, object->project()->mapOptions.projectWidth / 4);
  uint64_t shown = 0;
  ASSERT_TRUE(textureProjectPanel(*object)->viewportResolution->selectedValue(&shown));
  EXPECT_EQ(shown, 4u);
  setViewportResolution(*object, 3);  // not a divisor: nothing changes
  EXPECT_EQ(object->project()->mapOptions.viewportUndersample, 4);

  // The padding is first set directly to 8, without a handler, so that 9 is a real change no
  // matter what a new project starts with.
  object->project()->mapOptions.paddingSize = 8;
  setPaddingSize(*object, 9);
  EXPECT_EQ(object->project()->mapOptions.paddingSize, 9);
  EXPECT_EQ(takeRequest().reason, "UV Padding Changed");

  setViewportQuality(*object, 1);
  EXPECT_EQ(takeRequest().reason, "Live compositor switched");
}

TEST_F(TextureProjectPanelTest, WithoutAProjectEveryHandlerDoesNothing) {
  // This object is not added to the scene and has no project. Most of the calls below carry no
  // expectation: the test passes if each returns without touching the project that is not there.
  SmartReference<PainterSceneObject> empty(new PainterSceneObject(scene.get(), false));
  panel->clear();
  placeTextureProjectPanel(*empty, *panel);
  EXPECT_EQ(drawerTitles().size(), 6u);
  EXPECT_FALSE(textureProjectPanel(*empty)->viewportResolution->isEnabled());
  setViewportResolution(*empty, 4);
  setPaddingSize(*empty, 3);
  resizeProject(*empty, 64, 64);
  addProjectMap(*empty, 3);
  removeProjectMap(*empty, 2);
  clearInputMapFromPanel(*empty, 2);
  EXPECT_FALSE(exportAllOutputMaps(*empty));
  // TearDown looks after the fixture's object only, so the panel placed for this local one is
  // cleared here, before the object and its reference go out of scope.
  clearTextureProjectPanels(*empty);
}

TEST(MapSettings, OfferedFormatsPerChannel) {
  // Covers channels that share a list, such as 1 and 16, one that is offered all eight codes, and
  // channel 24, which is offered none. The comparison is of whole vectors, so the order of the
  // codes counts too.
  const struct {
    int channel;
    std::vector<int> codes;
  } cases[] = {
      {1, {1, 3}},          {16, {1, 3}},         {0, {7}},           {12, {7}},
      {21, {1, 3, 5, 7}},   {5, {5, 7}},          {2, {0, 1, 2, 3, 4, 5, 6, 7}},
      {24, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(offeredPixelFormats(c.channel), c.codes) << "channel " << c.channel;
}

TEST_F(TextureProjectPanelTest, MapSettingsConfirmCancelAndBumpWeight) {
  place();
  openMapSettings(*object, 1);
  // One window serves each channel in turn: later openMapSettings calls refill it, and the pointer
  // taken here is used to the end of the test. Controls inside it can come and go, so those are
  // read again through the window.
  MapSettingsWindow* window = mapSettingsWindow();
  EXPECT_STREQ(window->getText(), "Normal Map Settings");
  const auto& formats = window->formatList->menu()->items;
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0]->label, "RGB 8-bit (Linear)");
  EXPECT_EQ(formats[1]->label, "RGB 16-bit (Linear)");
  const int before = object->project()->mapOptions.formats[1];
  // Picks whichever of the two offered formats the channel does not have, so the test makes a real
  // change without relying on the default. With 3 stored it chooses 1, otherwise 3.
  const int other = before == 3 ? 1 : 3;
  ASSERT_TRUE(window->chooseFormat(other));
  EXPECT_TRUE(window->confirmVisible());
  EXPECT_EQ(object->project()->mapOptions.formats[1], before);  // nothing applied yet
  window->cancel();
  EXPECT_FALSE(window->confirmVisible());
  uint64_t shown = 0;
  ASSERT_TRUE(window->formatList->selectedValue(&shown));
  EXPECT_EQ(int(shown), before);
  // Starts a second pending change after the cancel, to show that going back to the stored format
  // by hand clears it just as cancel() did.
  window->chooseFormat(other);
  window->chooseFormat(before);  // the current format again hides the row
  EXPECT_FALSE(window->confirmVisible());
  window->chooseFormat(other);
  window->confirm();
  EXPECT_EQ(object->project()->mapOptions.formats[1], other);
  EXPECT_FALSE(window->confirmVisible());

  ProjectMapOptions bump;
  // The options are copied whole and then changed, because setMapOptions takes a complete set.
  // Starting from a blank one would overwrite the format confirmed just above.
  bump.copy(object->project()->mapOptions);
  bump.useBumpAsDetailNormals = true;
  bump.bumpDetailWeight = 50.001f;
  object->project()->setMapOptions(bump);
  openMapSettings(*object, 12);
  // The project stores the weight as the slider value times 100 plus 0.001. Read back, 50.001
  // becomes (50.001 - 0.001) / 100 = 0.5, and the 0.25 set below is stored as 25.001.
  EXPECT_NEAR(window->bumpWeight, 0.5f, 1e-5f);
  ASSERT_NE(window->bumpWeightSlider, nullptr);
  // Does by hand what moving the slider leads to: the value goes into the window's own field
  // first, and the callback then carries it to the project. Calling them the other way round would
  // apply the old weight.
  window->bumpWeight = 0.25f;
  window->applyCallback();
  EXPECT_NEAR(object->project()->mapOptions.bumpDetailWeight, 25.001f, 1e-4f);
  // A weight typed past either end of the slider takes that end, and the box shows it.
  ASSERT_NE(window->bumpWeightBox, nullptr);
  // Typed 5 is held to 1, which is stored as 100.001, and typed -2 is held to 0, stored as 0.001.
  // The stored number also picks the text expected in the box, as just the upper end is above 1.
  for (const auto& typed : {std::make_pair("5", 100.001f), std::make_pair("-2", 0.001f)}) {
    window->bumpWeightBox->setText(typed.first);
    window->bumpWeightBox->commit();
    EXPECT_NEAR(object->project()->mapOptions.bumpDetailWeight, typed.second, 1e-4f) << typed.first;
    EXPECT_EQ(window->bumpWeightBox->shownText(), typed.second > 1.0f ? "1.0" : "0.0") << typed.first;
  }
  openMapSettings(*object, 2);  // another channel: the bump controls are gone
  EXPECT_EQ(window->bumpWeightSlider, nullptr);
  object->setSelected(false);  // deselection empties the apply callback
  EXPECT_FALSE(bool(window->applyCallback));
}

TEST_F(TextureProjectPanelTest, MapSettingsTabFollowsTheChannel) {
  place();
  MapSettingsWindow* window = mapSettingsWindow();
  SmartReference<WindowStack> stack(new WindowStack);
  openMapSettings(*object, 1);
  // The window goes into the stack while it is set up for channel 1, so the label checked below
  // can only be right if opening channel 6 also renames an existing tab.
  ASSERT_TRUE(stack->addWindow(SmartReference<Window>(window)));
  openMapSettings(*object, 6);
  EXPECT_EQ(stack->tabLabel("paintmapoptions"), "Metalness Map Settings");
  // The stack is local but the window is shared, so the window is taken out before the stack is
  // destroyed and later tests find it free.
  stack->releaseWindow(window);
}

TEST_F(TextureProjectPanelTest, MapSettingsShowAFormatTheChannelIsNotOffered) {
  // A plugin stored Normal as 8-bit sRGB grey, which the list does not offer for Normal.
  ProjectMapOptions gray;
  gray.copy(object->project()->mapOptions);
  gray.formats[1] = 4;
  object->project()->setMapOptions(gray);
  place();
  openMapSettings(*object, 1);
  MapSettingsWindow* window = mapSettingsWindow();
  // The stored format comes after the two offered ones. It has to be in the list for as long as
  // the project holds it, or the list would have no entry to select for the channel's current
  // value.
  std::vector<std::string> labels;
  for (const auto& item : window->formatList->menu()->items) labels.push_back(item->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"RGB 8-bit (Linear)", "RGB 16-bit (Linear)", "Grayscale 8-bit (sRGB)"}));
  uint64_t shown = 0;
  ASSERT_TRUE(window->formatList->selectedValue(&shown));
  EXPECT_EQ(shown, 4u);
  EXPECT_FALSE(window->confirmVisible());
  window->chooseFormat(3);
  window->cancel();  // back to the format the channel has
  ASSERT_TRUE(window->formatList->selectedValue(&shown));
  EXPECT_EQ(shown, 4u);
  EXPECT_EQ(object->project()->mapOptions.formats[1], 4);
  window->chooseFormat(3);
  window->confirm();
  EXPECT_EQ(object->project()->mapOptions.formats[1], 3);
  openMapSettings(*object, 1);  // once changed, only the offered formats are left
  EXPECT_EQ(window->formatList->menu()->items.size(), 2u);
}

TEST_F(TextureProjectPanelTest, MapSettingsFollowFormatsAPluginSetAfterThePanelWasPlaced) {
  place();
  LayerProject& project = *object->project();
  // As setProjectMapFormat does: Normal to 16-bit, Base Color to 16-bit grey, the panel left placed.
  const int normal = project.mapOptions.formats[1] == 3 ? 1 : 3;
  const int base = project.mapOptions.formats[2] == 6 ? 7 : 6;
  ProjectMapOptions plugin;
  plugin.copy(project.mapOptions);
  plugin.formats[1] = normal;
  plugin.formats[2] = base;
  project.setMapOptions(plugin);
  ASSERT_EQ(project.mapOptions.formats[1], normal);
  ASSERT_EQ(project.mapOptions.formats[2], base);

  openMapSettings(*object, 1);
  MapSettingsWindow* window = mapSettingsWindow();
  uint64_t shown = 0;
  ASSERT_TRUE(window->formatList->selectedValue(&shown));
  EXPECT_EQ(int(shown), normal);
  EXPECT_EQ(window->currentFormat, normal);

  // A change in a window opened before the plugin ran keeps the other channels' new formats.
  openMapSettings(*object, 12);
  plugin.copy(project.mapOptions);
  // Channel 2 is switched between 6 and 7 while the window is open for channel 12. If applying the
  // bump weight wrote back the options the window was opened with, the old format would return and
  // the check below would fail.
  plugin.formats[2] = base == 6 ? 7 : 6;
  project.setMapOptions(plugin);
  window->bumpWeight = 0.25f;
  window->applyCallback();
  EXPECT_EQ(project.mapOptions.formats[1], normal);
  EXPECT_EQ(project.mapOptions.formats[2], plugin.formats[2]);
  EXPECT_NEAR(project.mapOptions.bumpDetailWeight, 25.001f, 1e-4f);

  // The panel's own edits (tangent orientation, resize) write the project's formats as they are.
  plugin.copy(project.mapOptions);
  // Each handler gets its own outside change just before it runs: channel 2 before the
  // orientation, channel 1 before the resize. One shared change would not tell which of the two
  // had pushed back old formats.
  plugin.formats[2] = base;
  project.setMapOptions(plugin);
  setTangentOrientation(*object, 1);
  EXPECT_EQ(project.mapOptions.tangentHandedness, 1);
  EXPECT_EQ(project.mapOptions.formats[2], base);
  plugin.copy(project.mapOptions);
  plugin.formats[1] = normal == 3 ? 1 : 3;
  project.setMapOptions(plugin);
  resizeProject(*object, 256, 256);
  EXPECT_EQ(project.mapOptions.projectWidth, 256);
  EXPECT_EQ(project.mapOptions.formats[1], plugin.formats[1]);
  EXPECT_EQ(project.mapOptions.formats[2], base);
}

TEST(LinkedMaterials, NewNamesSkipCachedResources) {
  // The suffix adds nine characters. A name of 229 gives 238 and is kept, while one of 230 would
  // give 239, so the whole name is replaced by the fallback instead of being cut short.
  EXPECT_EQ(newLinkedMaterialName("Helmet"), "Helmet Material");
  EXPECT_EQ(newLinkedMaterialName(std::string(230, 'x')), "Paint Material");
  EXPECT_EQ(newLinkedMaterialName(std::string(229, 'x')), std::string(229, 'x') + " Material");
}

TEST_F(TextureProjectPanelTest, InputMapRowsAndAddMenuInDisplayOrder) {
  // All maps are hidden first, so the result depends on the four slots shown next and not on what
  // a new project starts with.
  for (InputMap& map : object->project()->inputMaps) map.shown = false;
  for (int slot : {0, 2, 4, 15}) object->project()->inputMaps[slot].shown = true;
  std::vector<int> used, free;
  classifyInputMaps(*object, used, free);
  EXPECT_EQ(used, (std::vector<int>{2, 15, 0, 4}));  // Normal, Material ID, AO, Thickness
  // Hidden again before the panel is built, so that none of the four counts as used and the menu
  // below can be compared with the complete list.
  for (int slot : {0, 2, 4, 15}) object->project()->inputMaps[slot].shown = false;
  place();
  const std::vector<std::string> menu = menuLabels(*drawer("Input Maps")->getContent());
  const std::vector<std::string> want = {
      "Curvature", "Normal", "Normal Object", "", "Group ID", "Material ID", "Object ID", "UV Island", "",
      "AO", "Cavity", "Custom", "Fuzz", "Glint", "Glint Roughness", "Refraction Depth", "Sheen", "Sheen Roughness",
      "Thickness", "Transmission Mask", "", "Albedo", "Bump", "Emissive", "Gloss", "Height", "Metalness",
      "Roughness", "Specular", "Transparency"};
  EXPECT_EQ(menu, want);
}

TEST(InputMaps, DroppedFilesAreCheckedByNameAndContent) {
  const std::string folder = ::testing::TempDir() + "kv_inputmaps/";
  createDirectories(folder.c_str());
  ImageDesc desc;
  desc.width = desc.height = 4;
  ImageHandle image(new Image(desc));
  // The upper-case extension is deliberate: the file must be accepted, so the name check may not
  // depend on case.
  ASSERT_TRUE(saveImageFile(image, (folder + "scan.JPG").c_str(), nullptr));
  // Each stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the checks read it. This file has an acceptable name but no image in it, so it gets
  // past the name check and is refused for its content.
  std::ofstream(folder + "x.png") << "not an image\n";
  std::ofstream(folder + "scan") << "x";
  std::ofstream(folder + "model.fbx") << "x";
  std::string error;
  EXPECT_TRUE(acceptInputMapFile(folder + "scan.JPG", &error)) << error;
  EXPECT_FALSE(acceptInputMapFile(folder + "scan", &error));
  EXPECT_FALSE(acceptInputMapFile(folder + "model.fbx", &error));
  EXPECT_FALSE(acceptInputMapFile(folder + "x.png", &error));
  EXPECT_EQ(error, "cannot use image " + folder + "x.png");
}

TEST_F(TextureProjectPanelTest, AddNewTakesOnlyDroppedFilesItCanUse) {
  const std::string folder = ::testing::TempDir() + "kv_inputdrops/";
  createDirectories(folder.c_str());
  ImageDesc desc;
  desc.width = desc.height = 4;
  ASSERT_TRUE(saveImageFile(ImageHandle(new Image(desc)), (folder + "scan.png").c_str(), nullptr));
  std::ofstream(folder + "model.fbx") << "x";
  std::ofstream(folder + "x.png") << "not an image\n";
  place();
  MenuButton* add = nullptr;
  for (const SmartReference<Control>& item : drawer("Input Maps")->getContent()->items)
    if (item && item->typeCode() == MenuButton::kTypeCode) add = static_cast<MenuButton*>(item.get());
  // Stops the test here if the drawer has no menu button, since the loop below calls through the
  // pointer.
  ASSERT_NE(add, nullptr);
  const struct {
    const char* file;
    bool taken;
  } drops[] = {{"model.fbx", false}, {"x.png", false}, {"scan.png", true}};
  for (const auto& d : drops) {
    // Each file gets a payload of its own, so a refused file cannot affect the next drop. The
    // value drop() returns is what tells a taken file from a refused one.
    SmartReference<DragPayloadFiles> files(new DragPayloadFiles());
    files->files.push_back(folder + d.file);
    EXPECT_EQ(add->drop(0.0f, 0.0f, SmartReference<DragPayload>(files.get())), d.taken) << d.file;
  }
}

TEST_F(TextureProjectPanelTest, InputMapViewportPreviewTogglesTheScenePreview) {
  // The guides have to be in the scene before the search below. The pointer it finds is borrowed
  // from the scene's list and stays usable because the scene keeps the guide.
  addStandardGuides(*scene);
  VPGuideTexturePreview* guide = nullptr;
  for (const SmartReference<VPGuide>& candidate : scene->viewportGuides)
    if (auto* found = dynamic_cast<VPGuideTexturePreview*>(candidate.get())) guide = found;
  ASSERT_NE(guide, nullptr);
  // Placing the panel makes the object's project current, and the preview needs one: the last call
  // in this test, made without it, changes nothing.
  place();
  SmartReference<TextureResource> map(new TextureResource());
  previewInputMapInViewport(map.get(), nullptr);
  ASSERT_EQ(guide->entries().size(), 1u);
  EXPECT_EQ(guide->entries()[0].texture.get(), map.get());
  previewInputMapInViewport(map.get(), nullptr);  // the same preview again: off
  EXPECT_FALSE(guide->isActive());
  setCurrentProject(nullptr);
  previewInputMapInViewport(map.get(), nullptr);  // no current project: nothing
  EXPECT_FALSE(guide->isActive());
}

TEST_F(TextureProjectPanelTest, OnlyThePanelPlacedLastEditsTheSharedCopies) {
  place();
  SmartReference<PainterSceneObject> other(new PainterSceneObject(scene.get(), true));
  other->project()->mapOptions.paddingSize = 3;
  SmartReference<AutoWindow> second(new AutoWindow());
  // Placing the second panel takes over the shared edit copy, which now holds a padding of 3. The
  // first object no longer has a panel although its window still exists.
  placeTextureProjectPanel(*other, *second);
  // The first object's refresh (its project changed while another panel shows) leaves the copy alone.
  EXPECT_EQ(textureProjectPanel(*object), nullptr);
  refreshProjectSettingsGUI(*object);
  EXPECT_EQ(mapOptionsEditCopy().paddingSize, 3);
  clearTextureProjectPanels(*other);
}

TEST_F(TextureProjectPanelTest, ProjectMapsListAndRemovalReachTheOutputCards) {
  LayerProject& project = *object->project();
  // The channel list is rebuilt from empty, and finalized once the last channel is enabled. The
  // channels go in as 2, 1, 5, 6, 7 so that the alphabetical rows expected below cannot simply be
  // the order of enabling.
  project.clearChannelList();
  for (int channel : {2, 1, 5, 6, 7}) project.enableChannel(channel);
  project.finalizeChannelList();
  place();
  std::vector<std::string> rows;
  for (const SmartReference<Control>& item : drawer("Project Maps")->getContent()->items)
    if (item && item->typeCode() == Text::kTypeCode) rows.push_back(item->getText());
  EXPECT_EQ(rows, (std::vector<std::string>{"Albedo", "Ambient Occlusion", "Metalness", "Normal", "Roughness"}));
  const std::vector<std::string> menu = menuLabels(*drawer("Project Maps")->getContent());
  // The comparison below takes the first six entries through iterators, which would run past the
  // end of a shorter menu, so the length is asserted first.
  ASSERT_GE(menu.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(menu.begin(), menu.begin() + 6),
            (std::vector<std::string>{"Bump", "Gloss", "Specular", "Transparency", "", "Cavity"}));
  // Asks for the slot's channels afresh at each call, so the same lambda shows the state before
  // and after the removal. Channel 5 is Roughness.
  auto offersRoughness = [&]() {
    for (int c : outputSlotChannels(*object, OUTPUT_MAP_R_G_B, 1))
      if (c == 5) return true;
    return false;
  };
  EXPECT_TRUE(offersRoughness());
  removeProjectMap(*object, 5);
  EXPECT_FALSE(offersRoughness());
}

TEST_F(TextureProjectPanelTest, ExportPathSizeNewMapsAndAMissingFolder) {
  place();
  const std::string folder = ::testing::TempDir() + "kv_export/";
  createDirectories(folder.c_str());
  setExportPathText(*object, folder + "helmet.png");
  EXPECT_EQ(object->project()->exportBaseName, "helmet");
  EXPECT_EQ(object->project()->exportPath.back(), '/');
  // Both kinds of slash part a path, the extension is dropped, and a path that ends in a slash
  // gives its last folder as the base name.
  const struct {
    const char* typed;
    const char* base;
  } names[] = {{"../x", "x"}, {"a\\b\\c.tga", "c"}, {"out/dir/", "dir"}};
  for (const auto& n : names) {
    setExportPathText(*object, n.typed);
    EXPECT_EQ(object->project()->exportBaseName, n.base) << n.typed;
  }
  // Sizes are held to a range of 8 to 16384: 4 becomes 8, and 20000 and INT32_MAX both become
  // 16384. The limits are applied to the edit copy as well as to the project.
  exportSettingsEditCopy().preset.outputWidth = 4;
  applyExportSettings(*object);
  EXPECT_EQ(object->project()->exportPreset.outputWidth, 8);
  exportSettingsEditCopy().preset.outputWidth = 20000;
  exportSettingsEditCopy().preset.outputHeight = INT32_MAX;
  applyExportSettings(*object);
  EXPECT_EQ(object->project()->exportPreset.outputWidth, 16384) << "the largest map the export makes";
  EXPECT_EQ(object->project()->exportPreset.outputHeight, 16384);
  EXPECT_EQ(exportSettingsEditCopy().preset.outputWidth, 16384) << "the box shows what is used";

  ExportPreset& preset = exportSettingsEditCopy().preset;
  // Leaves maps numbered 1 and 7, so the new one must be 8. Numbering by count would give 3, which
  // shows that the highest number in use is what matters.
  preset.maps.resize(1);
  preset.maps[0].suffix = "_newmap1";
  OutputMapDef seven;
  seven.suffix = "_newmap7";
  preset.maps.push_back(seven);
  addOutputMap(*object);
  EXPECT_EQ(object->project()->exportPreset.maps.back().suffix, "_newmap8");
  EXPECT_TRUE(formatIs8BitOnly("tga"));
  EXPECT_FALSE(formatIs8BitOnly("png"));

  setExportPathText(*object, "/nonexistent_kv_folder/textures/helmet.png");
  EXPECT_FALSE(exportAllOutputMaps(*object));
  EXPECT_FALSE(folderExists("/nonexistent_kv_folder"));

  // Beside a scene file the typed folder is kept relative to it, and the maps go there, not
  // under the program's working folder.
  scene->filePath = folder + "shots/helmet.qxscene";
  const std::string sceneFolder = folder + "shots/";
  // For the second row the full typed path climbs out of shots/, so it is stored as ../maps/ and
  // the file lands in maps/ beside it. The file name is the base name, the suffix of the first map
  // and its format: helmet, _newmap1, tga.
  for (const auto& [typed, stored, written] :
       {std::make_tuple("textures/helmet.png", "textures/", "shots/textures/"),
        std::make_tuple("../maps/helmet.png", "../maps/", "maps/")}) {
    setExportPathText(*object, sceneFolder + typed);
    EXPECT_EQ(object->project()->exportPath, stored) << typed;
    EXPECT_EQ(object->project()->outputMapPath(0), folder + written + "helmet_newmap1.tga") << typed;
  }
  scene->filePath.clear();
  // With no scene path there is nothing to resolve against, so the stored relative folder is used
  // as it stands.
  EXPECT_EQ(object->project()->outputMapPath(0), "../maps/helmet_newmap1.tga");
}

namespace {

// Every control of type T under r_control, r_control included, in tree order.
template <class T>
void collect(Control& r_control, std::vector<T*>& r_found) {
  // T follows from the vector passed in, so a caller picks the type by declaring the list. The
  // dynamic cast also accepts classes derived from T, unlike the type code comparisons used
  // elsewhere in these tests.
  if (auto* hit = dynamic_cast<T*>(&r_control)) r_found.push_back(hit);
  for (const SmartReference<Control>& child : r_control.getChildren())
    if (child) collect(*child, r_found);
}

}  // namespace

// The export size's lock keeps the ratio the project's export size has: a typed width moves
// the height with it, and so does a spinner step.
TEST_F(TextureProjectPanelTest, LockedExportSizeKeepsTheProjectsRatio) {
  // Set before the panel is placed, because the editor takes its locked ratio from the size the
  // project has at that time.
  object->project()->exportPreset.outputWidth = 2048;
  object->project()->exportPreset.outputHeight = 2048;
  place();
  std::vector<SizeEditor*> editors;
  collect(*drawer("Export Settings")->getContent(), editors);
  ASSERT_EQ(editors.size(), 1u);
  SizeEditor& size = *editors[0];
  ASSERT_TRUE(size.isLocked());
  EXPECT_FLOAT_EQ(size.getAspect(), 1.0f) << "the lock holds the square export size";
  size.widthBox->setText("1024");
  size.widthBox->commit();
  EXPECT_EQ(object->project()->exportPreset.outputWidth, 1024);
  EXPECT_EQ(object->project()->exportPreset.outputHeight, 1024) << "a typed width moves the locked height";
  size.setWidth(1500.0f, true);
  EXPECT_EQ(object->project()->exportPreset.outputHeight, 1500) << "a step moves it by the same ratio";
}

namespace {

// Stands in for the export preview control: it keeps the copy of its map that the card gives it.
class PreviewProbe : public Control {
 public:
  OutputMapDef map;
};

// Searches depth first, the control itself before its children, and returns the first probe or
// null. Null children are skipped.
PreviewProbe* findProbe(Control& r_control) {
  if (auto* probe = dynamic_cast<PreviewProbe*>(&r_control)) return probe;
  for (const SmartReference<Control>& child : r_control.getChildren())
    if (PreviewProbe* found = child ? findProbe(*child) : nullptr) return found;
  return nullptr;
}

}  // namespace

TEST_F(TextureProjectPanelTest, OutputCardsWidenWithTheDrawerAndFeedTheirPreviews) {
  // The factory is shared by all panels, so it is filled before place(), which builds the cards
  // and their previews. The cast in assign holds because create makes nothing but probes.
  OutputMapPreviewFactory& factory = outputMapPreviewFactory();
  factory.create = [](const OutputMapDef& p_map) -> SmartReference<Control> {
    SmartReference<PreviewProbe> probe(new PreviewProbe());
    probe->map = p_map;
    return SmartReference<Control>(probe.get());
  };
  factory.assign = [](Control& r_preview, const OutputMapDef& p_map) { static_cast<PreviewProbe&>(r_preview).map = p_map; };
  place();
  SmartReference<AutoWindow> content = drawer("Output Maps")->getContent();
  ASSERT_EQ(content->typeCode(), LayoutWindow::kTypeCode);
  // The size is given directly, as no real window lays out the panel here. 412 differs from the
  // 300 the cards were designed at, so fixed widths would show up in the checks below.
  content->setQuad(GUIQuad::rect(0.0f, 0.0f, 412.0f, 900.0f));
  const float inner = 412.0f - 2.0f * content->marginX;
  std::vector<AutoWindow*> cards;
  for (const SmartReference<Control>& item : content->items)
    if (item && item->typeCode() == AutoWindow::kTypeCode) cards.push_back(static_cast<AutoWindow*>(item.get()));
  ASSERT_EQ(cards.size(), 3u);
  AutoWindow& mixmap = *cards[2];
  EXPECT_STREQ(mixmap.getText(), "_mixmap");
  EXPECT_EQ(mixmap.getQuad().width(), inner);
  std::vector<ChannelWindow*> rows;
  collect(mixmap, rows);
  ASSERT_EQ(rows.size(), 3u);  // Red, Green, Blue
  for (ChannelWindow* row : rows) {
    EXPECT_EQ(row->getQuad().width(), inner - 4.0f);  // 4 narrower than the card, as at 300
    std::vector<ListBox*> lists;
    collect(*row, lists);
    ASSERT_EQ(lists.size(), 1u);
    // The list gets what is left of the row after 82 and 11 units, 93 in all, so each unit the row
    // gains goes to the list.
    EXPECT_EQ(lists[0]->getQuad().width(), row->getQuad().width() - 82.0f - 11.0f);
  }

  PreviewProbe* probe = findProbe(mixmap);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->map.suffix, "_mixmap");
  EXPECT_EQ(probe->map.channels[0], 7);  // Ambient Occlusion
  std::vector<ListBox*> red;
  collect(*rows[0], red);
  // The selection is made as a user's would be, so it passes through the row to the project and on
  // to the preview. The probe and list pointers are read again afterwards, so this edit must
  // update the cards in place and not rebuild them.
  ASSERT_TRUE(red[0]->selectIndex(0, true));  // "None"
  EXPECT_EQ(object->project()->exportPreset.maps[2].channels[0], -1);
  EXPECT_EQ(probe->map.channels[0], -1);
  EXPECT_EQ(red[0]->selectedIndex(), 0);
  // Empties both functions again, or panels placed by later tests would still build probes.
  factory.create = Function<SmartReference<Control>(const OutputMapDef&)>();
  factory.assign = Function<void(Control&, const OutputMapDef&)>();
}

TEST_F(TextureProjectPanelTest, AnOpenPanelDoesNotKeepADeletedObjectAlive) {
  // The object is kept out of the scene, so the local reference is the one that owns it and
  // clearing that reference below must delete it. Any owning reference held by the panel or the
  // settings window would keep it alive and fail the test.
  SmartReference<PainterSceneObject> doomed(new PainterSceneObject(scene.get(), true));
  SmartReference<AutoWindow> shown(new AutoWindow());
  placeTextureProjectPanel(*doomed, *shown);
  openMapSettings(*doomed, 2);
  const PanelObjectRef watch(doomed.get());
  ASSERT_EQ(watch.get(), doomed.get());
  doomed = nullptr;
  EXPECT_EQ(watch.get(), nullptr);
  // The controls left on screen do nothing now.
  shown->layout();
  // The buttons are looked up after the object is gone, and their callbacks are called directly.
  // Each callback has to find out for itself that its object no longer exists.
  std::vector<Button*> buttons;
  collect(*shown, buttons);
  ASSERT_FALSE(buttons.empty());
  for (Button* button : buttons)
    if (std::string(button->getText()) == "Add New" && button->clickCallback) button->clickCallback(button);
  if (mapSettingsWindow()->applyCallback) mapSettingsWindow()->applyCallback();
}

// Properties pasted onto the object while its panel shows (Paste Object Settings) reach the
// panel: its controls and the edit copies show the pasted size and output maps, so the next
// edit keeps them instead of pushing back the settings from before the paste.
TEST_F(TextureProjectPanelTest, PastedPropertiesRebuildThePanelSoTheNextEditKeepsThem) {
  place();
  panel->layout();  // on screen: the drawers sit in the panel window
  SmartReference<PainterSceneObject> source(new PainterSceneObject(scene.get(), true));
  ProjectMapOptions options = source->project()->mapOptions;
  options.projectWidth = options.projectHeight = 512;
  // The size is applied first and the padding in a second call, because a size change scales the
  // padding. Set together, the 5 might not be what the source ends up with.
  source->project()->setMapOptions(options);
  options.paddingSize = 5;
  source->project()->setMapOptions(options);
  source->project()->exportPreset.outputWidth = 300;
  OutputMapDef extra;
  extra.suffix = "_extra";
  extra.format = "png";
  source->project()->exportPreset.maps.push_back(extra);
  MemoryWriteStream bytes(4096, 1 << 24);
  {
    Serializer writer(&bytes, STREAM_PROPERTIES);
    ASSERT_TRUE(source->write(writer));
  }
  MemoryReadStream stream(bytes.data(), int64_t(bytes.size()));
  Serializer reader(&stream, STREAM_PROPERTIES);
  object->read(reader);
  ASSERT_EQ(object->project()->mapOptions.projectWidth, 512);
  // The three maps a new project has, plus the one added to the source.
  ASSERT_EQ(object->project()->exportPreset.maps.size(), 4u);
  // The copied padding and export size as the copied project holds them, not scaled by the
  // size change from 4096 to 512.
  EXPECT_EQ(object->project()->mapOptions.paddingSize, 5);
  EXPECT_EQ(object->project()->exportPreset.outputWidth, 300);
  EXPECT_EQ(mapOptionsEditCopy().paddingSize, 5);
  EXPECT_EQ(drawerTitles().size(), 6u);
  size_t cards = 0;
  for (const SmartReference<Control>& item : drawer("Output Maps")->getContent()->items)
    if (item && item->typeCode() == AutoWindow::kTypeCode) ++cards;
  EXPECT_EQ(cards, 4u);

  // The Tangent Orientation list writes the edit copy, then its handler applies the copy.
  mapOptionsEditCopy().tangentHandedness = 1;
  setTangentOrientation(*object, 1);
  EXPECT_EQ(object->project()->mapOptions.tangentHandedness, 1);
  EXPECT_EQ(object->project()->mapOptions.projectWidth, 512);
  EXPECT_EQ(object->project()->mapOptions.projectHeight, 512);
  applyExportSettings(*object);  // what every output-map control does after an edit
  ASSERT_EQ(object->project()->exportPreset.maps.size(), 4u);
  EXPECT_EQ(object->project()->exportPreset.maps[3].suffix, "_extra");
  object->project()->cancelUpdates();
  // TearDown cancels updates for the fixture's object only, so the local source is handled here.
  source->project()->cancelUpdates();
}

// A plugin changes the shown project (its size, its workflow) behind the panel's back: the
// panel's next Tangent Orientation or resize keeps those changes instead of pushing back the
// options the panel was placed with (the old size resampled the project).
TEST_F(TextureProjectPanelTest, PanelEditsKeepOptionsChangedOutsideThePanel) {
  place();
  ProjectMapOptions outside = object->project()->mapOptions;
  outside.projectWidth = outside.projectHeight = 1024;
  outside.reflectionWorkflow = 1;
  object->project()->setMapOptions(outside);

  mapOptionsEditCopy().tangentHandedness = 1;  // the list writes its bound value first
  setTangentOrientation(*object, 1);
  EXPECT_EQ(object->project()->mapOptions.tangentHandedness, 1);
  EXPECT_EQ(object->project()->mapOptions.projectWidth, 1024);
  EXPECT_EQ(object->project()->mapOptions.reflectionWorkflow, 1u);
  // The edit copy has taken over the outside size as well, so a following edit starts from 1024
  // and not from the size at placing.
  EXPECT_EQ(mapOptionsEditCopy().projectWidth, 1024);

  outside = object->project()->mapOptions;
  // Both values go back to 0 while the edit copy still holds 1 for each. A resize that applied the
  // copy would bring the 1s back, which the last two checks would show.
  outside.reflectionWorkflow = 0;
  outside.tangentHandedness = 0;
  object->project()->setMapOptions(outside);
  resizeProject(*object, 512, 256);
  EXPECT_EQ(object->project()->mapOptions.projectWidth, 512);
  EXPECT_EQ(object->project()->mapOptions.projectHeight, 256);
  EXPECT_EQ(object->project()->mapOptions.tangentHandedness, 0);
  EXPECT_EQ(object->project()->mapOptions.reflectionWorkflow, 0u);
  object->project()->cancelUpdates();
}

// A plugin sets the base name and adds an output map while the panel shows; an edit of a card
// then goes onto what the project holds, and the cards show its four maps.
TEST_F(TextureProjectPanelTest, OutputMapEditsKeepExportSettingsChangedOutsideThePanel) {
  place();
  LayerProject& project = *object->project();
  project.exportBaseName = "plugin";
  OutputMapDef extra;
  extra.suffix = "_extra";
  project.exportPreset.maps.push_back(extra);

  // The edit copy still has three maps and the old base name at this point. Applying it must carry
  // over the changed suffix alone: copying the whole set would drop the fourth map and the name
  // set outside.
  exportSettingsEditCopy().preset.maps[0].suffix = "_base";  // typed into the first card
  applyExportSettings(*object);
  EXPECT_EQ(project.exportBaseName, "plugin");
  ASSERT_EQ(project.exportPreset.maps.size(), 4u);
  EXPECT_EQ(project.exportPreset.maps[0].suffix, "_base");
  EXPECT_EQ(project.exportPreset.maps[3].suffix, "_extra");
  size_t cards = 0;
  for (const SmartReference<Control>& item : drawer("Output Maps")->getContent()->items)
    if (item && item->typeCode() == AutoWindow::kTypeCode) ++cards;
  EXPECT_EQ(cards, 4u);

  // Nothing changed outside since: an edit is taken as it is.
  exportSettingsEditCopy().preset.maps[1].suffix = "_n";
  applyExportSettings(*object);
  EXPECT_EQ(project.exportPreset.maps[1].suffix, "_n");
  EXPECT_EQ(project.exportPreset.maps.size(), 4u);
}
