// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The scene UI passes and the upscale step on the validated device: the missing main buffer
// reported once, the unjittered depth pass only when an aid asks for it, the order and camera
// of the aids' drawing, the tool overlay switches, and the upscale step's zone and inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/profiler.h"
#include "cpr/mat.h"
#include "cpr/render.h"
#include "fakeupscalerruntime.h"
#include "gpufixture.h"
#include "logcapture.h"
#include "mesh/mesh.h"
#include "renderer/imageupscalerdlss.h"
#include "renderer/scenerender.h"
#include "render/scenerenderoptions.h"
#include "resource/resource.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"
#include "scene/vpguide.h"
#include "scene/vptool.h"

namespace {

using orvo::SmartReference;

// Tests use it for both sides of the frame, so the aspect is 1 and texel (kSize / 2, kSize / 2)
// lies on the view axis.
constexpr uint32_t kSize = 32;

// An aid that records its calls into a shared journal, with the output and projection current
// while it draws.
struct Journal {
  // Holds every call, while outputs and projections grow only through note(). The needsDepthPass
  // entries are pushed here directly, so an index into calls does not match the same index in the
  // other two lists.
  std::vector<std::string> calls;
  std::vector<const cpr::Output*> outputs;
  std::vector<std::vector<float>> projections;
  void note(const std::string& p_call) {
    calls.push_back(p_call);
    outputs.push_back(cpr::Render::getOutput());
    const float* top = cpr::Mat::getTop(cpr::Mat::PROJECTION);
    // Copies the 16 floats, because the pointer shows the top of a matrix stack that changes once
    // the draw call is over.
    projections.emplace_back(top, top + 16);
  }
};

// Answers needsDepthPass with the value fixed at construction and keeps only a reference to the
// journal, which must therefore outlive every call the renderer makes on the guide.
class RecordingGuide : public orvo::VPGuide {
 public:
  RecordingGuide(Journal& r_journal, std::string p_name, bool p_depth)
      : m_journal(r_journal), m_name(std::move(p_name)), m_depth(p_depth) {}
  uint32_t getTypeCode() const override { return orvo::fourCC("TEST"); }
  bool needsDepthPass(const orvo::VPDrawRecord&) override {
    m_journal.calls.push_back(m_name + ".needsDepthPass");
    return m_depth;
  }
  void drawUI(const orvo::VPDrawRecord&) override { m_journal.note(m_name + ".drawUI"); }
  void drawUIOverlay(const orvo::VPDrawRecord&) override { m_journal.note(m_name + ".drawUIOverlay"); }

 private:
  Journal& m_journal;
  std::string m_name;
  bool m_depth;
};

// The tool counterpart of RecordingGuide: its entries carry the fixed prefix "tool", so one
// journal can show the order between guides and tool.
class RecordingTool : public orvo::VPTool {
 public:
  RecordingTool(Journal& r_journal, bool p_depth) : m_journal(r_journal), m_depth(p_depth) {}
  uint32_t getTypeCode() const override { return orvo::fourCC("TEST"); }
  const char* getName() const override { return "Test"; }
  bool needsDepthPass(const orvo::SceneRenderOptions&) override {
    m_journal.calls.push_back("tool.needsDepthPass");
    return m_depth;
  }
  void drawSceneUI(const orvo::SceneRenderOptions&) override { m_journal.note("tool.drawSceneUI"); }
  void drawSceneOverlay(const orvo::SceneRenderOptions&) override { m_journal.note("tool.drawSceneOverlay"); }

