// kvtool anim material: a material's animator driven from the command line.
//   anim material MAT.txt [--read IN.blk] --op OP... [--write OUT.blk] [--validate]
// Makes the material from its text, verifies its groups, reads "MatAnim" data when given, then
// runs the ops in order on a timeline at 30 frames per second that stands still:
//   tree               groups=G1,G2,...       the root's children in order
//   edit PATH=V        the property's set; PATH: group names below the root and the property
//                      name joined by '/' ("Cutout/Alpha", "Albedo/Color/R")
//   key F [force]      setKeysAtFrame on the material's set
//   time T [force]     the time becomes T, then applyTimeline: applied=0|1 mask=0xHEX
//   value PATH         PATH=V
//   swap SLOT LABEL    a new subroutine of the label in the slot, as the material editor does
//   remove SLOT        the slot emptied, then verifyActiveSubRoutines
//   tiling             tiling=A B C D
// --write stores "MatAnim" and the root group after the ops.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "material/materialanimator.h"
#include "core/eventqueue.h"
#include "core/filestream.h"
#include "core/safefilewriter.h"
#include "core/serializer.h"
#include "kvtool_anim.h"
#include "kvtool_gpusession.h"
#include "kvtool_input.h"
#include "anim/timeline.h"
#include "material/materialevents.h"
#include "material/materialresource.h"
#include "material/subroutineslots.h"

namespace kvtool {

namespace {

using orvo::AnimatedProperty;
using orvo::MaterialAnimator;
using orvo::MaterialResource;
using orvo::PropertyGroup;

// The shortest text that reads back as the same float.
std::string formatFloat(double p_value) {
  char text[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof(text), "%.*g", precision, p_value);
    if (float(std::strtod(text, nullptr)) == float(p_value)) break;
  }
  return text;
}

AnimatedProperty* findPath(const orvo::AnimatedPropertySet& p_set, const std::string& p_path) {
  PropertyGroup* group = p_set.getRootGroup();
  size_t start = 0;
  for (size_t slash = p_path.find('/'); group && slash != std::string::npos; slash = p_path.find('/', start)) {
    group = group->findChild(p_path.substr(start, slash - start).c_str());
    start = slash + 1;
  }
  return group ? group->findProperty(p_path.substr(start).c_str(), false, false) : nullptr;
}

bool parseSlot(const std::string& p_text, int32_t& r_slot) {
  long long value = 0;
  if (!parseInt(p_text, value) || value < 0 || value >= int64_t(orvo::MATERIAL_SLOT_COUNT)) return false;
  r_slot = int32_t(value);
  return true;
}

bool isSlotLabel(int32_t p_slot, const std::string& p_label) {
  for (uint32_t choice = 0; choice < orvo::SUBROUTINE_CHOICES_PER_SLOT; ++choice) {
    const char* label = orvo::slotChoiceLabel(p_slot, choice);
    if (label && p_label == label) return true;
  }
  return false;
}

// The OR of the masks of the material-change events queued for the material; the queue is
// emptied.
uint32_t takeMaterialMasks(const MaterialResource* p_material) {
  uint32_t mask = 0;
  while (orvo::SmartReference<orvo::Event> event = orvo::takeEvent()) {
    auto* change = dynamic_cast<orvo::EventMaterialChange*>(event.get());
    if (change && change->material.get() == p_material) mask |= change->slotMask;
  }
  return mask;
}

struct Run {
  MaterialResource& material;
  MaterialAnimator& animator;
  orvo::Timeline timeline;
  const Args& ops;
  size_t at = 0;
  std::string error;

