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
// Set by controls with an undo label, frame changes and model import.
void setDefaultActionNameIfNone(const std::string& p_text);
// Set by plugin callbacks, whether or not they changed anything (a periodic tick runs four times
// a second): it names a step only when neither an action nor a default name is set, so that a
// callback run meanwhile never takes the name of the user's next edit.
void setCallbackActionNameIfNone(const std::string& p_text);
// Used only by the camera history.
void setCameraActionNameIfNone(const std::string& p_text);
// The action name when it is not empty, else the default, else the callback's; empties all.
std::string takePendingActionName();
std::string takeCameraActionName();
const std::string& pendingActionName();
// The name a plugin callback left for its changes (empty when none ran since the last step).
const std::string& callbackActionName();
// The name the next step would take, as takePendingActionName chooses it; all kept.
const std::string& nextActionName();
// A control changed a value (named or not) since the names were last taken: the interaction's
// commit is still to come. takePendingActionName clears it.
void noteControlEdit();
bool controlEditPending();

// The deferred history commit: playback that stops by itself (at a range end without loop)
// asks the editor to record, in its next update, the step it held back while playing.
void requestDeferredHistoryCommit();
bool deferredHistoryCommitRequested();
// The request, cleared.
bool takeDeferredHistoryCommit();

}  // namespace orvo
