// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The commands the scene viewport's context menu runs, installed into the viewports' editor
// hook: each entry label runs the editor's or main menu's command of that name.
#pragma once

#include <string>

namespace orvo {

class Editor;

// Installs (or, with null, removes) the hook.
void installViewportContextCommands(Editor* p_editor);
// Runs one entry's command; false for a label no entry has.
bool runViewportContextCommand(Editor& r_editor, const std::string& p_label);

}  // namespace orvo
