// kvtool anim imported IN VERB ...: an imported animation set with its deformers.
//   IN: field form (".blk", "BkdAnms" first) or packed form (".bin", the "pData" payload)
//   info                            deformer lines, then clips=, deformers=, matrices=, scale=
//   pose A O T[,T...] [--loop]      "T visible=0|1" and the transform, 16 numbers "%.9g"
//   deform A O T[,T...] OUT         the object's first deformer on a mesh of its vertex count;
//                                   OUT_K.txt per time: 12 numbers per vertex, "deformed=N"
//   bake A O                        "map M0 M1 ...", then "frames=F slots=S"
//   pack OUT.bin                    "bytes=N"
//   write OUT.blk [--purpose N]     "bytes=N", the serialized size
//   stasis                          store, retrieve and retrieve again with a locker open
// Warnings of the set and its deformers go to standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationdeformerskeleton.h"
#include "anim/importedanimationset.h"
#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/log.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "kvtool_anim.h"
#include "mesh/mesh.h"
#include "scene/meshsceneobject.h"

namespace kvtool {

namespace {

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending. For "a.bin" and ".bin" the comparison starts at 5 - 4 = 1.
bool endsWithText(const std::string& p_text, const std::string& p_end) {
  return p_text.size() >= p_end.size() && p_text.compare(p_text.size() - p_end.size(), p_end.size(), p_end) == 0;
}

// Only the end of the path picks the form, and case counts: "set.bin" is loaded whole and handed
// to unPackData, while "set.BIN" goes through the serializer like any other name. False covers a
// file that does not open, a short read and data the set refuses.
bool loadSet(const std::string& p_path, orvo::ImportedAnimationSet& r_set) {
  orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return false;
  if (endsWithText(p_path, ".bin")) {
    std::vector<uint8_t> bytes(size_t(in.size()));
    if (in.read(bytes.data(), in.size()) != in.size()) return false;
    return r_set.unPackData(bytes.data(), bytes.size());
  }
  orvo::Serializer serializer(&in);
  return r_set.read(serializer);
}

// Parses in 64 bits so the range test runs before the narrowing cast: 4294967295 is accepted,
// while 4294967296 and -1 are refused. r_value is left alone on failure.
bool parseIndex(const std::string& p_text, uint32_t& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < 0 || value > 0xFFFFFFFFll) return false;
  r_value = uint32_t(value);
  return true;
}

// Splits a comma list and keeps each item's text beside its value, so that results and errors can
// repeat a time exactly as it was typed. The two vectors grow together, so index k means the same
// time in both. On failure they may already hold the items before the bad one.
bool parseTimes(const std::string& p_text, std::vector<std::string>& r_texts, std::vector<float>& r_times) {
  size_t start = 0;
  // With <= a trailing comma still yields a last item: for "0.5," start becomes 4, equal to the
  // size, and the empty text goes to parseDouble instead of being dropped.
  while (start <= p_text.size()) {
    const size_t comma = p_text.find(',', start);
    const std::string item = p_text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double value = 0;
    if (!parseDouble(item, value)) return false;
    r_texts.push_back(item);
    r_times.push_back(float(value));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !r_times.empty();
}

void printMatrix(const orvo::matrix& p_m) {
  // Nine significant digits are enough to read a float back unchanged. The index doubles as the
  // separator test, so only element 0 has no leading space.
  for (int i = 0; i < 16; ++i) std::printf(i ? " %.9g" : "%.9g", double(p_m.m[i]));
  std::printf("\n");
}

// Ends without a newline so the caller can continue the line, as runInfo does with the scale.
void printCounts(const orvo::ImportedAnimationSet& p_set, const char* p_prefix) {
  std::printf("%sclips=%u deformers=%u matrices=%u", p_prefix, p_set.animationCount(), p_set.deformerCount(),
              p_set.matrixCount());
}

int runInfo(orvo::ImportedAnimationSet& p_set) {
  for (uint32_t i = 0; i < p_set.deformerCount(); ++i) {
    const orvo::AnimationDeformer* d = p_set.getAnimationDeformer(i);
    std::printf("deformer %u kind %u object %u bytes %llu\n", i, unsigned(d->kind), d->objectIndex,
                (unsigned long long)d->totalDataSize());
  }
  printCounts(p_set, "");
  std::printf(" scale=%.9g\n", double(p_set.scale));
  return 0;
}

int runPose(orvo::ImportedAnimationSet& p_set, const Args& p_args) {
  uint32_t a = 0, o = 0;
  std::vector<std::string> texts;
  std::vector<float> times;
  // Arguments 0 to 2 are the verb group, IN and the verb itself, so A, O and the times sit at 3, 4
  // and 5 and six arguments are the minimum.
  if (p_args.size() < 6 || !parseIndex(p_args[3], a) || !parseIndex(p_args[4], o) || !parseTimes(p_args[5], texts, times)) {
    return fail("anim imported pose: use 'pose A O T[,T...] [--loop]'");
  }
  // The flag is recognised only directly after the time list.
  const bool loop = p_args.size() > 6 && p_args[6] == "--loop";
  for (size_t k = 0; k < times.size(); ++k) {
    orvo::matrix m;
    // Results are printed as the loop goes, so a failure at a later time leaves the earlier ones
    // on standard output.
    if (!p_set.getAnimatedTransform(a, o, times[k], m, loop)) return fail("anim imported pose: no transform");
    std::printf("%s visible=%d\n", texts[k].c_str(), p_set.isVisibleAtTime(a, o, times[k]) ? 1 : 0);
    printMatrix(m);
  }
  return 0;
}

// The rest positions the deformer starts from (a shared blend-shape deformer's are its skin's).
const std::vector<float>* restPositionsOf(orvo::ImportedAnimationSet& p_set, orvo::AnimationDeformer& p_deformer,
                                          uint32_t& r_count) {
  // A null result means no rest positions are available. r_count is set for both known kinds, even
  // when a shared blend-shape deformer finds no skin; for another kind it keeps the caller's
  // value.
  if (auto* skin = dynamic_cast<orvo::AnimationDeformerSkeleton*>(&p_deformer)) {
    r_count = skin->vertexCount;
    return &skin->restPositions;
  }
  if (auto* shapes = dynamic_cast<orvo::AnimationDeformerBlendShapes*>(&p_deformer)) {
    r_count = shapes->vertexCount;
    if (!shapes->shared) return &shapes->restPositions;
    // A shared deformer's own positions are not used; the skeleton deformer of the same object
    // index is looked up in their place.
    auto* skin = dynamic_cast<orvo::AnimationDeformerSkeleton*>(
        p_set.findAnimationDeformer(shapes->objectIndex, orvo::DEFORMER_SKELETON));
    return skin ? &skin->restPositions : nullptr;
  }
  return nullptr;
}

// Builds a temporary mesh and scene object around the deformer, then poses that one mesh at each
// time in turn and writes its attributes to a file. Nothing here puts the rest positions back
// between two times.
int runDeform(orvo::ImportedAnimationSet& p_set, const Args& p_args) {
  uint32_t a = 0, o = 0;
  std::vector<std::string> texts;
  std::vector<float> times;
  if (p_args.size() < 7 || !parseIndex(p_args[3], a) || !parseIndex(p_args[4], o) || !parseTimes(p_args[5], texts, times)) {
    return fail("anim imported deform: use 'deform A O T[,T...] OUT'");
  }
  orvo::AnimationDeformer* deformer = p_set.findAnimationDeformer(o, 0);
  if (!deformer) return fail("anim imported deform: object " + p_args[4] + " has no deformer");
  uint32_t count = 0;
  const std::vector<float>* rest = restPositionsOf(p_set, *deformer, count);
  orvo::MeshDesc desc;
  // The vertex count comes from the deformer, not from a mesh file, so the mesh matches the
  // per-vertex data it will receive.
  desc.numVertices = count;
  desc.dynamic = 1;
  orvo::SmartReference<orvo::Mesh> mesh(new orvo::Mesh(desc));
  float* positions = mesh->setVertexAttribute(orvo::MESH_ATTR_POSITION, 3);
  // The size test keeps the copy inside the position attribute: 4 vertices take exactly 12 floats.
  // With no rest positions or another length, nothing is copied and the deformation still runs.
  if (rest && positions && rest->size() == size_t(count) * 3) std::copy(rest->begin(), rest->end(), positions);
  const float up[3] = {0, 0, 1};
  mesh->setVertexAttribute(orvo::MESH_ATTR_NORMAL, 3, up);
  orvo::SmartReference<orvo::MeshSceneObject> object(new orvo::MeshSceneObject(nullptr));
  object->mesh = mesh;
  for (size_t k = 0; k < times.size(); ++k) {
    if (!deformer->deformMeshSceneObject(&p_set, a, o, orvo::deformTargetOf(object.get()), times[k], false)) {
      return fail("anim imported deform: deformation at " + texts[k] + " failed");
    }
    // The file number is the position in the list, not the time: OUT "a" with times "0,0.5" gives
    // a_0.txt and a_1.txt. Files written before a later failure stay on disk.
    const std::string path = p_args[6] + "_" + std::to_string(k) + ".txt";
    std::string out;
    char number[32];
    const uint32_t slots[4] = {orvo::MESH_ATTR_POSITION, orvo::MESH_ATTR_NORMAL, orvo::MESH_ATTR_TANGENT,
                               orvo::MESH_ATTR_BITANGENT};
    for (uint32_t v = 0; v < mesh->numVertices(); ++v) {
      for (int s = 0; s < 4; ++s) {
        // An attribute that does not have three components is written as zeros, so a line has 12
        // numbers whichever attributes the mesh carries.
        const float* data = mesh->components(slots[s]) == 3 ? mesh->attribute(slots[s]) : nullptr;
        for (int c = 0; c < 3; ++c) {
          // s + c is zero only for the first number of a line, the one without a leading space.
          // The floats are packed by threes, so component 1 of vertex 2 is data[7].
          std::snprintf(number, sizeof(number), s + c ? " %.9g" : "%.9g", data ? double(data[size_t(v) * 3 + c]) : 0.0);
          out += number;
        }
      }
      out += "\n";
    }
    out += "deformed=" + std::to_string(mesh->numVertices()) + "\n";
    if (!writeOutput(path, out.data(), out.size())) return fail("anim imported deform: cannot write '" + path + "'");
  }
  std::printf("times=%zu vertices=%u\n", times.size(), mesh->numVertices());
  return 0;
}

// Prints the frame table and cache sizes as the loaded object holds them; no transform is sampled
// here.
int runBake(orvo::ImportedAnimationSet& p_set, const Args& p_args) {
  uint32_t a = 0, o = 0;
  if (p_args.size() < 5 || !parseIndex(p_args[3], a) || !parseIndex(p_args[4], o)) {
    return fail("anim imported bake: use 'bake A O'");
  }
  orvo::ImportedObjectAnimation* object = p_set.getObjectAnimation(a, o);
  if (!object) return fail("anim imported bake: no object " + p_args[4] + " in clip " + p_args[3]);
  const orvo::AnimatedTransform& baked = object->worldTransform;
  std::printf("map");
  for (uint32_t slot : baked.frameMatrixIndex) std::printf(" %u", slot);
  std::printf("\nframes=%u slots=%zu\n", baked.cachedFrameCount(), baked.matrixCache.size());
  return 0;
}

int runWrite(orvo::ImportedAnimationSet& p_set, const Args& p_args) {
  if (p_args.size() < 4) return fail("anim imported write: use 'write OUT.blk [--purpose N]'");
  long long purpose = 0;
  std::string text;
  // The upper limit matches the uint16_t cast below: 65536 would otherwise turn into purpose 0.
  if (option(p_args, "--purpose", text) && (!parseInt(text, purpose) || purpose < 0 || purpose > 0xFFFF)) {
    return fail("anim imported write: bad purpose '" + text + "'");
  }
  orvo::SafeFileWriter out(p_args[3].c_str());
  if (!out.isOpen()) return fail("anim imported write: cannot open '" + p_args[3] + "'");
  orvo::Serializer serializer(&out, uint16_t(purpose));
  const uint64_t bytes = p_set.write(serializer);
  // The byte count is reported only after the commit succeeds, so a printed "bytes=" means the
  // writer accepted the whole output.
  if (!out.commit()) return fail("anim imported write: writing '" + p_args[3] + "' failed");
  std::printf("bytes=%llu\n", (unsigned long long)bytes);
  return 0;
}

// The locker stays open from the store to the second retrieval. Counts are printed after the store
// and after the first retrieval, which shows what each step leaves in the set.
int runStasis(orvo::ImportedAnimationSet& p_set) {
  // The cast has to precede the shift, since shifting a 32-bit value by 32 is undefined. The upper
  // half of the key is 1, the lower half a fixed tag.
  const uint64_t key = (uint64_t(1) << 32) | 0x45534f41u;
  orvo::StasisLocker::open();
  p_set.storeToStasis(key);
  std::printf("stored ");
  printCounts(p_set, "");
  std::printf("\n");
  const bool retrieved = p_set.retrieveFromStasis(key);
  std::printf("retrieved=%d ", retrieved ? 1 : 0);
  printCounts(p_set, "");
  std::printf("\n");
  // The same key is asked for again to show whether the first retrieval left an entry behind.
  const bool again = p_set.retrieveFromStasis(key);
  orvo::StasisLocker::close();
  std::printf("again=%d\n", again ? 1 : 0);
  return 0;
}

}  // namespace

int runAnimImported(const Args& p_args) {
  // Logging is redirected before the set is loaded, so warnings raised while reading cannot mix
  // with the results on standard output.
  kvtool::logToStandardError();
  if (p_args.size() < 3) return fail("anim imported: use 'imported IN VERB ...'");
  orvo::ImportedAnimationSet set;
  if (!loadSet(p_args[1], set)) return fail("anim imported: refused set '" + p_args[1] + "'");
  const std::string& verb = p_args[2];
  if (verb == "info") return runInfo(set);
  if (verb == "pose") return runPose(set, p_args);
  if (verb == "deform") return runDeform(set, p_args);
  if (verb == "bake") return runBake(set, p_args);
  if (verb == "write") return runWrite(set, p_args);
  if (verb == "stasis") return runStasis(set);
  // The argument count is part of the condition, so "pack" without OUT falls through to the final
  // error.
  if (verb == "pack" && p_args.size() >= 4) {
    // The buffer is sized from the set's own total before packing, and packData is given that size
    // along with the pointer.
    std::vector<uint8_t> bytes(size_t(set.totalDataSize()));
    if (!set.packData(bytes.data(), bytes.size())) return fail("anim imported pack: packing failed");
    if (!writeOutput(p_args[3], bytes.data(), bytes.size())) return fail("anim imported pack: cannot write '" + p_args[3] + "'");
    std::printf("bytes=%zu\n", bytes.size());
    return 0;
  }
  return fail("anim imported: unknown or incomplete verb '" + verb + "'");
}

}  // namespace kvtool
