// kvtool anim tree / anim props: property sets described by a JSON SPEC.
//
// SPEC: {"name", "props": [PROP...], "groups": [SPEC...]}; the first SPEC is the root.
// PROP: {"name", "type": float|int|uint|bool|vector, "value", "display"?, "min"?, "max"?,
//        "colour"?, "locked"?, "selected"?, "keys"?: [[F, V, MODE, WIN, WOUT]...]}
// Properties are registered in order, then the groups; vectors through
// registerAnimatedVector, uint through addAnimatedProperty. Output trees use the same form,
// vectors showing as their subgroups and "value" holding the variable.
#include <cJSON.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "anim/animatedpropertyset.h"
#include "anim/animatorowner.h"
#include "material/materialanimator.h"
#include "anim/sceneobjectanimator.h"
#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "kvtool_anim.h"

namespace kvtool {

namespace {

// Stable storage for the variables the properties bind to.
struct Variables {
  // Sixteen zeroed bytes hold the largest case, a vector of four floats, and the alignment suits
  // every type the tool stores.
  struct Slot {
    alignas(8) unsigned char bytes[16] = {};
  };
  // Properties keep pointers into these slots. A deque does not move its elements when it grows at
  // the end, whereas a vector would move them and leave those pointers dangling.
  std::deque<Slot> slots;
  template <class T>
  T* add() {
    // Each call uses up a whole slot whatever T is, so add<float>() returns room for four floats,
    // which the vector type relies on.
    slots.emplace_back();
    return reinterpret_cast<T*>(slots.back().bytes);
  }
};

// The owner the tool gives an animator: a visible root object at 30 frames per second with
// every frame selected.
class ToolOwner : public orvo::AnimatorOwner {
 public:
  uint32_t animatorTypeCode() const override { return orvo::animatorTypeCode("MSHO"); }
  const char* animatorOwnerName() const override { return "kvtool"; }
  orvo::SceneObjectAnimator* parentAnimator() const override { return nullptr; }
  bool isHiddenForAnimation() const override { return false; }
  float animationFrameRate() const override { return 30.0f; }
  void selectedFrameRange(uint32_t& r_first, uint32_t& r_last) const override {
    r_first = 0;
    // The largest frame number, so the range covers every possible key frame.
    r_last = 0xFFFFFFFFu;
  }
};

// Frees the tree when the command returns, whichever way it returns. A null root, left by a failed
// load, is accepted by cJSON_Delete.
struct JsonDocument {
  cJSON* root = nullptr;
  ~JsonDocument() { cJSON_Delete(root); }
};

// On failure r_error holds the message and the result is false. A file that parses to something
// other than an object stays owned by r_document, so it is freed there as well.
bool loadJson(const std::string& p_path, JsonDocument& r_document, std::string& r_error) {
  orvo::FileStream in(p_path.c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) {
    r_error = "cannot open '" + p_path + "'";
    return false;
  }
  std::string text(size_t(in.size()), '\0');
  if (in.read(text.data(), in.size()) != in.size()) {
    r_error = "cannot read '" + p_path + "'";
    return false;
  }
  r_document.root = cJSON_Parse(text.c_str());
  if (!cJSON_IsObject(r_document.root)) {
    r_error = "'" + p_path + "' is not a JSON object";
    return false;
  }
  return true;
}

// Lenient by design of its return paths: a missing key or a value of another type gives the
// default, and true and false count as 1 and 0. This lets "locked" and "selected" be written
// either as booleans or as numbers.
double number(const cJSON* p_object, const char* p_key, double p_default) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(p_object, p_key);
  if (cJSON_IsNumber(item)) return item->valuedouble;
  if (cJSON_IsBool(item)) return cJSON_IsTrue(item) ? 1.0 : 0.0;
  return p_default;
}

// Stops at the first bad key; the ones before it stay on the property, and the caller gives up on
// the whole set.
bool addKeys(orvo::AnimatedProperty& r_property, const cJSON* p_keys, std::string& r_error) {
  const cJSON* key = nullptr;
  cJSON_ArrayForEach(key, p_keys) {
    const int n = cJSON_GetArraySize(key);
    const cJSON* frame = cJSON_GetArrayItem(key, 0);
    const cJSON* value = cJSON_GetArrayItem(key, 1);
    const cJSON* mode = cJSON_GetArrayItem(key, 2);
    // The item lookups above return null for short or non-array entries, which the number tests
    // then refuse. The frame limits keep the cast to uint32_t in range; a fraction is cut, so 10.7
    // lands on frame 10.
    if (!cJSON_IsArray(key) || n < 3 || !cJSON_IsNumber(frame) || !cJSON_IsNumber(value) || frame->valuedouble < 0 ||
        frame->valuedouble > 4294967295.0) {
      r_error = "bad key of '" + r_property.name + "'";
      return false;
    }
    int32_t lerp = 0;
    // A mode may be given by name or by number. An unknown name is an error, while an entry that
    // is neither string nor number becomes mode 0.
    if (cJSON_IsString(mode)) {
      if (!orvo::keyFrameModeFromName(mode->valuestring, lerp)) {
        r_error = "bad key mode of '" + r_property.name + "'";
        return false;
      }
    } else {
      orvo::animatedScalarSet(&lerp, cJSON_IsNumber(mode) ? mode->valuedouble : 0.0);
    }
    const uint32_t f = uint32_t(frame->valuedouble);
    r_property.keys.setKeyFrame(value->valuedouble, f, lerp);
    if (n >= 5) {
      // setKeyFrame takes no weights, so the key just set is looked up by its frame, copied, given
      // its weights and written back. With three or four entries this is skipped and the key keeps
      // the weights it was stored with.
      for (uint32_t i = 0; i < r_property.keys.getKeyFrameCount(); ++i) {
        orvo::KeyFrame stored = r_property.keys.keys()[i];
        if (stored.frame != f) continue;
        stored.weighIn = cJSON_GetArrayItem(key, 3)->valuedouble;
        stored.weighOut = cJSON_GetArrayItem(key, 4)->valuedouble;
        r_property.keys.overwriteKeyFrame(i, stored);
      }
    }
  }
  return true;
}

// Registers one PROP into p_group; the registration's own refusal is not an error here.
bool registerProp(orvo::AnimatedPropertySet& r_set, orvo::PropertyGroup* p_group, const cJSON* p_prop,
                  Variables& r_variables, bool p_withKeys, std::string& r_error) {
  const cJSON* nameItem = cJSON_GetObjectItemCaseSensitive(p_prop, "name");
  const cJSON* typeItem = cJSON_GetObjectItemCaseSensitive(p_prop, "type");
  const cJSON* displayItem = cJSON_GetObjectItemCaseSensitive(p_prop, "display");
  if (!cJSON_IsString(nameItem) || !cJSON_IsString(typeItem)) {
    r_error = "a property needs a \"name\" and a \"type\"";
    return false;
  }
  const char* name = nameItem->valuestring;
  const char* display = cJSON_IsString(displayItem) ? displayItem->valuestring : nullptr;
  const std::string type = typeItem->valuestring;
  const double value = number(p_prop, "value", 0.0);
  // Serves twice below: an unchanged count means that the registration was refused, and otherwise
  // it is the new property's index. With 3 properties before, the new one is at index 3.
  const uint32_t before = r_set.getAnimatedPropertyCount();
  if (type == "float") {
    float* v = r_variables.add<float>();
    *v = float(value);
    // Absent limits are passed as 0 for both minimum and maximum.
    r_set.registerAnimatedProperty(name, v, p_group, display, float(number(p_prop, "min", 0)),
                                   float(number(p_prop, "max", 0)));
  } else if (type == "int") {
    int32_t* v = r_variables.add<int32_t>();
    orvo::animatedScalarSet(v, value);
    int32_t maximum = 0;
    // Goes through the same conversion as the value itself, so the limit is an integer too.
    orvo::animatedScalarSet(&maximum, number(p_prop, "max", 0));
    r_set.registerAnimatedProperty(name, v, p_group, display, maximum);
  } else if (type == "bool") {
    bool* v = r_variables.add<bool>();
    orvo::animatedScalarSet(v, value);
    r_set.registerAnimatedProperty(name, v, p_group, display);
  } else if (type == "uint") {
    uint32_t* v = r_variables.add<uint32_t>();
    orvo::animatedScalarSet(v, value);
    // This type is built by hand and added ready-made, so its names, key mode, step and maximum
    // have to be filled in here. The display name falls back to the plain name.
    auto* property = new orvo::AnimatedPropertyScalar<uint32_t>(v);
    property->name = name;
    property->displayName = display ? display : name;
    property->defaultKeyMode = orvo::KEYFRAME_STEP;
    property->step = 1.0f;
    property->maximum = float(number(p_prop, "max", 0));
    r_set.addAnimatedProperty(property, p_group);
  } else if (type == "vector") {
    float* v = r_variables.add<float>();
    const cJSON* values = cJSON_GetObjectItemCaseSensitive(p_prop, "value");
    // Four components are always written: [1, 2] gives 1, 2, 0, 0, and entries that are not
    // numbers also become 0.
    for (int i = 0; i < 4; ++i) {
      const cJSON* item = cJSON_GetArrayItem(values, i);
      v[i] = cJSON_IsNumber(item) ? float(item->valuedouble) : 0.0f;
    }
    // A vector shows up as a subgroup and not as one property at index "before", so the function
    // returns here, and "locked", "selected" and "keys" of a vector PROP are not read.
    r_set.registerAnimatedVector(name, v, p_group, number(p_prop, "colour", 0) != 0);
    return true;
  } else {
    r_error = "unknown property type '" + type + "'";
    return false;
  }
  if (r_set.getAnimatedPropertyCount() == before) return true;  // refused name, logged
  orvo::AnimatedProperty* property = r_set.getAnimatedProperty(before);
  property->locked = number(p_prop, "locked", 0) != 0;
  property->setSelected(number(p_prop, "selected", 0) != 0);
  const cJSON* keys = cJSON_GetObjectItemCaseSensitive(p_prop, "keys");
  // Keys are left out when the caller is about to read them from a block file.
  if (p_withKeys && cJSON_IsArray(keys) && !addKeys(*property, keys, r_error)) return false;
  property->storeLastValue();
  return true;
}

// Registers a SPEC into p_group (created under p_parent when null).
bool registerSpec(orvo::AnimatedPropertySet& r_set, const cJSON* p_spec, orvo::PropertyGroup* p_group,
                  orvo::PropertyGroup* p_parent, Variables& r_variables, bool p_withKeys, std::string& r_error) {
  if (!cJSON_IsObject(p_spec)) {
    r_error = "a group must be a JSON object";
    return false;
  }
  // A null group means that this SPEC makes its own, under p_parent or as the root when that is
  // null too. For an animator or material the existing root group is passed in, and the SPEC's own
  // name is then not used.
  if (!p_group) {
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(p_spec, "name");
    p_group = r_set.addPropertyGroup(cJSON_IsString(name) ? name->valuestring : "NONE", p_parent);
  }
  const cJSON* item = nullptr;
  // Properties go in before the subgroups, depth first, which fixes their indices in the set and
  // so the order in which "paths" lists them. The first failure stops the whole walk and leaves
  // what was already registered.
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(p_spec, "props")) {
    if (!registerProp(r_set, p_group, item, r_variables, p_withKeys, r_error)) return false;
  }
  cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(p_spec, "groups")) {
    if (!registerSpec(r_set, item, nullptr, p_group, r_variables, p_withKeys, r_error)) return false;
  }
  return true;
}

