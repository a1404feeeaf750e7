// FBX animation on small hand-written ASCII files: curve interpolation, stack spans and frame
// counts, sampling of animated and static nodes, skin clusters over split control points, and
// blend-shape targets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimation.h"
#include "anim/importedanimationset.h"
#include "anim/importedobjectanimation.h"
#include "import/fbx/fbxanimcurve.h"
#include "import/fbx/fbxreader.h"
#include "importfixture.h"

namespace {

constexpr long long kTicks = 46186158000LL;  // one second

std::string fbxFile(const std::string& p_objects, const std::string& p_connections, int p_timeMode = 6) {
  return "; FBX 7.4.0 project file\n"
         "GlobalSettings:  {\n\tProperties70:  {\n"
         "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n"
         "\t\tP: \"TimeMode\", \"enum\", \"\", \"\"," + std::to_string(p_timeMode) + "\n"
         "\t}\n}\n"
         "Objects:  {\n" + p_objects + "}\nConnections:  {\n" + p_connections + "}\n";
}

std::string stack(long long p_id, const std::string& p_name, double p_seconds) {
  return "\tAnimationStack: " + std::to_string(p_id) + ", \"AnimStack::" + p_name + "\", \"\" {\n"
         "\t\tProperties70:  {\n\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\"," +
         std::to_string((long long)(p_seconds * double(kTicks))) + "\n\t\t}\n\t}\n" +
         "\tAnimationLayer: " + std::to_string(p_id + 1) + ", \"AnimLayer::Base\", \"\" {\n\t}\n";
}

// A curve with keys (seconds, value) and one attribute run of the flags over all keys.
std::string curve(long long p_id, const std::vector<std::pair<double, double>>& p_keys, int p_flags,
                  double p_right = 0.0, double p_nextLeft = 0.0) {
  std::string times, values;
  for (const auto& [t, v] : p_keys) {
    if (!times.empty()) {
      times.push_back(',');
      values.push_back(',');
    }
    times.append(std::to_string((long long)(t * double(kTicks))));
    values.append(std::to_string(v));
  }
  const std::string n = std::to_string(p_keys.size());
  return "\tAnimationCurve: " + std::to_string(p_id) + ", \"AnimCurve::\", \"\" {\n"
         "\t\tKeyTime: *" + n + " {\n\t\t\ta: " + times + "\n\t\t}\n"
         "\t\tKeyValueFloat: *" + n + " {\n\t\t\ta: " + values + "\n\t\t}\n"
         "\t\tKeyAttrFlags: *1 {\n\t\t\ta: " + std::to_string(p_flags) + "\n\t\t}\n"
         "\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: " + std::to_string(p_right) + "," + std::to_string(p_nextLeft) + ",0,0\n\t\t}\n"
         "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: " + n + "\n\t\t}\n\t}\n";
}

class FBXAnimationTest : public kvtest::ImportTest {
 protected:
  bool load(const std::string& p_text) {
    orvo::MemoryReadStream stream(p_text.data(), int64_t(p_text.size()));
    if (!reader.importStream(stream, "fbx", "test.fbx")) return false;
    reader.importScale = reader.computeImportScale(options);
    reader.collectNodes();
    reader.convertMeshes(options);
    return true;
  }
  uint32_t record(const std::string& p_name) {
    for (uint32_t i = 0; i < reader.nodeCount(); ++i)
      if (reader.nodeName(i) == p_name) return i;
    ADD_FAILURE() << "no node " << p_name;
    return 0;
  }
  // The translation X key values of an object in a clip.
  std::vector<double> translationX(uint32_t p_clip, uint32_t p_object) {
    std::vector<double> values;
    const orvo::ImportedObjectAnimation* object = set.getObjectAnimation(p_clip, p_object);
    if (!object) return values;
    const auto* channel = object->localTransform.channel(0);
    for (uint32_t k = 0; k < channel->keys.getKeyFrameCount(); ++k) values.push_back(channel->keys.keys()[k].value);
    return values;
  }
  orvo::FBXReader reader;
  orvo::ImportedAnimationSet set;
};

TEST_F(FBXAnimationTest, CurvesInterpolateConstantLinearAndCubicKeys) {
  // Flags: 2 constant, 4 linear, 8 cubic (slopes 0 at both ends: a smoothstep).
  const std::string objects = curve(1, {{0, 0}, {1, 10}}, 2) + curve(2, {{0, 0}, {1, 10}}, 4) +
                              curve(3, {{0, 0}, {1, 10}}, 8, 0.0, 0.0) + curve(4, {{0, 0}, {1, 10}}, 8, 30.0, 30.0) +
                              curve(5, {{0, 0}, {0.5, 4}, {0.25, 9}}, 4);
  ASSERT_TRUE(load(fbxFile(objects, "")));
  const orvo::FBXScene& scene = reader.scene();
  orvo::FBXAnimCurve curves[5];
  for (uint32_t o = 0; o < scene.objectCount(); ++o) {
    const int64_t id = scene.object(o).id;
    if (id >= 1 && id <= 5) {
      ASSERT_TRUE(curves[id - 1].load(scene, o));
    }
  }
  struct Case {
    int curve;
    double t, expected;
  } cases[] = {
      {0, 0.5, 0.0},  {0, 1.0, 10.0}, {1, 0.25, 2.5}, {1, -1.0, 0.0}, {1, 2.0, 10.0},
      {2, 0.5, 5.0},  {2, 0.25, 10.0 * (3 * 0.0625 - 2 * 0.015625)},
      {3, 0.5, 5.0},  {3, 0.25, 10.0 * (3 * 0.0625 - 2 * 0.015625) + 30.0 * (0.015625 - 2 * 0.0625 + 0.25) + 30.0 * (0.015625 - 0.0625)},
      {4, 0.25, 2.0},  // the key that goes back in time is dropped with the keys after it
  };
  for (const Case& c : cases)
    EXPECT_NEAR(curves[c.curve].evaluate(c.t, -1.0), c.expected, 1e-6) << "curve " << c.curve << " at " << c.t;
  EXPECT_EQ(curves[4].keyCount(), 2u);
}

// Parent P moves along X over two seconds at 30 frames per second; its child C has no curves
// and S is a static sibling: 61 frames, C keyed every frame through its parent, S once.
TEST_F(FBXAnimationTest, StacksSampleEveryFrameOfAnimatedBranchesAndCollapseStaticOnes) {
  const std::string objects =
      "\tModel: 20, \"Model::P\", \"Null\" {\n\t}\n"
      "\tModel: 21, \"Model::C\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,1,0\n\t\t}\n\t}\n"
      "\tModel: 22, \"Model::S\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",3,0,0\n\t\t}\n\t}\n" +
      stack(100, "Move", 2.0) + stack(200, "Still", 0.0) +
      "\tAnimationCurveNode: 300, \"AnimCurveNode::T\", \"\" {\n\t}\n" + curve(301, {{0, 0}, {2, 6}}, 4);
  const std::string connections =
      "\tC: \"OO\",20,0\n\tC: \"OO\",21,20\n\tC: \"OO\",22,0\n"
      "\tC: \"OO\",101,100\n\tC: \"OO\",201,200\n\tC: \"OO\",300,101\n"
      "\tC: \"OP\",300,20, \"Lcl Translation\"\n\tC: \"OP\",301,300, \"d|X\"\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  ASSERT_TRUE(reader.importAnimationData(set));
  ASSERT_EQ(set.animationCount(), 2u);
  const uint32_t p = record("P"), c = record("C"), s = record("S");
  const orvo::ImportedAnimation& move = *set.getAnimation(0);
  EXPECT_EQ(move.name, "Move");
  EXPECT_EQ(move.getObjectAnimation(p)->frameCount, 61u);
  EXPECT_EQ(set.getAnimation(1)->getObjectAnimation(p)->frameCount, 1u);  // the pose
  const std::vector<double> px = translationX(0, p);
  ASSERT_EQ(px.size(), 61u);
  EXPECT_NEAR(px[30], 3.0, 1e-5);
  EXPECT_NEAR(px[60], 6.0, 1e-5);
  EXPECT_EQ(translationX(0, c).size(), 1u);  // keyed every frame, constant: collapsed
  EXPECT_EQ(translationX(0, s).size(), 1u);
  EXPECT_NEAR(translationX(0, s)[0], 3.0, 1e-6);
  // The world matrices follow the parent: C at (3, 1, 0) halfway.
  const orvo::matrix half = move.getGlobalTransform(c, 30);
  EXPECT_NEAR(half.m[12], 3.0, 1e-5);
  EXPECT_NEAR(half.m[13], 1.0, 1e-5);
}

