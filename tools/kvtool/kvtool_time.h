// Shared by the timeline verbs and the scene script's timeline lines.
#pragma once

#include <string>

namespace orvo {
class Timeline;
}

namespace kvtool {

// "timeline fps=R frames=N len=S time=T frame=F range=S-E loop=0|1 speed=S playing=0|1
// snap=0|1 lock=0|1 changed=0|1 current=T pending=TEXT|null deferred=0|1" (%.9g; pending is
// the name the next undo step takes, blanks as '_').
std::string timelineStateLine(const orvo::Timeline& p_timeline);

}  // namespace kvtool