// Tells the types apart by the scalar class behind the property, since the names used in a SPEC
// are not stored with it.
const char* typeName(const orvo::AnimatedProperty* p_property) {
  if (dynamic_cast<const orvo::AnimatedPropertyScalar<float>*>(p_property)) return "float";
  if (dynamic_cast<const orvo::AnimatedPropertyScalar<int32_t>*>(p_property)) return "int";
  if (dynamic_cast<const orvo::AnimatedPropertyScalar<uint32_t>*>(p_property)) return "uint";
  if (dynamic_cast<const orvo::AnimatedPropertyScalar<bool>*>(p_property)) return "bool";
  return "other";
}

// Writes the same keys that registerProp reads, so a saved scalar can go back into a SPEC. The two
// flags come out as numbers, which number() accepts. The caller owns the returned object.
cJSON* propToJson(const orvo::AnimatedProperty& p_property) {
  cJSON* prop = cJSON_CreateObject();
  cJSON_AddStringToObject(prop, "name", p_property.name.c_str());
  cJSON_AddStringToObject(prop, "type", typeName(&p_property));
  cJSON_AddNumberToObject(prop, "value", p_property.get());
  cJSON_AddStringToObject(prop, "display", p_property.displayName.c_str());
  cJSON_AddNumberToObject(prop, "min", p_property.minimum);
  cJSON_AddNumberToObject(prop, "max", p_property.maximum);
  cJSON_AddNumberToObject(prop, "locked", p_property.locked);
  cJSON_AddNumberToObject(prop, "selected", p_property.selected());
  cJSON* keys = cJSON_AddArrayToObject(prop, "keys");
  for (uint32_t i = 0; i < p_property.keys.getKeyFrameCount(); ++i) {
    const orvo::KeyFrame& key = p_property.keys.keys()[i];
    // Same order as addKeys expects, with all five entries present and the mode as a number.
    const double fields[5] = {double(key.frame), key.value, double(key.lerptype), key.weighIn, key.weighOut};
    cJSON_AddItemToArray(keys, cJSON_CreateDoubleArray(fields, 5));
  }
  return prop;
}

