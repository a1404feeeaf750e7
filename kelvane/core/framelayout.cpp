/*
 * Turns a FrameLayout into JSON text and back with cJSON, and maps workspace names to files in the
 * per-user folder. load goes from name to path, reads the file whole, parses it and hands the tree
 * to read, which descends through frames and viewport nodes and stops at the first bad required
 * value. save runs the other way: toJson builds a cJSON tree with the matching writers, and the
 * finished text goes to disk in one call. Readers and writers spell their key names separately, so
 * a key changed on one side needs the same change on the other. The p_full flag must also agree:
 * true for the main frame, false for floating frames.
 */
#include "core/framelayout.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "core/filestream.h"
#include "core/filesystem.h"
#include "core/filetype.h"
#include "core/knownfolders.h"
#include "core/log.h"
#include "core/safefilewriter.h"

namespace orvo {

namespace {

// Counted in bytes, not characters: 66 three-byte UTF-8 characters (198 bytes) pass, 67 (201
// bytes) do not. With ".json" added the longest file name is 205 bytes, below the 255 that common
// file systems allow.
constexpr size_t kMaxNameBytes = 200;
// Workspace files are a few kilobytes; one past this (a damaged or sparse file, something else
// under the name) is not read into memory.
constexpr int64_t kLargestWorkspaceFile = int64_t(64) << 20;

// ---- Reading ----
// Each getter is true only when the member is present with its kind.
const cJSON* member(const cJSON* p_object, const char* p_key) {
  // A null object or an absent key gives null, and the cJSON_Is... checks answer false for null,
  // so the getters need no null test of their own. When a key occurs twice, the first one counts.
  return cJSON_GetObjectItemCaseSensitive(p_object, p_key);
}

// cJSON sets valueint when it parses, with the fraction cut off and the value held within the int
// range: 2.9 reads as 2, 1e12 as 2147483647. On false r_value is left untouched, as in the other
// getters; callers that ignore the result rely on this to keep a default.
bool getInt(const cJSON* p_object, const char* p_key, int32_t& r_value) {
  const cJSON* item = member(p_object, p_key);
  if (!cJSON_IsNumber(item)) return false;
  r_value = item->valueint;
  return true;
}

bool getFloat(const cJSON* p_object, const char* p_key, float& r_value) {
  const cJSON* item = member(p_object, p_key);
  if (!cJSON_IsNumber(item)) return false;
  // Narrowed within the float range (a value beyond it has no float to become).
  r_value = static_cast<float>(std::clamp(item->valuedouble, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
  return true;
}

bool getBool(const cJSON* p_object, const char* p_key, bool& r_value) {
  const cJSON* item = member(p_object, p_key);
  if (!cJSON_IsBool(item)) return false;
  r_value = cJSON_IsTrue(item) != 0;
  return true;
}

bool getString(const cJSON* p_object, const char* p_key, std::string& r_value) {
  const cJSON* item = member(p_object, p_key);
  if (!cJSON_IsString(item) || !item->valuestring) return false;
  r_value = item->valuestring;
  return true;
}

// Null stands both for a missing key and for a value of another kind, so an optional list of the
// wrong kind is treated as absent, while for a required one either case is a failure.
const cJSON* getArray(const cJSON* p_object, const char* p_key) {
  const cJSON* item = member(p_object, p_key);
  return cJSON_IsArray(item) ? item : nullptr;
}

// x, y, width >= 1, height >= 1, visible.
bool readRect(const cJSON* p_object, int32_t& r_x, int32_t& r_y, int32_t& r_w, int32_t& r_h, bool& r_visible) {
  // The chain stops at the first failure, so the outputs before it are already overwritten; a
  // caller must discard the whole element on false. The bounds are tested after truncation: a
  // width of 0.9 has become 0 and is refused.
  return getInt(p_object, "x", r_x) && getInt(p_object, "y", r_y) && getInt(p_object, "width", r_w) && r_w >= 1 &&
         getInt(p_object, "height", r_h) && r_h >= 1 && getBool(p_object, "visible", r_visible);
}

// Expects a fresh r_stack, since the windows are appended to what it holds. With p_full false the
// collapse, expandH and auto keys are not looked at, and those fields keep the defaults of
// StackLayout.
bool readStack(const cJSON* p_object, bool p_full, StackLayout& r_stack) {
  if (!cJSON_IsObject(p_object)) return false;
  const cJSON* windows = getArray(p_object, "windows");
  if (!windows) return false;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, windows) {
    if (!cJSON_IsObject(entry)) return false;
    StackLayout::Entry e;
    if (!getString(entry, "id", e.name) || !getBool(entry, "visible", e.visible)) return false;
    r_stack.windows.push_back(e);
  }
  // The text is taken as it is: whether it names one of the windows just read is not checked here.
  if (!getString(p_object, "active", r_stack.active)) return false;
  if (!readRect(p_object, r_stack.x, r_stack.y, r_stack.width, r_stack.height, r_stack.visible)) return false;
  if (!p_full) return true;
  return getBool(p_object, "collapsedH", r_stack.collapsedH) && getBool(p_object, "collapsedV", r_stack.collapsedV) &&
         getInt(p_object, "expandH", r_stack.expandH) && r_stack.expandH >= 0 &&
         getBool(p_object, "auto", r_stack.isAuto);
}

// Same scheme as readColumn one level up: own rectangle, then the keys of the full form, then the
// children. A missing "stacks" array fails, an empty one is a row without stacks.
bool readRow(const cJSON* p_object, bool p_full, RowLayout& r_row) {
  if (!cJSON_IsObject(p_object)) return false;
  if (!readRect(p_object, r_row.x, r_row.y, r_row.width, r_row.height, r_row.visible)) return false;
  if (p_full && !(getBool(p_object, "collapsed", r_row.collapsed) && getInt(p_object, "expandH", r_row.expandH) &&
                  r_row.expandH >= 0))
    return false;
  const cJSON* stacks = getArray(p_object, "stacks");
  if (!stacks) return false;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, stacks) {
    // The element is added first and filled in place, which saves a copy. If readStack fails, the
    // half-filled stack stays in the row, and it is the clear() in load that drops it together
    // with the frame's columns.
    r_row.stacks.emplace_back();
    if (!readStack(item, p_full, r_row.stacks.back())) return false;
  }
  return true;
}

// p_full is passed down unchanged, so one frame is read in the full or the short form throughout.
// The full form demands "collapsed" and "expandW" here, "collapsed" and "expandH" in its rows, and
// four more keys in its stacks.
bool readColumn(const cJSON* p_object, bool p_full, ColumnLayout& r_column) {
  if (!cJSON_IsObject(p_object)) return false;
  if (!readRect(p_object, r_column.x, r_column.y, r_column.width, r_column.height, r_column.visible)) return false;
  if (p_full && !(getBool(p_object, "collapsed", r_column.collapsed) &&
                  getInt(p_object, "expandW", r_column.expandW) && r_column.expandW >= 0))
    return false;
  const cJSON* rows = getArray(p_object, "rows");
  if (!rows) return false;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, rows) {
    r_column.rows.emplace_back();
    if (!readRow(item, p_full, r_column.rows.back())) return false;
  }
  return true;
}

// Serves the main frame and the floating ones. A null p_object (no "editor" key, for instance)
// fails the object test, so callers can pass the result of member() straight in.
bool readFrame(const cJSON* p_object, bool p_full, FrameState& r_frame) {
  if (!cJSON_IsObject(p_object)) return false;
  if (!readRect(p_object, r_frame.x, r_frame.y, r_frame.width, r_frame.height, r_frame.visible)) return false;
  const cJSON* columns = getArray(p_object, "columns");
  if (!columns) return false;
  // The main frame may still hold the columns of an earlier arrangement, and the loop below
  // appends. They go once the rectangle and the "columns" array have proved valid.
  r_frame.columns.clear();
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, columns) {
    r_frame.columns.emplace_back();
    if (!readColumn(item, p_full, r_frame.columns.back())) return false;
  }
  return true;
}

