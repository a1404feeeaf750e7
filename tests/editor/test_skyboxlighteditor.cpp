// The sky-light editor: the mapping between a light's direction and the picture, the cube-map
// sample a placed light takes its colour and brightness from, and adding, moving and removing
// lights with the mouse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/actionnames.h"
#include "editor/skyboxlighteditor.h"
#include "gui/dragpayloadfiles.h"
#include "gui/guidraw.h"
#include "gui/input.h"
#include "image/image.h"
#include "render/light.h"
#include "resource/skyboxresource.h"
#include "scene/lightsceneobject.h"
#include "scene/scene.h"
#include "scene/skyboxsceneobject.h"

namespace {

using orvo::SkyBoxLightEditor;
using orvo::SmartReference;

// A cube with every texel of face k holding (k + 1, 0, 0, 1).
orvo::ImageHandle faceNumberCube() {
  // Each face is 4 x 4, so it holds 16 texels of four floats. Layers 0 to 5 take the numbers 1 to
  // 6, so a red value names the face it was read from.
  orvo::ImageDesc desc;
  desc.width = desc.height = 4;
  desc.layers = 6;
  desc.format = cpr::RGBA_FLOAT32;
  orvo::ImageHandle cube = orvo::createImage(desc);
  for (uint32_t face = 0; face < 6; ++face) {
    auto* texels = reinterpret_cast<float*>(cube->level(face, 0).data);
    for (int i = 0; i < 16; ++i) {
      const float texel[4] = {float(face + 1), 0.0f, 0.0f, 1.0f};
      // The step is four floats a texel with no padding between rows, so texel 5 starts at float
      // 20.
      std::memcpy(texels + 4 * i, texel, sizeof(texel));
    }
  }
  return cube;
}

TEST(SkyBoxLightEditor, DirectionAndPictureMapBackAndForth) {
  // The top and bottom edges (the poles) keep the heading a light was placed with; there the
  // arcsine of a float near 1 leaves v within a few ten-thousandths.
  for (float u : {0.05f, 0.3f, 0.5f, 0.77f, 0.95f})
    for (float v : {0.0f, 1e-6f, 0.1f, 0.5f, 0.8f, 1.0f}) {
      float ru = 0.0f, rv = 0.0f;
      // The u values stop short of 0 and 1, which are the same heading, so each has one right
      // answer on the way back.
      SkyBoxLightEditor::directionToUV(SkyBoxLightEditor::uvToMatrix(u, v), ru, rv);
      EXPECT_NEAR(ru, u, 1e-4f) << u << "," << v;
      // A float step just below 1 is about 6e-8, which the arcsine turns into about 3.5e-4
      // radians, near 1.1e-4 of the half turn that v spans. Hence the wider tolerance than for u.
      EXPECT_NEAR(rv, v, 3e-4f) << u << "," << v;
    }
}

TEST(SkyBoxLightEditor, CubeSampleAndLightValues) {
  const orvo::ImageHandle cube = faceNumberCube();
  const struct {
    float x, y, z, face;
  } directions[] = {{1, 0.2f, 0.1f, 1}, {-1, 0.1f, 0, 2},  {0.1f, 1, 0, 3}, {0, -1, 0.2f, 4},
                    {0, 0.1f, 1, 5},    {0.2f, 0, -1, 6},  {1, 1, 0, 1},    {0, 1, 1, 3}};
  // The component of largest size picks the face and its sign picks the side: (0.2, 0, -1) reads
  // face 6. The last two rows are ties, where x wins over y and y over z. The directions need not
  // have length 1.
  for (const auto& d : directions) {
    float rgb[3] = {};
    ASSERT_TRUE(SkyBoxLightEditor::sampleCube(cube, d.x, d.y, d.z, rgb));
    // The exact comparison also shows that no neighbouring face is blended in: on the edge (1, 1,
    // 0), a mix of faces 1 and 3 would not give 1.
    EXPECT_EQ(rgb[0], d.face) << d.x << "," << d.y << "," << d.z;
  }
  float rgb[3];
  // An empty handle is reported by the return value alone; rgb is uninitialised here and must not
  // be read.
  EXPECT_FALSE(SkyBoxLightEditor::sampleCube(orvo::ImageHandle(), 1, 0, 0, rgb));

  const float nan = std::nanf(""), inf = INFINITY;
  const struct {
    float sample[3];
    float child;
    float colour[3];
    float brightness;
  } cases[] = {
      {{4, 2, 1}, 1, {1, 0.5f, 0.25f}, std::pow(4.0f, 0.25f)},
      {{0.5f, 0.5f, 0.5f}, 1, {1, 1, 1}, 0.5f},
      {{0, 0, 0}, 2, {0, 0, 0}, 2},
      // A texel that is not finite leaves the colour as it was.
      {{nan, 1, 1}, 3, {0.1f, 0.2f, 0.3f}, 3},
      {{inf, 1, 1}, 1, {0.1f, 0.2f, 0.3f}, 1},
  };
  // The largest channel is divided out of the colour, so (4, 2, 1) becomes (1, 0.5, 0.25). Above 1
  // its fourth root scales the child brightness, here about 1.414; below 1 it is used as it is, so
  // 0.5 stays 0.5. A black sample gives black and the child brightness unchanged.
  for (const auto& c : cases) {
    float colour[3] = {0.1f, 0.2f, 0.3f};
    // No row expects -1, so a brightness left unwritten fails, even for a texel that is not
    // finite.
    float brightness = -1.0f;
    SkyBoxLightEditor::lightFromSample(c.sample, c.child, colour, brightness);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(colour[i], c.colour[i]) << c.sample[0];
    EXPECT_FLOAT_EQ(brightness, c.brightness) << c.sample[0];
  }
}

TEST(SkyBoxLightEditor, AddMoveAndRemoveLights) {
  SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  SmartReference<orvo::SkyBoxSceneObject> sky(new orvo::SkyBoxSceneObject(scene.get()));
  // The gap in the numbers is deliberate: the light added below must take the free number 2, not
  // 4.
  for (const char* name : {"Sky Light 1", "Sky Light 3"}) {
    SmartReference<orvo::LightSceneObject> light(new orvo::LightSceneObject(scene.get()));
    light->name = name;
    light->getLight()->type = orvo::LIGHT_DIRECTIONAL;
    // Character 10 is the digit after "Sky Light ", so light 1 sits at u = 0.1 and light 3 at u =
    // 0.9, both halfway down.
    light->setLocalTransform(SkyBoxLightEditor::uvToMatrix(name[10] == '1' ? 0.1f : 0.9f, 0.5f));
    sky->addChild(SmartReference<orvo::SceneObject>(light.get()), false);
  }
  SmartReference<SkyBoxLightEditor> editor(new SkyBoxLightEditor());
  editor->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 200.0f, 10.0f));
  // The height asked for was 10, but the editor sets its own, 150 for a width of 200. Pointer
  // positions below are therefore measured from the quad's top as read back.
  ASSERT_EQ(editor->getQuad().height(), 150.0f);
  editor->setSkyObject(sky.get());
  // Drop any name the setup left pending, so the checks below see only what the mouse calls set.
  orvo::takePendingActionName();
  const orvo::Input input;
  // (u, v) = (0.25, 0.4): x = 50, y up from the bottom = 150 x 0.6.
  editor->onMouseDown(orvo::Control::LEFT, 50.0f, editor->getQuad().top() - 60.0f, input);
  // A press on an empty spot both adds a light and grabs it, so the drags below need no second
  // press.
  orvo::LightSceneObject* added = editor->getDraggedLight();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->name, "Sky Light 2");
  EXPECT_EQ(added->getLight()->type, orvo::LIGHT_DIRECTIONAL);
  float u = 0.0f, v = 0.0f;
  SkyBoxLightEditor::directionToUV(added->getLocalTransform(), u, v);
  EXPECT_NEAR(u, 0.25f, 1e-4f);
  EXPECT_NEAR(v, 0.4f, 1e-4f);
  EXPECT_EQ(orvo::takePendingActionName(), "Add Sky Light");
  // Dragging past the bottom-right corner pins u and v to 1 (within the pole's precision).
  editor->onMouseDrag(orvo::Control::LEFT, 500.0f, -300.0f, 0.0f, 0.0f, input);
  SkyBoxLightEditor::directionToUV(added->getLocalTransform(), u, v);
  EXPECT_NEAR(v, 1.0f, 1e-3f);
  EXPECT_EQ(orvo::takePendingActionName(), "Move Sky Light");
  // Here x = -50 is pinned to u = 0, and 75 of 150 below the top gives v = 0.5.
  editor->onMouseDrag(orvo::Control::LEFT, -50.0f, editor->getQuad().top() - 75.0f, 0.0f, 0.0f, input);
  SkyBoxLightEditor::directionToUV(added->getLocalTransform(), u, v);
  EXPECT_NEAR(v, 0.5f, 1e-4f);
  // Both ends of u are the same heading, so rounding may bring back either one.
  EXPECT_TRUE(u < 1e-4f || u > 1.0f - 1e-4f);
  orvo::takePendingActionName();
  editor->onMouseUp(orvo::Control::LEFT, 0.0f, 0.0f, input);
  EXPECT_EQ(editor->getDraggedLight(), nullptr);
  // A right click on the first light's icon removes it.
  editor->onMouseDown(orvo::Control::RIGHT, 20.0f, editor->getQuad().top() - 75.0f, input);
  EXPECT_EQ(sky->findChild("Sky Light 1"), nullptr);
  EXPECT_EQ(orvo::takePendingActionName(), "Remove Sky Light");
  EXPECT_NE(sky->findChild("Sky Light 3"), nullptr);
  // A text file dropped on the editor is refused.
  SmartReference<orvo::DragPayloadFiles> files(new orvo::DragPayloadFiles());
  files->files = {"notes.txt"};
  EXPECT_FALSE(editor->acceptsDrop(0.0f, 0.0f, SmartReference<orvo::DragPayload>(files.get())));
  // The drop is tried even though it was refused above, since it has to turn the files away by
  // itself.
  EXPECT_FALSE(editor->drop(0.0f, 0.0f, SmartReference<orvo::DragPayload>(files.get())));
  // Released here, the editor is destroyed while GUIDraw is still up; left to the end of the
  // scope, it would go after the shutdown.
  editor = nullptr;
  orvo::GUIDraw::shutdown();
}

