// kvtool's project-map link verbs: the link record, and the channel and input-map textures of
// a scene's texture project.
#pragma once

#include "kvtool.h"

namespace kvtool {

// `layers maplink | channeltex | inputtex`; handled is false for other verbs.
int runLayersMapLinkVerb(const Args& p_args, bool& r_handled);

}  // namespace kvtool