// Expects a fresh r_library, because its lists are appended to. All keys are required, but the
// lists differ in strictness: an entry of the wrong kind is skipped in "openFolders" and fails the
// record in "userFilters" and "searchTags".
bool readLibrary(const cJSON* p_object, LibraryState& r_library) {
  if (!cJSON_IsObject(p_object)) return false;
  if (!getString(p_object, "id", r_library.id) || !getInt(p_object, "itemSize", r_library.itemSize)) return false;
  const cJSON* open = getArray(p_object, "openFolders");
  if (!open) return false;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, open)
    if (cJSON_IsString(item) && item->valuestring) r_library.openFolders.push_back(item->valuestring);
  if (!getString(p_object, "activeFolder", r_library.activeFolder)) return false;
  if (!getBool(p_object, "localFilter", r_library.localFilter) ||
      !getBool(p_object, "remoteFilter", r_library.remoteFilter) ||
      !getBool(p_object, "firstPartyFilter", r_library.firstPartyFilter) ||
      !getBool(p_object, "thirdPartyFilter", r_library.thirdPartyFilter) ||
      !getBool(p_object, "updateFilter", r_library.updateFilter) ||
      !getBool(p_object, "sceneFilter", r_library.sceneFilter))
    return false;
  const cJSON* filters = getArray(p_object, "userFilters");
  if (!filters) return false;
  cJSON_ArrayForEach(item, filters) {
    if (!cJSON_IsNumber(item)) return false;
    r_library.userFilters.push_back(item->valueint);
  }
  const cJSON* tags = getArray(p_object, "searchTags");
  if (!tags) return false;
  cJSON_ArrayForEach(item, tags) {
    if (!cJSON_IsString(item) || !item->valuestring) return false;
    r_library.searchTags.push_back(item->valuestring);
  }
  return true;
}

