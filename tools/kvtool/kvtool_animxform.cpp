// kvtool anim: transforms, imported clips and the vertex-cache deformer.
//   anim affine compose TX TY TZ RX RY RZ SX SY SZ | decompose M0..M15 | pivot EVAL.json
//   anim trs-keys STEPS.json
//   anim cache-sample MATS.json --at X[,X...] [--loop]
//   anim aim M0..M15 PX PY PZ
//   anim clip IN(.blk|.bin) info | global I F | hash I F0 F1 | insert I | pack OUT.bin | write OUT.blk
//   anim vcache pack INDEX OUT.bin | unpack IN.bin
// Double matrices print as 16 numbers "%.17g" in element order, float ones "%.9g".
#include <cJSON.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "anim/affinematrix.h"
#include "anim/animatedtransform.h"
#include "anim/animationdeformer.h"
#include "anim/importedanimation.h"
#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "kvtool_anim.h"

namespace kvtool {

namespace {

// The separator is printed ahead of each value except the first, so lines have no trailing space.
void printDoubles(const double* p_values, int p_count) {
  for (int i = 0; i < p_count; ++i) std::printf(i ? " %s" : "%s", formatAnimDouble(p_values[i]).c_str());
  std::printf("\n");
}

void printFloatMatrix(const orvo::matrix& p_m) {
  for (int i = 0; i < 16; ++i) std::printf(i ? " %.9g" : "%.9g", double(p_m.m[i]));
  std::printf("\n");
}

// Arguments beyond p_count are ignored. On a bad number the values before it have already been
// stored, so r_values may be used only after true.
bool parseNumbers(const Args& p_args, size_t p_first, size_t p_count, double* r_values) {
  if (p_args.size() < p_first + p_count) return false;
  for (size_t i = 0; i < p_count; ++i) {
    if (!parseDouble(p_args[p_first + i], r_values[i])) return false;
  }
  return true;
}

bool readFile(const std::string& p_path, std::vector<uint8_t>& r_bytes) {
  orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return false;
  r_bytes.resize(size_t(in.size()));
  // A short read counts as failure, although r_bytes already has its full size by then.
  return in.read(r_bytes.data(), in.size()) == in.size();
}

// Owns the parsed tree and frees it on every return path of the function that declares it;
// cJSON_Delete accepts null, so a failed load needs no special case. It must not be copied, since
// two copies would delete the same tree.
struct Json {
  cJSON* root = nullptr;
  ~Json() { cJSON_Delete(root); }
  bool load(const std::string& p_path) {
    std::vector<uint8_t> bytes;
    if (!readFile(p_path, bytes)) return false;
    // cJSON_Parse reads up to a terminating zero, which the file's bytes do not bring along.
    bytes.push_back(0);
    root = cJSON_Parse(reinterpret_cast<const char*>(bytes.data()));
    return root != nullptr;
  }
};

// An array member of p_count numbers; false when absent or malformed.
bool jsonNumbers(const cJSON* p_object, const char* p_key, double* r_values, int p_count) {
  const cJSON* array = cJSON_GetObjectItemCaseSensitive(p_object, p_key);
  // The length must match exactly. Elements are stored as they are checked, so a false caused by a
  // later bad element leaves the earlier ones written.
  if (!cJSON_IsArray(array) || cJSON_GetArraySize(array) != p_count) return false;
  for (int i = 0; i < p_count; ++i) {
    const cJSON* item = cJSON_GetArrayItem(array, i);
    if (!cJSON_IsNumber(item)) return false;
    r_values[i] = item->valuedouble;
  }
  return true;
}

int runAffine(const Args& p_args) {
  if (p_args.size() >= 2 && p_args[1] == "compose") {
    double v[9];
    if (!parseNumbers(p_args, 2, 9, v)) return fail("anim affine compose: use 'TX TY TZ RX RY RZ SX SY SZ'");
    orvo::AffineMatrixD m;
    // The nine numbers are split into translation, rotation and scale, three each. A refused
    // composition is reported as the result "false" with exit code 0, while bad arguments are an
    // error.
    if (!orvo::composeMatrixDouble(m, v, v + 3, v + 6)) {
      std::printf("false\n");
      return 0;
    }
    printDoubles(m.m, 16);
    return 0;
  }
  if (p_args.size() >= 2 && p_args[1] == "decompose") {
    orvo::AffineMatrixD m;
    if (!parseNumbers(p_args, 2, 16, m.m)) return fail("anim affine decompose: use 16 numbers");
    double out[9];
    // The output has the same order as compose's input, so the printed line can be passed back to
    // it.
    orvo::decomposeMatrixDouble(m, out, out + 3, out + 6);
    printDoubles(out, 9);
    return 0;
  }
  if (p_args.size() >= 3 && p_args[1] == "pivot") {
    Json eval;
    if (!eval.load(p_args[2]) || !cJSON_IsObject(eval.root)) return fail("anim affine pivot: cannot read '" + p_args[2] + "'");
    orvo::NodePivotTransform node;
    // Each entry points into node, so jsonNumbers writes the values straight into the structure
    // that is evaluated below.
    struct Field {
      const char* key;
      double* values;
    } fields[] = {{"t", node.translation},      {"r", node.rotation},       {"pre", node.preRotation},
                  {"post", node.postRotation},  {"s", node.scaling},        {"soff", node.scalingOffset},
                  {"spiv", node.scalingPivot},  {"roff", node.rotationOffset}, {"rpiv", node.rotationPivot},
                  {"pscale", node.parentScale}};
    for (const Field& field : fields) {
      // An absent key keeps the node's default. A key that is present but malformed is an error:
      // "t": [1, 2] stops the command instead of being ignored.
      if (cJSON_GetObjectItemCaseSensitive(eval.root, field.key) && !jsonNumbers(eval.root, field.key, field.values, 3)) {
        return fail(std::string("anim affine pivot: \"") + field.key + "\" needs 3 numbers");
      }
    }
    if (cJSON_GetObjectItemCaseSensitive(eval.root, "parent") && !jsonNumbers(eval.root, "parent", node.parentGlobal.m, 16)) {
      return fail("anim affine pivot: \"parent\" needs 16 numbers");
    }
    double mode = 0;
    if (jsonNumbers(eval.root, "inherit", &mode, 1) || cJSON_IsNumber(cJSON_GetObjectItemCaseSensitive(eval.root, "inherit"))) {
      node.inheritType = int32_t(cJSON_GetObjectItemCaseSensitive(eval.root, "inherit")->valuedouble);
    }
    const cJSON* order = cJSON_GetObjectItemCaseSensitive(eval.root, "order");
    // An "order" that is absent or not a number leaves the node's default rotation order.
    if (cJSON_IsNumber(order)) node.rotationOrder = int32_t(order->valuedouble);
    const orvo::AffineMatrixD m = orvo::evaluateNodeTransform(node);
    printDoubles(m.m, 16);
    return 0;
  }
  return fail("anim affine: use 'compose', 'decompose' or 'pivot'");
}

// Prints one line per channel, with its keys as frame:value:lerptype joined by ";". Keys at frames
// 0 and 10 with values 1 and 2.5 and type 0 give " 0:1:0;10:2.5:0" after the name and colon.
void printChannels(const orvo::AnimatedTransform& p_transform) {
  for (int c = 0; c < orvo::AnimatedTransform::kChannelCount; ++c) {
    const orvo::AnimatedPropertyScalar<float>* channel = p_transform.channels[c];
    std::printf("%s:", orvo::AnimatedTransform::kChannelNames[c]);
    // A null channel ends the loop at once, so its line shows just the name and the number of
    // lines stays the same.
    for (uint32_t k = 0; channel && k < channel->keys.getKeyFrameCount(); ++k) {
      const orvo::KeyFrame& key = channel->keys.keys()[k];
      std::printf("%s%u:%s:%d", k ? ";" : " ", key.frame, formatAnimDouble(key.value).c_str(), key.lerptype);
    }
    std::printf("\n");
  }
}

int runTrsKeys(const Args& p_args) {
  Json steps;
  if (p_args.size() < 2 || !steps.load(p_args[1]) || !cJSON_IsArray(steps.root)) {
    return fail("anim trs-keys: use 'anim trs-keys STEPS.json' (a JSON list)");
  }
  orvo::AnimatedTransform transform;
  // The channels are created before the first step sets keys in them.
  transform.createChannels();
  const cJSON* step = nullptr;
  cJSON_ArrayForEach(step, steps.root) {
    const cJSON* frame = cJSON_GetObjectItemCaseSensitive(step, "frame");
    // The range is checked before the cast, because converting a double outside uint32_t's range
    // is undefined. A fraction is accepted and cut off: 2.7 becomes frame 2.
    if (!cJSON_IsNumber(frame) || frame->valuedouble < 0 || frame->valuedouble > 4294967295.0) {
      return fail("anim trs-keys: a step needs a \"frame\"");
    }
    const uint32_t f = uint32_t(frame->valuedouble);
    double t[3], r[3], s[3];
    orvo::AffineMatrixD m;
    // A valid "matrix" wins over "t", "r" and "s" in the same step. A malformed one falls through
    // to them, and the step fails only if they are not complete either.
    if (jsonNumbers(step, "matrix", m.m, 16)) {
      transform.setKeysFromMatrix(f, m);
    } else if (jsonNumbers(step, "t", t, 3) && jsonNumbers(step, "r", r, 3) && jsonNumbers(step, "s", s, 3)) {
      transform.setKeysFromTRS(f, t, r, s);
    } else {
      return fail("anim trs-keys: a step needs \"t\", \"r\" and \"s\" or a \"matrix\"");
    }
  }
  printChannels(transform);
  std::printf("channels=%d\n", orvo::AnimatedTransform::kChannelCount);
  return 0;
}

int runCacheSample(const Args& p_args) {
  Json mats;
  std::string at;
  if (p_args.size() < 2 || !option(p_args, "--at", at) || !mats.load(p_args[1]) || !cJSON_IsArray(mats.root)) {
    return fail("anim cache-sample: use 'anim cache-sample MATS.json --at X[,X...] [--loop]'");
  }
  const uint32_t n = uint32_t(cJSON_GetArraySize(mats.root));
  std::vector<uint32_t> starts(n);
  // The start list is the identity, one entry for each matrix: three matrices give 0, 1, 2. The
  // loop below then stores matrix i at frame index i.
  for (uint32_t i = 0; i < n; ++i) starts[i] = i;
  orvo::AnimatedTransform transform;
  // The cache is built for n entries before setMatrixAtFrameIndex fills them.
  transform.buildFrameCache(starts, n);
  for (uint32_t i = 0; i < n; ++i) {
    double values[16];
    const cJSON* item = cJSON_GetArrayItem(mats.root, int(i));
    const cJSON* array = item;
    if (!cJSON_IsArray(array) || cJSON_GetArraySize(array) != 16) return fail("anim cache-sample: a matrix needs 16 numbers");
    for (int e = 0; e < 16; ++e) values[e] = cJSON_GetArrayItem(array, e)->valuedouble;
    orvo::matrix m;
    // The JSON doubles are narrowed to float here, so the printed samples carry float precision.
    for (int e = 0; e < 16; ++e) m.m[e] = float(values[e]);
    transform.setMatrixAtFrameIndex(i, m);
  }
  bool loop = false;
  for (const std::string& arg : p_args) loop = loop || arg == "--loop";
  size_t begin = 0;
  // Splits --at at its commas. For "0,1.5" the first item is "0" and begin moves to 2; no further
  // comma is found, so the rest "1.5" is sampled and the loop breaks. With <=, a trailing comma
  // yields an empty item that parseDouble gets to judge. Samples ahead of a bad item have already
  // been printed.
  while (begin <= at.size()) {
    size_t comma = at.find(',', begin);
    const std::string item = at.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
    double x = 0;
    if (!parseDouble(item, x)) return fail("anim cache-sample: bad frame '" + item + "'");
    printFloatMatrix(transform.getMatrixAtFrame(float(x), loop));
    if (comma == std::string::npos) break;
    begin = comma + 1;
  }
  return 0;
}

int runAim(const Args& p_args) {
  double values[19];
  // Numbers 0 to 15 are the matrix in element order, 16 to 18 the target point.
  if (!parseNumbers(p_args, 1, 19, values)) return fail("anim aim: use 'anim aim M0..M15 PX PY PZ'");
  orvo::matrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(values[i]);
  const float target[3] = {float(values[16]), float(values[17]), float(values[18])};
  // The matrix is changed in place, so the print below shows the aimed result.
  orvo::aimTransformAt(m, target);
  printFloatMatrix(m);
  return 0;
}

bool endsWith(const std::string& p_text, const char* p_suffix) {
  const std::string suffix = p_suffix;
  // The length test has to come first: for a text shorter than the suffix the unsigned subtraction
  // would wrap around.
  return p_text.size() >= suffix.size() && p_text.compare(p_text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The suffix alone picks the format: ".bin", in lower case, is unpacked from memory, and any other
// name is read through the serializer. Each false return sets r_error, which runClip prints.
bool loadClip(const std::string& p_path, orvo::ImportedAnimation& r_clip, std::string& r_error) {
  if (endsWith(p_path, ".bin")) {
    std::vector<uint8_t> bytes;
    if (!readFile(p_path, bytes)) {
      r_error = "cannot read '" + p_path + "'";
      return false;
    }
    if (!r_clip.unPackData(bytes.data(), bytes.size())) {
      r_error = "refused packed clip '" + p_path + "'";
      return false;
    }
    return true;
  }
  orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) {
    r_error = "cannot open '" + p_path + "'";
    return false;
  }
  // The serializer works on the stream through a pointer, so the stream is declared first and
  // outlives it.
  orvo::Serializer serializer(&in);
  if (!r_clip.read(serializer)) {
    r_error = "refused clip '" + p_path + "'";
    return false;
  }
  return true;
}

// Columns are object number, part name, parent index, node index, target index, frame count,
// property count, deformer and extended joint flag. A summary line for the clip follows. The
// insert verb prints the same listing, so its output can be set against that of info.
void printClipInfo(const orvo::ImportedAnimation& p_clip) {
  for (uint32_t i = 0; i < p_clip.getObjectCount(); ++i) {
    const orvo::ImportedObjectAnimation& o = *p_clip.getObjectAnimation(i);
    std::printf("%u %s %u %u %u %u %u %d %d\n", i, o.partName.c_str(), o.parentIndex, o.nodeIndex, o.targetIndex,
                o.frameCount, o.properties->getAnimatedPropertyCount(), o.deformer, o.extendedJoint ? 1 : 0);
  }
  std::printf("objects=%u fps=%.9g len=%.9g name=%s\n", p_clip.getObjectCount(), double(p_clip.fps), double(p_clip.len),
              p_clip.name.c_str());
}

// False for a missing argument, a text that is not an integer, or a value outside 32 bits; r_value
// then keeps its old value. Testing the range in long long keeps -1 from becoming 4294967295.
bool parseIndex(const Args& p_args, size_t p_at, uint32_t& r_value) {
  long long value = 0;
  if (p_args.size() <= p_at || !parseInt(p_args[p_at], value) || value < 0 || value > 0xFFFFFFFFll) return false;
  r_value = uint32_t(value);
  return true;
}

int runClip(const Args& p_args) {
  if (p_args.size() < 3) return fail("anim clip: use 'anim clip IN VERB ...'");
  orvo::ImportedAnimation clip;
  std::string error;
  // The clip is loaded before the verb is looked at, so an unreadable clip is reported ahead of an
  // unknown verb.
  if (!loadClip(p_args[1], clip, error)) return fail("anim clip: " + error);
  const std::string& verb = p_args[2];
  uint32_t index = 0, first = 0, last = 0;
  if (verb == "info") {
    printClipInfo(clip);
    return 0;
  }
  // The index parsing is part of the condition, so a known verb with a missing or bad number falls
  // through to the last message, "unknown or incomplete verb".
  if (verb == "global" && parseIndex(p_args, 3, index) && parseIndex(p_args, 4, first)) {
    orvo::AffineMatrixD m;
    if (!clip.evaluateGlobalTransformDouble(index, first, m)) return fail("anim clip global: no object " + p_args[3]);
    printDoubles(m.m, 16);
    return 0;
  }
  if (verb == "hash" && parseIndex(p_args, 3, index) && parseIndex(p_args, 4, first) && parseIndex(p_args, 5, last)) {
    // The object is checked once here, so an invalid index fails before any hash is printed.
    if (!clip.getObjectAnimation(index)) return fail("anim clip hash: no object " + p_args[3]);
    // Both ends are included, so frames 3 to 5 print three lines, and a first frame after the last
    // prints none. The counter has 64 bits because with last at 4294967295 a 32-bit one would wrap
    // to 0 and never end the loop.
    for (uint64_t f = first; f <= last; ++f) {
      std::printf("%016" PRIx64 "\n", clip.getObjectAnimationHashAtFrame(index, uint32_t(f)));
    }
    return 0;
  }
  if (verb == "insert" && parseIndex(p_args, 3, index)) {
    // The node is inserted only in the clip in memory; the input file stays as it is.
    if (!clip.insertExtraTransformNode(index)) return fail("anim clip insert: refused");
    printClipInfo(clip);
    return 0;
  }
  if (verb == "pack" && p_args.size() >= 4) {
    // The buffer is allocated with the size the clip reports, and the same size is passed to
    // packData and to the write, so the three must stay in step.
    const uint64_t size = clip.getPackedSize();
    std::vector<uint8_t> bytes(size);
    if (!clip.packData(bytes.data(), size) || !kvtool::writeOutput(p_args[3], bytes.data(), size)) {
      return fail("anim clip pack: cannot write '" + p_args[3] + "'");
    }
    std::printf("bytes=%llu\n", (unsigned long long)size);
    return 0;
  }
  if (verb == "write" && p_args.size() >= 4) {
    orvo::SafeFileWriter out(p_args[3].c_str());
    if (!out.isOpen()) return fail("anim clip write: cannot open '" + p_args[3] + "'");
    orvo::Serializer serializer(&out);
    // commit runs only if the clip was written in full; after a failed write it is not called.
    const bool ok = clip.write(serializer) && out.commit();
    if (!ok) return fail("anim clip write: writing '" + p_args[3] + "' failed");
    std::printf("objects=%u\n", clip.getObjectCount());
    return 0;
  }
  return fail("anim clip: unknown or incomplete verb '" + verb + "'");
}

int runVcache(const Args& p_args) {
  orvo::AnimationDeformerVertexCache deformer;
  uint32_t index = 0;
  if (p_args.size() >= 4 && p_args[1] == "pack" && parseIndex(p_args, 2, index)) {
    deformer.objectIndex = index;
    // The 4-byte array, the 4 bytes written and the printed count all rest on totalDataSize()
    // being 4. If the packed form grows, all of them have to change together.
    uint8_t bytes[4];
    if (!deformer.packData(bytes, deformer.totalDataSize()) || !kvtool::writeOutput(p_args[3], bytes, 4)) {
      return fail("anim vcache pack: cannot write '" + p_args[3] + "'");
    }
    std::printf("bytes=4\n");
    return 0;
  }
  if (p_args.size() >= 3 && p_args[1] == "unpack") {
    std::vector<uint8_t> bytes;
    if (!readFile(p_args[2], bytes)) return fail("anim vcache unpack: cannot read '" + p_args[2] + "'");
    // The whole file is handed over with its real length, and the deformer decides whether to
    // accept it. The index is printed only after it has.
    if (!deformer.unPackData(bytes.data(), bytes.size())) return fail("anim vcache unpack: refused");
    std::printf("index=%u\n", deformer.objectIndex);
    return 0;
  }
  return fail("anim vcache: use 'pack INDEX OUT.bin' or 'unpack IN.bin'");
}

}  // namespace

// Tells the caller through r_handled whether the verb belongs here; it stays true when the command
// itself fails. For an unknown verb it is false, and the returned 1 then says nothing about a
// command. p_args must hold at least the verb.
int runAnimTransformVerb(const Args& p_args, bool& r_handled) {
  r_handled = true;
  const std::string& verb = p_args[0];
  if (verb == "affine") return runAffine(p_args);
  if (verb == "trs-keys") return runTrsKeys(p_args);
  if (verb == "cache-sample") return runCacheSample(p_args);
  if (verb == "aim") return runAim(p_args);
  if (verb == "clip") return runClip(p_args);
  if (verb == "vcache") return runVcache(p_args);
  r_handled = false;
  return 1;
}

}  // namespace kvtool