// Recurses through the child groups. The items added become part of the parent, so deleting the
// outermost object frees the whole tree.
cJSON* groupToJson(const orvo::PropertyGroup& p_group) {
  cJSON* group = cJSON_CreateObject();
  cJSON_AddStringToObject(group, "name", p_group.name);
  cJSON* props = cJSON_AddArrayToObject(group, "props");
  for (const orvo::AnimatedProperty* property : p_group.properties) cJSON_AddItemToArray(props, propToJson(*property));
  cJSON* groups = cJSON_AddArrayToObject(group, "groups");
  for (const orvo::PropertyGroup* child : p_group.children) cJSON_AddItemToArray(groups, groupToJson(*child));
  return group;
}

bool saveTree(const orvo::AnimatedPropertySet& p_set, const std::string& p_path) {
  // A set without a root group is saved as an empty object.
  cJSON* tree = p_set.getRootGroup() ? groupToJson(*p_set.getRootGroup()) : cJSON_CreateObject();
  char* text = cJSON_Print(tree);
  cJSON_Delete(tree);
  if (!text) return false;
  // The text is copied so that cJSON's own buffer can be released at once, with cJSON_free because
  // cJSON allocated it.
  std::string contents = text;
  cJSON_free(text);
  contents += "\n";
  return writeOutput(p_path, contents.data(), contents.size());
}

