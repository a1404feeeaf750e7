// SceneObject: the base of every object that lives in a Scene.
//
// A node of the scene tree: a name, a uid drawn from the owning scene's counter, a flag word,
// a local transform (XForm), an animator and an ordered list of owned children. The base
// implements what all kinds share: tree editing that keeps world transforms, visibility
// propagation with the exclusive-visibility rule, ray picking, bounds, and the "SObject" block
// with the sub-states of the undo history.
//
// Matrices follow the shared layout of core/matrix.h. In the comments below "A x B" is the
// row-vector product in which A applies first (multiplyMatrix(B, A) in code).
//
// Ownership: a parent owns its children through SmartReference handles; the scene owns the
// root. Main thread only; nothing is locked. Nothing throws: failures log and return a safe
// value, leaving the object in its last good state.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "anim/animatorowner.h"
#include "anim/sceneobjectanimator.h"
#include "core/bounds.h"
#include "core/matrix.h"
#include "core/smartreference.h"
#include "scene/xform.h"

namespace orvo {

class AutoWindow;
class Event;
class MaterialResource;
class Scene;
class Serializer;
class UndoSummary;
class VPTool;

// Bits of the flag word. The whole word is stored in scene files, so every bit is format.
enum SceneObjectFlag : uint32_t {
  SOF_COLLAPSED = 0x1,          // outline row collapsed (outline sub-state)
  SOF_BUILTIN = 0x2,            // built-in: never deleted by the outline
  SOF_TRANSFORMABLE = 0x4,      // set by TransformSceneObject
  SOF_HIDDEN = 0x8,             // explicitly hidden
  SOF_LOCKED = 0x10,            // views neither select nor manipulate it
  SOF_FIXED_PARENT = 0x20,      // may not be moved to another parent
  SOF_SKIP_TRANSFORM_TOOL = 0x40,
  SOF_PICK_PARENT = 0x80,
  SOF_NO_COPY = 0x200,          // copy and duplicate skip it
  SOF_EXCLUSIVE_VISIBLE = 0x400,  // showing it hides every other object of its type
  SOF_SHADOW_PLANE = 0x800,
  SOF_NOT_DRAGGABLE = 0x1000,
  SOF_COPY_MARKER = 0x80000000u,  // set on a subtree while it is written as a copy
};

// Serializer stream modes read by every object's write and read.
enum SceneStreamMode : uint16_t {
  STREAM_SCENE_FILE = 0,     // scene files, clipboard and duplicate payloads: everything
  STREAM_UNDO_SNAPSHOT = 1,  // whole-scene undo snapshots
  STREAM_CAMERA_STATE = 2,   // camera-transform sub-state
  STREAM_OUTLINE_STATE = 3,  // outline sub-state
  STREAM_PROPERTIES = 4,     // object-properties payload: no identity, placement or animation
};

class SceneObject : public SmartReferenceObject, public AnimatorOwner {
 public:
  explicit SceneObject(Scene* p_scene);
  ~SceneObject() override;
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  // ---- Virtual operations, in their fixed order ----
  virtual uint32_t getTypeCode() const = 0;
  // Scales the placement; p_importedChange when the import-units setting changed.
  virtual void applyScale(float p_factor, bool p_importedChange);
  virtual void parentChanged() {}
  virtual void transformChanged() {}
  virtual void visibilityChanged() {}
  virtual void setSelected(bool) {}
  // The world-space box of the object's geometry; false for kinds without geometry.
  virtual bool getBounds(Bounds& r_box);
  // A ray in the object's local space (direction normalised); true with the distance along
  // it when hit closer than p_distance.
  virtual bool intersectRay(const Vector3& p_origin, const Vector3& p_direction, float& p_distance, bool p_skipGizmos,
                            float p_viewScale, bool p_perspective);
  virtual SmartReference<SceneObject> getShadowCatcher();
  // The object's property drawers into the panel: the builder registered for its type code
  // (scene/objectpanelbuilders.h); nothing when none is registered.
  virtual void placeGUIDrawer(AutoWindow& r_panel);
  virtual void handleEvent(Event& p_event);
  virtual void addViewportTools(std::vector<SmartReference<VPTool>>& r_tools);
  virtual bool write(Serializer& p_serializer);
  virtual bool writeSubState(Serializer& p_serializer);
  virtual void read(Serializer& p_serializer);
  virtual void readSubState(Serializer& p_serializer);
  virtual void readFinalize() {}
  virtual void duplicated() {}
  virtual bool skipsSubState() const { return true; }
  virtual void collectMaterials(std::vector<SmartReference<MaterialResource>>& r_materials);
  // Adds every value the object's own blocks (write) depend on in undo-snapshot mode, apart
  // from the animation data animationEditCount() counts, and returns true: the undo history
  // may then take the blocks from its previous step while the summary and the count are what
  // they were (the summary built after a write, compared in place at the next push). False
  // (the default) for a kind whose blocks depend on more: it is always written. A kind opts in
  // only for its exact class (a subclass with fields of its own is written).
  virtual bool undoSummary(UndoSummary& r_summary) const;