// ---- Writing ----
// The shortest decimal that reads back as the same 32-bit float, so that files stay readable
// ("0.902", not "0.90200001001358032") and a file read and written again is unchanged.
double shortestFloat(float p_value) {
  char text[32];
  // Six digits are tried first and nine are enough for any finite 32-bit float, so the last round
  // needs no fallback. One third as a float fails with "0.333333" and "0.3333333" and stops at
  // eight digits, "0.33333334".
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(p_value));
    if (std::strtof(text, nullptr) == p_value) break;
  }
  // Parsed as a double this time, because cJSON stores and prints doubles: the double nearest to
  // the short decimal prints short, whereas the float widened directly would show its extra
  // digits.
  return std::strtod(text, nullptr);
}

// Adding an item hands it to the parent object, here and in the other writers, so deleting the
// root frees the whole tree and no item may be freed separately. A double holds every int32_t
// exactly.
void addInt(cJSON* p_object, const char* p_key, int32_t p_value) {
  cJSON_AddItemToObject(p_object, p_key, cJSON_CreateNumber(static_cast<double>(p_value)));
}

void addFloat(cJSON* p_object, const char* p_key, float p_value) {
  cJSON_AddItemToObject(p_object, p_key, cJSON_CreateNumber(shortestFloat(p_value)));
}

void addBool(cJSON* p_object, const char* p_key, bool p_value) {
  cJSON_AddItemToObject(p_object, p_key, cJSON_CreateBool(p_value ? 1 : 0));
}

void addString(cJSON* p_object, const char* p_key, const std::string& p_value) {
  cJSON_AddItemToObject(p_object, p_key, cJSON_CreateString(p_value.c_str()));
}

void addRect(cJSON* p_object, int32_t p_x, int32_t p_y, int32_t p_w, int32_t p_h, bool p_visible) {
  addInt(p_object, "x", p_x);
  addInt(p_object, "y", p_y);
  addInt(p_object, "width", p_w);
  addInt(p_object, "height", p_h);
  addBool(p_object, "visible", p_visible);
}

// Returns an object that belongs to the caller until it is added to a parent. The keys of the
// p_full part are the ones readStack demands for the same flag; writing the main frame without
// them would make its file unreadable.
cJSON* writeStack(const StackLayout& p_stack, bool p_full) {
  cJSON* object = cJSON_CreateObject();
  cJSON* windows = cJSON_AddArrayToObject(object, "windows");
  for (const StackLayout::Entry& e : p_stack.windows) {
    cJSON* entry = cJSON_CreateObject();
    addString(entry, "id", e.name);
    addBool(entry, "visible", e.visible);
    cJSON_AddItemToArray(windows, entry);
  }
  addString(object, "active", p_stack.active);
  addRect(object, p_stack.x, p_stack.y, p_stack.width, p_stack.height, p_stack.visible);
  if (p_full) {
    addBool(object, "collapsedH", p_stack.collapsedH);
    addBool(object, "collapsedV", p_stack.collapsedV);
    addInt(object, "expandH", p_stack.expandH);
    addBool(object, "auto", p_stack.isAuto);
  }
  return object;
}

// Counterpart of readFrame, readColumn and readRow in one nested loop. For a floating frame
// (p_full false) the collapsed flags and expand sizes are left out of the file, so after a load
// they are back at their defaults.
cJSON* writeFrame(const FrameState& p_frame, bool p_full) {
  cJSON* frame = cJSON_CreateObject();
  addRect(frame, p_frame.x, p_frame.y, p_frame.width, p_frame.height, p_frame.visible);
  cJSON* columns = cJSON_AddArrayToObject(frame, "columns");
  for (const ColumnLayout& c : p_frame.columns) {
    cJSON* column = cJSON_CreateObject();
    addRect(column, c.x, c.y, c.width, c.height, c.visible);
    if (p_full) {
      addBool(column, "collapsed", c.collapsed);
      addInt(column, "expandW", c.expandW);
    }
    cJSON* rows = cJSON_AddArrayToObject(column, "rows");
    for (const RowLayout& r : c.rows) {
      cJSON* row = cJSON_CreateObject();
      addRect(row, r.x, r.y, r.width, r.height, r.visible);
      if (p_full) {
        addBool(row, "collapsed", r.collapsed);
        addInt(row, "expandH", r.expandH);
      }
      cJSON* stacks = cJSON_AddArrayToObject(row, "stacks");
      for (const StackLayout& s : r.stacks) cJSON_AddItemToArray(stacks, writeStack(s, p_full));
      cJSON_AddItemToArray(rows, row);
    }
    cJSON_AddItemToArray(columns, column);
  }
  return frame;
}

