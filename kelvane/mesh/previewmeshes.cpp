// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "mesh/previewmeshes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/mesh.h"

namespace orvo {

namespace {

// Collects vertices in parallel arrays, three floats each for position, normal and tangent and two
// for texCoord, so entry i of each array belongs to vertex i. Shapes append to what is already
// there, which lets several of them end up in one mesh; build() then copies the result out.
struct MeshBuilder {
  std::vector<float> position, normal, tangent, texCoord;
  std::vector<uint32_t> index;

  // Appending to all four arrays in one place keeps them in step. The returned index is the
  // position count after the insert less one, so the first vertex gets 0.
  uint32_t vertex(const float (&p)[3], const float (&n)[3], const float (&t)[3], float u, float v) {
    position.insert(position.end(), p, p + 3);
    normal.insert(normal.end(), n, n + 3);
    tangent.insert(tangent.end(), t, t + 3);
    texCoord.push_back(u);
    texCoord.push_back(v);
    return uint32_t(position.size() / 3 - 1);
  }

  // A sphere of latitude bands from +Y down, counter-clockwise from outside.
  void sphere(float p_radius, const float (&p_centre)[3], uint32_t p_bands, uint32_t p_segments) {
    // Indices are offset by the vertices already present, so a sphere can follow other shapes.
    const uint32_t first = uint32_t(position.size() / 3);
    for (uint32_t i = 0; i <= p_bands; ++i) {
      const double theta = M_PI * double(i) / double(p_bands);
      // The loop runs to p_segments inclusive: the last column repeats the first one's place but
      // has u = 1 instead of 0, so the texture does not run backwards across the seam. 64 bands by
      // 128 segments give 65 * 129 = 8385 vertices.
      for (uint32_t j = 0; j <= p_segments; ++j) {
        const double phi = 2.0 * M_PI * double(j) / double(p_segments);
        const float n[3] = {float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                            float(-std::sin(theta) * std::sin(phi))};
        const float p[3] = {p_centre[0] + p_radius * n[0], p_centre[1] + p_radius * n[1],
                            p_centre[2] + p_radius * n[2]};
        // The normalised derivative of the position by phi, so it follows growing u. It does not
        // depend on theta and thus keeps unit length at the poles, where the circle shrinks to a
        // point.
        const float t[3] = {float(-std::sin(phi)), 0.0f, float(-std::cos(phi))};
        vertex(p, n, t, float(j) / float(p_segments), float(i) / float(p_bands));
      }
    }
    for (uint32_t i = 0; i < p_bands; ++i)
      for (uint32_t j = 0; j < p_segments; ++j) {
        // A row holds p_segments + 1 vertices, so b lies directly below a in the next band.
        const uint32_t a = first + i * (p_segments + 1) + j, b = a + p_segments + 1;
        index.insert(index.end(), {a, b, a + 1, a + 1, b, b + 1});
      }
  }

  // One face: corner o, edges u and v (counter-clockwise seen along -(u x v)).
  void quad(const float (&o)[3], const float (&u)[3], const float (&v)[3], const float (&n)[3]) {
    float p[4][3];
    for (int k = 0; k < 3; ++k) {
      p[0][k] = o[k];
      p[1][k] = o[k] + u[k];
      p[2][k] = o[k] + u[k] + v[k];
      p[3][k] = o[k] + v[k];
    }
    // The tangent is u normalised, so u must not have zero length.
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const float t[3] = {u[0] / length, u[1] / length, u[2] / length};
    const uint32_t a = vertex(p[0], n, t, 0, 0), b = vertex(p[1], n, t, 1, 0);
    const uint32_t c = vertex(p[2], n, t, 1, 1), d = vertex(p[3], n, t, 0, 1);
    index.insert(index.end(), {a, b, c, a, c, d});
  }

  // Each face gets four vertices of its own, 24 in all, because corners shared between faces would
  // need three different normals. Every lo component must be below its hi, or the winding no
  // longer agrees with the fixed normals.
  void box(const float (&lo)[3], const float (&hi)[3]) {
    const float w = hi[0] - lo[0], h = hi[1] - lo[1], d = hi[2] - lo[2];
    quad({lo[0], lo[1], hi[2]}, {w, 0, 0}, {0, h, 0}, {0, 0, 1});
    quad({hi[0], lo[1], lo[2]}, {-w, 0, 0}, {0, h, 0}, {0, 0, -1});
    quad({hi[0], lo[1], hi[2]}, {0, 0, -d}, {0, h, 0}, {1, 0, 0});
    quad({lo[0], lo[1], lo[2]}, {0, 0, d}, {0, h, 0}, {-1, 0, 0});
    quad({lo[0], hi[1], hi[2]}, {w, 0, 0}, {0, 0, -d}, {0, 1, 0});
    quad({lo[0], lo[1], lo[2]}, {w, 0, 0}, {0, 0, d}, {0, -1, 0});
  }

  SmartReference<Mesh> build() const {
    MeshDesc desc;
    desc.numVertices = uint32_t(position.size() / 3);
    desc.numIndices = uint32_t(index.size());
    SmartReference<Mesh> mesh = makeReference<Mesh>(desc);
    std::memcpy(mesh->setVertexAttribute(MESH_ATTR_POSITION, 3), position.data(), position.size() * sizeof(float));
    std::memcpy(mesh->setVertexAttribute(MESH_ATTR_NORMAL, 3), normal.data(), normal.size() * sizeof(float));
    float* t = mesh->setVertexAttribute(MESH_ATTR_TANGENT, 3);
    float* b = mesh->setVertexAttribute(MESH_ATTR_BITANGENT, 3);
    for (size_t v = 0; v < normal.size() / 3; ++v) {
      const float* n = &normal[3 * v];
      const float* tv = &tangent[3 * v];
      std::memcpy(t + 3 * v, tv, 3 * sizeof(float));
      // The bitangent is normal x tangent; both are unit length and perpendicular, so it needs no
      // normalising. For the square, (0,0,1) x (1,0,0) gives (0,1,0).
      b[3 * v + 0] = n[1] * tv[2] - n[2] * tv[1];
      b[3 * v + 1] = n[2] * tv[0] - n[0] * tv[2];
      b[3 * v + 2] = n[0] * tv[1] - n[1] * tv[0];
    }
    std::memcpy(mesh->setVertexAttribute(MESH_ATTR_TEXCOORD0, 2), texCoord.data(), texCoord.size() * sizeof(float));
    std::memcpy(mesh->indices(), index.data(), index.size() * sizeof(uint32_t));
    return mesh;
  }
};

}  // namespace

SmartReference<Mesh> makePreviewMesh(int32_t p_kind) {
  MeshBuilder builder;
  if (p_kind == 1) {
    builder.quad({-0.5f, -0.5f, 0.0f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  } else if (p_kind == 2) {
    // The ball spans y from -0.4 to 1.0, so it rests exactly on the slab's top at -0.4.
    builder.sphere(0.7f, {0.0f, 0.3f, 0.0f}, 64, 128);  // the model fills the box -1..1
    builder.box({-1.0f, -1.0f, -1.0f}, {1.0f, -0.4f, 1.0f});
  } else {
    builder.sphere(17.0f, {0.0f, 0.0f, 0.0f}, 96, 192);
  }
  return builder.build();
}


SmartReference<Mesh> previewBallMesh() {
  // The static reference keeps the ball alive between calls, and every caller shares that one
  // mesh, so a change made through one reference shows in all.
  static SmartReference<Mesh> s_ball;
  if (!s_ball) s_ball = makePreviewMesh(0);
  return s_ball;
}

}  // namespace orvo
