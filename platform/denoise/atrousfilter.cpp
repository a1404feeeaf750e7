// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "denoise/atrousfilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/rangeworkers.h"

namespace denoise {

namespace {

constexpr float kKernel[5] = {1.0f / 16.0f, 1.0f / 4.0f, 3.0f / 8.0f, 1.0f / 4.0f, 1.0f / 16.0f};
// Colour edge stop: distances are measured in units of this many local standard deviations.
constexpr float kColorSigma = 4.0f;
constexpr float kEpsilon = 1e-4f;
// Rows handed to a worker at a time.
constexpr uint32_t kRowsPerRange = 8;

float luminance(float p_r, float p_g, float p_b) { return 0.2126f * p_r + 0.7152f * p_g + 0.0722f * p_b; }

float finiteOrZero(float p_value) { return std::isfinite(p_value) ? p_value : 0.0f; }

// e^x for x <= 0 to about 2e-7 relative, without a call, so the tap loops vectorise: 2^(x log2 e)
// as an exact power of two times a polynomial of the fraction.
inline float fastExp(float p_x) {
  const float x = std::max(p_x, -87.0f) * 1.44269504f;
  const float whole = std::floor(x);
  const float f = x - whole;
  float p = 1.8775767e-3f;
  p = p * f + 8.9893397e-3f;
  p = p * f + 5.5826318e-2f;
  p = p * f + 2.4015361e-1f;
  p = p * f + 6.9315308e-1f;
  p = p * f + 9.9999994e-1f;
  int32_t bits;
  std::memcpy(&bits, &p, 4);
  bits += int32_t(whole) << 23;
  float result;
  std::memcpy(&result, &bits, 4);
  return result;
}

// p_work(y) for every row, rows split over the range workers.
template <class Work>
void forEachRow(uint32_t p_height, const Work& p_work) {
  orvo::forEachRange(p_height, kRowsPerRange, [&](uint32_t p_first, uint32_t p_end) {
    for (uint32_t y = p_first; y < p_end; ++y) p_work(y);
  });
}

}  // namespace

AtrousFilter::AtrousFilter(const ImageView& p_color, const ImageView& p_albedo, const ImageView& p_normal,
                           const ImageView& p_output, const AtrousSettings& p_settings)
    : m_color(p_color), m_albedo(p_albedo), m_normal(p_normal), m_output(p_output), m_settings(p_settings) {
  m_width = uint32_t(p_color.width);
  m_height = uint32_t(p_color.height);
  if (m_settings.lightmap) {
    m_settings.hdr = true;
    m_albedo = ImageView{};
    m_normal = ImageView{};
  }
  m_features = m_albedo.data || m_normal.data;
  m_albedoWeight = m_albedo.data ? (m_settings.cleanAux ? 1.0f / 0.01f : 1.0f / 0.04f) : 0.0f;
  m_normalWeight = m_normal.data ? (m_settings.cleanAux ? 1.0f / 0.1f : 1.0f / 0.3f) : 0.0f;
}

bool AtrousFilter::run(AtrousProgress p_progress, void* p_user) {
  if (p_progress && !p_progress(p_user, 0.0)) return false;
  load();
  clampFireflies();
  estimateVariance();
  for (int i = 0; i < kPasses; ++i) {
    if (i > 0 && p_progress && !p_progress(p_user, double(i) / kPasses)) return false;
    pass(1 << i);
  }
  store();
  if (p_progress) p_progress(p_user, 1.0);
  return true;
}

// Planes from the shared images; the colour scaled and made finite and non-negative (0..1
// without high dynamic range).
void AtrousFilter::load() {
  const size_t n = size_t(m_width) * m_height;
  for (int k = 0; k < 3; ++k) {
    m_c[k].assign(n, 0.0f);
    m_t[k].assign(n, 0.0f);
    m_nextC[k].assign(n, 0.0f);
    m_a[k].assign(m_albedo.data ? n : 0, 0.0f);
    m_n[k].assign(m_normal.data ? n : 0, 0.0f);
  }
  m_var.assign(n, 0.0f);
  m_nextVar.assign(n, 0.0f);
  for (uint32_t y = 0; y < m_height; ++y)
    for (uint32_t x = 0; x < m_width; ++x) {
      const size_t i = size_t(y) * m_width + x;
      const float* c = m_color.pixel(x, y);
      for (int k = 0; k < 3; ++k) m_c[k][i] = std::max(finiteOrZero(c[k]), 0.0f);
      if (m_albedo.data) {
        const float* a = m_albedo.pixel(x, y);
        for (int k = 0; k < 3; ++k) m_a[k][i] = finiteOrZero(a[k]);
      }
      if (m_normal.data) {
        const float* nn = m_normal.pixel(x, y);
        for (int k = 0; k < 3; ++k) m_n[k][i] = finiteOrZero(nn[k]);
      }
    }
  m_scale = 1.0f;
  if (m_settings.hdr) {
    if (std::isfinite(m_settings.inputScale) && m_settings.inputScale > 0.0f) {
      m_scale = m_settings.inputScale;
    } else {
      // Middle grey at the image's mean log luminance, summed in row order.
      double sum = 0.0;
      size_t counted = 0;
      for (size_t i = 0; i < n; ++i) {
        const float l = luminance(m_c[0][i], m_c[1][i], m_c[2][i]);
        if (l > 1e-8f) {
          sum += std::log(double(l));
          ++counted;
        }
      }
      if (counted > 0) m_scale = float(std::clamp(0.18 / std::exp(sum / double(counted)), 1e-6, 1e6));
    }
  } else if (std::isfinite(m_settings.inputScale) && m_settings.inputScale > 0.0f) {
    m_scale = m_settings.inputScale;
  }
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; i < n; ++i) {
      float v = m_c[k][i] * m_scale;
      if (!m_settings.hdr) v = std::min(v, 1.0f);
      m_c[k][i] = v;
    }
}