 private:
  Journal& m_journal;
  bool m_depth;
};

// A square in the plane z = 0 covering x and y from -0.5 to 0.5, facing +z.
SmartReference<orvo::Mesh> squareMesh() {
  // The 6, 4 and 8 match the triangle indices, vertices and wireframe indices copied in below;
  // change them together or the copies no longer fit.
  SmartReference<orvo::Mesh> mesh = orvo::makeReference<orvo::Mesh>(orvo::MeshDesc{6, 4, 8, 0});
  float* position = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  float* normal = mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3);
  float* tangent = mesh->setVertexAttribute(orvo::MESH_ATTR_TANGENT, 3);
  float* bitangent = mesh->setVertexAttribute(orvo::MESH_ATTR_BITANGENT, 3);
  float* uv = mesh->setVertexAttribute(orvo::MESH_ATTR_TEXCOORD0, 2);
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int v = 0; v < 4; ++v) {
    const float p[3] = {corners[v][0], corners[v][1], 0.0f}, n[3] = {0, 0, 1}, t[3] = {1, 0, 0}, b[3] = {0, 1, 0};
    std::memcpy(position + 3 * v, p, sizeof(p));
    std::memcpy(normal + 3 * v, n, sizeof(n));
    std::memcpy(tangent + 3 * v, t, sizeof(t));
    std::memcpy(bitangent + 3 * v, b, sizeof(b));
    // Moves the corner range -0.5 to 0.5 onto 0 to 1, so corner 0 gets (0, 0) and corner 2 gets
    // (1, 1).
    uv[2 * v] = corners[v][0] + 0.5f;
    uv[2 * v + 1] = corners[v][1] + 0.5f;
  }
  // Two triangles sharing the diagonal 0-2, both counter-clockwise seen from +z to agree with the
  // normal, and the four outer edges as index pairs without that diagonal.
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3}, wire[8] = {0, 1, 1, 2, 2, 3, 3, 0};
  std::memcpy(mesh->indices(), indices, sizeof(indices));
  std::memcpy(mesh->wireframeIndices(), wire, sizeof(wire));
  return mesh;
}

class SceneUITest : public cprtest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    scene = new orvo::Scene(true);
    SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(scene.get()));
    object->name = "Square";
    scene->addObject(object);
    ASSERT_TRUE(object->setMesh(squareMesh(), 0));
    SmartReference<orvo::SubMeshSceneObject> sub(new orvo::SubMeshSceneObject(scene.get()));
    sub->name = "Default";
    sub->uid = scene->newUid();
    object->addChild(sub, false);
    // The counts 6 and 8 repeat those of squareMesh, so this one submesh stands for the whole
    // square.
    sub->setup(nullptr, 0, 6, 0, 8);
    // A plain pointer: the record is usable only while the fixture's scene reference is held.
    record.scene = scene.get();
    // The camera 3 units in front of the square, looking down -z.
    options.width = options.height = kSize;
    // Elements 12 to 14 are the translation; the upscale test finds them again as the camera
    // position.
    options.cameraMatrix[14] = 3.0f;
    renderer = new orvo::SceneRender(0);
  }
  void TearDown() override {
    // The test's own references go first, then the bound shader, and the shared resources are
    // released only after that, before the base fixture shuts down.
    renderer = nullptr;
    scene = nullptr;
    cpr::Render::setShader(nullptr);
    cpr::Render::finish(0);
    orvo::releaseAllResources();
    GpuTest::TearDown();
  }

  // Kept out of SetUp because the missing-buffer test needs a renderer whose backing was never
  // allocated.
  void allocate() { ASSERT_TRUE(renderer->frameBacking.allocate(kSize, kSize, orvo::FrameBackingDesc())); }

  // The main depth's texels as the device stores them, after clearing it to p_depth when
  // p_clear is set.
  std::vector<uint32_t> depthWords(bool p_clear = false, float p_depth = 1.0f) {
    cpr::Render::setOutput(&renderer->frameBacking.depthOnlyOutput);
    if (p_clear) cpr::Render::clear(cpr::Render::CLEAR_DEPTH | cpr::Render::CLEAR_STENCIL, 0, 0, 0, 0, p_depth, 0);
    // Leaves room for two words per texel. Words the copy does not write stay zero, so two reads
    // can be compared as whole vectors whatever the depth format needs.
    std::vector<uint32_t> words(kSize * kSize * 2, 0);
    EXPECT_TRUE(cpr::Render::copyOutputToMemory(words.data(), {0, 0, int32_t(kSize), int32_t(kSize)},
                                                cpr::Render::kDepthStencilSlot));
    // Leaves no output bound, so the pass that runs next has to set its own.
    cpr::Render::setOutput(nullptr);
    return words;
  }

  SmartReference<orvo::Scene> scene;
  SmartReference<orvo::SceneRender> renderer;
  orvo::SceneRenderOptions options;
  orvo::VPDrawRecord record;
  Journal journal;
};