TEST(SkyBoxLightEditor, APlacedLightTakesItsValuesFromTheReflectionCube) {
  SmartReference<orvo::Scene> scene(new orvo::Scene(false));
  SmartReference<orvo::SkyBoxSceneObject> sky(new orvo::SkyBoxSceneObject(scene.get()));
  SmartReference<orvo::SkyBoxResource> resource(new orvo::SkyBoxResource());
  // Every texel of every face holds (4, 2, 1).
  resource->reflectionImage = faceNumberCube();
  // With all faces alike, the colour does not depend on where the click lands. The fourth float
  // keeps the 1 it was given.
  for (uint32_t face = 0; face < 6; ++face) {
    auto* texels = reinterpret_cast<float*>(resource->reflectionImage->level(face, 0).data);
    for (int i = 0; i < 16; ++i) {
      texels[4 * i] = 4.0f;
      texels[4 * i + 1] = 2.0f;
      texels[4 * i + 2] = 1.0f;
    }
  }
  resource->brightness = 1.0f;
  sky->setSky(resource);
  sky->childLightBrightness = 2.0f;
  SmartReference<SkyBoxLightEditor> editor(new SkyBoxLightEditor());
  editor->setQuad(orvo::GUIQuad::rect(0.0f, 0.0f, 200.0f, 10.0f));
  editor->setSkyObject(sky.get());
  editor->animateSelf();
  editor->onMouseDown(orvo::Control::LEFT, 30.0f, editor->getQuad().top() - 40.0f, orvo::Input());
  orvo::LightSceneObject* light = editor->getDraggedLight();
  ASSERT_NE(light, nullptr);
  EXPECT_FLOAT_EQ(light->getLight()->color[0], 1.0f);
  EXPECT_FLOAT_EQ(light->getLight()->color[1], 0.5f);
  EXPECT_FLOAT_EQ(light->getLight()->color[2], 0.25f);
  // The sample's share is the fourth root of 4, about 1.414, and the sky's childLightBrightness of
  // 2 doubles it to about 2.828.
  EXPECT_NEAR(light->getLight()->brightness, std::pow(4.0f, 0.25f) * 2.0f, 1e-5f);
  // The pending name is held outside the editor, so it is taken here to keep it from reaching a
  // later test.
  orvo::takePendingActionName();
  editor = nullptr;
  orvo::GUIDraw::shutdown();
}

}  // namespace