// A pixel brighter than twice its brightest neighbour (and than a small floor) is taken down to
// that neighbour's luminance, keeping its hue: a single sample that found a light would
// otherwise stay, since every neighbour differs from it too much to average it away.
void AtrousFilter::clampFireflies() {
  const size_t n = size_t(m_width) * m_height;
  std::vector<float> lum(n);
  for (size_t i = 0; i < n; ++i) lum[i] = luminance(m_c[0][i], m_c[1][i], m_c[2][i]);
  forEachRow(m_height, [&](uint32_t p_y) {
    for (uint32_t x = 0; x < m_width; ++x) {
      float brightest = -1.0f;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t qx = int64_t(x) + dx, qy = int64_t(p_y) + dy;
          if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= m_width || qy >= m_height) continue;
          brightest = std::max(brightest, lum[size_t(qy) * m_width + size_t(qx)]);
        }
      const size_t i = size_t(p_y) * m_width + x;
      const float factor = (brightest >= 0.0f && lum[i] > 2.0f * brightest + 0.02f) ? brightest / lum[i] : 1.0f;
      for (int k = 0; k < 3; ++k) m_nextC[k][i] = m_c[k][i] * factor;
    }
  });
  for (int k = 0; k < 3; ++k) std::swap(m_c[k], m_nextC[k]);
}

// The variance of the tone-mapped luminance over each pixel's 5 x 5 neighbourhood, weighted by
// how alike the neighbours' albedo and normal are, so that feature edges do not count as noise.
void AtrousFilter::estimateVariance() {
  const size_t n = size_t(m_width) * m_height;
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; i < n; ++i) m_t[k][i] = m_settings.hdr ? m_c[k][i] / (1.0f + m_c[k][i]) : m_c[k][i];
  std::vector<float> lum(n);
  for (size_t i = 0; i < n; ++i) lum[i] = luminance(m_t[0][i], m_t[1][i], m_t[2][i]);
  forEachRow(m_height, [&](uint32_t p_y) {
    for (uint32_t x = 0; x < m_width; ++x) {
      const size_t p = size_t(p_y) * m_width + x;
      double sumW = 0.0, sum = 0.0, sumSq = 0.0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int64_t qx = int64_t(x) + dx, qy = int64_t(p_y) + dy;
          if (qx < 0 || qy < 0 || qx >= m_width || qy >= m_height) continue;
          const size_t q = size_t(qy) * m_width + size_t(qx);
          float e = 0.0f;
          for (int k = 0; k < 3 && m_albedoWeight > 0.0f; ++k) e += (m_a[k][p] - m_a[k][q]) * (m_a[k][p] - m_a[k][q]) * m_albedoWeight;
          for (int k = 0; k < 3 && m_normalWeight > 0.0f; ++k) e += (m_n[k][p] - m_n[k][q]) * (m_n[k][p] - m_n[k][q]) * m_normalWeight;
          const double w = fastExp(-e);
          sumW += w;
          sum += w * lum[q];
          sumSq += w * lum[q] * lum[q];
        }
      const double mean = sum / sumW;
      m_var[p] = float(std::max(sumSq / sumW - mean * mean, 0.0));
    }
  });
}