  // ---- Tree ----
  // Attaches as the last child. No effect for null, an existing child, the object itself or
  // one of its ancestors (refused with a warning: the tree would become a cycle).
  void addChild(SmartReference<SceneObject> p_child, bool p_keepWorld);
  // Attaches before p_index (appends at or past the end), always keeping the world matrix; a
  // child of this object is moved to the new position.
  void insertChild(SmartReference<SceneObject> p_child, uint32_t p_index);
  bool removeChild(SceneObject* p_child);
  void removeAllChildren();
  SmartReference<SceneObject> getChild(uint32_t p_index) const;
  SmartReference<SceneObject> findChild(const std::string& p_name) const;
  uint32_t getChildCount() const { return uint32_t(children.size()); }
  bool isAncestorOf(const SceneObject* p_object) const;

  // ---- Visibility ----
  void setHidden(bool p_hidden, bool p_explicitly);
  // Hidden by the user (the object's own flag or an ancestor's) or by the imported animation.
  bool isEffectivelyHidden() const { return effectivelyHidden || hiddenByAnimation; }
  // Hidden by the user only (the object's own flag or an ancestor's), whatever the animation does.
  bool isHiddenByUser() const { return effectivelyHidden; }
  // The imported animation hides the object with its subtree (a part scaled to zero) or shows
  // it again. The user's hidden flags and the animator's visibility are left as they are.
  void setAnimationHidden(bool p_hidden);

  // ---- Transform ----
  const matrix& getLocalTransform() { return transform.getMatrix(); }
  void setLocalTransform(const matrix& p_m);
  // The local matrix, then the animated one when driven, then the parent's world matrix. It is
  // kept and made again only when it may have moved: after propagateTransformChanged or a move
  // to another parent of the object or an ancestor, or when the object's own values (which
  // animation and panels write directly) or animation matrices differ from those it was made
  // from. A value written directly into an ancestor reaches it through
  // propagateTransformChanged, as it reaches the draw records.
  matrix getWorldTransform();
  // Sets the local matrix so that the world matrix becomes p_m. Under a parent space that
  // cannot be inverted the local matrix is kept and a warning logged.
  void setWorldTransform(const matrix& p_m);
  matrix getAnimatedLocalTransform();
  // The space the local matrix lives in.
  matrix getAnimatedWorldTransform();
  void setPivot(float p_x, float p_y, float p_z);
  Vector4 getPivot() const { return {transform.pivot[0], transform.pivot[1], transform.pivot[2], 0.0f}; }
  void centerPivotOnBounds();
  void movePivotTo(const matrix& p_target);
  matrix getPivotWorldTransform();
  void propagateTransformChanged();
  // Imported animation drives the object's placement.
  bool isAnimationDriven() const { return animator && animator->hasModelAnimation; }

  // ---- Picking and bounds ----
  // Nearest object of the subtree hit by a world ray; p_distance enters as the largest
  // distance accepted and leaves as the hit's.
  void pick(SmartReference<SceneObject>& r_result, const Vector3& p_origin, const Vector3& p_direction,
            float& p_distance, bool p_skipGizmos, float p_viewScale, bool p_perspective);
  // Grows a box that starts with minima +inf and maxima -inf.
  void accumulateBounds(Bounds& r_box, bool p_usePositions, bool p_includeHidden);