// An animated node whose transform passes the float range (a scale of 1e39), or whose world
// matrix does once composed (1e20 under 1e20), gets no keys from it: the clip's world
// matrices stay numbers, with one warning.
TEST_F(FBXAnimationTest, TransformsPastTheFloatRangeGiveNoKeys) {
  const std::string objects =
      "\tModel: 20, \"Model::P\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1e39,1,1\n\t\t}\n\t}\n"
      "\tModel: 21, \"Model::Q\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1e20,1,1\n\t\t}\n\t}\n"
      "\tModel: 22, \"Model::C\", \"Null\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",1e20,1,1\n\t\t}\n\t}\n" +
      stack(100, "Move", 1.0) + "\tAnimationCurveNode: 300, \"AnimCurveNode::T\", \"\" {\n\t}\n" +
      curve(301, {{0, 0}, {1, 6}}, 4);
  const std::string connections =
      "\tC: \"OO\",20,0\n\tC: \"OO\",21,0\n\tC: \"OO\",22,21\n\tC: \"OO\",101,100\n\tC: \"OO\",300,101\n"
      "\tC: \"OP\",300,20, \"Lcl Translation\"\n\tC: \"OP\",300,21, \"Lcl Translation\"\n"
      "\tC: \"OP\",301,300, \"d|X\"\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  const uint32_t first = orvo::logEntryCount();
  ASSERT_TRUE(reader.importAnimationData(set));
  const orvo::ImportedAnimation& move = *set.getAnimation(0);
  for (const char* name : {"P", "Q", "C"}) {
    for (uint32_t frame : {0u, 15u, 30u}) {
      const orvo::matrix world = move.getGlobalTransform(record(name), frame);
      for (float v : world.m) EXPECT_TRUE(std::isfinite(v)) << name << " frame " << frame;
    }
  }
  uint32_t warnings = 0;
  for (uint32_t i = first; i < orvo::logEntryCount(); ++i) {
    orvo::LogEntry entry;
    if (orvo::getLogEntry(i, entry)) warnings += entry.text.find("Animation data contains NaNs!") != std::string::npos;
  }
  EXPECT_EQ(warnings, 1u);
}