// One a-trous pass with taps p_step pixels apart. Each row accumulates tap by tap over the
// whole row (the inner loops run along x and vectorise); taps past an edge are left out.
void AtrousFilter::pass(int p_step) {
  const size_t n = size_t(m_width) * m_height;
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; i < n; ++i) m_t[k][i] = m_settings.hdr ? m_c[k][i] / (1.0f + m_c[k][i]) : m_c[k][i];
  const bool albedo = m_albedoWeight > 0.0f, normal = m_normalWeight > 0.0f;
  const float albedoWeight = m_albedoWeight, normalWeight = m_normalWeight;
  const uint32_t width = m_width, height = m_height;
  orvo::forEachRange(height, kRowsPerRange, [&](uint32_t p_first, uint32_t p_end) {
    std::vector<float> sumW(width), sumR(width), sumG(width), sumB(width), sumV(width), invDen(width);
    for (uint32_t y = p_first; y < p_end; ++y) {
      const size_t row = size_t(y) * width;
      std::fill(sumW.begin(), sumW.end(), 0.0f);
      std::fill(sumR.begin(), sumR.end(), 0.0f);
      std::fill(sumG.begin(), sumG.end(), 0.0f);
      std::fill(sumB.begin(), sumB.end(), 0.0f);
      std::fill(sumV.begin(), sumV.end(), 0.0f);
      for (uint32_t x = 0; x < width; ++x) invDen[x] = 1.0f / (kColorSigma * std::sqrt(m_var[row + x]) + kEpsilon);
      const float* tr = m_t[0].data() + row;
      const float* tg = m_t[1].data() + row;
      const float* tb = m_t[2].data() + row;
      for (int j = -2; j <= 2; ++j) {
        const int64_t qy = int64_t(y) + int64_t(j) * p_step;
        if (qy < 0 || qy >= int64_t(height)) continue;
        const size_t qrow = size_t(qy) * width;
        for (int i = -2; i <= 2; ++i) {
          const int64_t shift = int64_t(i) * p_step;
          // x range whose tap x + shift lies inside the row.
          const int64_t x0 = std::max<int64_t>(0, -shift), x1 = std::min<int64_t>(width, int64_t(width) - shift);
          if (x0 >= x1) continue;
          const float h = kKernel[i + 2] * kKernel[j + 2];
          const float* qr = m_t[0].data() + qrow + shift;
          const float* qg = m_t[1].data() + qrow + shift;
          const float* qb = m_t[2].data() + qrow + shift;
          const float* cr = m_c[0].data() + qrow + shift;
          const float* cg = m_c[1].data() + qrow + shift;
          const float* cb = m_c[2].data() + qrow + shift;
          const float* qv = m_var.data() + qrow + shift;
          const float* par = albedo ? m_a[0].data() + row : nullptr;
          const float* pag = albedo ? m_a[1].data() + row : nullptr;
          const float* pab = albedo ? m_a[2].data() + row : nullptr;
          const float* qar = albedo ? m_a[0].data() + qrow + shift : nullptr;
          const float* qag = albedo ? m_a[1].data() + qrow + shift : nullptr;
          const float* qab = albedo ? m_a[2].data() + qrow + shift : nullptr;
          const float* pnr = normal ? m_n[0].data() + row : nullptr;
          const float* png = normal ? m_n[1].data() + row : nullptr;
          const float* pnb = normal ? m_n[2].data() + row : nullptr;
          const float* qnr = normal ? m_n[0].data() + qrow + shift : nullptr;
          const float* qng = normal ? m_n[1].data() + qrow + shift : nullptr;
          const float* qnb = normal ? m_n[2].data() + qrow + shift : nullptr;
          for (int64_t x = x0; x < x1; ++x) {
            const float dr = tr[x] - qr[x], dg = tg[x] - qg[x], db = tb[x] - qb[x];
            float e = std::sqrt(dr * dr + dg * dg + db * db) * invDen[x];
            if (albedo) {
              const float ar = par[x] - qar[x], ag = pag[x] - qag[x], ab = pab[x] - qab[x];
              e += (ar * ar + ag * ag + ab * ab) * albedoWeight;
            }
            if (normal) {
              const float nr = pnr[x] - qnr[x], ng = png[x] - qng[x], nb = pnb[x] - qnb[x];
              e += (nr * nr + ng * ng + nb * nb) * normalWeight;
            }
            const float w = h * fastExp(-e);
            sumW[x] += w;
            sumR[x] += w * cr[x];
            sumG[x] += w * cg[x];
            sumB[x] += w * cb[x];
            sumV[x] += w * w * qv[x];
          }
        }
      }
      for (uint32_t x = 0; x < width; ++x) {
        const float inv = 1.0f / sumW[x];  // the centre tap alone weighs (3/8)^2
        m_nextC[0][row + x] = sumR[x] * inv;
        m_nextC[1][row + x] = sumG[x] * inv;
        m_nextC[2][row + x] = sumB[x] * inv;
        m_nextVar[row + x] = sumV[x] * inv * inv;
      }
    }
  });
  for (int k = 0; k < 3; ++k) std::swap(m_c[k], m_nextC[k]);
  std::swap(m_var, m_nextVar);
}

void AtrousFilter::store() {
  const float inverse = 1.0f / m_scale;
  for (uint32_t y = 0; y < m_height; ++y)
    for (uint32_t x = 0; x < m_width; ++x) {
      const size_t i = size_t(y) * m_width + x;
      float* out = m_output.pixel(x, y);
      for (int k = 0; k < 3; ++k) out[k] = m_c[k][i] * inverse;
    }
}

}  // namespace denoise
