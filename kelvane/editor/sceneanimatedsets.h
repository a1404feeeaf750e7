// The animated property sets that scene-wide key operations (time scaling, retiming,
// counting overlaps) walk: every scene object's, depth first from the root with parents
// before children, and every cached material's (resource type MATL). The pointers stay valid
// while the scene and the resource cache are not changed.
#pragma once

#include <vector>

namespace orvo {

class AnimatedPropertySet;
class Scene;

std::vector<AnimatedPropertySet*> objectAnimatedSets(const Scene& p_scene);
std::vector<AnimatedPropertySet*> materialAnimatedSets();
// Both lists, objects first.
std::vector<AnimatedPropertySet*> allAnimatedSets(const Scene& p_scene);

}  // namespace orvo