// Writers time the frames of the NTSC and film rates by 30000/1001, 24000/1001 and 60000/1001
// frames a second, a hair slower than the rates the time modes stand for: a clip of 50 frames
// (49 frame steps, or 1999) keeps its last frame and that frame's key.
TEST_F(FBXAnimationTest, ClipsAtNtscAndFilmRatesKeepTheirLastFrame) {
  struct Case {
    int timeMode;
    double rate;
    int steps;
  };
  for (const Case& c : {Case{9, 30000.0 / 1001.0, 49}, Case{8, 30000.0 / 1001.0, 1999}, Case{13, 24000.0 / 1001.0, 49},
                        Case{17, 60000.0 / 1001.0, 49}, Case{6, 30.0, 49}}) {
    SCOPED_TRACE(c.timeMode);
    const double seconds = c.steps / c.rate;
    const std::string objects = "\tModel: 20, \"Model::P\", \"Null\" {\n\t}\n" + stack(100, "Move", seconds) +
                                "\tAnimationCurveNode: 300, \"AnimCurveNode::T\", \"\" {\n\t}\n" +
                                curve(301, {{0, 0}, {seconds, double(c.steps)}}, 4);
    const std::string connections =
        "\tC: \"OO\",20,0\n\tC: \"OO\",101,100\n\tC: \"OO\",300,101\n"
        "\tC: \"OP\",300,20, \"Lcl Translation\"\n\tC: \"OP\",301,300, \"d|X\"\n";
    orvo::FBXReader fresh;
    const std::string text = fbxFile(objects, connections, c.timeMode);
    orvo::MemoryReadStream stream(text.data(), int64_t(text.size()));
    ASSERT_TRUE(fresh.importStream(stream, "fbx", "ntsc.fbx"));
    fresh.collectNodes();
    orvo::ImportedAnimationSet clips;
    ASSERT_TRUE(fresh.importAnimationData(clips));
    const orvo::ImportedObjectAnimation* object = clips.getObjectAnimation(0, 1);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->frameCount, uint32_t(c.steps + 1));
    const auto& keys = object->localTransform.channel(0)->keys;
    EXPECT_EQ(keys.getKeyFrameCount(), uint32_t(c.steps + 1));
    if (keys.getKeyFrameCount() == uint32_t(c.steps + 1)) {
      EXPECT_NEAR(keys.keys()[c.steps].value, double(c.steps), 1e-3);
    }
  }
}

