#include "finite_part.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "automatic/batch.h"
#include "automatic/lanes.h"
#include "machine.h"
#include "methods.h"
#include "phase.h"

namespace kestrum::oscillatory {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Method 3's integrand in v: f at the reflected abscissae of zero + v times the factor, in every
// lane. Method 3 keeps v strictly inside (start - zero, 0), but zero + v can still round onto
// start, the end of the half-line, where f need not exist: such a point takes the next double
// inside instead. Method 3 checks the values itself, and its batches hold at most
// KESTRUM_AUTOMATIC_LARGEST_BATCH points.
struct WithFactor {
  const Sampler *sampler;
  automatic::Lanes lanes;
  PartRange range;
  double start, frequency;
  double x[KESTRUM_AUTOMATIC_LARGEST_BATCH];

  void evaluate(std::size_t n, const double *v, double *y) {
    for (std::size_t i = 0; i < n; ++i) {
      const double u = range.zero + v[i];
      x[i] = sampler->argument(u > start ? u : std::nextafter(start, kInf));
    }
    sampler->evaluate(n, x, y);
    // sign sin(w v + phase), with w v reduced exactly; a complex component's two parts are
    // adjacent.
    const std::size_t rows = lanes.components, width = lanes.complex_values ? 2 : 1;
    for (std::size_t i = 0; i < n; ++i) {
      const double factor = factor_value(frequency, v[i], 0.0, range.sign, range.phase);
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t p = 0; p < width; ++p) y[width * (r * n + i) + p] *= factor;
      }
    }
  }
  static void plain(void *context, std::size_t n, const double *v, double *y) {
    static_cast<WithFactor *>(context)->evaluate(n, v, y);
  }
  static void extended(void *context, std::size_t n, const double *v, const double *,
                       const double *, double *y) {
    static_cast<WithFactor *>(context)->evaluate(n, v, y);
  }
};

// Half of each tolerance for the part, as long as method 3 accepts it.
kestrum_options part_options(const OscillatoryProblem &problem) {
  const double half = 0.5 * problem.epsrel;
  return {KESTRUM_METHOD_AUTOMATIC, 0.5 * problem.epsabs, half > kFiftyEps ? half : problem.epsrel,
          0, problem.interval_limit};
}

}  // namespace

FinitePart integrate_finite_part(const Sampler &sampler, const PartRange &range,
                                 const OscillatoryProblem &problem) {
  WithFactor context{&sampler, {1, false, KESTRUM_NORM_MAX}, range, range.from, problem.frequency,
                     {}};
  const kestrum_integrand integrand{&WithFactor::plain, &context};
  const kestrum_options options = part_options(problem);
  FinitePart part{};
  // from - zero is exact (Sterbenz) unless both lie within a period of 0, where its rounding is
  // that of numbers this small.
  part.value = integrate_automatic(&integrand, range.from - range.zero, 0.0, &options, &part.status,
                                   &part.estimate, problem.work_size, problem.work);
  return part;
}

int32_t integrate_finite_part(const Sampler &sampler, const PartRange &range,
                              const OscillatoryProblem &problem, const automatic::Lanes &lanes,
                              const automatic::LaneArea &area) {
  WithFactor context{&sampler, lanes, range, range.from, problem.frequency, {}};
  const automatic::Integrand integrand{
      .plain = nullptr, .extended = &WithFactor::extended, .context = &context, .distances = false};
  const kestrum_options options = part_options(problem);
  return automatic::integrate_lanes(integrand, lanes, area, range.from - range.zero, 0.0, &options);
}

}  // namespace kestrum::oscillatory
