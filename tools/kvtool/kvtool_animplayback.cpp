// kvtool anim animset IN.blk [--fps R] [--current-keys KEYS] [--progress-keys KEYS] VERB ...:
// the animation set of an external model, read from IN ("AnimSet", its "CustAnim" blocks and
// the imported set) into a model whose animator holds the set's three properties.
//   time T[,T...] [--index I]   "T index=S clip=C" per scene time
//   length I | range I          "length=L" | "first=F last=L"
//   info                        custom ranges, then current=, speed=, loop=, clips=, customs=, max=
//   write OUT.blk               the set as the model writes it; "written"
//   stasis-read                 the imported set parked in the stasis store and read back
// Warnings go to standard error; the exit status is 1 only when IN cannot be read.
#include <cstdio>
#include <string>
#include <vector>

#include "anim/animationset.h"
#include "anim/animatorowner.h"
#include "anim/sceneobjectanimator.h"
#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/log.h"
#include "core/serializer.h"
#include "core/stasislocker.h"
#include "kvtool_anim.h"

namespace kvtool {

namespace {

// The external model the tool stands up: a visible root object at the given frame rate.
class ModelOwner : public orvo::AnimatorOwner {
 public:
  explicit ModelOwner(float p_fps) : m_fps(p_fps) {}
  uint32_t animatorTypeCode() const override { return orvo::animatorTypeCode("EXTO"); }
  const char* animatorOwnerName() const override { return "model"; }
  orvo::SceneObjectAnimator* parentAnimator() const override { return nullptr; }
  bool isHiddenForAnimation() const override { return false; }
  float animationFrameRate() const override { return m_fps; }
  // Both ends are frame numbers, so 0 to 299 spans 300 frames, or 10 seconds at the default 30
  // frames per second.
  void selectedFrameRange(uint32_t& r_first, uint32_t& r_last) const override {
    r_first = 0;
    r_last = 299;
  }

 private:
  float m_fps;
};

// Member order matters: the animator is built with the address of owner, so owner has to be
// declared before it. Destruction runs in reverse, releasing the set and the animator reference
// before the owner goes. A copied Model would share an animator that still points at the first
// one's owner.
struct Model {
  explicit Model(float p_fps) : owner(p_fps), animator(new orvo::SceneObjectAnimator(&owner)) {
    set.sceneFrameRate = p_fps;
    set.registerModelProperties(*animator);
  }
  ModelOwner owner;
  orvo::SmartReference<orvo::SceneObjectAnimator> animator;
  orvo::AnimationSet set;
};

// False means only that the file did not open; what the set made of the contents is not reported.
// p_key is passed on to the set's read, and callers that do not use the stasis store give 0.
bool readSet(const std::string& p_path, orvo::AnimationSet& r_set, uint64_t p_key, std::string* r_next) {
  orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return false;
  orvo::Serializer serializer(&in);
  r_set.read(serializer, p_key);
  // Looking for the next block from where the set stopped shows whether the read left the stream
  // at the right place; "none" means no block was found.
  if (r_next) {
    orvo::Serializer::BlockHeader header;
    *r_next = serializer.findBlock(0, header) ? orvo::serializerNameText(header.name) : "none";
  }
  return true;
}

// Unlike an unsigned index, negative values pass here, down to -2147483648, because -1 is the
// index runTime uses when no --index is given.
bool parseIndexArg(const std::string& p_text, int32_t& r_value) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < -2147483648ll || value > 2147483647ll) return false;
  r_value = int32_t(value);
  return true;
}

int runTime(Model& r_model, const Args& p_args, size_t p_verb, float p_fps) {
  if (p_args.size() <= p_verb + 1) return fail("anim animset time: use 'time T[,T...] [--index I]'");
  int32_t index = -1;
  std::string text;
  if (option(p_args, "--index", text) && !parseIndexArg(text, index)) return fail("anim animset: bad index '" + text + "'");
  const std::string& list = p_args[p_verb + 1];
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    double time = 0;
    if (!parseDouble(item, time)) return fail("anim animset time: bad time '" + item + "'");
    // The keyed properties are set for this time before the set is asked for its clip time. Keys
    // are stored by frame, hence the product: 0.5 seconds at 30 frames per second is frame 15.
    r_model.animator->propertySet->applyAtFrame(float(time) * p_fps);
    // These starting values are what gets printed if the call below leaves them untouched.
    int32_t sampled = -1;
    float clipTime = 0.0f;
    r_model.set.getAnimationTime(r_model.animator, float(time), sampled, clipTime, index);
    std::printf("%s index=%d clip=%.9g\n", item.c_str(), sampled, double(clipTime));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return 0;
}