// Children of a rotated parent with non-uniform scale, with every inherit type, pivots, offsets
// and pre/post rotation: their locals shear under inherit types 0 and 2. The clip's global
// matrices at frame 0 equal the pivot formula's for every node, and a grandchild follows.
TEST_F(FBXAnimationTest, ShearedJointsKeepTheirGlobalTransformsInTheClip) {
  auto model = [](int p_id, const char* p_name, int p_inherit, const char* p_rotation, const char* p_scale) {
    return std::string("\tModel: ") + std::to_string(p_id) + ", \"Model::" + p_name + "\", \"Null\" {\n\t\tProperties70:  {\n" +
           "\t\t\tP: \"InheritType\", \"enum\", \"\", \"\"," + std::to_string(p_inherit) + "\n" +
           "\t\t\tP: \"RotationActive\", \"bool\", \"\", \"\",1\n" +
           "\t\t\tP: \"RotationOrder\", \"enum\", \"\", \"\",4\n" +
           "\t\t\tP: \"PreRotation\", \"Vector3D\", \"Vector\", \"\",5,-10,20\n" +
           "\t\t\tP: \"PostRotation\", \"Vector3D\", \"Vector\", \"\",-15,0,25\n" +
           "\t\t\tP: \"RotationPivot\", \"Vector3D\", \"Vector\", \"\",0.5,1,-0.25\n" +
           "\t\t\tP: \"ScalingOffset\", \"Vector3D\", \"Vector\", \"\",0.1,0,0.3\n" +
           "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",1,2,3\n" +
           "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\"," + p_rotation + "\n" +
           "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\"," + p_scale + "\n\t\t}\n\t}\n";
  };
  const std::string objects = model(20, "P", 0, "10,20,30", "2,1,0.5") + model(21, "C0", 0, "40,0,15", "1,3,1") +
                              model(22, "C1", 1, "40,0,15", "1,3,1") + model(23, "C2", 2, "40,0,15", "1,3,1") +
                              model(24, "G", 0, "0,30,0", "1,1,1") + stack(100, "Take", 1.0);
  const std::string connections =
      "\tC: \"OO\",20,0\n\tC: \"OO\",21,20\n\tC: \"OO\",22,20\n\tC: \"OO\",23,20\n\tC: \"OO\",24,23\n"
      "\tC: \"OO\",101,100\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  ASSERT_TRUE(reader.importAnimationData(set));
  const orvo::ImportedAnimation& clip = *set.getAnimation(0);
  for (const char* name : {"P", "C0", "C1", "C2", "G"}) {
    SCOPED_TRACE(name);
    const uint32_t i = record(name);
    const orvo::AffineMatrixD expected = reader.globalTransform(i);
    orvo::AffineMatrixD global;
    ASSERT_TRUE(clip.evaluateGlobalTransformDouble(i, 0, global));
    for (int e = 0; e < 16; ++e) EXPECT_NEAR(global.m[e], expected.m[e], 1e-6) << e;
  }
  EXPECT_TRUE(clip.getObjectAnimation(record("C2"))->extendedJoint);
  EXPECT_FALSE(clip.getObjectAnimation(record("P"))->extendedJoint);
}

