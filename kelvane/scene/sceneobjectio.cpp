// The "SObject" block of every scene object and the sub-states of the undo history.
#include <cstring>

#include "anim/sceneobjectanimator.h"
#include "core/serializer.h"
#include "scene/sceneobject.h"
#include "scene/undosummary.h"

namespace orvo {

bool SceneObject::undoSummary(UndoSummary&) const { return false; }

bool SceneObject::write(Serializer& p_serializer) {
  const uint16_t mode = p_serializer.context;
  bool ok = true;
  {
    Serializer::WriteBlock block("SObject", p_serializer);
    block.addString("name", name);
    // Cameras keep their placement in their own history, not in whole-scene snapshots.
    if (!(mode == STREAM_UNDO_SNAPSHOT && !skipsSubState())) transform.write(block);
    uint32_t stored = flags;
    // The collapsed bit travels in the outline sub-state instead, so a snapshot holds the same
    // flags whether the row is open or closed.
    if (mode == STREAM_UNDO_SNAPSHOT) stored &= ~uint32_t(SOF_COLLAPSED);
    // Only the stored word changes, not the object's own flags: 0x80000006 is written as 0x4, so
    // the copy is neither built-in nor still marked.
    if (flags & SOF_COPY_MARKER) stored &= ~uint32_t(SOF_BUILTIN | SOF_COPY_MARKER);
    block.addU32("flags", stored);
    // Without this field, read leaves the receiving object's uid as it is, so a copy does not take
    // over the identity of its source.
    if (!(flags & SOF_COPY_MARKER)) block.addU64("uid", uid);
    block.addBool("ctlData", true);
    ok = block.finish();
  }
  // The animator is written even when the block failed, since its call stands left of the &&;
  // either failure makes the result false.
  if (mode != STREAM_PROPERTIES && animator) ok = animator->write(p_serializer) && ok;
  return ok;
}

void SceneObject::read(Serializer& p_serializer) {
  const uint16_t mode = p_serializer.context;
  bool controlData = false;
  {
    Serializer::ReadBlock block("SObject", p_serializer);
    if (!block.found()) return;
    // A properties payload still contains name, placement and flags, but they are skipped here and
    // the target keeps its own.
    if (mode != STREAM_PROPERTIES) {
      block.readBlockString("name", &name);
      transform.read(block);
      block.readBlockU32("flags", &flags);
      // A wrong size is logged by the read; the first 8 bytes still count when present.
      if (const Serializer::FieldHeader* field = block.findField("uid"); field && field->size >= 8) {
        uint64_t stored = uid;
        block.readBlockU64("uid", &stored);
        uid = stored;
      }
    }
    block.readBlockBool("ctlData", &controlData);
  }
  // The flag stays false when the field is absent, and then no animator data is expected in the
  // stream.
  if (controlData && mode != STREAM_PROPERTIES && animator) animator->read(p_serializer);
}

bool SceneObject::writeSubState(Serializer& p_serializer) {
  if (p_serializer.context == STREAM_CAMERA_STATE) {
    // readSubState makes the same test, so both sides must agree on whether a block exists.
    if (skipsSubState()) return true;
    Serializer::WriteBlock block("SOSub", p_serializer);
    transform.write(block);
    return block.finish();
  }
  if (p_serializer.context == STREAM_OUTLINE_STATE) {
    Serializer::WriteBlock block("SOTimels", p_serializer);
    block.addBool("OLColap", (flags & SOF_COLLAPSED) != 0);
    return block.finish();
  }
  return true;
}

void SceneObject::readSubState(Serializer& p_serializer) {
  if (p_serializer.context == STREAM_CAMERA_STATE) {
    if (skipsSubState()) return;
    Serializer::ReadBlock block("SOSub", p_serializer);
    if (block.found()) transform.read(block);
    return;
  }
  if (p_serializer.context == STREAM_OUTLINE_STATE) {
    Serializer::ReadBlock block("SOTimels", p_serializer);
    // A missing block counts as expanded: the bit is cleared, not left as it was.
    bool collapsed = false;
    if (block.found()) block.readBlockBool("OLColap", &collapsed);
    if (collapsed) flags |= SOF_COLLAPSED;
    else flags &= ~uint32_t(SOF_COLLAPSED);
  }
}

}  // namespace orvo
