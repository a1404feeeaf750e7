// MaterialAnimator: the animation side of one material.
//
// Every material resource owns one animator. Its AnimatedPropertySet has the root group
// "Editable Properties"; under it one group per shading subroutine with animatable fields,
// named by the subroutine's label ("Merge" gives "Main", always the first child), then the
// others in slot order. Inside a group, in field order: a float field is a float property, a
// bool field a bool property, a colour field a subgroup named after the field with "R", "G"
// and "B". Every property is bound directly to the field's value storage, so applying a frame
// writes the values the material renders with.
//
//   material loaded ──> verifyActiveSubRoutines: groups added, reordered, surplus removed
//   slot replaced   ──> reLinkProperties: verify, then every group's properties rebound to
//                       the new subroutine's storage (keys, names kept); properties left
//                       bound to no present subroutine are removed
//   every frame     ──> applyTimeline: the set takes the frame; changes of displacement
//                       scale or tiling (bit 0), transmission depth (bit 4) and transparency
//                       cut-off (bit 13) are announced by one EventMaterialChange
//
// Scene-file blocks: "MatAnim" (no fields), followed by the root property group's blocks.
//
// What a change means beyond the material (the meshes a displacement material deforms, the
// property explorer that shows the properties) is told to the observer the editor installs.
//
// Main thread only. Nothing throws: mismatches are logged and reported by the results.
#pragma once

#include <cstdint>

#include "anim/animatedpropertyset.h"
#include "core/smartreference.h"

namespace orvo {

class MatField;
class MaterialResource;
class MaterialSubroutine;
class Serializer;
class Timeline;

// Whether a field can be animated: float, bool and colour fields are.
bool isAnimatableField(const MatField& p_field);

class MaterialAnimator : public SmartReferenceObject {
 public:
  explicit MaterialAnimator(MaterialResource* p_material);
  ~MaterialAnimator() override;

  virtual bool write(Serializer& p_serializer) const;
  // Reads the root group after "MatAnim"; without the block nothing happens.
  virtual void read(Serializer& p_serializer);

  // The number of the subroutine's animatable fields.
  static uint32_t countAnimatableFields(const MaterialSubroutine& p_subroutine);
  // Creates the subroutine's group under the root with its properties; false when no field
  // is animatable.
  bool addSubroutineProperties(MaterialSubroutine& p_subroutine, const char* p_groupName);
  // Brings the group tree in line with the material's subroutines; true when anything changed.
  // A change of a material with a displacement subroutine is told to the observer.
  bool verifyActiveSubRoutines();
  // Rebinds the properties of the p_n-th group named p_name to the subroutine's fields.
  bool reLinkMaterialSubroutine(MaterialSubroutine& p_subroutine, const char* p_name, uint32_t p_n);
  // After subroutines were replaced: verify, rebind every group, remove properties left bound
  // to storage no present subroutine owns, then tell the observer. Always true.
  bool reLinkProperties();
  // {Tile U × Texture Tiling, Tile V × Texture Tiling, Offset U, Offset V} of the merge
  // subroutine; {1, 1, 0, 0} without one.
  void getTextureTiling(float (&r_tiling)[4]) const;
  // Applies the timeline's current time (skipped when unchanged unless forced) and posts one
  // EventMaterialChange when displacement, transmission depth or cut-off changed.
  void applyTimeline(const Timeline& p_timeline, bool p_force);

  AnimatedPropertySet* getPropertySet() const { return properties.get(); }
  MaterialResource* getMaterial() const { return material; }

  MaterialResource* material = nullptr;  // the owning material; not counted, cleared by the destructor
  SmartReference<AnimatedPropertySet> properties;
  float lastTime = -1.0f;  // the time last applied, seconds

 private:
  // Removes every property not bound to an animatable field of a present subroutine, and the
  // groups that leaves empty.
  void removeUnboundProperties();
};

// Told of animator changes that reach past the material. The editor installs one for the run
// (setMaterialAnimatorObserver; null removes it); without one nothing is told.
class MaterialAnimatorObserver {
 public:
  virtual ~MaterialAnimatorObserver() = default;
  // The group tree of a material with a displacement subroutine changed: the meshes that
  // material deforms need dynamic vertex buffers.
  virtual void displacementGroupsChanged(MaterialAnimator& p_animator) = 0;
  // The properties were bound again: views of them are rebuilt.
  virtual void propertiesRelinked(MaterialAnimator& p_animator) = 0;
};
void setMaterialAnimatorObserver(MaterialAnimatorObserver* p_observer);
MaterialAnimatorObserver* materialAnimatorObserver();

}  // namespace orvo