// Two focal-length cameras, one whose focal length is animated; a camera's motion moves to an
// extra parent node and the camera keeps the turn to the program's looking direction.
TEST_F(FBXAnimationTest, CamerasGetAnAuxNodeAndAnimatedFocalLengthsOnlyWhenTheyChange) {
  auto camera = [](int p_id, const char* p_name) {
    return std::string("\tNodeAttribute: ") + std::to_string(p_id) + ", \"NodeAttribute::" + p_name + "\", \"Camera\" {\n" +
           "\t\tProperties70:  {\n\t\t\tP: \"ApertureMode\", \"enum\", \"\", \"\",3\n" +
           "\t\t\tP: \"FocalLength\", \"Number\", \"\", \"A\",35\n\t\t}\n\t}\n" +
           "\tModel: " + std::to_string(p_id + 1) + ", \"Model::" + p_name + "\", \"Camera\" {\n\t\tProperties70:  {\n" +
           "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,0,5\n\t\t}\n\t}\n";
  };
  const std::string objects = camera(10, "Zoom") + camera(20, "Fixed") + stack(100, "Take", 1.0) +
                              "\tAnimationCurveNode: 300, \"AnimCurveNode::FocalLength\", \"\" {\n\t}\n" +
                              curve(301, {{0, 35}, {1, 70}}, 4);
  const std::string connections =
      "\tC: \"OO\",11,0\n\tC: \"OO\",10,11\n\tC: \"OO\",21,0\n\tC: \"OO\",20,21\n\tC: \"OO\",101,100\n"
      "\tC: \"OO\",300,101\n\tC: \"OP\",300,10, \"FocalLength\"\n\tC: \"OP\",301,300, \"d|FocalLength\"\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  ASSERT_TRUE(reader.importAnimationData(set));
  const orvo::ImportedAnimation& clip = *set.getAnimation(0);
  const uint32_t zoom = record("Zoom"), fixed = record("Fixed");
  ASSERT_EQ(clip.getObjectCount(), reader.nodeCount() + 2);  // an extra node per camera
  auto focal = [&](uint32_t p_object) {
    return clip.getObjectAnimation(p_object)->getPropertySet()->findAnimatedProperty("Focal Length", nullptr, true);
  };
  ASSERT_NE(focal(zoom), nullptr);
  EXPECT_NEAR(focal(zoom)->keys.keys()[15].value, 52.5, 1e-4);  // frame 15 of 30 at 30 fps
  EXPECT_EQ(focal(fixed), nullptr);
  const orvo::ImportedObjectAnimation& camera0 = *clip.getObjectAnimation(zoom);
  const orvo::ImportedObjectAnimation& aux = *clip.getObjectAnimation(camera0.parentIndex);
  EXPECT_EQ(aux.partName, "ZoomAux");
  EXPECT_NEAR(camera0.localTransform.channel(4)->keys.keys()[0].value, -90.0, 1e-9);
  const orvo::matrix world = clip.getGlobalTransform(zoom, 0);
  EXPECT_NEAR(world.m[14], 5.0, 1e-5);  // the aux node carries the translation
}