// One set built from a SPEC, optionally inside an animator or a material animator.
struct BuiltSet {
  // Declared before the sets so that it is destroyed after them: the animator holds a pointer to
  // this owner, and the properties point into the variables. For the same reason a BuiltSet has to
  // stay where it was built and must not be copied.
  ToolOwner owner;
  Variables variables;
  orvo::SmartReference<orvo::SceneObjectAnimator> animator;
  orvo::SmartReference<orvo::MaterialAnimator> material;
  orvo::SmartReference<orvo::AnimatedPropertySet> plain;
  // Points into whichever of the three references above was filled in, and owns nothing itself.
  orvo::AnimatedPropertySet* set = nullptr;
};

// Picks the holder by "--owner" and registers the SPEC in its set. On failure r_built may be
// partly filled, and the callers then give up and let it be destroyed.
bool buildSet(const Args& p_args, const cJSON* p_spec, bool p_withKeys, BuiltSet& r_built, std::string& r_error) {
  std::string owner;
  option(p_args, "--owner", owner);
  orvo::PropertyGroup* root = nullptr;
  if (owner == "animator") {
    r_built.animator = new orvo::SceneObjectAnimator(&r_built.owner);
    r_built.set = r_built.animator->getPropertySet();
    // The SPEC is registered into the animator's own root group, next to whatever that set already
    // holds, and so counts towards the same property total.
    root = r_built.set->getRootGroup();
  } else if (owner == "material") {
    r_built.material = new orvo::MaterialAnimator(nullptr);
    r_built.set = r_built.material->getPropertySet();
    root = r_built.set->getRootGroup();
  } else if (owner.empty()) {
    // Here root stays null, so registerSpec creates the root group from the SPEC's name.
    r_built.plain = new orvo::AnimatedPropertySet();
    r_built.set = r_built.plain.get();
  } else {
    r_error = "unknown owner '" + owner + "' (animator or material)";
    return false;
  }
  return registerSpec(*r_built.set, p_spec, root, nullptr, r_built.variables, p_withKeys, r_error);
}