// readLibrary requires all of these keys, so even empty lists and empty strings are written.
// Dropping one because it holds nothing would fail the load of the whole workspace, not just of
// this record.
cJSON* writeLibrary(const LibraryState& p_library) {
  cJSON* object = cJSON_CreateObject();
  addString(object, "id", p_library.id);
  addInt(object, "itemSize", p_library.itemSize);
  cJSON* open = cJSON_AddArrayToObject(object, "openFolders");
  for (const std::string& folder : p_library.openFolders) cJSON_AddItemToArray(open, cJSON_CreateString(folder.c_str()));
  addString(object, "activeFolder", p_library.activeFolder);
  addBool(object, "localFilter", p_library.localFilter);
  addBool(object, "remoteFilter", p_library.remoteFilter);
  addBool(object, "firstPartyFilter", p_library.firstPartyFilter);
  addBool(object, "thirdPartyFilter", p_library.thirdPartyFilter);
  addBool(object, "updateFilter", p_library.updateFilter);
  addBool(object, "sceneFilter", p_library.sceneFilter);
  cJSON* filters = cJSON_AddArrayToObject(object, "userFilters");
  for (int32_t f : p_library.userFilters) cJSON_AddItemToArray(filters, cJSON_CreateNumber(f));
  cJSON* tags = cJSON_AddArrayToObject(object, "searchTags");
  for (const std::string& tag : p_library.searchTags) cJSON_AddItemToArray(tags, cJSON_CreateString(tag.c_str()));
  return object;
}

// Copies a whole subtree: the copy constructor runs ViewportNodeState::operator=, which calls this
// again for both children, until a null child ends the branch. The recursion is as deep as the
// split tree.
std::unique_ptr<ViewportNodeState> cloneNode(const std::unique_ptr<ViewportNodeState>& p_node) {
  return p_node ? std::make_unique<ViewportNodeState>(*p_node) : nullptr;
}

}  // namespace

// Written by hand because the unique_ptr children rule out the default copy. The copy constructor
// goes through here too, so a new field must be added to this list; one left out would silently
// take its default in copy-constructed nodes and keep its old value in assigned ones.
ViewportNodeState& ViewportNodeState::operator=(const ViewportNodeState& p_other) {
  if (this == &p_other) return *this;
  x = p_other.x, y = p_other.y, width = p_other.width, height = p_other.height;
  id = p_other.id;
  cameraName = p_other.cameraName;
  cameraID = p_other.cameraID;
  virtualCamera = p_other.virtualCamera;
  camX = p_other.camX, camY = p_other.camY, camZ = p_other.camZ;
  camRotateX = p_other.camRotateX, camRotateY = p_other.camRotateY, camRotateZ = p_other.camRotateZ;
  camOrthoScale = p_other.camOrthoScale;
  fieldOfView = p_other.fieldOfView;
  camOrbitRadius = p_other.camOrbitRadius;
  resolutionMode = p_other.resolutionMode;
  antiAliasing = p_other.antiAliasing;
  wireframe = p_other.wireframe;
  wireframeR = p_other.wireframeR, wireframeG = p_other.wireframeG, wireframeB = p_other.wireframeB;
  wireframeA = p_other.wireframeA;
  selectionMode = p_other.selectionMode;
  showGuides = p_other.showGuides;
  showScaleRef = p_other.showScaleRef;
  scaleRefR = p_other.scaleRefR, scaleRefG = p_other.scaleRefG, scaleRefB = p_other.scaleRefB;
  scaleRefA = p_other.scaleRefA;
  renderPass = p_other.renderPass;
  independentCenter = p_other.independentCenter;
  independentScale = p_other.independentScale;
  isCanvas = p_other.isCanvas;
  channelID = p_other.channelID;
  showComposite = p_other.showComposite;
  canvasPanX = p_other.canvasPanX, canvasPanY = p_other.canvasPanY;
  canvasZoom = p_other.canvasZoom;
  imageUpscaleAdaptiveResolution = p_other.imageUpscaleAdaptiveResolution;
  imageUpscaleAlgorithm = p_other.imageUpscaleAlgorithm;
  dlssMode = p_other.dlssMode;
  // Assigning the clone frees the subtree this node had before. The two trees share no nodes
  // afterwards, so a change to one does not show in the other.
  left = cloneNode(p_other.left);
  right = cloneNode(p_other.right);
  return *this;
}

// A null root is copied as null, which keeps a container without a viewport as it is. Moves are
// defaulted in the class and hand the tree over without cloning.
ViewportContainerState& ViewportContainerState::operator=(const ViewportContainerState& p_other) {
  if (this == &p_other) return *this;
  name = p_other.name;
  root = cloneNode(p_other.root);
  return *this;
}

// ---- FrameLayout ----

FrameLayout::FrameLayout() { clear(); }

// Also the rollback of a failed load and of a failed readViewportNode. The library records are
// left alone on purpose of that split: load trims them itself, since it knows how many were there
// before.
void FrameLayout::clear() {
  mainFrame.width = 0;
  mainFrame.height = 0;
  mainFrame.columns.clear();
  materialWindowId.clear();
  materialItemSize = 2;
  floatingFrames.clear();
  viewportContainers.clear();
}