// Three triangles around control point 0, each with its own normal: point 0 becomes three render
// vertices, points 1, 2 and 3 two each.
// Cluster A: point 0 twice (0.25 + 0.25) and point 1 with weight -1 (ignored); cluster B:
// point 1 with 1, point 0 with 0 (ignored), point 7 (missing). A shape moves point 1 by +1 in Y.
TEST_F(FBXAnimationTest, SkinWeightsReachEveryVertexOfAControlPointAndShapesListMovedVertices) {
  const std::string objects =
      "\tGeometry: 10, \"Geometry::Fan\", \"Mesh\" {\n"
      "\t\tVertices: *12 {\n\t\t\ta: 0,0,0, 1,0,0, 0,1,0, 0,0,1\n\t\t}\n"
      "\t\tPolygonVertexIndex: *9 {\n\t\t\ta: 0,1,-3, 0,2,-4, 0,3,-2\n\t\t}\n"
      "\t\tLayerElementNormal: 0 {\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
      "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tNormals: *27 {\n"
      "\t\t\t\ta: 0,0,1, 0,0,1, 0,0,1, 1,0,0, 1,0,0, 1,0,0, 0,1,0, 0,1,0, 0,1,0\n\t\t\t}\n\t\t}\n\t}\n"
      "\tModel: 20, \"Model::Fan\", \"Mesh\" {\n\t}\n"
      "\tModel: 21, \"Model::BoneA\", \"LimbNode\" {\n\t}\n"
      "\tModel: 22, \"Model::BoneB\", \"LimbNode\" {\n\t}\n"
      "\tDeformer: 30, \"Deformer::Skin\", \"Skin\" {\n\t}\n"
      "\tDeformer: 31, \"SubDeformer::A\", \"Cluster\" {\n"
      "\t\tIndexes: *3 {\n\t\t\ta: 0,0,1\n\t\t}\n\t\tWeights: *3 {\n\t\t\ta: 0.25,0.25,-1\n\t\t}\n"
      "\t\tTransform: *16 {\n\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,-2,0,0,1\n\t\t}\n"
      "\t\tTransformLink: *16 {\n\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1\n\t\t}\n\t}\n"
      "\tDeformer: 32, \"SubDeformer::B\", \"Cluster\" {\n"
      "\t\tIndexes: *3 {\n\t\t\ta: 1,0,7\n\t\t}\n\t\tWeights: *3 {\n\t\t\ta: 1,0,1\n\t\t}\n\t}\n"
      "\tDeformer: 40, \"Deformer::Blend\", \"BlendShape\" {\n\t}\n"
      "\tDeformer: 41, \"SubDeformer::Up\", \"BlendShapeChannel\" {\n\t\tProperties70:  {\n"
      "\t\t\tP: \"DeformPercent\", \"Number\", \"\", \"A\",50\n\t\t}\n\t}\n"
      "\tGeometry: 42, \"Geometry::Up\", \"Shape\" {\n"
      "\t\tIndexes: *2 {\n\t\t\ta: 1,3\n\t\t}\n\t\tVertices: *6 {\n\t\t\ta: 0,1,0, 0,0,0\n\t\t}\n\t}\n" +
      stack(100, "Take", 1.0);
  const std::string connections =
      "\tC: \"OO\",20,0\n\tC: \"OO\",21,0\n\tC: \"OO\",22,21\n\tC: \"OO\",10,20\n"
      "\tC: \"OO\",30,10\n\tC: \"OO\",31,30\n\tC: \"OO\",32,30\n\tC: \"OO\",21,31\n\tC: \"OO\",22,32\n"
      "\tC: \"OO\",40,10\n\tC: \"OO\",41,40\n\tC: \"OO\",42,41\n\tC: \"OO\",101,100\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  ASSERT_TRUE(reader.importAnimationData(set));
  const uint32_t fan = record("Fan");
  const orvo::SharedBufferData& data = reader.getNodeRecord(fan)->meshData;
  ASSERT_EQ(data.vertexCount, 9u);
  EXPECT_EQ(data.duplicatePairs[0].size(), 5u);

  auto* skin = static_cast<orvo::AnimationDeformerSkeleton*>(set.findAnimationDeformer(fan, orvo::DEFORMER_SKELETON));
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->clusterCount(), 2u);
  const orvo::AnimationDeformerSkeleton::Cluster& a = *skin->getCluster(0);
  const orvo::AnimationDeformerSkeleton::Cluster& b = *skin->getCluster(1);
  EXPECT_EQ(a.linkIndex, record("BoneA"));
  EXPECT_EQ(b.name, "BoneB");
  ASSERT_EQ(a.vertexCount, 3u);  // every vertex of point 0, the weights added up
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(data.srcVertexIndex[a.vertexIndices[k]], 0u);
    EXPECT_FLOAT_EQ(a.weights[k], 0.5f);
  }
  ASSERT_EQ(b.vertexCount, 2u);
  for (uint32_t k = 0; k < 2; ++k) EXPECT_EQ(data.srcVertexIndex[b.vertexIndices[k]], 1u);
  // The bone-relative bind matrix is Transform (no geometric transform): x moved by -2.
  EXPECT_FLOAT_EQ(set.getMatrix(a.baseMatrixIndex).m[12], -2.0f);
  EXPECT_FLOAT_EQ(set.getMatrix(a.worldMatrixIndex).m[12], 0.0f);  // TransformLink x Transform
  EXPECT_FLOAT_EQ(set.getMatrix(b.baseMatrixIndex).m[12], 0.0f);   // identity without matrices

  auto* blend = static_cast<orvo::AnimationDeformerBlendShapes*>(set.findAnimationDeformer(fan, orvo::DEFORMER_BLEND_SHAPES));
  ASSERT_NE(blend, nullptr);
  EXPECT_TRUE(blend->shared);  // it blends the skin's rest positions, which the skin then moves
  EXPECT_EQ(set.findAnimationDeformer(fan, 0), blend);
  EXPECT_EQ(set.getObjectAnimation(0, fan)->deformer, 1);  // the skin's place in the list
  ASSERT_EQ(blend->shapes.size(), 2u);  // the empty target, then the shape
  ASSERT_EQ(blend->shapes[1].count(), 2u);  // both vertices of point 1; point 3's zero offset moves nothing
  EXPECT_EQ(data.srcVertexIndex[blend->shapes[1].vertexIndices[0]], 1u);
  EXPECT_EQ(data.srcVertexIndex[blend->shapes[1].vertexIndices[1]], 1u);
  EXPECT_FLOAT_EQ(blend->shapes[1].positions[0], 1.0f);
  EXPECT_FLOAT_EQ(blend->shapes[1].positions[1], 1.0f);
  ASSERT_EQ(blend->animations.size(), 1u);
  ASSERT_EQ(blend->animations[0]->channels.size(), 1u);
  const orvo::ImportededBlendShapeChannel& channel = *blend->animations[0]->channels[0];
  EXPECT_DOUBLE_EQ(channel.fullWeights[0], 100.0);
  EXPECT_NEAR(channel.influence->valueAt(0.0f), 50.0, 1e-6);
}

