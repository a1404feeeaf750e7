// The pending action names of the undo history: every editing action names the step it makes
// by setting the pending name only when none is pending yet, so the first, outermost action of
// a frame names the step. The history takes the name when it records the step.
//
// Process-wide; main thread only.
#pragma once

#include <string>

namespace orvo {

void setPendingActionName(const std::string& p_text);
void setPendingActionNameIfNone(const std::string& p_text);
// Set by controls with an undo label, frame changes, plugin callbacks and model import.
void setDefaultActionNameIfNone(const std::string& p_text);
// Used only by the camera history.
void setCameraActionNameIfNone(const std::string& p_text);
// The action name when it is not empty, else the default action name; empties both.
std::string takePendingActionName();
std::string takeCameraActionName();
const std::string& pendingActionName();
// The name the next step would take (the action name, else the default), both kept.
const std::string& nextActionName();

// The deferred history commit: playback that stops by itself (at a range end without loop)
// asks the editor to record, in its next update, the step it held back while playing.
void requestDeferredHistoryCommit();
bool deferredHistoryCommitRequested();
// The request, cleared.
bool takeDeferredHistoryCommit();

}  // namespace orvo