TEST_F(SceneUITest, MissingMainBufferIsReportedOnceAndDrawsNothing) {
  // This guide would ask for the depth pass, so the empty journal at the end also shows that the
  // buffer check comes before any aid is questioned.
  scene->viewportGuides.push_back(SmartReference<orvo::VPGuide>(new RecordingGuide(journal, "g", true)));
  kvtest::LogCapture log;
  for (int frame = 0; frame < 3; ++frame) renderer->renderUI(options, record, nullptr);
  // Comparing the whole list makes a second report in frame two or three fail, as would any other
  // error.
  EXPECT_EQ(log.lines(orvo::LOG_ERROR), std::vector<std::string>{"SceneRender::renderUI - no mainBuffer"});
  EXPECT_TRUE(journal.calls.empty());
}

// Depth cleared to 0.5 before the UI pass: it survives unless some aid wants the depth pass,
// which clears to 1 and draws the square again.
TEST_F(SceneUITest, DepthPassOnlyWhenAnAidAsksForIt) {
  allocate();
  // Reading back a clear to 1 gives the device's own encoding of the far depth, so the checks need
  // not know the depth format.
  const std::vector<uint32_t> far = depthWords(true, 1.0f);
  const uint32_t farWord = far[0];
  struct Case {
    const char* name;
    bool sceneGuide, viewportGuide, tool;
  };
  const Case cases[] = {{"none", false, false, false},
                        {"scene guide", true, false, false},
                        {"viewport guide", false, true, false},
                        {"tool", false, false, true}};
  for (const Case& c : cases) {
    scene->viewportGuides.clear();
    scene->viewportGuides.push_back(SmartReference<orvo::VPGuide>(new RecordingGuide(journal, "a", false)));
    // The guide that may say yes comes second, after one that says no, so a renderer that looks
    // only at the first guide fails the "scene guide" case.
    scene->viewportGuides.push_back(SmartReference<orvo::VPGuide>(new RecordingGuide(journal, "b", c.sceneGuide)));
    scene->toolSlot.current = new RecordingTool(journal, c.tool);
    SmartReference<orvo::VPGuide> own(new RecordingGuide(journal, "own", c.viewportGuide));
    // Resets what the previous case left in the depth buffer. The read after renderUI must not
    // clear, or it would show this helper's work instead of the pass's.
    const std::vector<uint32_t> half = depthWords(true, 0.5f);
    renderer->renderUI(options, record, own.get());
    const std::vector<uint32_t> after = depthWords();
    const bool wanted = c.sceneGuide || c.viewportGuide || c.tool;
    if (!wanted) {
      EXPECT_EQ(after, half) << c.name << ": the scene's depth is kept";
      continue;
    }
    // The centre is 16 * 32 + 16 = 528, where the view axis meets the square; the corner at index
    // 0 sees only background.
    const size_t centre = (kSize / 2) * kSize + kSize / 2, corner = 0;
    EXPECT_EQ(after[corner], farWord) << c.name << ": background cleared to 1";
    EXPECT_NE(after[centre], farWord) << c.name << ": the square drawn";
    // Differing from the far word alone would also hold for a leftover 0.5, so the centre must
    // differ from both clears to prove a draw.
    EXPECT_NE(after[centre], half[centre]) << c.name << ": the square drawn";
  }
}