void FrameLayout::setDefault() {
  clear();
  mainFrame.x = 0;
  mainFrame.y = 0;
  mainFrame.width = 1018;
  mainFrame.height = 678;
  mainFrame.visible = true;
  struct Column {
    int32_t x, width;
    const char* window;
    bool isAuto;
  };
  // The columns tile the frame's width with gaps of 3: 0 + 300 + 3 = 303, 303 + 420 + 3 = 726, and
  // 726 + 292 = 1018, the width set above. Changing one width means moving the columns after it.
  static const Column kColumns[] = {{0, 300, "scene", false}, {303, 420, "viewportcontainer0", true}, {726, 292, "material", false}};
  for (const Column& c : kColumns) {
    ColumnLayout column;
    column.x = c.x;
    column.y = 0;
    column.width = c.width;
    column.height = 640;
    RowLayout row;
    row.width = c.width;
    row.height = 640;
    StackLayout stack;
    stack.width = c.width;
    stack.height = 640;
    stack.isAuto = c.isAuto;
    stack.active = c.window;
    // The window is both the stack's single entry and its active one, so the two names have to
    // stay equal.
    stack.windows.push_back({c.window, true});
    row.stacks.push_back(stack);
    column.rows.push_back(row);
    mainFrame.columns.push_back(column);
  }
  materialWindowId = "material";
  materialItemSize = 2;
  ViewportContainerState container;
  // Has to match the window id of the middle column above, as the root's 420 x 640 matches that
  // column's size. The fields not set here keep the defaults of ViewportNodeState.
  container.name = "viewportcontainer0";
  container.root = std::make_unique<ViewportNodeState>();
  container.root->width = 420;
  container.root->height = 640;
  container.root->id = "viewport0";
  viewportContainers.push_back(std::move(container));
}

// False with an empty *r_damage means there was nothing to load (refused name, no per-user folder,
// missing file); false with text means a file is there but unusable. Up to the call of read the
// layout is untouched, so the earlier failures leave the current arrangement in place.
bool FrameLayout::load(const std::string& p_name, std::string* r_damage) {
  if (r_damage) r_damage->clear();
  // Records the reason and returns false, so that a failure can be reported and returned in one
  // statement. Without r_damage the text is dropped.
  auto damaged = [&](std::string p_why) {
    if (r_damage) *r_damage = std::move(p_why);
    return false;
  };
  const std::string path = workspaceFilePath(p_name);
  if (path.empty()) return false;
  FileStream file(path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS);
  if (!file.isOpen()) {
    // A file that is there but cannot be opened (no read permission, a folder) is not missing.
    const int error = errno;
    // errno was copied first because access() may overwrite it. The file counts as damaged only if
    // the path can still be found; if access() fails as well, the case is treated like a missing
    // file.
    if (error != ENOENT && ::access(path.c_str(), F_OK) == 0)
      return damaged(std::string("cannot be opened: ") + std::strerror(error ? error : EIO));
    return false;
  }
  const int64_t size = file.size();
  if (size < 0) return damaged("cannot be read");
  // Tested before the string is allocated, since the size reported by the file decides how much
  // memory is taken. A file of exactly 64 MB (67108864 bytes) is still read.
  if (size > kLargestWorkspaceFile)
    return damaged("is larger than any workspace file (" + std::to_string(size) + " bytes)");
  std::string text(static_cast<size_t>(size), '\0');
  // A short read counts as a failure, because the rest of the buffer would still be zero bytes. An
  // empty file skips the read and then fails in the parser, so it is reported as not JSON.
  if (size > 0 && file.read(text.data(), size) != size) return damaged("cannot be read");
  cJSON* document = cJSON_ParseWithLength(text.data(), text.size());
  if (!document) return damaged("is not JSON (cut short or damaged)");
  // Taken before read appends anything: with 2 records here and a file that fails at its third,
  // read has added 2, and the resize below brings the 4 back to 2.
  const size_t librariesBefore = libraries.size();
  const bool ok = read(document);
  // Done on success and failure alike. Nothing in the layout points into the tree by now, as the
  // getters copied its text into std::string.
  cJSON_Delete(document);
  if (!ok) {
    clear();
    // Library records that this load had begun to add go as well; earlier ones stay.
    libraries.resize(librariesBefore);
    return damaged("is not a workspace layout (a required key is missing or of the wrong kind)");
  }
  return ok;
}

