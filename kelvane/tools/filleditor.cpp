// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "tools/filleditor.h"

#include "gui/windowregistry.h"

namespace orvo {

// The window registers under the name "filleditor", the string find() looks up; a window of
// another type there yields null.
FillEditor::FillEditor() : AutoWindow("Fill Editor") { setName("filleditor"); }

FillEditor::~FillEditor() = default;

FillEditor* FillEditor::find() { return dynamic_cast<FillEditor*>(WindowRegistry::findWindow("filleditor")); }

}  // namespace orvo