int runInfo(Model& r_model) {
  orvo::AnimationSet& set = r_model.set;
  // The custom ranges print their length field, so it is refreshed before the loop reads it.
  set.updateCustomLengths();
  for (const orvo::CustomAnimation& range : set.customAnimations) {
    std::printf("custom %s %u %u %.9g\n", range.name.c_str(), range.startFrame, range.endFrame, double(range.length));
  }
  // The maximum comes from the property registered on the animator, not from the set, and prints
  // as 0 when the property is not found.
  const orvo::AnimatedProperty* current =
      r_model.animator->propertySet->findAnimatedProperty("CurrentAnimation", nullptr, true);
  std::printf("current=%d speed=%.9g loop=%d clips=%u customs=%zu max=%.9g\n", set.currentAnimation,
              double(set.playbackSpeed), set.loop ? 1 : 0, set.importedSet.animationCount(), set.customAnimations.size(),
              current ? double(current->maximum) : 0.0);
  return 0;
}

// Reads the same file twice. The first model parks its imported set under the key, and the second
// reads with that key, so its clips can come from the store.
int runStasisRead(const std::string& p_path, float p_fps) {
  const uint64_t key = (uint64_t(7) << 32) | 0x45534f41u;
  orvo::StasisLocker::open();
  {
    // The inner scope destroys the first model before the second is built, so only the locker
    // carries the imported set across.
    Model first(p_fps);
    if (!readSet(p_path, first.set, 0, nullptr)) {
      // The locker is closed on this early exit too, keeping open and close paired.
      orvo::StasisLocker::close();
      return fail("anim animset: cannot read '" + p_path + "'");
    }
    first.set.importedSet.storeToStasis(key);
  }
  Model second(p_fps);
  // This look has to leave the entry in place for readSet. Found before the read and gone after it
  // means the read took it, and only that combination prints retrieved=1.
  const bool parked = bool(orvo::StasisLocker::retrieve(key, false));
  std::string next;
  readSet(p_path, second.set, key, &next);
  const bool taken = parked && !orvo::StasisLocker::retrieve(key, false);
  orvo::StasisLocker::close();
  std::printf("retrieved=%d clips=%u next=%s\n", taken ? 1 : 0, second.set.importedSet.animationCount(), next.c_str());
  return 0;
}

}  // namespace

int runAnimAnimationSet(const Args& p_args) {
  if (p_args.size() < 3) return fail("anim animset: use 'animset IN.blk [options] VERB ...'");
  float fps = 30.0f;
  std::string text;
  if (option(p_args, "--fps", text)) {
    double value = 0;
    if (!parseDouble(text, value)) return fail("anim animset: bad --fps '" + text + "'");
    fps = float(value);
  }
  // The verb is the first argument after IN that is no option and no option's value.
  size_t verb = 2;
  while (verb < p_args.size() && p_args[verb].rfind("--", 0) == 0) verb += 2;
  // Options are skipped in pairs: in "animset IN --fps 24 time 0.5" the index moves from 2 to 4,
  // which is "time". An option missing its value moves it past the end, and this test catches
  // that.
  if (verb >= p_args.size()) return fail("anim animset: missing verb");
  const std::string& name = p_args[verb];
  // Branches off before the shared model is made, because this verb builds two models of its own.
  // The key options have no effect on it.
  if (name == "stasis-read") return runStasisRead(p_args[1], fps);
  Model model(fps);
  if (!readSet(p_args[1], model.set, 0, nullptr)) return fail("anim animset: cannot read '" + p_args[1] + "'");
  const struct {
    const char* option;
    const char* property;
  } keyed[] = {{"--current-keys", "CurrentAnimation"}, {"--progress-keys", "AnimationProgress"}};
  for (const auto& k : keyed) {
    if (!option(p_args, k.option, text)) continue;
    orvo::AnimatedProperty* property = model.animator->propertySet->findAnimatedProperty(k.property, nullptr, true);
    std::string error;
    // The keys go straight into the animator's property, where applyAtFrame evaluates them, so
    // this has to happen before a verb runs.
    if (!property || !parseAnimKeys(text, property->keys, error)) return fail("anim animset: " + error);
  }
  if (name == "time") return runTime(model, p_args, verb, fps);
  if (name == "info") return runInfo(model);
  int32_t index = 0;
  if ((name == "length" || name == "range") && (verb + 1 >= p_args.size() || !parseIndexArg(p_args[verb + 1], index))) {
    return fail("anim animset: use '" + name + " I'");
  }
  if (name == "length") {
    std::printf("length=%.9g\n", double(model.set.getAnimationLength(index)));
    return 0;
  }
  if (name == "range") {
    uint32_t first = 0, last = 0;
    model.set.getAnimationFrameRange(index, first, last);
    std::printf("first=%u last=%u\n", first, last);
    return 0;
  }
  // Without OUT the condition fails and control reaches the final error, as for an unknown verb.
  if (name == "write" && verb + 1 < p_args.size()) {
    orvo::SafeFileWriter out(p_args[verb + 1].c_str());
    if (!out.isOpen()) return fail("anim animset write: cannot open '" + p_args[verb + 1] + "'");
    orvo::Serializer serializer(&out);
    model.set.write(serializer);
    if (!out.commit()) return fail("anim animset write: writing failed");
    std::printf("written\n");
    return 0;
  }
  return fail("anim animset: unknown or incomplete verb '" + name + "'");
}

}  // namespace kvtool
