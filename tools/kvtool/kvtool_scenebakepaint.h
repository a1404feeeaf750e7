// kvtool scene run: the Baker Map Editor ("bakepainter") and the painted cage maps.
//   editor open DEST offset|skew      load the destination's maps (openMapEditor; the window is
//                                     shown first)
//   editor brush size=S flow=F sharpness=H value=V [mode=uv|3d] [radius=R]
//                                     any of the brush fields; radius is the 3D brush sphere's
//   editor stroke U,V [U,V]...        canvas dabs along the points, then the stroke's commit
//   editor stroke3d X,Y,Z [X,Y,Z]...  the viewport tools' 3D brush at each world point (on the
//                                     entry of the nearest sub-mesh's set), then the commit
//   editor clear | editor resize W H  each commit prints
//                                     "commit readback=0|1 autobake=0|1 bake=0|1"
//   editor pick U V                   pick=V
//   editor mask                       mask=0|1 dabs=N (dabs of the last stroke line)
//   editor canvas PATH.png            the canvas at the map's size with its UV overlay
//   editor tool [offset|skew]         request the tool; tool=CODE|none (the pending tool code)
//   call mapPixels DEST SET offset|skew PATH.png    the 16-bit map as a grey PNG
#pragma once

#include <string>
#include <vector>

#include "kvtool_scenemesh.h"

namespace kvtool {

// 0 when the line is not an editor line, 1 when it ran; -1 with r_error when it could not run.
int runSceneBakePaintLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);
// Empties the run's editor, so that none of its GPU objects outlives the device.
void closeSceneBakePaint();

}  // namespace kvtool
