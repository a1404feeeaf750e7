// Copied scene objects as bytes, the way the editor's clipboard carries them between scenes and
// programs:
//   objects payload     "Meta" {count}, then count object records as Scene::writeObject writes them
//   dependency payload  "Deps" {count}, then count "dep" {str, name, type}: a material's text, or
//                       a texture's reference text, with the resource's name and kind
// Objects are written with the copy mark on every object of the scene, so that they carry no
// uid and read back with fresh ones.
//
// A payload may come from another process, or from anywhere: its bytes only ever reach the
// scene reader, which checks every size against the stream. An objects payload that does not
// read whole (a damaged record, fewer records than announced, an error of the reader) reads
// nothing and drops the materials its dependency payload made.
//
// Main thread only.
#pragma once

#include <vector>

#include "core/smartreference.h"

namespace orvo {

class Scene;
class SceneObject;
class Serializer;
class Stream;

// One object's record (with its subtree) with the copy mark on every object of the scene during
// the write; false when the write fails.
bool writeMarkedObject(Scene& r_scene, Serializer& p_serializer, SceneObject* p_object);

// Names the new object (pasted, duplicated, imported) after its own name, or its name with a
// counting number, so that no other object of the scene carries it.
void makeObjectNameUnique(Scene& r_scene, SceneObject& r_object);

// Makes the materials of the dependency payload p_deps (when given) that the resource cache
// lacks, then reads the objects payload p_objects into the scene: each object gets a unique
// name and goes in p_target's place under its parent, or at the end of the root for no target (or
// the root itself). Returns the objects in their order. Returns none when p_objects is null or
// damaged: then no object of it stays in the scene, the scene's uid counter is as it was, the
// materials the dependency payload made are dropped again and, for a damaged one, "the
// clipboard's objects are damaged: nothing was pasted" is logged.
std::vector<SmartReference<SceneObject>> readObjectPayload(Scene& r_scene, Stream* p_deps, Stream* p_objects,
                                                           SceneObject* p_target);

}  // namespace orvo