  // ---- AnimatorOwner ----
  uint32_t animatorTypeCode() const override;
  const char* animatorOwnerName() const override { return name.c_str(); }
  SceneObjectAnimator* parentAnimator() const override;
  // The user's hidden state only: the animation's own hiding is no part of it.
  bool isHiddenForAnimation() const override { return effectivelyHidden; }
  float animationFrameRate() const override;
  void selectedFrameRange(uint32_t& r_first, uint32_t& r_last) const override;

  Scene* getScene() const { return scene; }
  SceneObject* getParent() const { return parent; }
  const std::vector<SmartReference<SceneObject>>& getChildren() const { return children; }
  SceneObjectAnimator* getAnimator() const { return animator.get(); }
  // Where the animator handle lies in the object (for prefetching).
  const void* getAnimatorSlot() const { return &animator; }
  AnimatedPropertySet* getPropertySet() const { return animator ? animator->getPropertySet() : nullptr; }

  // Where the scene writer put the object's blocks before its children (its header, own blocks
  // and child list) in the undo step it last wrote them to, with what they were written from
  // (undoSummary, the child count, animationEditCount). Kept by the writer.
  struct UndoBlocks {
    uint64_t step = 0;  // the step's serial; 0 for none
    uint64_t animationEdits = 0;
    uint64_t bytes = 0;
    size_t first = 0;  // chunk index in that step
    size_t count = 0;
    uint32_t children = 0;
    // The summary, in the object itself when it fits (compared without touching more memory).
    static constexpr size_t kInline = 248;
    uint32_t summarySize = 0;
    char summary[kInline];
    std::string longSummary;

    const char* summaryData() const { return summarySize <= kInline ? summary : longSummary.data(); }
    void keepSummary(const std::string& p_summary) {
      summarySize = uint32_t(p_summary.size());
      if (summarySize <= kInline) {
        std::memcpy(summary, p_summary.data(), summarySize);
        longSummary.clear();
      } else {
        longSummary = p_summary;
      }
    }
  };
  UndoBlocks undoBlocks;

  std::string name;      // shown in the outline; searched by name and path
  uint64_t uid = 0;      // identity within the scene
  XForm transform;       // local placement
  uint32_t flags = 0;    // SceneObjectFlag bits
  bool setCameraTarget = false;  // the animatable "SetCameraTarget"

 protected:
  Scene* scene = nullptr;        // the scene the object was made for; never changes
  SceneObject* parent = nullptr;  // not owning
  std::vector<SmartReference<SceneObject>> children;
  SmartReference<SceneObjectAnimator> animator;
  bool effectivelyHidden = false;  // by the object's own hidden flag or an ancestor's
  bool animationHidden = false;     // the imported animation hides this object now
  bool hiddenByAnimation = false;   // animationHidden of the object or of an ancestor
  // The base's part of the summary: name, uid, flags, the placement values and the matrix built
  // from them, and the animator's own fields. p_skipsSubState: skipsSubState() of the exact class
  // (the caller knows it without a virtual call).
  void addBaseUndoSummary(UndoSummary& r_summary, bool p_skipsSubState) const;

 private:
  void setEffectivelyHidden(bool p_hidden);
  // Recomputes hiddenByAnimation down the subtree, telling each object whose shown state changed.
  void refreshAnimationHiding();
  void hideOthersOfSameType();
  void notifyParentChanged();
  bool hasHiddenAncestor() const;
  // Common tail of addChild and insertChild once the child is in the list.
  void attachVisibility(SceneObject* p_child);
  void reparent(SceneObject* p_child, bool p_keepWorld);

  // The kept world matrix and what it was made from. A dropped matrix has every descendant's
  // dropped too (dropWorldMatrices drops subtrees, and making one again makes its ancestors'),
  // so a drop stops at the first matrix already dropped.
  struct WorldMatrix {
    matrix world;
    float values[12];
    matrix animation, parentAnimation;
    const SceneObject* parent = nullptr;
    bool driven = false, parentDriven = false;
    bool kept = false;
  };
  WorldMatrix m_world;
  bool worldMatrixHolds() const;
  void keepWorldMatrix(const matrix& p_world);
  void dropWorldMatrices();
};

// The row-vector product A x B (A applies first).
inline matrix applyThen(const matrix& p_first, const matrix& p_second) { return multiplyMatrix(p_second, p_first); }

}  // namespace orvo
