// orvo.RenderObject and its four option types: orvo.RenderOptions (render settings and
// watermark), orvo.RenderCameraOptions and orvo.RenderPassOptions (one entry of the camera or
// pass list) and orvo.RenderOutputOptions (the image or the video output record).
//
// Option objects made by a render object keep a counted reference to that orvo.RenderObject
// wrapper (their owner) and never hold the render object itself: every access finds it again
// through the owner's uid in the current scene, so an option object outliving its render object
// (another scene loaded, the object deleted) reports an error instead of reaching freed memory.
// The three copy types (settings and entries) hold a copy refreshed before every read and
// written back whole after every write; the output type reads and writes the record directly.
//
// Every failure is written to the log as an error before the Python exception is raised.
#pragma once

#include <cstdint>

#include "python/pythonapi.h"

namespace orvo {

class RenderSceneObject;
struct RenderCamera;
struct RenderPass;

void fillRenderObjectType(PyTypeObject& r_type);
void fillRenderOptionsType(PyTypeObject& r_type);
void fillRenderCameraOptionsType(PyTypeObject& r_type);
void fillRenderPassOptionsType(PyTypeObject& r_type);
void fillRenderOutputOptionsType(PyTypeObject& r_type);

// The render object an owner wrapper stands for, or null (no error set) when it is gone: the
// wrapper died with its scene, its uid names nothing in the current scene, or names an object
// of another kind.
RenderSceneObject* findRenderOwner(PyObject* p_owner);
// As findRenderOwner, raising (and logging) ReferenceError "The Scene Object doesn't exist
// anymore" when gone.
bool resolveRenderOwner(PyObject* p_owner, RenderSceneObject*& r_render);
// As findRenderOwner, raising (and logging) p_type with p_text when gone.
bool resolveRenderOwner(PyObject* p_owner, RenderSceneObject*& r_render, PyObject* p_type, const char* p_text);

// When the render object is the first entry of the scene's selection, selects it again through
// the scene outline, which rebuilds its property panel. No undo step.
void reselectRenderObject(RenderSceneObject& r_render);

// New option objects owned by p_owner (an orvo.RenderObject wrapper, one reference taken).
PyObject* newOwnedRenderOptions(PyObject* p_owner, const RenderSceneObject& p_render);
PyObject* newOwnedRenderEntry(PyObject* p_owner, const RenderCamera& p_entry);
PyObject* newOwnedRenderEntry(PyObject* p_owner, const RenderPass& p_entry);
PyObject* newRenderOutputOptions(PyObject* p_owner, bool p_video);

// What an option object carries into a render object: false when p_value is not of the type
// (or a subtype).
bool copyRenderOptionsInto(PyObject* p_value, RenderSceneObject& r_render);
bool renderCameraEntryOf(PyObject* p_value, RenderCamera& r_entry);
bool renderPassEntryOf(PyObject* p_value, RenderPass& r_entry);

}  // namespace orvo