// Relies on runAnimTree having checked for four arguments: index 2 is the SPEC and index 3 the
// file to write. The keys of the SPEC are included, since they are part of what gets written.
int treeWrite(const Args& p_args) {
  JsonDocument spec;
  BuiltSet built;
  std::string error, part, model;
  if (!loadJson(p_args[2], spec, error) || !buildSet(p_args, spec.root, true, built, error)) {
    return fail("anim tree write: " + error);
  }
  // "--part" and "--model" have an effect for an animator only, and have to be set before the
  // write below.
  if (built.animator) {
    long long value = 0;
    if (option(p_args, "--part", part)) {
      // Parsed into a wider type so that a negative or too large number is refused and not wrapped
      // by the cast.
      if (!parseInt(part, value) || value < 0 || value > 0xFFFFFFFFll) return fail("anim tree write: bad --part");
      built.animator->partIndex = uint32_t(value);
    }
    // Without the option the flag keeps its value; with it, "1" sets the flag and any other text
    // clears it.
    if (option(p_args, "--model", model)) built.animator->hasModelAnimation = model == "1";
  }
  orvo::SafeFileWriter out(p_args[3].c_str());
  if (!out.isOpen()) return fail("anim tree write: cannot open '" + p_args[3] + "'");
  orvo::Serializer serializer(&out);
  bool ok;
  if (built.animator) {
    ok = built.animator->write(serializer);
  } else if (built.material) {
    ok = built.material->write(serializer);
  } else {
    // A plain set has no animator around it, so its root group is written directly. treeRead makes
    // the same three-way choice, so both commands need the same "--owner" for one file.
    ok = built.set->getRootGroup() && built.set->getRootGroup()->write(serializer);
  }
  // The commit comes last and is reached only when the write succeeded.
  ok = ok && out.commit();
  if (!ok) return fail("anim tree write: writing '" + p_args[3] + "' failed");
  std::printf("props=%u\n", built.set->getAnimatedPropertyCount());
  return 0;
}

int treeRead(const Args& p_args) {
  JsonDocument spec;
  BuiltSet built;
  std::string error, output;
  if (!option(p_args, "-o", output)) return fail("anim tree read: missing -o OUT.json");
  // The SPEC supplies the structure that the file is read into; its keys are left out so that they
  // cannot be mistaken for keys from the file.
  if (!loadJson(p_args[2], spec, error) || !buildSet(p_args, spec.root, false, built, error)) {
    return fail("anim tree read: " + error);
  }
  orvo::FileStream in(p_args[3].c_str(), orvo::FILE_MODE_READ);
  if (!in.isOpen()) return fail("anim tree read: cannot open '" + p_args[3] + "'");
  orvo::Serializer serializer(&in);
  if (built.animator) {
    built.animator->read(serializer);
  } else if (built.material) {
    built.material->read(serializer);
  } else if (built.set->getRootGroup()) {
    built.set->getRootGroup()->read(serializer);
  }
  if (!saveTree(*built.set, output)) return fail("anim tree read: cannot write '" + output + "'");
  if (built.animator) {
    std::printf("fbxLoad=%d anmPrtID=%u props=%u\n", built.animator->hasModelAnimation ? 1 : 0,
                built.animator->partIndex, built.set->getAnimatedPropertyCount());
  } else {
    std::printf("props=%u\n", built.set->getAnimatedPropertyCount());
  }
  return 0;
}

// Goes down one group per segment: "Position/x" takes the child "Position" and then its property
// "x". A path without a slash is searched in the root group, and a missing group or property gives
// null.
orvo::AnimatedProperty* findByPath(const orvo::AnimatedPropertySet& p_set, const std::string& p_path) {
  orvo::PropertyGroup* group = p_set.getRootGroup();
  size_t start = 0;
  while (group) {
    const size_t slash = p_path.find('/', start);
    if (slash == std::string::npos) return group->findProperty(p_path.substr(start).c_str(), false, false);
    group = group->findChild(p_path.substr(start, slash - start).c_str());
    start = slash + 1;
  }
  return nullptr;
}

