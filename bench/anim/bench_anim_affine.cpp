// The global transforms of a 64-joint chain in double precision: each joint composed from
// translation, Euler rotation and scale, then multiplied onto its parent's global matrix;
// beside Eigen's Affine3d built from Translation * AngleAxis (Z, Y, X) * Scaling and its
// product, on the same joints in the same run. Items = joints.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <random>
#include <vector>

#include "anim/affinematrix.h"

namespace {

constexpr int kJoints = 64;

struct Joint {
  double t[3], r[3], s[3];
};

const std::vector<Joint>& joints() {
  static const std::vector<Joint> list = [] {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> any(-1.0, 1.0), angle(-180.0, 180.0), scale(0.5, 1.5);
    std::vector<Joint> out(kJoints);
    for (Joint& j : out) {
      for (int i = 0; i < 3; ++i) {
        j.t[i] = any(random);
        j.r[i] = angle(random);
        j.s[i] = scale(random);
      }
    }
    return out;
  }();
  return list;
}

void BM_ChainComposeProduct(benchmark::State& p_state) {
  const std::vector<Joint>& list = joints();
  for (auto _ : p_state) {
    orvo::AffineMatrixD global;
    for (const Joint& j : list) {
      orvo::AffineMatrixD local;
      orvo::composeMatrixDouble(local, j.t, j.r, j.s);
      global = orvo::multiplyMatrixDouble(global, local);
    }
    benchmark::DoNotOptimize(global.m);
  }
  p_state.SetItemsProcessed(int64_t(p_state.iterations()) * kJoints);
}

void BM_EigenChainComposeProduct(benchmark::State& p_state) {
  const std::vector<Joint>& list = joints();
  const double radians = 0.017453292519943295;
  for (auto _ : p_state) {
    Eigen::Affine3d global = Eigen::Affine3d::Identity();
    for (const Joint& j : list) {
      const Eigen::Affine3d local = Eigen::Translation3d(j.t[0], j.t[1], j.t[2]) *
                                    Eigen::AngleAxisd(j.r[2] * radians, Eigen::Vector3d::UnitZ()) *
                                    Eigen::AngleAxisd(j.r[1] * radians, Eigen::Vector3d::UnitY()) *
                                    Eigen::AngleAxisd(j.r[0] * radians, Eigen::Vector3d::UnitX()) *
                                    Eigen::Scaling(j.s[0], j.s[1], j.s[2]);
      global = global * local;
    }
    benchmark::DoNotOptimize(global.data());
  }
  p_state.SetItemsProcessed(int64_t(p_state.iterations()) * kJoints);
}

BENCHMARK(BM_ChainComposeProduct);
BENCHMARK(BM_EigenChainComposeProduct);

}  // namespace
