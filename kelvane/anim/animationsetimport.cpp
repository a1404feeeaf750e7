// AnimationSet::importAnimationsFromFile: the clips of another file added to a model's set, its
// nodes matched to the model's parts by name and kind.
#include <memory>
#include <vector>

#include "anim/animationdeformerblendshapes.h"
#include "anim/animationset.h"
#include "anim/importedanimation.h"
#include "anim/importedobjectanimation.h"
#include "core/log.h"
#include "core/path.h"

namespace orvo {

namespace {

// The file name after the last '/' (or, without one, the last '\'), cut at its last '.'; empty
// for a path with neither separator.
std::string clipNameOfPath(const std::string& p_path) {
  size_t slash = p_path.rfind('/');
  if (slash == std::string::npos) slash = p_path.rfind('\\');
  if (slash == std::string::npos) return std::string();
  std::string name = p_path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

bool samePart(const ImportedObjectAnimation& p_a, const ImportedObjectAnimation& p_b) {
  return p_a.partName == p_b.partName && p_a.nodeKind == p_b.nodeKind;
}

}  // namespace

bool AnimationSet::importAnimationsFromFile(const std::string& p_path, const AnimationFileReader& p_reader) {
  const ImportedAnimation* model = importedSet.getAnimation(0);
  if (!model || !p_reader) return false;
  const std::string path = pathMakeAbsolute(p_path.c_str());
  if (!isFileReadable(path.c_str())) {
    logError("AnimationSet::loadAnimationData can't open file %s", path.c_str());
    logError("AnimationSet::loadAnimationData !loaded data from %s", path.c_str());
    return false;
  }
  ImportedAnimationSet read;
  if (!p_reader(path, read) || read.animationCount() == 0 || !read.getAnimation(0)) return false;
  std::vector<std::unique_ptr<ImportedAnimation>> clips = read.takeAnimations();
  read.clear();
  if (clips.size() == 1) {
    const std::string name = clipNameOfPath(path);
    if (!name.empty()) clips[0]->name = name;
  }

  const uint32_t parts = model->getObjectCount();
  const uint32_t first = importedSet.animationCount();
  for (std::unique_ptr<ImportedAnimation>& clip : clips) {
    if (!clip) continue;
    std::vector<std::unique_ptr<ImportedObjectAnimation>> entries = clip->takeObjectAnimations();
    const size_t m = entries.size();
    // The name and kind of each entry's parent, read before any entry moves.
    // The entries stay where they are in memory when they move to their slots.
    std::vector<const ImportedObjectAnimation*> parentOf(m, nullptr);
    for (size_t j = 0; j < m; ++j)
      if (entries[j] && entries[j]->parentIndex < m) parentOf[j] = entries[entries[j]->parentIndex].get();
    std::vector<std::unique_ptr<ImportedObjectAnimation>> slots(parts);
    std::vector<uint8_t> taken(m, 0);
    uint32_t mapped = 0, parentLinks = 0;
    for (uint32_t e = 0; e < parts; ++e) {
      const ImportedObjectAnimation* part = model->getObjectAnimation(e);
      if (!part) continue;
      for (size_t j = 0; j < m; ++j) {
        if (taken[j] || !entries[j] || !samePart(*entries[j], *part)) continue;
        ImportedObjectAnimation& entry = *entries[j];
        entry.nodeIndex = part->nodeIndex;
        entry.targetIndex = part->nodeIndex;
        entry.parentIndex = 0;
        if (parentOf[j]) {
          for (uint32_t k = 0; k < parts; ++k) {
            const ImportedObjectAnimation* candidate = model->getObjectAnimation(k);
            if (candidate && samePart(*candidate, *parentOf[j])) {
              entry.parentIndex = k;
              ++parentLinks;
              break;
            }
          }
        }
        taken[j] = 1;
        slots[e] = std::move(entries[j]);
        ++mapped;
        break;
      }
    }
    logInfo("Mapped %i out of %i objects - %i parent links)", int(mapped), int(parts), int(parentLinks));
    for (uint32_t e = 0; e < parts; ++e) {
      if (slots[e]) continue;
      auto placeholder = std::make_unique<ImportedObjectAnimation>();
      placeholder->partName = "None";
      placeholder->nodeKind = "Node";
      placeholder->parentIndex = 0;
      placeholder->nodeIndex = e;
      placeholder->targetIndex = e;
      slots[e] = std::move(placeholder);
    }
    clip->setObjectAnimations(std::move(slots));
    importedSet.appendAnimation(std::move(clip));
  }
  // The new clips are baked with the model's hierarchy, and every blend shape keeps one channel
  // list per clip (an empty one for a clip that does not animate it).
  for (uint32_t a = first; a < importedSet.animationCount(); ++a) {
    ImportedAnimation* clip = importedSet.getAnimation(a);
    for (uint32_t o = 0; o < clip->getObjectCount(); ++o)
      importedSet.cacheWorldTransforms(a, o, clip->getObjectAnimation(o)->worldTransform);
  }
  for (uint32_t d = 0; d < importedSet.deformerCount(); ++d) {
    AnimationDeformer* deformer = importedSet.getAnimationDeformer(d);
    if (deformer->kind != DEFORMER_BLEND_SHAPES) continue;
    auto& blend = static_cast<AnimationDeformerBlendShapes&>(*deformer);
    while (blend.animations.size() < importedSet.animationCount())
      blend.animations.push_back(std::make_unique<ImportededBlendShapeAnimation>());
  }
  // Undo snapshots write the set's packed image: it holds the new clips too, so that a snapshot
  // from before the import is told apart from the set as it is now.
  importedSet.packedCopy.resize(size_t(importedSet.totalDataSize()));
  if (!importedSet.packData(importedSet.packedCopy.data(), importedSet.packedCopy.size())) importedSet.packedCopy.clear();
  currentAnimation = int32_t(importedSet.animationCount()) - 1;
  updateCurrentAnimationRange();
  return true;
}

}  // namespace orvo
