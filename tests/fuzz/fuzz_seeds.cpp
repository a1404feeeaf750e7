// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Writes valid files of the program's own formats with the program's own writers, one folder per
// fuzz target: fuzz_seeds OUTDIR. Scenes and undo snapshots are written by kvtool scene run
// (scripts/fuzz.sh), which builds their mesh objects as import does.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/animationdeformerskeleton.h"
#include "anim/animationset.h"
#include "anim/importedanimationset.h"
#include "core/log.h"
#include "core/memorystream.h"
#include "core/serializer.h"
#include "fuzzanimator.h"
#include "mesh/modelloader.h"
#include "mesh/objfixture.h"

namespace {

namespace fs = std::filesystem;

// Set once by main from its argument before the first save, and the base of the folder each save
// writes into.
fs::path g_root;

// Makes the target's folder on demand, so callers need not prepare it, and replaces a file of the
// same name. A failure to make the folder is not looked at here: it shows when the file cannot be
// opened.
bool save(const std::string& p_target, const std::string& p_name, const void* p_bytes, size_t p_size) {
  const fs::path folder = g_root / p_target;
  std::error_code error;
  fs::create_directories(folder, error);
  FILE* file = std::fopen((folder / p_name).c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(p_bytes, 1, p_size, file) == p_size;
  // The file is closed first, so a short write does not leave it open, and a close that fails to
  // flush buffered bytes counts as a failed save.
  return std::fclose(file) == 0 && ok;
}

bool saveText(const std::string& p_target, const std::string& p_name, const std::string& p_text) {
  return save(p_target, p_name, p_text.data(), p_text.size());
}

// Whatever p_write writes into a serializer of the context.
template <class Write>
bool saveBlocks(const std::string& p_target, const std::string& p_name, uint16_t p_context, Write p_write) {
  // The bytes stay in this stream's memory, so they are saved before it goes out of scope. The
  // context has to match the one the fuzz target reads with, for example 1 for the undo form.
  orvo::MemoryWriteStream out(0, 4096);
  orvo::Serializer serializer(&out, p_context);
  p_write(serializer);
  return save(p_target, p_name, out.data(), size_t(out.size()));
}

// A cube of six quads with texture coordinates, normals and two material runs.
const char* const kCubeObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\nvn 1 0 0\n"
    "usemtl Red\nf 1/1/1 4/4/1 3/3/1 2/2/1\nf 5/1/2 6/2/2 7/3/2 8/4/2\nf 1/1/3 2/2/3 6/3/3 5/4/3\n"
    "usemtl Blue\nf 4/1/4 8/2/4 7/3/4 3/4/4\nf 1/1/5 5/2/5 8/3/5 4/4/5\nf -7/1/6 -6/2/6 -2/3/6 -3/4/6\n";

// A clip of three objects over 10 frames at 10 fps: a root moving along X, a child turning
// under it, and a joint with pivots aimed at the root.
void fillClip(orvo::ImportedAnimation& r_clip) {
  // Ten frames at 10 fps have nine steps between them, so the length is 9 / 10 = 0.9 seconds and
  // not 1.
  r_clip.name = "take";
  r_clip.fps = 10;
  r_clip.len = 0.9f;
  // The objects have to exist before getObjectAnimation can hand them out below.
  r_clip.allocateObjectAnimations(3);
  for (uint32_t i = 0; i < 3; ++i) {
    orvo::ImportedObjectAnimation& o = *r_clip.getObjectAnimation(i);
    o.partName = "part" + std::to_string(i);
    o.nodeIndex = o.targetIndex = i;
    // The root names itself as parent. Without that case 0 - 1 would wrap around in the unsigned
    // index. Parts 1 and 2 get parents 0 and 1, a chain of three.
    o.parentIndex = i == 0 ? 0 : i - 1;
    o.fps = 10;
    o.len = o.end = 0.9f;
    o.frameCount = 10;
  }
  orvo::ImportedObjectAnimation& joint = *r_clip.getObjectAnimation(2);
  joint.extendedJoint = true;
  joint.rotationPivot[1] = 0.5f;
  // Replaces the joint's own index, set in the loop, with that of the root.
  joint.targetIndex = 0;
  // Keys fall on frames 0, 3, 6 and 9, so the last one sits on the clip's final frame. The root's
  // X equals the frame number, and the child's angle goes 0, 30, 60, 90.
  for (uint32_t f = 0; f < 10; f += 3) {
    r_clip.getObjectAnimation(0)->localTransform.setTranslationKey(f, f, 0, 0, orvo::KEYFRAME_LINEAR);
    r_clip.getObjectAnimation(1)->localTransform.setRotationKey(f, 0, 10.0 * f, 0, orvo::KEYFRAME_SPLINE);
  }
  // The zero in the middle flattens one axis, which gives a transform that has no inverse.
  r_clip.getObjectAnimation(2)->localTransform.setScaleKey(5, 1, 0, 1, orvo::KEYFRAME_STEP);
}

// One clip, a skin of two clusters over four vertices, a vertex cache and two bind matrices.
void fillSet(orvo::ImportedAnimationSet& r_set) {
  r_set.addAnimations(1);
  fillClip(*r_set.getAnimation(0));
  // Filled through this pointer and then handed to the set; nothing in this function deletes it.
  auto* skin = new orvo::AnimationDeformerSkeleton();
  skin->allocateVertexArrays(4);
  for (uint32_t v = 0; v < 4; ++v) {
    // The arrays are flat, three floats to a vertex: v * 3 is X, + 1 is Y and + 2 is Z. The four
    // vertices stand at X = 0 to 3 with normals along Z, tangents along X and bitangents along Y.
    skin->restPositions[v * 3] = float(v);
    skin->restNormals[v * 3 + 2] = 1.0f;
    skin->restTangents[v * 3] = 1.0f;
    skin->restBitangents[v * 3 + 1] = 1.0f;
  }
  skin->allocateClusters(2);
  for (uint32_t c = 0; c < 2; ++c) {
    orvo::AnimationDeformerSkeleton::Cluster& cluster = *skin->getCluster(c);
    cluster.allocate(2);
    cluster.linkIndex = c + 1;
    // Cluster 0 takes vertices 0 and 2, cluster 1 takes 1 and 3. Each vertex is thus in one
    // cluster only, and its weight of 1 is already the full sum.
    cluster.vertexIndices[0] = c;
    cluster.vertexIndices[1] = c + 2;
    cluster.weights[0] = cluster.weights[1] = 1.0f;
  }
  // Called once both clusters have their links, vertices and weights.
  skin->generateVertexClusterLinkMap();
  r_set.addAnimationDeformer(skin);
  r_set.addAnimationDeformerVertexCache(1);
  orvo::matrix bind = orvo::matrix::identity();
  bind.m[13] = 2.0f;
  r_set.addMatrix(bind);
  // Comes last, when the clip has its parents and keys.
  r_set.cacheAllWorldTransforms();
}

}  // namespace

int main(int p_argc, char** p_argv) {
  if (p_argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
    return 1;
  }
  orvo::setLogConsole(nullptr, false);
  g_root = p_argv[1];
  // Each step below stands to the left of "&& ok", so it still runs after an earlier one failed.
  // One bad seed therefore does not keep the others from being written, but the exit code is 1.
  bool ok = true;

  // Mesh blocks and OBJ text.
  orvo::ObjFixture cube;
  std::string error;
  // The last face of the cube uses negative indices, which count back from the newest vertex: with
  // eight vertices, -7 -6 -2 -3 mean 2 3 7 6.
  ok = orvo::parseObjFixture(kCubeObj, cube, error) && ok;
  ok = saveText("objfixture", "cube.obj", kCubeObj) && ok;
  // Faces here give positions alone, with no texture coordinates, normals or material.
  ok = saveText("objfixture", "tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n") && ok;
  // Two meshes in one stream, the second made from a default description, since the target reads
  // meshes one after the other until the input ends.
  ok = saveBlocks("meshblocks", "cube.mesh", 0, [&](orvo::Serializer& s) {
    orvo::ModelLoader::writeMesh(s, cube.mesh);
    orvo::ModelLoader::writeMesh(s, orvo::makeReference<orvo::Mesh>(orvo::MeshDesc{}));
  }) && ok;

  // Keys and properties.
  float variable = 0.0f;
  // The property keeps working on this variable, which is declared first and so outlives it.
  orvo::AnimatedPropertyScalar<float> property(&variable);
  // The value comes first, then the frame: 1 at frame 0, 3 at frame 10 and -2 at frame 25, each
  // with another interpolation.
  property.keys.setKeyFrame(1.0, 0, orvo::KEYFRAME_SPLINE);
  property.keys.setKeyFrame(3.0, 10, orvo::KEYFRAME_LINEAR);
  property.keys.setKeyFrame(-2.0, 25, orvo::KEYFRAME_STEP);
  std::vector<uint8_t> packed(size_t(property.getPackedSize()));
  // A failed pack skips the save, so a half-filled buffer never becomes a seed.
  ok = property.packData(packed.data(), packed.size()) && save("animkeys", "property.bin", packed.data(), packed.size()) && ok;
  // The same keys in the block form; the target tries each input both as packed bytes and as
  // blocks.
  ok = saveBlocks("animkeys", "keys.blk", 0, [&](orvo::Serializer& s) { property.write(s); }) && ok;
  kvfuzz::AnimatorWithProperties animator;
  orvo::AnimatedPropertySet* set = animator.animator->getPropertySet();
  // Every property gets one key whose value is its index, at four times that frame: property 3
  // holds 3 at frame 12.
  for (uint32_t i = 0; i < set->getAnimatedPropertyCount(); ++i) set->getAnimatedProperty(i)->keys.setKeyFrame(i, 4 * i, 1);
  ok = saveBlocks("animprops", "animator.blk", 0, [&](orvo::Serializer& s) { animator.animator->write(s); }) && ok;

  // Imported clips and sets in every stored form.
  orvo::ImportedAnimation clip;
  fillClip(clip);
  ok = saveBlocks("animclip", "clip.blk", 0, [&](orvo::Serializer& s) { clip.write(s); }) && ok;
  std::vector<uint8_t> clipBytes(size_t(clip.getPackedSize()));
  ok = clip.packData(clipBytes.data(), clipBytes.size()) && save("animclip", "clip.bin", clipBytes.data(), clipBytes.size()) && ok;
  orvo::ImportedAnimationSet imported;
  fillSet(imported);
  ok = saveBlocks("animimported", "set.blk", 0, [&](orvo::Serializer& s) { imported.write(s); }) && ok;
  // The same set as above under context 1, with which the undo target opens its serializer.
  ok = saveBlocks("animpacked", "set.undo", 1, [&](orvo::Serializer& s) { imported.write(s); }) && ok;
  std::vector<uint8_t> setBytes(size_t(imported.totalDataSize()));
  ok = imported.packData(setBytes.data(), setBytes.size()) && save("animpacked", "set.bin", setBytes.data(), setBytes.size()) && ok;
  orvo::AnimationSet animationSet;
  fillSet(animationSet.importedSet);
  animationSet.customAnimations.emplace_back("cut", 6);
  animationSet.customAnimations.back().startFrame = 2;
  ok = saveBlocks("animset", "animset.blk", 0, [&](orvo::Serializer& s) { animationSet.write(s); }) && ok;

  // Material text, a dock layout and the UI text database.
  ok = saveText("material", "height-merge.txt",
                "@Sub SRDisplacement = SRDisplacementHeight\n    Displacement Map = nil\n    Channel = 2\n"
                "    Scale = 0.125\n@End\n\n@Sub SRMerge = SRMerge\n    Texture Tiling = 4\n    Tile U = 2\n"
                "    Wrap = 2\n@End\n\n") && ok;
  // The explicit sizes add up: columns of 300 and 900 fill the width of 1200, and two rows of 400
  // fill the height of 800. Other rows and stacks leave their rectangles out, so both cases are in
  // one seed.
  ok = saveText("docklayout", "two-columns.json",
                "{\"width\": 1200, \"height\": 800, \"columns\": ["
                "{\"x\": 0, \"y\": 0, \"width\": 300, \"height\": 800, \"rows\": [{\"x\": 0, \"y\": 0, \"width\": 300, "
                "\"height\": 400, \"stacks\": [{\"x\": 0, \"y\": 0, \"width\": 300, \"height\": 400, \"active\": \"b\", "
                "\"windows\": [{\"id\": \"a\"}, {\"id\": \"b\", \"visible\": true}]}]}, {\"x\": 0, \"y\": 400, "
                "\"width\": 300, \"height\": 400, \"collapsed\": true, \"stacks\": [{\"windows\": [{\"id\": \"c\"}]}]}]},"
                "{\"x\": 300, \"y\": 0, \"width\": 900, \"height\": 800, \"auto\": true, \"expandW\": 40, \"rows\": "
                "[{\"stacks\": [{\"auto\": true, \"windows\": [{\"id\": \"view\"}]}]}]}]}") && ok;
  // One line for each case: a plain pair, an empty key, no separator at all, and a second
  // separator with a carriage return at the end.
  ok = saveText("uitext", "small.txt", "tool_move;Moves the selection\n;;skipped;line\nno separator\nkey;a;b\r\n") && ok;
  if (!ok) std::fprintf(stderr, "fuzz_seeds: could not write every seed into %s\n", p_argv[1]);
  return ok ? 0 : 1;
}