// One line per property: the name, a space, then frame:value:mode entries joined by ';'. Without
// keys the line is the name and the space.
std::string keysLine(const orvo::AnimatedProperty& p_property) {
  std::string line = p_property.name + " ";
  for (uint32_t i = 0; i < p_property.keys.getKeyFrameCount(); ++i) {
    const orvo::KeyFrame& key = p_property.keys.keys()[i];
    if (i) line += ';';
    line += std::to_string(key.frame) + ":" + formatAnimDouble(key.value) + ":" + std::to_string(key.lerptype);
  }
  return line;
}

// Reads "fps R" after an operation's arguments; 30 when absent.
float frameRateOption(const Args& p_ops, size_t& r_at) {
  double rate = 30.0;
  // Both words are consumed or neither. If the rate does not parse, "fps" stays in place, and the
  // next runOp call then reports it as a bad operation.
  if (r_at + 1 < p_ops.size() && p_ops[r_at] == "fps" && parseDouble(p_ops[r_at + 1], rate)) r_at += 2;
  return float(rate);
}

// Runs one operation starting at p_ops[r_at]; r_at moves past its arguments.
bool runOp(orvo::AnimatedPropertySet& r_set, const Args& p_ops, size_t& r_at, std::string& r_error) {
  // The caller guarantees at least one word here. Taking it straight away means that every call
  // moves r_at forward, which is what ends the loop in runAnimProps.
  const std::string op = p_ops[r_at++];
  // Leaves r_at alone on failure. The branches below test the name before they ask for arguments,
  // so a missing or bad argument falls through to the final else and is reported as a bad
  // operation.
  auto argument = [&](double& r_value) {
    if (r_at >= p_ops.size() || !parseDouble(p_ops[r_at], r_value)) return false;
    ++r_at;
    return true;
  };
  auto frameArgument = [&](uint32_t& r_frame) {
    double value = 0;
    // Takes whole frames only: 12 passes and 12.5 does not. The range is tested before the casts.
    if (!argument(value) || value < 0 || value > 4294967295.0 || value != double(uint64_t(value))) return false;
    r_frame = uint32_t(value);
    return true;
  };
  double value = 0;
  uint32_t frame = 0, last = 0;
  if (op == "apply" && argument(value)) {
    r_set.applyAtFrame(float(value));
  } else if (op == "edit" && r_at < p_ops.size()) {
    const std::string& edit = p_ops[r_at++];
    const size_t equals = edit.rfind('=');
    orvo::AnimatedProperty* property = nullptr;
    if (equals != std::string::npos) {
      const std::string path(edit, 0, equals), text(edit, equals + 1);
      property = findByPath(r_set, path);
      // A value that does not parse is treated like a missing property, so both end in the same
      // message.
      if (!parseDouble(text, value)) property = nullptr;
    }
    if (!property) {
      r_error = "edit: no property or value in '" + edit + "'";
      return false;
    }
    property->set(value);
  } else if (op == "key" && frameArgument(frame)) {
    const bool force = r_at < p_ops.size() && p_ops[r_at] == "force";
    if (force) ++r_at;
    std::printf("keyed=%d\n", r_set.setKeysAtFrame(frame, force) ? 1 : 0);
  } else if (op == "update" && frameArgument(frame)) {
    std::printf("updated=%d\n", r_set.updateKeysAtFrame(frame) ? 1 : 0);
  } else if (op == "store") {
    r_set.storeLastValues();
  } else if (op == "retime" && argument(value)) {
    // The optional words have a fixed order, "normalize" before "fps": "retime 2 normalize fps 24"
    // works, while with the two swapped "normalize" would be left over and taken for an operation.
    const bool normalize = r_at < p_ops.size() && p_ops[r_at] == "normalize";
    if (normalize) ++r_at;
    r_set.retimeKeyFrames(frameRateOption(p_ops, r_at), value, normalize);
  } else if (op == "collisions" && argument(value)) {
    uint32_t count = 0;
    r_set.checkRetimeCollisions(frameRateOption(p_ops, r_at), value, count);
    std::printf("collisions=%u\n", count);
  } else if (op == "crop" && frameArgument(frame) && frameArgument(last)) {
    // The first number is the start of the range and the second its end, as && evaluates them from
    // left to right.
    if (!r_set.cropToRange(frame, last)) {
      r_error = "crop: range refused";
      return false;
    }
  } else if (op == "clear") {
    r_set.clearAllKeys();
  } else if (op == "paths") {
    for (uint32_t i = 0; i < r_set.getAnimatedPropertyCount(); ++i) {
      std::string path;
      const bool found = r_set.getPropertyPath(r_set.getAnimatedProperty(i), path);
      // A property without a path still prints a line, so line numbers keep matching property
      // indices.
      std::printf("%s\n", found ? path.c_str() : "-");
    }
  } else if (op == "over-range" && frameArgument(frame) && frameArgument(last)) {
    // The keys are copied into a new set that lasts for this one operation. What gets printed
    // below is the mirror's keys, not those of the source set.
    orvo::SmartReference<orvo::AnimatedPropertySet> mirror(new orvo::AnimatedPropertySet());
    r_set.mirrorPropertiesInto(*mirror);
    if (!r_set.copyAllPropertiesOverRange(*mirror, frame, last, nullptr)) {
      r_error = "over-range: the mirrored set does not match";
      return false;
    }
    for (uint32_t i = 0; i < mirror->getAnimatedPropertyCount(); ++i) {
      std::printf("%s\n", keysLine(*mirror->getAnimatedProperty(i)).c_str());
    }
  } else {
    r_error = "bad operation '" + op + "'";
    return false;
  }
  return true;
}

}  // namespace

