// What every fuzz check shares: the invariant check, picks of limits, tolerances and integrands
// from the input, a caller's work area between guard bytes and comparisons of results.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "kestrum.h"

namespace kestrum_fuzz {

// Turns fuzzer input into limits, tolerances and integrands weighted towards edge cases, and
// supplies the checks that abort the run when a rule is broken. The pickers all draw from one
// provider, so the order of their calls decides what a given input means. An Area starts filled
// with its canary, is handed out through data() and is tested afterwards with untouched_beyond().
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kLargest = std::numeric_limits<double>::max();
inline constexpr double kEps = std::numeric_limits<double>::epsilon();
// This is 50 * kEps. pick_tolerance offers it with the doubles just below and just above, so that
// a comparison against it is tried on both sides.
inline constexpr double kFiftyEps = 1.1102230246251565e-14;
inline constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t kGuardBytes = 64;
[[noreturn]] inline void broken(const char *invariant) {
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

inline void check(bool holds, const char *invariant) {
  if (!holds) broken(invariant);
}

inline double any_double(FuzzedDataProvider &in) {
  // Every bit pattern can come out, including NaNs with any payload, infinities and subnormals. An
  // exhausted input gives 0.0.
  return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
}

inline double pick_limit(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0:
      return any_double(in);
    case 1:
      return in.ConsumeBool() ? kInf : -kInf;
    case 2:
      return kNaN;
    case 3:
      return in.ConsumeBool() ? std::numeric_limits<double>::denorm_min() : -0x1p-1040;
    case 4: {
      // Limits whose sum or difference overflows, and huge finite ends of infinite ranges.
      static constexpr double kHuge[] = {kLargest,  -1e300,   8.2e307,  3.1e307, 1.7e308,
                                         -kLargest, -8.2e307, -3.1e307, -1.7e308};
      return in.PickValueInArray(kHuge);
    }
    case 5:
      return in.ConsumeBool() ? 0.0 : -0.0;
    default:
      return in.ConsumeFloatingPointInRange(-10.0, 10.0);
  }
}

inline double pick_tolerance(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0:
      return 0.0;
    case 1:
      return -1.0;
    case 2:
      return kNaN;
    case 3:
      return kFiftyEps;
    case 4:
      return std::nextafter(kFiftyEps, 0.0);
    case 5:
      return std::nextafter(kFiftyEps, 1.0);
    case 6:
      return any_double(in);
    case 7:
      return kInf;
    case 8:
      return 1e-12;
    default:
      return in.ConsumeBool() ? 1e-3 : 1e-8;
  }
}

// The integrand: a function of x alone (never of the call order), so that exchanging the limits
// must give the same values at the same abscissae.
struct Integrand {
  enum Kind : uint8_t { kTable, kPolynomial, kPolynomialWithSpikes };
  Kind kind = kTable;
  uint64_t seed = 0;
  double table[8] = {};
  double coefficient[3] = {};

  double operator()(double x) const {
    // Hashing the bits of x keeps the value independent of call order. 0.0 and -0.0 compare equal
    // but hash differently, so they may give different values.
    const uint64_t h = mix(std::bit_cast<uint64_t>(x) ^ seed);
    const double smooth = (coefficient[2] * x + coefficient[1]) * x + coefficient[0];
    switch (kind) {
      case kTable:
        return table[h % 8];
      case kPolynomial:
        return smooth;
      default:
        // About one abscissa in 16 becomes a spike. The table index comes from the bits above the
        // lowest four, because those four are zero here and h % 8 would pick table[0] each time.
        return h % 16 == 0 ? table[(h >> 4) % 8] : smooth;
    }
  }

