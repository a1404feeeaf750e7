// kvtool's texture-project lines and verbs: the project of a scene's texture-project object
// from scene scripts, the project report, the input-map processor, the storage codes and the
// channel vocabulary.
#pragma once

#include <string>
#include <vector>

#include "kvtool.h"
#include "kvtool_scenemesh.h"

namespace orvo {
class LayerProject;
}

namespace kvtool {

// `layers project | processor | format | channel`.
int runLayersProjectVerb(const Args& p_args);
// The scene-script lines of texture projects, as runSceneMeshLine:
//   add PNTO NAME [PARENT]          a project object as the add menu makes it
//   project NAME size W H | channel enable|disable CH | format CH CODE | undersample N |
//           link MATERIAL | input SLOT FILE (loaded now; one that does not load stops the script) |
//           input-pending SLOT FILE (named, loaded on first use) | active CH | selection FILE |
//           map SUFFIX FORMAT SRGB BIT16 TYPE C0,C1,C2,C3 (appends an output map) | maps-clear |
//           export-path DIR | export-name BASE | export-size W H | new-suffix (prints suffix=S) |
//           export [INDEX] (per file `exported PATH WxH components=K bits=B`, then
//           `export maps=N ok=0|1`; needs the GPU of `layers composite`) |
//           select L1[,L2...] | action add-layer TAG|add-mask KIND|add-group 0|1|ungroup|delete|
//           delete-masks|duplicate (prints `action=A label="PENDING" selection="L1,L2"`) |
//           copy|copy-contents|copy-mask|paste|paste-settings|paste-contents|paste-mask|
//           (copy and paste also print `captions copy="C" paste="P"`, the menu entries' texts) |
//           rasterize 0|1|merge|rasterize-mask (each also prints `rasterized name="N" channels=0xM`)|
//           tag T (0-7 or a tag name)|add-fill FILE|add-fill-material NAME|
//           preset KIND FILE [DATA] (prints `preset applied=0|1`) |
//           preview CH|-1 MASKVIEW [FILE] (the first selected layer alone: `preview size=WxH` or
//           `preview none`) |
//           current (makes it the current project; the others of the scene release their GPU data) |
//           count-masked (prints `masked=N`)
//   clipboard save FILE | load FILE   the clipboard's payloads to or from a file, as the window
//                                     system carries them (`clipboard saved=N bitmap=WxH|none`,
//                                     `clipboard loaded=N`)
//   clipboard material NAME           `material name="N" exists=0|1 hash=0xH albedo="FILE"`
//   layers NAME LINE...             one line of the `layers tree` language on NAME's project
//   get|set NAME hashing|paddingSize|tangentHandedness|reflectionWorkflow|
//           useBumpAsDetailNormals|bumpDetailWeight [V]
int runSceneProjectLine(SceneMeshContext& r_context, const std::vector<std::string>& p_tokens, std::string& r_error);
// One line of the tree language on an existing project; the error text, empty on success.
std::string runProjectTreeLine(orvo::LayerProject& r_project, const std::vector<std::string>& p_words);

}  // namespace kvtool
