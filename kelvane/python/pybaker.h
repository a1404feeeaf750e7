// orvo.BakerObject (the baker, BAKO), its map handles (orvo.BakerMap and the ten types that add
// a pass's settings) and orvo.BakerTargetObject (the "Low" half of a bake group, BKDO), over
// pybakerobject.cpp, pybakermap.cpp and pybakertargetobject.cpp.
//
// No wrapper holds a baker, a map or a target: every member finds the object again by uid in
// the current scene, and a map handle finds its map by display name through its owner's
// wrapper, so a deleted baker raises ReferenceError instead of reaching freed memory.
#pragma once

#include <string>
#include <vector>

#include "python/orvotypes.h"
#include "python/pythonapi.h"

namespace orvo {

class BakerSceneObject;
struct BakerOutputMap;
class BakerPass;

void fillBakerObjectType(PyTypeObject& r_type);
void fillBakerTargetObjectType(PyTypeObject& r_type);
// One of the eleven map types (T_BakerMap .. T_WireframeBakerMap).
void fillBakerMapType(PyTypeObject& r_type, OrvoType p_type);

// The live baker behind an orvo.BakerObject wrapper. A dead wrapper raises ReferenceError "The
// Scene Object doesn't exist anymore"; a uid that names nothing in the current scene, or an
// object of another kind, raises ReferenceError "The Scene Object doesn't exist or is of
// incorrect type". Both are logged first.
bool resolveBakerObject(PyObject* p_wrapper, BakerSceneObject*& r_baker);

// A map of the baker by display name: the entries of its map list in order, then the cage
// estimate's map. Null when no map has that name.
struct BakerMapRef {
  BakerOutputMap* map = nullptr;
  BakerPass* pass = nullptr;
};
BakerMapRef findBakerMap(BakerSceneObject& r_baker, const std::string& p_name);
// Every map in that order.
void listBakerMaps(BakerSceneObject& r_baker, std::vector<BakerMapRef>& r_maps);

// A new handle of the type the display name picks, owned by a new wrapper of the baker.
PyObject* wrapBakerMap(BakerSceneObject& r_baker, const std::string& p_name);

}  // namespace orvo