// Fills the layout directly and does not undo anything on failure; load does that. "version",
// "editor" and "viewports" are required, the other sections may be absent.
bool FrameLayout::read(const cJSON* p_document) {
  if (!cJSON_IsObject(p_document)) return false;
  // The number is stored without being compared with kVersion, and toJson writes back the stored
  // one.
  if (!getInt(p_document, "version", version)) return false;
  if (!readFrame(member(p_document, "editor"), true, mainFrame)) return false;
  if (const cJSON* material = member(p_document, "material"); cJSON_IsObject(material)) {
    // The results are ignored: a key that is absent or of the wrong kind leaves the current value
    // standing and does not fail the load.
    getString(material, "id", materialWindowId);
    getInt(material, "itemSize", materialItemSize);
  }
  if (const cJSON* frames = getArray(p_document, "frames")) {
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, frames) {
      floatingFrames.emplace_back();
      if (!readFrame(item, false, floatingFrames.back())) return false;
    }
  }
  const cJSON* viewports = getArray(p_document, "viewports");
  if (!viewports) return false;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, viewports) {
    // An element is an object whose first member is the container, with the name as its key:
    // {"viewportcontainer0": {...}}. An empty object has no child and fails; members after the
    // first are not looked at.
    if (!cJSON_IsObject(element) || !element->child || !cJSON_IsObject(element->child) || !element->child->string)
      return false;
    // Kept local until the whole tree has been read. readViewportNode calls clear() on failure,
    // which empties viewportContainers; a node being read inside that vector would be destroyed
    // while the recursion still refers to it.
    ViewportContainerState container;
    container.name = element->child->string;
    container.root = std::make_unique<ViewportNodeState>();
    if (!readViewportNode(*this, element->child, *container.root)) return false;
    viewportContainers.push_back(std::move(container));
  }
  if (const cJSON* libraryList = getArray(p_document, "libraries")) {
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, libraryList) {
      // Added to the list after it has been read completely, so the record that fails does not get
      // in; the records before it are removed by load.
      LibraryState library;
      if (!readLibrary(item, library)) return false;
      libraries.push_back(std::move(library));
    }
  }
  return true;
}

// r_layout serves for the clear() on failure alone; the values go into r_node, which must
// therefore not be part of r_layout.viewportContainers. A bad child fails the whole tree, and on
// false r_node may be partly filled.
bool readViewportNode(FrameLayout& r_layout, const cJSON* p_object, ViewportNodeState& r_node) {
  ViewportNodeState& n = r_node;
  std::string cameraID;
  const bool required = cJSON_IsObject(p_object) && getString(p_object, "id", n.id) && getInt(p_object, "x", n.x) &&
                        getInt(p_object, "y", n.y) && getInt(p_object, "width", n.width) && n.width > 0 &&
                        getInt(p_object, "height", n.height) && n.height > 0 &&
                        getString(p_object, "cameraID", cameraID) && getString(p_object, "cameraName", n.cameraName) &&
                        getString(p_object, "virtualCamera", n.virtualCamera) && getFloat(p_object, "camX", n.camX) &&
                        getFloat(p_object, "camY", n.camY) && getFloat(p_object, "camZ", n.camZ) &&
                        getFloat(p_object, "camOrthoScale", n.camOrthoScale);
  if (!required) {
    r_layout.clear();
    return false;
  }
  // The ID travels as text because a JSON number is a double here and loses whole numbers above
  // 2^53: 9007199254740993 would come back as 9007199254740992. Text that does not start with a
  // number gives 0, and one too large gives the highest 64-bit value.
  n.cameraID = std::strtoull(cameraID.c_str(), nullptr, 10);
  // From here to "canvasZoom" the results are ignored: an absent key or one of the wrong kind
  // leaves what r_node held, which for a new node is the default in the struct, such as -45 for
  // camRotateY.
  getFloat(p_object, "camOrbitRadius", n.camOrbitRadius);
  getFloat(p_object, "camRotateX", n.camRotateX);
  getFloat(p_object, "camRotateY", n.camRotateY);
  getFloat(p_object, "camRotateZ", n.camRotateZ);
  getInt(p_object, "renderPass", n.renderPass);
  getInt(p_object, "resolutionMode", n.resolutionMode);
  getInt(p_object, "antiAliasing", n.antiAliasing);
  getBool(p_object, "wireframe", n.wireframe);
  getFloat(p_object, "wireframeR", n.wireframeR);
  getFloat(p_object, "wireframeG", n.wireframeG);
  getFloat(p_object, "wireframeB", n.wireframeB);
  getFloat(p_object, "wireframeA", n.wireframeA);
  getInt(p_object, "selectionMode", n.selectionMode);
  getBool(p_object, "showGuides", n.showGuides);
  getBool(p_object, "showScaleRef", n.showScaleRef);
  getFloat(p_object, "scaleRefR", n.scaleRefR);
  getFloat(p_object, "scaleRefG", n.scaleRefG);
  getFloat(p_object, "scaleRefB", n.scaleRefB);
  getFloat(p_object, "scaleRefA", n.scaleRefA);
  getBool(p_object, "independentCenter", n.independentCenter);
  getBool(p_object, "independentScale", n.independentScale);
  getInt(p_object, "imageUpscaleAdaptiveResolution", n.imageUpscaleAdaptiveResolution);
  getInt(p_object, "imageUpscaleAlgorithm", n.imageUpscaleAlgorithm);
  getInt(p_object, "dlssMode", n.dlssMode);
  getBool(p_object, "isCanvas", n.isCanvas);
  getInt(p_object, "channelID", n.channelID);
  getBool(p_object, "showComposite", n.showComposite);
  getFloat(p_object, "canvasPanX", n.canvasPanX);
  getFloat(p_object, "canvasPanY", n.canvasPanY);
  getFloat(p_object, "canvasZoom", n.canvasZoom);
  // The cast lets one comparison cover both ends: -1 becomes 4294967295 and is caught like 28,
  // while 0 and 27 pass.
  if (static_cast<uint32_t>(n.renderPass) > 27u) {
    logWarning("Detected unknown render pass: %i, resetting to Default", n.renderPass);
    n.renderPass = 0;
  }
  const cJSON* left = member(p_object, "left");
  // Anything but an object, including null or an absent key, means no child on this side. The
  // sides are independent, so a node with one child is accepted. For a tree parsed by load,
  // cJSON's own nesting limit bounds the depth of this recursion.
  if (cJSON_IsObject(left)) {
    n.left = std::make_unique<ViewportNodeState>();
    if (!readViewportNode(r_layout, left, *n.left)) return false;
  }
  const cJSON* right = member(p_object, "right");
  if (cJSON_IsObject(right)) {
    n.right = std::make_unique<ViewportNodeState>();
    if (!readViewportNode(r_layout, right, *n.right)) return false;
  }
  return true;
}