TEST_F(SceneUITest, AidsDrawInOrderWithTheBiasedCameraOverTheMainColour) {
  allocate();
  scene->viewportGuides.push_back(SmartReference<orvo::VPGuide>(new RecordingGuide(journal, "a", false)));
  scene->viewportGuides.push_back(SmartReference<orvo::VPGuide>(new RecordingGuide(journal, "b", false)));
  scene->toolSlot.current = new RecordingTool(journal, false);
  SmartReference<orvo::VPGuide> own(new RecordingGuide(journal, "own", false));
  renderer->renderUI(options, record, own.get());
  // The viewport's own guide is asked after the scene's guides but draws before them. With every
  // answer false, the list shows each aid being asked, whatever a yes would cut short.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"a.needsDepthPass", "b.needsDepthPass", "own.needsDepthPass",
                                                     "tool.needsDepthPass", "own.drawUI", "a.drawUI", "b.drawUI",
                                                     "tool.drawSceneUI"}));
  for (const cpr::Output* output : journal.outputs) EXPECT_EQ(output, &renderer->frameBacking.mainOutput);
  EXPECT_EQ(cpr::Render::getOutput(), cpr::Render::getDisplay()) << "the display is current afterwards";

  // The overlay: guides in order, then the tool for an interactive view of a viewport that
  // does not suppress overlays; no depth bias.
  struct Switches {
    bool viewport, finalRender, suppress, toolDraws;
  };
  orvo::Viewport* const someViewport = reinterpret_cast<orvo::Viewport*>(&journal);  // only compared with null
  // Only the first row lets the tool draw; each other row changes one switch from it, so a failure
  // points to that switch.
  for (const Switches& s : {Switches{true, false, false, true}, Switches{false, false, false, false},
                            Switches{true, true, false, false}, Switches{true, false, true, false}}) {
    // A fresh journal each round keeps the renderUI projections in the fixture's journal for the
    // comparison below.
    Journal overlay;
    scene->viewportGuides.clear();
    scene->viewportGuides.push_back(SmartReference<orvo::VPGuide>(new RecordingGuide(overlay, "a", false)));
    scene->toolSlot.current = new RecordingTool(overlay, false);
    record.viewport = s.viewport ? someViewport : nullptr;
    record.finalRender = s.finalRender;
    record.suppressOverlays = s.suppress;
    renderer->renderUIOverlay(options, record);
    // The guide draws in all four rows, and no needsDepthPass entry may appear: the overlay pass
    // does not put that question.
    std::vector<std::string> expected = {"a.drawUIOverlay"};
    if (s.toolDraws) expected.push_back("tool.drawSceneOverlay");
    EXPECT_EQ(overlay.calls, expected) << "viewport " << s.viewport << " final " << s.finalRender << " suppress "
                                       << s.suppress;
    // The biased UI projection pulls depth toward the camera; the overlay's is the plain one.
    EXPECT_NE(overlay.projections[0], journal.projections[0]);
  }
}

// Searches depth first, starting with the node itself, and compares the text of the names rather
// than their addresses.
bool hasZone(const orvo::ProfileNode& p_node, const char* p_name) {
  if (std::strcmp(p_node.name, p_name) == 0) return true;
  for (const orvo::ProfileNode& child : p_node.children)
    if (hasZone(child, p_name)) return true;
  return false;
}

// The zones one upscale step opens.
orvo::ProfileNode upscaleZones(orvo::SceneRender& r_renderer, const orvo::SceneRenderOptions& p_options) {
  // The step must run between beginFrame and endFrame, and the results are taken only once the
  // frame is closed.
  r_renderer.profiler.beginFrame("Scene Render", true);
  r_renderer.upscale(p_options);
  r_renderer.profiler.endFrame(true);
  orvo::ProfileNode root;
  r_renderer.profiler.takeResults(root);
  return root;
}

