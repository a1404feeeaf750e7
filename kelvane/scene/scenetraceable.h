// SceneTraceable: what a scene knows of its ray-tracing mirror. The mirror itself (the
// traceable scene) lives in the trace library above the scene; the scene only owns it, asks it
// to follow the scene once per frame and to forget everything when the scene is cleared or
// rescaled. Scenes get one through the maker the trace library installs while a trace backend
// exists (Scene::setTraceableSceneMaker).
//
// Main thread only.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class TraceableMesh;

class SceneTraceable : public SmartReferenceObject {
 public:
  ~SceneTraceable() override = default;
  // Forgets every instance; the next update adds every object again.
  virtual void invalidate() = 0;
  // Brings the ray tracer in line with the scene; false when it failed or was cancelled.
  virtual bool update(bool p_showProgress) = 0;
  // Forgets one object at once (it is being destroyed).
  virtual void removeTraceableMesh(TraceableMesh& p_mesh) = 0;
};

}  // namespace orvo
