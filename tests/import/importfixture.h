// Reading model bytes held in memory through the readers, with the log lines they wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/memorystream.h"
#include "import/modelimporter.h"
#include "scene/meshsceneobject.h"
#include "scene/scene.h"
#include "scene/submeshsceneobject.h"

namespace kvtest {

struct Imported {
  orvo::SmartReference<orvo::SceneObject> group;
  std::vector<std::string> log;  // every line the import wrote, without its newline

  // Matches a whole line; part of one is not enough.
  bool logged(const std::string& p_text) const {
    for (const std::string& line : log) {
      if (line == p_text) return true;
    }
    return false;
  }
  // Null when there is no group or no such child. The cast is unchecked, so the child must be a
  // mesh object. The pointer holds no reference of its own; keep the Imported while using it.
  orvo::MeshSceneObject* mesh(uint32_t p_index = 0) const {
    orvo::SmartReference<orvo::SceneObject> child = group ? group->getChild(p_index) : nullptr;
    return child ? static_cast<orvo::MeshSceneObject*>(child.get()) : nullptr;
  }
};

class ImportTest : public ::testing::Test {
 protected:
  ImportTest() : scene(new orvo::Scene(false)) {
    orvo::setLogConsole(nullptr, false);
    options.scene = scene.get();
  }

  // The bytes read as the file at p_path (its extension picks the reader).
  Imported read(const std::string& p_bytes, const char* p_path) {
    orvo::MemoryReadStream stream(p_bytes.data(), int64_t(p_bytes.size()));
    // Taken before the reader runs, so the result leaves out lines from earlier imports.
    const uint32_t first = orvo::logEntryCount();
    Imported result;
    switch (orvo::ModelImporter::readerForPath(p_path)) {
      case orvo::ModelReader::Mesh: result.group = orvo::ModelImporter::readStreamMESH(stream, p_path, options); break;
      case orvo::ModelReader::Obj: result.group = orvo::ModelImporter::readStreamOBJ(stream, p_path, options); break;
      case orvo::ModelReader::Ply: result.group = orvo::ModelImporter::readStreamPLY(stream, p_path, options); break;
      case orvo::ModelReader::Stl: result.group = orvo::ModelImporter::readStreamSTL(stream, p_path, options); break;
      // This failure does not stop the test: read() still returns, with a null group and the log.
      default: ADD_FAILURE() << "no stream reader for " << p_path;
    }
    result.log = logSince(first);
    return result;
  }

  // Entries that cannot be fetched are skipped, and one trailing newline is removed so that
  // logged() can compare plain text.
  static std::vector<std::string> logSince(uint32_t p_first) {
    std::vector<std::string> lines;
    for (uint32_t i = p_first; i < orvo::logEntryCount(); ++i) {
      orvo::LogEntry entry;
      if (!orvo::getLogEntry(i, entry)) continue;
      if (!entry.text.empty() && entry.text.back() == '\n') entry.text.pop_back();
      lines.push_back(entry.text);
    }
    return lines;
  }

  orvo::SmartReference<orvo::Scene> scene;
  orvo::ModelLoadOptions options;
};

// Little-endian bytes of numbers, appended one after another.
struct Bytes {
  std::string data;
  template <typename T>
  Bytes& put(T p_value) {
    // T sets the width: put(uint16_t(1)) appends two bytes, while a bare put(1) appends an int's
    // four.
    data.append(reinterpret_cast<const char*>(&p_value), sizeof(T));
    return *this;
  }
  Bytes& text(const std::string& p_text) {
    // Adds neither a length nor a terminator.
    data += p_text;
    return *this;
  }
};

// The two pointers select the vector's range constructor, so this is a copy that does not depend
// on the mesh afterwards.
inline std::vector<uint32_t> indicesOf(const orvo::Mesh& p_mesh) {
  return {p_mesh.indices(), p_mesh.indices() + p_mesh.numIndices()};
}
inline std::vector<uint32_t> edgesOf(const orvo::Mesh& p_mesh) {
  return {p_mesh.wireframeIndices(), p_mesh.wireframeIndices() + p_mesh.numWireframeIndices()};
}

}  // namespace kvtest
