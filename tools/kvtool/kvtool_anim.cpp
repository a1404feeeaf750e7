// kvtool anim: keyframe sequences, animated properties and property sets on the command line.
//   anim eval KEYS --at F[,F...]      values at the frames, evaluated in order on one sequence
//   anim keys KEYS                    the keys as stored
//   anim pack KEYS OUT [--prop [--selected 0|1]]   the packed form
//   anim unpack FILE [--prop]         the keys of a packed form
//   anim tree write|read ...          property-set blocks (kvtool_animset.cpp)
//   anim props SPEC.json ... --op ... set-wide operations (kvtool_animset.cpp)
//   anim material MAT.txt ... --op ... a material's animator (kvtool_animmaterial.cpp)
//   anim affine|trs-keys|cache-sample|aim|clip|vcache  transforms and clips (kvtool_animxform.cpp)
//   anim imported IN VERB ...         imported animation sets and deformers (kvtool_animimported.cpp)
//   anim animset IN VERB ...          an external model's animation set (kvtool_animplayback.cpp)
#include <cstdio>
#include <cstring>
#include <vector>

#include "anim/animatedproperty.h"
#include "anim/keyframesequence.h"
#include "core/filestream.h"
#include "core/log.h"
#include "kvtool_anim.h"
#include "kvtool_meshio.h"

