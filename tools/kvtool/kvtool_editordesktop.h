// The end of a verb that ran the editor on the headless desktop: what the session set up, undone
// in the reverse order.
#pragma once

namespace orvo {
class Editor;
}

namespace kvtool {

// Drops the events still queued, deletes the editor (null: none was made), then takes down the
// GUI's routing, every frame, the desktop and the GUI drawer.
void closeEditorOnDesktop(orvo::Editor* p_editor);

}  // namespace kvtool
