// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The "Projection" drawer of a property panel: edits one projection record (not owned; its owner
// keeps it alive while the panel exists) through the method list and the rows of the current
// method, and copies and pastes the settings through the clipboard as a "Projector" payload
// holding one "Proj" block. Main thread only.
#pragma once

#include "core/function.h"
#include "gui/drawer.h"
#include "material/projector.h"

namespace orvo {

class AutoVerticalStretchyWindow;
class AutoWindow;
class ContextMenu;
class ListBox;

class ProjectorDrawer : public Drawer {
 public:
  static constexpr const char* kPayloadType = "Projector";
  static constexpr const char* kBlockName = "Proj";

  ~ProjectorDrawer() override;

  // The drawer for p_record offering the methods in the bit set p_allowedMethods, already added
  // to p_parent (when given). p_onChanged (may be empty) runs after every row edit.
  static ProjectorDrawer* create(Projector* p_record, AutoWindow* p_parent, int p_allowedMethods,
                                 const Function<void()>& p_onChanged);
  // Clears p_rows and builds the rows of the record's current method.
  static void buildRows(Projector* p_record, AutoWindow* p_rows, const Function<void()>& p_onChanged);

  // Selects the item of that method and runs the list's change handling; a method the list does
  // not offer changes nothing.
  void setMethod(int p_code);
  // Replaces every setting but the callbacks by p_settings and rebuilds, unless the list does not
  // offer p_settings' method (then nothing changes).
  void apply(const Projector& p_settings);
  void copySettings();
  void pasteSettings();
  // True exactly when the clipboard holds a "Projector" payload.
  bool canPaste(int p_item = 0) const;
  ContextMenu* buildContextMenu();

  Projector* record() const { return m_record; }
  ListBox* methodList() const { return m_list; }
  AutoVerticalStretchyWindow* rows() const { return m_rows; }

 private:
  explicit ProjectorDrawer(Projector* p_record);
  void methodChanged();

  Projector* m_record;
  ListBox* m_list = nullptr;  // a child of the content window
  AutoVerticalStretchyWindow* m_rows = nullptr;
  AutoWindow* m_content = nullptr;
  Function<void()> m_onChanged;
};

// Reads the record's fields from the "Proj" block of a clipboard payload's bytes into a record
// with the default settings; false when there is no complete "Proj" block.
bool readProjectorPayload(const void* p_bytes, size_t p_size, Projector& r_settings);

}  // namespace orvo