int runAnimProps(const Args& p_args) {
  if (p_args.size() < 2) return fail("anim props: use 'anim props SPEC.json [--read IN.blk] --op OP... [-o OUT.json]'");
  std::string readPath, output, error;
  const bool reading = option(p_args, "--read", readPath);
  option(p_args, "-o", output);
  // Operations: every argument after the first "--op", minus the options and further "--op".
  Args ops;
  bool inOps = false;
  // "--read" and "-o" are skipped together with their values wherever they stand, even between
  // operations: "--op apply 10 -o out.json --op paths" leaves apply, 10, paths. A stray word
  // before the first "--op" is refused.
  for (size_t i = 2; i < p_args.size(); ++i) {
    if (p_args[i] == "--read" || p_args[i] == "-o") {
      ++i;
      continue;
    }
    if (p_args[i] == "--op") {
      inOps = true;
      continue;
    }
    if (!inOps) return fail("anim props: unexpected '" + p_args[i] + "'");
    ops.push_back(p_args[i]);
  }
  JsonDocument spec;
  BuiltSet built;
  // The empty argument list means that the set here is always a plain one. The SPEC's keys are
  // used only when no file is going to be read.
  if (!loadJson(p_args[1], spec, error) || !buildSet(Args(), spec.root, !reading, built, error)) {
    return fail("anim props: " + error);
  }
  if (reading) {
    orvo::FileStream in(readPath.c_str(), orvo::FILE_MODE_READ);
    if (!in.isOpen()) return fail("anim props: cannot open '" + readPath + "'");
    orvo::Serializer serializer(&in);
    if (built.set->getRootGroup()) built.set->getRootGroup()->read(serializer);
    // Registration recorded the SPEC's values; they are recorded again here because the file may
    // have replaced them.
    built.set->storeLastValues();
  }
  for (size_t at = 0; at < ops.size();) {
    if (!runOp(*built.set, ops, at, error)) return fail("anim props: " + error);
  }
  // Saved after the last operation, so a failing operation returns before any output file is
  // written.
  if (!output.empty() && !saveTree(*built.set, output)) return fail("anim props: cannot write '" + output + "'");
  std::printf("props=%u\n", built.set->getAnimatedPropertyCount());
  return 0;
}

// The count check comes first because both commands read the arguments at index 2 and 3 without
// looking again.
int runAnimTree(const Args& p_args) {
  if (p_args.size() >= 4 && p_args[1] == "write") return treeWrite(p_args);
  if (p_args.size() >= 4 && p_args[1] == "read") return treeRead(p_args);
  return fail("anim tree: use 'anim tree write SPEC.json OUT.blk ...' or 'anim tree read SPEC.json IN.blk -o OUT.json'");
}

}  // namespace kvtool