// Adds the node to p_parent under p_key: the container's name at the root, "left" or "right" below
// it. cJSON copies the key, so p_key need not outlive the call. The keys that readViewportNode
// requires must stay in this list, or saved files stop loading.
void writeViewportNode(cJSON* p_parent, const char* p_key, const ViewportNodeState& p_node) {
  const ViewportNodeState& n = p_node;
  cJSON* o = cJSON_CreateObject();
  addInt(o, "x", n.x);
  addInt(o, "y", n.y);
  addInt(o, "width", n.width);
  addInt(o, "height", n.height);
  addString(o, "id", n.id);
  addString(o, "cameraID", std::to_string(n.cameraID));
  addString(o, "cameraName", n.cameraName);
  addString(o, "virtualCamera", n.virtualCamera);
  addFloat(o, "camX", n.camX);
  addFloat(o, "camY", n.camY);
  addFloat(o, "camZ", n.camZ);
  addFloat(o, "camOrthoScale", n.camOrthoScale);
  addFloat(o, "camOrbitRadius", n.camOrbitRadius);
  addFloat(o, "camRotateX", n.camRotateX);
  addFloat(o, "camRotateY", n.camRotateY);
  addFloat(o, "camRotateZ", n.camRotateZ);
  addInt(o, "renderPass", n.renderPass);
  addInt(o, "resolutionMode", n.resolutionMode);
  addInt(o, "antiAliasing", n.antiAliasing);
  addBool(o, "wireframe", n.wireframe);
  addFloat(o, "wireframeR", n.wireframeR);
  addFloat(o, "wireframeG", n.wireframeG);
  addFloat(o, "wireframeB", n.wireframeB);
  addFloat(o, "wireframeA", n.wireframeA);
  addInt(o, "selectionMode", n.selectionMode);
  addBool(o, "showGuides", n.showGuides);
  addBool(o, "showScaleRef", n.showScaleRef);
  addFloat(o, "scaleRefR", n.scaleRefR);
  addFloat(o, "scaleRefG", n.scaleRefG);
  addFloat(o, "scaleRefB", n.scaleRefB);
  addFloat(o, "scaleRefA", n.scaleRefA);
  addBool(o, "independentCenter", n.independentCenter);
  addBool(o, "independentScale", n.independentScale);
  addInt(o, "imageUpscaleAdaptiveResolution", n.imageUpscaleAdaptiveResolution);
  addInt(o, "imageUpscaleAlgorithm", n.imageUpscaleAlgorithm);
  addInt(o, "dlssMode", n.dlssMode);
  addBool(o, "isCanvas", n.isCanvas);
  // The range is applied on writing, not on reading: -1 and 23 are written as they are, 24 or -2
  // as 48879, which is also the field's default.
  addInt(o, "channelID", n.channelID >= -1 && n.channelID <= 23 ? n.channelID : 48879);
  addBool(o, "showComposite", n.showComposite);
  addFloat(o, "canvasPanX", n.canvasPanX);
  addFloat(o, "canvasPanY", n.canvasPanY);
  addFloat(o, "canvasZoom", n.canvasZoom);
  cJSON_AddItemToObject(p_parent, p_key, o);
  if (n.left) writeViewportNode(o, "left", *n.left);
  if (n.right) writeViewportNode(o, "right", *n.right);
}