namespace kvtool {

namespace {

// Tries the text as a mode name first, then as a whole number. A number only has to fit 32 bits;
// it is not checked against the known modes.
bool parseMode(const std::string& p_text, int32_t& r_mode) {
  if (orvo::keyFrameModeFromName(p_text.c_str(), r_mode)) return true;
  long long number = 0;
  if (!parseInt(p_text, number) || number < INT32_MIN || number > INT32_MAX) return false;
  r_mode = int32_t(number);
  return true;
}

}  // namespace

// Seventeen significant digits are enough to read the same double back, at the price of texts such
// as 0.10000000000000001 for 0.1.
std::string formatAnimDouble(double p_value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.17g", p_value);
  return text;
}

// Adds the keys of a comma-separated list to the sequence without clearing it first. Empty text or
// "-" adds nothing and succeeds. At a bad item it stops with a message, and the keys before it
// stay in the sequence. Empty pieces are kept by the split, so a trailing comma is an error.
bool parseAnimKeys(const std::string& p_text, orvo::KeyFrameSequence& r_keys, std::string& r_error) {
  if (p_text.empty() || p_text == "-") return true;
  for (const std::string& item : splitAt(p_text, ',')) {
    std::vector<std::string> fields = splitAt(item, ':');
    long long frame = 0;
    double value = 0, weighIn = 1, weighOut = 1;
    int32_t mode = 0;
    // The field count is tested first, so the indexing after it stays in range. The frame limits
    // make the later cast to 32 bits exact. Four fields are refused, because the weights come as a
    // pair: "10:2.5:0" and "10:2.5:0:1:0.5" are the two forms.
    if ((fields.size() != 3 && fields.size() != 5) || !parseInt(fields[0], frame) || frame < 0 ||
        frame > 0xFFFFFFFFll || !parseDouble(fields[1], value) || !parseMode(fields[2], mode) ||
        (fields.size() == 5 && (!parseDouble(fields[3], weighIn) || !parseDouble(fields[4], weighOut)))) {
      r_error = "bad key '" + item + "' (FRAME:VALUE:MODE[:WIN:WOUT])";
      return false;
    }
    // This call takes no weights, so a key of three fields keeps those the sequence gives it.
    r_keys.setKeyFrame(value, uint32_t(frame), mode);
    if (fields.size() == 5) {
      // The key's index is not known after setting it, so it is looked up by frame. The key is
      // copied, given its weights and written back whole, which leaves its value and mode as
      // stored.
      for (uint32_t i = 0; i < r_keys.getKeyFrameCount(); ++i) {
        orvo::KeyFrame key = r_keys.keys()[i];
        if (key.frame != uint32_t(frame)) continue;
        key.weighIn = weighIn;
        key.weighOut = weighOut;
        r_keys.overwriteKeyFrame(i, key);
      }
    }
  }
  return true;
}

// Writes one key per line as frame, value, mode number and the two weights. The mode appears as a
// number even if it was given by name.
void printAnimKeys(const orvo::KeyFrameSequence& p_keys) {
  for (uint32_t i = 0; i < p_keys.getKeyFrameCount(); ++i) {
    const orvo::KeyFrame& key = p_keys.keys()[i];
    std::printf("%u %s %d %s %s\n", key.frame, formatAnimDouble(key.value).c_str(), key.lerptype,
                formatAnimDouble(key.weighIn).c_str(), formatAnimDouble(key.weighOut).c_str());
  }
}

namespace {

// Collects the results in one line and prints it only when all frames have been read, so a bad
// frame gives an error and no partial output.
int runEval(const Args& p_args) {
  std::string frames, error;
  if (p_args.size() < 2 || !option(p_args, "--at", frames)) return fail("anim eval: use 'anim eval KEYS --at F[,F...]'");
  orvo::KeyFrameSequence keys;
  if (!parseAnimKeys(p_args[1], keys, error)) return fail("anim eval: " + error);
  std::string line;
  for (const std::string& item : splitAt(frames, ',')) {
    double frame = 0;
    if (!parseDouble(item, frame)) return fail("anim eval: bad frame '" + item + "'");
    double value = 0;
    if (!line.empty()) line += ' ';
    // The frame is narrowed to float, so whole frames above 16777216 may round to a neighbour. A
    // frame for which the sequence gives no value prints "none" and keeps its place in the line.
    line += keys.evaluate(float(frame), value) ? formatAnimDouble(value) : std::string("none");
  }
  std::printf("%s\n", line.c_str());
  return 0;
}

// Prints the keys as the sequence holds them after parsing, with the count last as the result
// line.
int runKeys(const Args& p_args) {
  std::string error;
  if (p_args.size() != 2) return fail("anim keys: use 'anim keys KEYS'");
  orvo::KeyFrameSequence keys;
  if (!parseAnimKeys(p_args[1], keys, error)) return fail("anim keys: " + error);
  printAnimKeys(keys);
  std::printf("keys=%u\n", keys.getKeyFrameCount());
  return 0;
}

// Looks for an exact match anywhere in the arguments, the verb and file names included.
bool hasFlag(const Args& p_args, const char* p_flag) {
  for (const std::string& arg : p_args) {
    if (arg == p_flag) return true;
  }
  return false;
}

// Parses the keys straight into the property's own sequence, so either the whole property or that
// sequence alone can be packed from the same object.
int runPack(const Args& p_args) {
  std::string error, selected;
  if (p_args.size() < 3) return fail("anim pack: use 'anim pack KEYS OUT [--prop [--selected 0|1]]'");
  float variable = 0.0f;
  // The property is given the address of this local, which is therefore declared first and
  // outlives it.
  orvo::AnimatedPropertyScalar<float> property(&variable);
  if (!parseAnimKeys(p_args[1], property.keys, error)) return fail("anim pack: " + error);
  const bool asProperty = hasFlag(p_args, "--prop");
  // Only "1" selects; any other value clears the flag. It matters for the property form, as the
  // plain form packs the keys alone.
  if (option(p_args, "--selected", selected)) property.setSelected(selected == "1" ? 1 : 0);
  // Size and packing must choose the same form, since the buffer is made exactly as long as the
  // size reported here.
  const uint64_t size = asProperty ? property.getPackedSize() : property.keys.getPackedSize();
  std::vector<uint8_t> bytes(size);
  const bool ok = asProperty ? property.packData(bytes.data(), size) : property.keys.packData(bytes.data(), size);
  if (!ok) return fail("anim pack: packing failed");
  if (!writeOutput(p_args[2], bytes.data(), size_t(size))) {
    return fail("anim pack: cannot write '" + p_args[2] + "'");
  }
  std::printf("bytes=%llu\n", (unsigned long long)size);
  return 0;
}

// Reads the whole file and unpacks it in the form named by the flag. The file is not asked which
// form it holds, so --prop has to be given just as it was when packing.
int runUnpack(const Args& p_args) {
  if (p_args.size() < 2) return fail("anim unpack: use 'anim unpack FILE [--prop]'");
  orvo::FileStream in(p_args[1].c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return fail("anim unpack: cannot open '" + p_args[1] + "'");
  // The extra byte keeps the buffer from being empty, for which data() could be null. It is not
  // counted in the size passed on.
  std::vector<uint8_t> bytes(size_t(in.size()) + 1);
  const int64_t size = in.read(bytes.data(), in.size());
  // A short read counts as a failure, so a cut-off buffer never reaches the unpacking.
  if (size != in.size()) return fail("anim unpack: cannot read '" + p_args[1] + "'");
  float variable = 0.0f;
  orvo::AnimatedPropertyScalar<float> property(&variable);
  if (hasFlag(p_args, "--prop")) {
    if (!property.unPackData(bytes.data(), uint64_t(size))) return fail("anim unpack: refused");
    printAnimKeys(property.keys);
    // The selected flag is printed only here, because the plain form has none to show.
    std::printf("keys=%u selected=%u\n", property.keys.getKeyFrameCount(), unsigned(property.selected()));
    return 0;
  }
  if (!property.keys.unPackData(bytes.data(), uint64_t(size))) return fail("anim unpack: refused");
  printAnimKeys(property.keys);
  std::printf("keys=%u\n", property.keys.getKeyFrameCount());
  return 0;
}

// Hands the full argument list on, so in each handler here index 0 is still the verb and its own
// arguments start at 1.
int runAnim(const Args& p_args) {
  // Messages of the library go to standard error, beside the tool's own.
  kvtool::logToStandardError();
  if (p_args.empty()) return fail("anim: missing verb");
  const std::string& verb = p_args[0];
  if (verb == "eval") return runEval(p_args);
  if (verb == "keys") return runKeys(p_args);
  if (verb == "pack") return runPack(p_args);
  if (verb == "unpack") return runUnpack(p_args);
  if (verb == "tree") return runAnimTree(p_args);
  if (verb == "props") return runAnimProps(p_args);
  if (verb == "material") return runAnimMaterial(p_args);
  if (verb == "staging") return runAnimStaging(p_args);
  if (verb == "imported") return runAnimImported(p_args);
  if (verb == "animset") return runAnimAnimationSet(p_args);
  if (verb == "scene") return runAnimScene(p_args);
  if (verb == "staging-defaults") return runStagingDefaults(p_args);
  // The transform verbs are tried last as a group. The flag tells a verb that ran and failed from
  // one that is not theirs; without it the result 1 could mean either.
  bool handled = false;
  const int result = runAnimTransformVerb(p_args, handled);
  if (handled) return result;
  return fail("anim: unknown verb '" + verb + "'");
}

}  // namespace

// Registers the area while the program's static objects are initialised, so no other code has to
// name this handler. The usage is one string with a line per form.
KVTOOL_AREA("anim",
            "kvtool anim eval KEYS --at F[,F...]\n"
            "kvtool anim keys KEYS\n"
            "kvtool anim pack KEYS OUT [--prop [--selected 0|1]]\n"
            "kvtool anim unpack FILE [--prop]\n"
            "kvtool anim tree write SPEC.json OUT.blk [--owner animator|material] [--part N --model 0|1]\n"
            "kvtool anim tree read SPEC.json IN.blk -o OUT.json [--owner animator|material]\n"
            "kvtool anim props SPEC.json [--read IN.blk] --op OP... [-o OUT.json]\n"
            "kvtool anim material MAT.txt [--read IN.blk] --op OP... [--write OUT.blk] [--validate]\n"
            "kvtool anim affine compose TX TY TZ RX RY RZ SX SY SZ\n"
            "kvtool anim affine decompose M0..M15\n"
            "kvtool anim affine pivot EVAL.json\n"
            "kvtool anim trs-keys STEPS.json\n"
            "kvtool anim cache-sample MATS.json --at X[,X...] [--loop]\n"
            "kvtool anim aim M0..M15 PX PY PZ\n"
            "kvtool anim clip IN.blk|IN.bin (info | global I F | hash I F0 F1 | insert I | pack OUT.bin | write OUT.blk)\n"
            "kvtool anim vcache (pack INDEX OUT.bin | unpack IN.bin)\n"
            "kvtool anim imported IN.blk|IN.bin (info | pose A O T[,T...] [--loop] | deform A O T[,T...] OUT | bake A O | "
            "pack OUT.bin | write OUT.blk [--purpose N] | stasis)\n"
            "kvtool anim animset IN.blk [--fps R] [--current-keys KEYS] [--progress-keys KEYS] "
            "(time T[,T...] [--index I] | length I | range I | info | write OUT.blk | stasis-read)\n"
            "kvtool anim staging MESH (shader-buffers [--range FIRST,COUNT]... [--dump DIR] [--validate] | "
            "push --readback OUT.bin [--before-update] [--validate] | rest [--validate])\n"
            "kvtool anim staging-defaults",
            runAnim);

}  // namespace kvtool
