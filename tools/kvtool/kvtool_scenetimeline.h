// The timeline lines of `scene run`, on the script's scene:
//   timeline print                      the timeline's state line (kvtool_time.h)
//   retime length S yes|no              the length field's commit, its first question answered
//   retime fps R [merge yes|no]         the frame-rate field's commit ("Beware:" answered Yes)
//   retime trim                         trim to the selected range
//   retime bake-speed [merge yes|no]    bake the playback speed
//     each retime line prints "retime overlaps=N" (the overlaps the flow counted); an overlap
//     question without a given answer is answered Yes, as in a run without a window
//   keys OBJ PROPERTY                   keys=F:V,F:V,... (%.9g)
//   curve OBJ PROPERTY FROM TO STEP     curve=V,V,... (%.9g): the keys evaluated from FROM to TO
#pragma once

#include <string>
#include <vector>

#include "kvtool_scenemesh.h"

namespace kvtool {

// 0 when the line is not one of these, 1 when it ran; -1 with r_error when it could not run.
int runSceneTimelineLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);

}  // namespace kvtool
