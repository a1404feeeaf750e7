// The start and end of a verb that runs the editor on the headless desktop: what the session
// sets up, and the same undone in the reverse order.
#pragma once

namespace orvo {
class Desktop;
class Editor;
}  // namespace orvo

namespace kvtool {

// As the program starts (the GPU device already open): the per-user folder (recent files,
// preferences, the lock), the desktop, the GUI, then the editor with its windows. Null when the
// GUI cannot start.
orvo::Editor* openEditorOnDesktop(orvo::Desktop& r_desktop);

// Drops the events still queued, deletes the editor (null: none was made), then takes down the
// GUI's routing, every frame, the desktop and the GUI drawer.
void closeEditorOnDesktop(orvo::Editor* p_editor);

}  // namespace kvtool