// Blender writes a shape key's vertex group as its one-target channel's "FullWeights", one
// percentage per vertex the shape lists: "Half" scales point 1's offset by 0.5 and point 2's by
// 1, and is fully applied at 100. A channel of two targets keeps its two in-between weights.
TEST_F(FBXAnimationTest, ShapeVertexWeightsOfBlenderScaleTheOffsetsAndInBetweensStay) {
  const std::string objects =
      "\tGeometry: 10, \"Geometry::Tri\", \"Mesh\" {\n"
      "\t\tVertices: *9 {\n\t\t\ta: 0,0,0, 1,0,0, 0,1,0\n\t\t}\n"
      "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
      "\tModel: 20, \"Model::Tri\", \"Mesh\" {\n\t}\n"
      "\tDeformer: 40, \"Deformer::Blend\", \"BlendShape\" {\n\t}\n"
      "\tDeformer: 41, \"SubDeformer::Half\", \"BlendShapeChannel\" {\n"
      "\t\tFullWeights: *2 {\n\t\t\ta: 50,100\n\t\t}\n\t}\n"
      "\tGeometry: 42, \"Geometry::Half\", \"Shape\" {\n"
      "\t\tIndexes: *2 {\n\t\t\ta: 1,2\n\t\t}\n\t\tVertices: *6 {\n\t\t\ta: 0,0,2, 0,0,2\n\t\t}\n\t}\n"
      "\tDeformer: 43, \"SubDeformer::Steps\", \"BlendShapeChannel\" {\n"
      "\t\tFullWeights: *2 {\n\t\t\ta: 40,100\n\t\t}\n\t}\n"
      "\tGeometry: 44, \"Geometry::StepA\", \"Shape\" {\n"
      "\t\tIndexes: *2 {\n\t\t\ta: 0,1\n\t\t}\n\t\tVertices: *6 {\n\t\t\ta: 1,0,0, 1,0,0\n\t\t}\n\t}\n"
      "\tGeometry: 45, \"Geometry::StepB\", \"Shape\" {\n"
      "\t\tIndexes: *2 {\n\t\t\ta: 0,1\n\t\t}\n\t\tVertices: *6 {\n\t\t\ta: 2,0,0, 2,0,0\n\t\t}\n\t}\n" +
      stack(100, "Take", 1.0);
  const std::string connections =
      "\tC: \"OO\",20,0\n\tC: \"OO\",10,20\n\tC: \"OO\",40,10\n\tC: \"OO\",41,40\n\tC: \"OO\",42,41\n"
      "\tC: \"OO\",43,40\n\tC: \"OO\",44,43\n\tC: \"OO\",45,43\n\tC: \"OO\",101,100\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  ASSERT_TRUE(reader.importAnimationData(set));
  const uint32_t tri = record("Tri");
  const orvo::SharedBufferData& data = reader.getNodeRecord(tri)->meshData;
  auto* blend = static_cast<orvo::AnimationDeformerBlendShapes*>(set.findAnimationDeformer(tri, orvo::DEFORMER_BLEND_SHAPES));
  ASSERT_NE(blend, nullptr);
  ASSERT_EQ(blend->animations.size(), 1u);
  ASSERT_EQ(blend->animations[0]->channels.size(), 2u);
  const orvo::ImportededBlendShapeChannel& half = *blend->animations[0]->channels[0];
  ASSERT_EQ(half.fullWeights.size(), 1u);
  EXPECT_DOUBLE_EQ(half.fullWeights[0], 100.0);
  const orvo::AnimationDeformerBlendShapes::Shape& shape = blend->shapes[half.shapeIndices[0]];
  ASSERT_EQ(shape.count(), 2u);
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t point = data.srcVertexIndex[shape.vertexIndices[k]];
    EXPECT_FLOAT_EQ(shape.positions[3 * k + 2], point == 1 ? 1.0f : 2.0f) << "point " << point;
  }
  const orvo::ImportededBlendShapeChannel& steps = *blend->animations[0]->channels[1];
  ASSERT_EQ(steps.fullWeights.size(), 2u);
  EXPECT_DOUBLE_EQ(steps.fullWeights[0], 40.0);
  EXPECT_DOUBLE_EQ(steps.fullWeights[1], 100.0);
  EXPECT_FLOAT_EQ(blend->shapes[steps.shapeIndices[1]].positions[0], 2.0f);  // offsets as stored
}

}  // namespace