  bool more() const { return at < ops.size(); }
  // Consumes a following "force".
  bool force() {
    if (at < ops.size() && ops[at] == "force") {
      ++at;
      return true;
    }
    return false;
  }
  bool argument(std::string& r_value) {
    if (at >= ops.size()) return false;
    r_value = ops[at++];
    return true;
  }
  bool step();
};

bool Run::step() {
  const std::string op = ops[at++];
  orvo::AnimatedPropertySet& set = *animator.getPropertySet();
  std::string text;
  if (op == "tree") {
    std::string names;
    for (const PropertyGroup* child : set.getRootGroup()->children) {
      if (!names.empty()) names.push_back(',');
      names.append(child->name);
    }
    std::printf("groups=%s\n", names.c_str());
  } else if (op == "edit" && argument(text)) {
    const size_t equals = text.rfind('=');
    double value = 0;
    AnimatedProperty* property = equals == std::string::npos ? nullptr : findPath(set, text.substr(0, equals));
    if (!property || !parseDouble(text.substr(equals + 1), value)) {
      error = "edit: no property or bad value in '" + text + "'";
      return false;
    }
    property->set(value);
  } else if (op == "key" && argument(text)) {
    long long frame = 0;
    if (!parseInt(text, frame) || frame < 0 || frame > 0xFFFFFFFFll) {
      error = "key: bad frame '" + text + "'";
      return false;
    }
    set.setKeysAtFrame(uint32_t(frame), force());
  } else if (op == "time" && argument(text)) {
    double time = 0;
    if (!parseDouble(text, time)) {
      error = "time: bad time '" + text + "'";
      return false;
    }
    const bool forced = force();
    orvo::discardEvents();
    timeline.snapToFrame = false;  // the material is posed at the fractional time itself
    timeline.time = float(time);
    const float before = animator.lastTime;
    animator.applyTimeline(timeline, forced);
    const bool applied = forced || !(before == timeline.time);
    std::printf("applied=%d mask=0x%X\n", applied ? 1 : 0, takeMaterialMasks(&material));
  } else if (op == "value" && argument(text)) {
    AnimatedProperty* property = findPath(set, text);
    if (!property) {
      error = "value: no property '" + text + "'";
      return false;
    }
    std::printf("%s=%s\n", text.c_str(), formatFloat(property->get()).c_str());
  } else if (op == "swap" && argument(text)) {
    int32_t slot = 0;
    std::string label;
    if (!parseSlot(text, slot) || !argument(label) || !isSlotLabel(slot, label)) {
      error = "swap: bad slot or label";
      return false;
    }
    bool changed = false;
    material.setSubroutine(label.c_str(), slot, changed, true);
  } else if (op == "remove" && argument(text)) {
    int32_t slot = 0;
    if (!parseSlot(text, slot)) {
      error = "remove: bad slot '" + text + "'";
      return false;
    }
    bool changed = false;
    material.setSubroutine("None", slot, changed, true);
    animator.verifyActiveSubRoutines();
  } else if (op == "tiling") {
    float tiling[4];
    animator.getTextureTiling(tiling);
    std::printf("tiling=%s %s %s %s\n", formatFloat(tiling[0]).c_str(), formatFloat(tiling[1]).c_str(),
                formatFloat(tiling[2]).c_str(), formatFloat(tiling[3]).c_str());
  } else {
    error = "bad op '" + op + "'";
    return false;
  }
  return true;
}

int materialVerb(const Args& p_args) {
  if (p_args.size() < 2) return fail("usage: anim material MAT.txt [--read IN.blk] --op OP... [--write OUT.blk]");
  std::string readPath, writePath;
  const bool reading = option(p_args, "--read", readPath);
  const bool writing = option(p_args, "--write", writePath);
  Args ops;
  bool inOps = false;
  for (size_t i = 2; i < p_args.size(); ++i) {
    if (p_args[i] == "--read" || p_args[i] == "--write") {
      ++i;
    } else if (p_args[i] == "--op") {
      inOps = true;
    } else if (p_args[i] != "--validate") {
      if (!inOps) return fail("anim material: unexpected '" + p_args[i] + "'");
      ops.push_back(p_args[i]);
    }
  }
  std::string text;
  if (!readInputText(p_args[1], text)) return fail("anim material: cannot read '" + p_args[1] + "'");

  GpuSession session(p_args);
  if (!session.isOpen()) return fail("no usable Vulkan device");
  int result = 0;
  {
    orvo::SmartReference<MaterialResource> material = orvo::makeReference<MaterialResource>();
    if (!material->fromString(text.c_str())) return fail("anim material: '" + p_args[1] + "' is no material text");
    MaterialAnimator& animator = *material->getAnimator();
    animator.verifyActiveSubRoutines();
    if (reading) {
      orvo::FileStream in(readPath.c_str(), orvo::FILE_MODE_READ);
      if (!in.isOpen()) return fail("anim material: cannot open '" + readPath + "'");
      orvo::Serializer serializer(&in);
      animator.read(serializer);
      animator.getPropertySet()->storeLastValues();
    }
    Run run{*material, animator, {}, ops};
    run.timeline.reset();
    while (result == 0 && run.more()) {
      if (!run.step()) result = fail("anim material: " + run.error);
    }
    if (result == 0 && writing) {
      orvo::SafeFileWriter out(writePath.c_str());
      if (!out.isOpen()) return fail("anim material: cannot open '" + writePath + "'");
      orvo::Serializer serializer(&out);
      const bool ok = animator.write(serializer) && out.commit();
      if (!ok) result = fail("anim material: writing '" + writePath + "' failed");
    }
    orvo::discardEvents();
  }
  if (!session.close()) result = 1;
  return result;
}

}  // namespace

int runAnimMaterial(const Args& p_args) { return materialVerb(p_args); }

}  // namespace kvtool