// The root object owns all that is added below it, so the single cJSON_Delete at the end frees the
// tree. The text from cJSON_Print is a separate allocation and is released on its own.
std::string FrameLayout::toJson() const {
  cJSON* document = cJSON_CreateObject();
  addInt(document, "version", version);
  cJSON_AddItemToObject(document, "editor", writeFrame(mainFrame, true));
  cJSON* material = cJSON_AddObjectToObject(document, "material");
  addString(material, "id", materialWindowId);
  addInt(material, "itemSize", materialItemSize);
  cJSON* frames = cJSON_AddArrayToObject(document, "frames");
  for (const FrameState& f : floatingFrames) cJSON_AddItemToArray(frames, writeFrame(f, false));
  cJSON* viewports = cJSON_AddArrayToObject(document, "viewports");
  for (const ViewportContainerState& c : viewportContainers) {
    // A container without a viewport has no node to write, and an element without one could
    // not be read back: it is left out.
    if (!c.root) continue;
    cJSON* element = cJSON_CreateObject();
    writeViewportNode(element, c.name.c_str(), *c.root);
    cJSON_AddItemToArray(viewports, element);
  }
  cJSON* libraryList = cJSON_AddArrayToObject(document, "libraries");
  for (const LibraryState& l : libraries) cJSON_AddItemToArray(libraryList, writeLibrary(l));
  char* text = cJSON_Print(document);
  // cJSON_Print returns null when it cannot build the text. The empty string that results is the
  // sign save tests for, so that no empty file takes the place of a good one.
  std::string result = text ? text : "";
  if (text) cJSON_free(text);
  cJSON_Delete(document);
  return result;
}

bool FrameLayout::save(const std::string& p_name, int* r_error) const {
  if (r_error) *r_error = 0;
  // Also settles that a per-user folder is known, as the path is empty without one;
  // workspaceFolder() below is then not asked to create an empty path.
  const std::string path = workspaceFilePath(p_name);
  if (path.empty()) return false;
  if (!createDirectories(workspaceFolder().c_str())) {
    // EIO stands in when errno holds nothing, so that a failure here is not reported as 0, the
    // value for a refused name or a missing per-user folder.
    if (r_error) *r_error = errno ? errno : EIO;
    return false;
  }
  const std::string text = toJson();
  if (text.empty()) return false;
  // The whole text through the atomic writer: a failed save leaves the old file as it was.
  return writeFileSafely(path.c_str(), text.data(), static_cast<int64_t>(text.size()), FILE_OPEN_NO_MACROS, r_error);
}

// ---- The workspace folder ----

std::string workspaceFolder() {
  const std::string user = userDataFolder();
  // An empty base stays empty instead of becoming "/workspaces" at the root of the file system.
  // workspaceFilePath, listWorkspaceNames and, through the path, load and save test for this.
  return user.empty() ? std::string() : user + "/workspaces";
}

bool isValidWorkspaceName(const std::string& p_name) {
  // The ban on a leading dot covers "." and ".." as well as hidden files, and together with the
  // ban on slashes keeps the path inside the workspace folder.
  if (p_name.empty() || p_name.size() > kMaxNameBytes || p_name[0] == '.') return false;
  for (char c : p_name) {
    // Compared as unsigned because char may be signed: the bytes of a UTF-8 letter such as 0xC3
    // would then be negative, fall below 0x20 and be taken for control characters.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// Empty has two causes: a refused name, which is logged, and an unknown per-user folder, which is
// not. The extension is added to the name whole, so "work.v2" becomes "work.v2.json".
std::string workspaceFilePath(const std::string& p_name) {
  if (!isValidWorkspaceName(p_name)) {
    logWarning("invalid workspace name");
    return "";
  }
  const std::string folder = workspaceFolder();
  return folder.empty() ? std::string() : folder + "/" + p_name + ".json";
}

bool workspaceFileExists(const std::string& p_name) {
  // Tested ahead of workspaceFilePath, which would repeat the test but log a warning; asking about
  // a refused name stays silent.
  if (!isValidWorkspaceName(p_name)) return false;
  const std::string path = workspaceFilePath(p_name);
  return !path.empty() && FileStream(path.c_str(), FILE_MODE_READ, FILE_OPEN_NO_MACROS).isOpen();
}

// Inverse of the naming in workspaceFilePath: "folder.d/work.v2.json" gives "work.v2". The folder
// part goes first, so a dot in it cannot cut the name, and cutting at the last dot keeps the
// earlier ones. An entry ".json" gives an empty name, which listWorkspaceNames drops.
std::string workspaceNameOfEntry(const std::string& p_entry) {
  const size_t slash = p_entry.find_last_of('/');
  std::string name = slash == std::string::npos ? p_entry : p_entry.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::vector<std::string> listWorkspaceNames() {
  std::vector<std::string> entries, names;
  const std::string folder = workspaceFolder();
  if (folder.empty()) return names;
  listFolder(folder.c_str(), FileTypeSet(), entries);
  // A file whose name no workspace can have (too long, control characters) cannot be applied or
  // saved again: listed, its tab would make it the active workspace and the arrangement would be
  // lost at the next switch or quit.
  for (const std::string& entry : entries) {
    std::string name = workspaceNameOfEntry(entry);
    // Names are kept in the order in which listFolder delivered the entries; there is no sorting
    // here.
    if (isValidWorkspaceName(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace orvo
