// EditorCommands: the check commands that drive the editor one line at a time, as a user's
// actions would (kvtool shell editor runs a script of them; the program takes one per pass of
// its main loop with -commands FILE). Results go to standard output:
//   open PATH [MODE]      loaded=0|1           (Editor::loadScene, the locator allowed)
//   save PATH [KIND]      saved=0|1            (Editor::saveScene)
//   new                                        (Editor::newScene without keeping skies)
//   set OBJ FIELD V...    a user edit: translation|rotation|scale|pivot X Y Z, or name TEXT
//   rename OBJ NAME       a user rename
//   commit                Editor::commitHistory
//   undo | redo           Editor::stepHistory(-1 | +1)
//   print                 scene path=P title=T changeCount=N dirty=0|1 objects=N step=I/N
//   history               one "step I NAME" line per undo step, oldest first
//   windows               one "window NAME CLASS" line per registered window, in name order
//   statusbar             statusbar=TEXT|TEXT...: the status bar's texts, left ones first
//   import PATH           imported=NAME|none   (Editor::importModel)
//   drop PATH...          dropped=1|0 per path (the main frame's file-drop action)
//   select OBJ...         the outline's selection: the first replacing it, the others added
//   copy                  copied=N             (objects in "SceneObjects")
//   paste [TARGET]        pasted=A,B,...|none  (the new names in order)
//   duplicate             duplicated=A,B,...|none
//   copy-props            the first selected object's settings
//   paste-props           changed=N
//   focus                 reloaded textures=N models=N (the main frame regains the focus)
//   tree                  "DEPTH CODE UID FLAGS HIDDEN NAME" per object, then objects=N
//   label                 label=TEXT: the pending undo label, else the current step's name
//   tool [CODE|none]      the tool bar's tool of that code made current (its pending rebuild for
//                         the selection applied first); tool=CODE|none; alone: the current tool
//   brush                 brush size=S hardness=H opacity=O angle=A culling=C (the brush
//                         editor's working copy)
//   curves                curves shown=N keys=K selected=S (the Keyframes window's curves, their
//                         keys and selected keys)
//   camera                camera step=I/N (the camera history's index and step count)
//   tab WINDOW            tab window=NAME shown=0|1 title=T label=L (the window's title and
//                         the label of its tab in the stack holding it)
//   savemap CHANNEL FILE  the selected paint layer's texture of the channel (display name in any
//                         case), the current project's composite (composite:NAME) or its selection
//                         mask (selection) written to FILE; savedmap=FILE
//   savemask FILE         the current project's selection mask, 8-bit grey with its top row at
//                         v = 1, written to FILE; savedmask=FILE, or savedmask=none without one
//   pass [N] | wait SECONDS | quit    handed back to the caller, which owns the passes
//   waitfile FILE [SECONDS]           the passes go on until FILE exists (a driver outside says
//                         it is done), at most SECONDS (120): past that the run has failed
// OBJ is an object path as Scene::findObjectByPath takes it, or #UID. An edit is committed as
// after a mouse release (Editor::afterInput), and so are import, drop, paste, duplicate and
// paste-props. Relative paths name files in the base folder. A line that cannot run (unknown
// command, bad arguments) is refused; an open, import or save that did not succeed ran but failed:
// the caller goes on and reports the run as failed at its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo {

class Editor;

class EditorCommands {
 public:
  EditorCommands(Editor& r_editor, std::string p_baseFolder) : m_editor(r_editor), m_base(std::move(p_baseFolder)) {}

  struct Outcome {
    bool ok = true;
    std::string error;    // a line that cannot run
    bool failed = false;  // it ran, but the scene did not open, the model did not import or the save failed
    bool quit = false;    // the clean exit was asked for
    int64_t passes = 0;   // main-loop passes to run before the next line
    double seconds = 0.0; // real time to pass before the next line
    // waitfile: the next line runs once this file exists; seconds is then the limit, after
    // which the wait ends as a failure.
    std::string file;
  };
  // Splits the line into blank-separated tokens ("..." groups); empty and '#' lines do nothing.
  static bool tokenize(const std::string& p_line, std::vector<std::string>& r_tokens, std::string& r_error);
  Outcome run(const std::vector<std::string>& p_tokens);

 private:
  std::string path(const std::string& p_text) const;
  Editor& m_editor;
  std::string m_base;
};

}  // namespace orvo