// A skinned mesh of control points without polygons has no render vertex: its skin copies
// nothing from the empty vertex arrays.
TEST_F(FBXAnimationTest, SkinOfAMeshWithoutRenderVerticesCopiesNothing) {
  const std::string objects =
      "\tGeometry: 10, \"Geometry::Bare\", \"Mesh\" {\n"
      "\t\tVertices: *6 {\n\t\t\ta: 0,0,0, 1,0,0\n\t\t}\n\t}\n"
      "\tModel: 20, \"Model::Bare\", \"Mesh\" {\n\t}\n"
      "\tModel: 21, \"Model::BoneA\", \"LimbNode\" {\n\t}\n"
      "\tModel: 22, \"Model::BoneB\", \"LimbNode\" {\n\t}\n"
      "\tDeformer: 30, \"Deformer::Skin\", \"Skin\" {\n\t}\n"
      "\tDeformer: 31, \"SubDeformer::A\", \"Cluster\" {\n"
      "\t\tIndexes: *2 {\n\t\t\ta: 0,1\n\t\t}\n\t\tWeights: *2 {\n\t\t\ta: 0.5,1\n\t\t}\n\t}\n"
      "\tDeformer: 32, \"SubDeformer::B\", \"Cluster\" {\n"
      "\t\tIndexes: *1 {\n\t\t\ta: 0\n\t\t}\n\t\tWeights: *1 {\n\t\t\ta: 0.5\n\t\t}\n\t}\n" +
      stack(100, "Take", 1.0);
  const std::string connections =
      "\tC: \"OO\",20,0\n\tC: \"OO\",21,0\n\tC: \"OO\",22,21\n\tC: \"OO\",10,20\n"
      "\tC: \"OO\",30,10\n\tC: \"OO\",31,30\n\tC: \"OO\",32,30\n\tC: \"OO\",21,31\n\tC: \"OO\",22,32\n"
      "\tC: \"OO\",101,100\n";
  ASSERT_TRUE(load(fbxFile(objects, connections)));
  ASSERT_TRUE(reader.importAnimationData(set));
  const uint32_t bare = record("Bare");
  EXPECT_EQ(reader.getNodeRecord(bare)->meshData.vertexCount, 0u);
}