  static uint64_t mix(uint64_t z) {
    // Each xor-shift and each multiplication by an odd constant modulo 2^64 can be undone, so
    // different inputs never share a hash. Zero maps to zero.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
};

inline double pick_value(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return kNaN;
    case 1:
      return in.ConsumeBool() ? kInf : -kInf;
    case 2:
      return in.ConsumeBool() ? 1e308 : -1e300;
    case 3:
      return in.ConsumeBool() ? 0x1p-1070 : -std::numeric_limits<double>::min();
    case 4:
      return any_double(in);
    default:
      return in.ConsumeFloatingPointInRange(-100.0, 100.0);
  }
}

inline Integrand pick_integrand(FuzzedDataProvider &in) {
  Integrand f;
  f.kind = static_cast<Integrand::Kind>(in.ConsumeIntegralInRange(0, 2));
  f.seed = in.ConsumeIntegral<uint64_t>();
  for (double &value : f.table) value = pick_value(in);
  // Coefficients stay finite and small, so non-finite or huge values come from the table or from x
  // itself.
  for (double &c : f.coefficient) c = in.ConsumeFloatingPointInRange(-10.0, 10.0);
  return f;
}

// A caller's work area between guard bytes, every byte starting as the canary.
class Area {
 public:
  Area(std::size_t size, unsigned char canary)
      : size_(size), canary_(canary), bytes_(size + 2 * kGuardBytes + 8, canary) {}

  void *data() { return bytes_.data() + start(); }
  std::size_t size() const { return size_; }

  // True when every byte outside the first used bytes of the area still holds the canary.
  bool untouched_beyond(std::size_t used) const {
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      // Bytes of the area past used are checked as well as the guards; with used = 0 the whole
      // buffer must be unchanged.
      const bool inside = i >= start() && i < start() + used;
      if (!inside && bytes_[i] != canary_) return false;
    }
    return true;
  }

  const unsigned char *used_bytes() const { return bytes_.data() + start(); }

 private:
  std::size_t start() const {
    const auto address = reinterpret_cast<std::uintptr_t>(bytes_.data()) + kGuardBytes;
    // Rounds up to an 8-byte boundary: an address with remainder 3 gives 64 + 5 = 69. The outer %
    // 8 turns a shift of 8 into 0 when the address is already aligned.
    return kGuardBytes + (8 - address % 8) % 8;
  }

  std::size_t size_;
  unsigned char canary_;
  std::vector<unsigned char> bytes_;
};

inline bool allowed_status(int32_t method, int32_t status) {
  switch (method) {
    case KESTRUM_METHOD_NONADAPTIVE:
      return status == KESTRUM_OK || status == KESTRUM_BAD_ARGUMENT ||
             status == KESTRUM_LIMIT_REACHED;
    case KESTRUM_METHOD_ADAPTIVE:
      return status == KESTRUM_OK || status == KESTRUM_BAD_ARGUMENT ||
             status == KESTRUM_NO_MEMORY || status == KESTRUM_LIMIT_REACHED ||
             status == KESTRUM_UNRELIABLE;
    case KESTRUM_METHOD_EXTRAPOLATING:
      return status == KESTRUM_OK || status == KESTRUM_BAD_ARGUMENT ||
             status == KESTRUM_NO_MEMORY || status == KESTRUM_LIMIT_REACHED;
    case KESTRUM_METHOD_AUTOMATIC:
      return status == KESTRUM_OK || status == KESTRUM_BAD_ARGUMENT ||
             status == KESTRUM_NO_MEMORY || status == KESTRUM_LIMIT_REACHED ||
             status == KESTRUM_UNRELIABLE || status == KESTRUM_NOT_FINITE ||
             status == KESTRUM_DIVERGENT || status == KESTRUM_OVERFLOW;
    default:
      // A method outside the four above may report nothing but KESTRUM_FAILED.
      return status == KESTRUM_FAILED;
  }
}

inline bool same_bits(double x, double y) {
  // NaNs match whatever their sign or payload, while 0.0 and -0.0 differ, the reverse of == in
  // both cases.
  return (std::isnan(x) && std::isnan(y)) ||
         std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
}

}  // namespace kestrum_fuzz
