// AnimationSet: the playback state of one external (imported) model.
//
// It owns the model's ImportedAnimationSet and decides, for any scene time, which clip is
// sampled and at which clip time: an imported clip, the model's base pose, or a custom range
// cut out of the first clip; played at a speed (negative plays backwards), wrapping around the
// clip or range, switched over time by keys of the model's "CurrentAnimation" property or
// driven by keys of its "AnimationProgress" property. Every animated part of the model asks
// its set through its animator.
//
// Index space, with n imported clips and c custom ranges: 0 … n − 1 the clips, n the base pose
// (sampled as clip n, which the imported set answers with the identity and rest shapes),
// n + 1 … n + c the custom ranges (frames of the first clip at its frame rate).
//
// Stored as the block "AnimSet" (anmndx, anmspeed, wraploop, bkdanims, cstanims, anmscale),
// one "CustAnim" per custom range and, when there are clips, the imported set's own data.
// Reading can take the imported set back from the stasis store instead of the stream.
//
// Times are seconds. Clip lengths of 0 or less, first clips without a usable frame rate and
// times or progress values that are not finite all map to a defined clip time; nothing here
// converts an out-of-range float to an integer. The panel controls (list, custom table, delete
// image) are handles that stay empty until the model's panel is built.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anim/importedanimationset.h"
#include "core/smartreference.h"

namespace orvo {

class AutoWindow;
class SceneObjectAnimator;
class Serializer;

class CustomAnimation {
 public:
  CustomAnimation() = default;
  CustomAnimation(std::string p_name, uint32_t p_endFrame) : name(std::move(p_name)), endFrame(p_endFrame) {}

  // length = (end − start) / rate for a non-zero rate and start < end, else 0.
  void updateLength(float p_framesPerSecond);

  std::string name;
  uint32_t startFrame = 0;  // "startF"
  uint32_t endFrame = 0;    // "endF"
  float length = 0.0f;      // seconds, shown in the panel
  void* lengthLabel = nullptr;   // the panel's text control; none until the panel exists
  void* deleteButton = nullptr;  // the panel's delete button; none until the panel exists
};

// Reads the clips of an animation file into an empty set; true when it read the file.
using AnimationFileReader = std::function<bool(const std::string& p_path, ImportedAnimationSet& r_set)>;

class AnimationSet {
 public:
  AnimationSet();
  virtual ~AnimationSet();
  AnimationSet(const AnimationSet&) = delete;
  AnimationSet& operator=(const AnimationSet&) = delete;

  virtual bool write(Serializer& p_serializer);
  // Reads the blocks; with a stasis key whose payload the store still holds, the imported set
  // comes from the store and its stored bytes are skipped.
  virtual bool read(Serializer& p_serializer, uint64_t p_stasisKey);

  // Registers "CurrentAnimation", "AnimationProgress" and "PlaybackSpeed" bound to this set in
  // the model animator's property set and makes that animator the owner (what the model does
  // when it is constructed).
  void registerModelProperties(SceneObjectAnimator& r_modelAnimator);

  // The sampled clip index and clip time at a scene time for the requested index (−1: the
  // current animation). The model is its animator; the reference is released on return.
  bool getAnimationTime(SmartReference<SceneObjectAnimator> p_model, float p_sceneTime, int32_t& r_sampledIndex,
                        float& r_clipTime, int32_t p_requestedIndex = -1);
  float getLoopedAnimationTime(int32_t p_index, float p_localTime);
  float getAnimationTimeAtPercent(int32_t p_index, float p_fraction);
  float getAnimationLength(int32_t p_index);
  void getAnimationFrameRange(int32_t p_index, uint32_t& r_first, uint32_t& r_last) const;
  int32_t getSampledAnimationIndex(int32_t p_index) const;
  // For data from an Alembic archive: moves r_partIndex to the first object of clip 0 whose part
  // name equals p_name, false (index unchanged) when none does or there is no clip 0. Data from
  // elsewhere keep their indices: true.
  bool matchPartByName(const std::string& p_name, uint32_t& r_partIndex) const;
  bool hasImportedAnimations() const { return importedSet.animationCount() > 0; }
  // Appends the clips of another file (p_path, the file the user chose; read by p_reader) to a
  // set that holds at least one clip. Clip 0's objects are the model's parts: each part takes
  // the first object of the file's clips with the same part name and kind, its parent found
  // again by its parent's name and kind; parts the file lacks get empty "None" tracks, so every
  // clip keeps clip 0's object count. A file with one clip names it after the file. The current
  // animation becomes the last clip. False, with the set unchanged, when the file yields no clip.
  bool importAnimationsFromFile(const std::string& p_path, const AnimationFileReader& p_reader);
  void setCurrentAnimation(int32_t p_index) { currentAnimation = p_index; }
  void updateCurrentAnimationRange();
  void updateCustomLengths();

  // The model's panel (through the GUI hooks, anim/animationsetgui.h; nothing without them),
  // built only while the set holds an imported clip: the playback controls (the current
  // animation's list, the playback speed, loop) into the model's window, and the custom-range
  // table with its add and import buttons into a window of its own.
  void buildPanel(SceneObjectAnimator& r_model, AutoWindow& r_window);
  void buildCustomPanel(AutoWindow& r_window);
  // Refills the list, rebuilds the table and its buttons, and updates the "CurrentAnimation" range.
  void rebuildCustomPanel();
  // Refills the "Current Animation" list (clips, "Base Pose(None)", the custom ranges) and
  // selects the current animation.
  void refreshAnimationList();

  bool fromAlembic = false;
  void* animationList = nullptr;  // the panel's "Current Animation" list; none until the panel exists
  void* customPanel = nullptr;    // the window of the custom-range table; none until the panel exists
  SceneObjectAnimator* owner = nullptr;  // the model's animator; not counted
  void* deleteImage = nullptr;    // image of the custom table's delete buttons; none until the panel exists
  int32_t currentAnimation = 0;   // "anmndx", bound to "CurrentAnimation"
  float progress = 0.0f;          // bound to "AnimationProgress"
  float playbackSpeed = 1.0f;     // "anmspeed", bound to "PlaybackSpeed"
  float currentLength = 0.0f;     // seconds of the current animation, refreshed by the panel
  bool loop = true;               // "wraploop": clip time wraps at the clip's end; off, it holds there
  std::vector<CustomAnimation> customAnimations;
  ImportedAnimationSet importedSet;
  // The scene's frames per second, handed in by the model (the timeline's rate, 30 by default).
  float sceneFrameRate = 30.0f;

 private:
  // The custom range of an index, or null (with the caller's warning) when it names none.
  const CustomAnimation* customRange(int32_t p_index) const;
  // The first clip's start, length and usable frame rate; false without one.
  bool firstClip(float& r_start, float& r_length, float& r_fps) const;
};

}  // namespace orvo
