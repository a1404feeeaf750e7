// kvtool gui run: the run's scene, shared by the viewport and tool commands: a new scene with
// the editor's standard guides, made on first use, or the one "scene FILE" loaded. The
// viewports see it as the editor's current scene.
#pragma once

namespace orvo {
class Scene;
}

namespace kvtool {

struct RunState;
orvo::Scene& runScene(RunState& r_state);
// Names the strip controls of every registered scene viewport (VIEWPORT.camera ...) and drops
// the names of viewports that are gone (kvtool_gui_run_layouts.cpp).
void nameViewportStrips(RunState& r_state);

}  // namespace kvtool