TEST_F(SceneUITest, UpscaleRunsOnlyWhileTheUpscalerIsActive) {
  allocate();
  options.upscaler.mode = 0;
  EXPECT_FALSE(hasZone(upscaleZones(*renderer, options), "DLSS")) << "off";
  options.upscaler.mode = 1;
  EXPECT_FALSE(hasZone(upscaleZones(*renderer, options), "DLSS")) << "on, but no runtime";

  // Set up before the upscaler is created, so that the upscaler finds a runtime from its first
  // call.
  kvtest::FakeUpscalerRuntime runtime;
  auto* upscaler = new orvo::ImageUpscalerDLSS();
  renderer->upscalerInstance = upscaler;
  upscaler->queryOptimalSettings(kSize, kSize, 3);
  // Different sizes and signs per axis make a swapped or negated component show up in the checks
  // below.
  renderer->jitter[0] = 0.25f;
  renderer->jitter[1] = -0.5f;
  options.cameraMatrix[12] = 1.0f;
  // A near plane of zero is the edge case: the constants must carry the float epsilon, about
  // 1.19e-7, instead of 0.
  options.nearPlane = 0.0f;
  options.fieldOfView = 90.0f;
  // Drops the calls made during creation and the settings query, so what is checked afterwards
  // comes from the upscale step.
  runtime.calls.clear();
  EXPECT_TRUE(hasZone(upscaleZones(*renderer, options), "DLSS"));
  ASSERT_FALSE(runtime.calls.empty());
  EXPECT_EQ(runtime.calls.back(), "evaluateFeature 0 " + std::to_string(upscaler->viewportId));

  const streamline::Constants& c = runtime.constants;
  // Jitter goes from pixels to clip units, which span 2 across the frame: 2 / 32 * 0.25 = 0.015625
  // in x and -0.03125 in y.
  EXPECT_FLOAT_EQ(c.jitterOffset[0], 2.0f / kSize * 0.25f);
  EXPECT_FLOAT_EQ(c.jitterOffset[1], 2.0f / kSize * -0.5f);
  EXPECT_FLOAT_EQ(c.motionVectorScale[0], 1.0f / kSize);
  EXPECT_EQ(c.cameraPosition[0], 1.0f);
  EXPECT_EQ(c.cameraPosition[2], 3.0f);
  EXPECT_EQ(c.cameraUp[1], 1.0f);
  EXPECT_EQ(c.cameraRight[0], 1.0f);
  // The expected vector is the camera matrix's third axis unchanged, +z, although the view looks
  // down -z.
  EXPECT_EQ(c.cameraForward[2], 1.0f);
  EXPECT_EQ(c.cameraNear, 1.1920929e-7f);
  EXPECT_TRUE(std::isinf(c.cameraFar));
  // The option is in degrees and the constant in radians, so 90 becomes pi / 2.
  EXPECT_FLOAT_EQ(c.cameraFov, 3.14159265f / 2);
  EXPECT_EQ(c.cameraAspect, 1.0f);
  // Both motion matrices carry the inverse projection, the projection goes in as itself.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.matrices[3][i], c.matrices[1][i]) << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c.matrices[4][i], c.matrices[1][i]) << i;
  // Stops the test here on a wrong count, because the lines below index the four tags. They
  // compare addresses, so the step must hand over the backing's own textures in this order.
  ASSERT_EQ(runtime.tags.size(), 4u);
  EXPECT_EQ(runtime.tags[0].resource.native, &renderer->frameBacking.mainColor);
  EXPECT_EQ(runtime.tags[1].resource.native, &renderer->frameBacking.outputTexture);
  EXPECT_EQ(runtime.tags[2].resource.native, &renderer->frameBacking.motionVectors);
  EXPECT_EQ(runtime.tags[3].resource.native, &renderer->frameBacking.mainDepth);
  // Lets go of the upscaler while the fake runtime still exists; TearDown, which drops the
  // renderer, runs after this local is gone.
  renderer->upscalerInstance = nullptr;
}

}  // namespace
