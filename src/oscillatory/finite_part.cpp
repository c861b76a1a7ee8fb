#include "finite_part.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "machine.h"
#include "methods.h"
#include "phase.h"

namespace kestrum::oscillatory {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Method 3's integrand in v: f at the reflected abscissae of zero + v times the factor. Method 3
// keeps v strictly inside (start - zero, 0), but zero + v can still round onto start, the end of
// the half-line, where f need not exist: such a point takes the next double inside instead.
// Method 3 checks the values itself, and its batches hold at most
// KESTRUM_AUTOMATIC_LARGEST_BATCH points.
struct WithFactor {
  const Sampler *sampler;
  double start, zero, frequency, sign, phase;
  double x[KESTRUM_AUTOMATIC_LARGEST_BATCH];
};

void evaluate_with_factor(void *context, std::size_t n, const double *v, double *y) {
  auto *self = static_cast<WithFactor *>(context);
  for (std::size_t i = 0; i < n; ++i) {
    const double u = self->zero + v[i];
    self->x[i] = self->sampler->argument(u > self->start ? u : std::nextafter(self->start, kInf));
  }
  self->sampler->evaluate(n, self->x, y);
  // sign sin(w v + phase), with w v reduced exactly.
  for (std::size_t i = 0; i < n; ++i) {
    y[i] *= factor_value(self->frequency, v[i], 0.0, self->sign, self->phase);
  }
}

// Half of each tolerance for the part, as long as method 3 accepts it.
double half_relative(double epsrel) { return 0.5 * epsrel > kFiftyEps ? 0.5 * epsrel : epsrel; }

}  // namespace

FinitePart integrate_finite_part(const Sampler &sampler, double from, double zero, double sign,
                                 double phase, const OscillatoryProblem &problem) {
  WithFactor context{&sampler, from, zero, problem.frequency, sign, phase, {}};
  const kestrum_integrand integrand{&evaluate_with_factor, &context};
  const kestrum_options options{KESTRUM_METHOD_AUTOMATIC, 0.5 * problem.epsabs,
                                half_relative(problem.epsrel), 0, problem.interval_limit};
  FinitePart part{};
  // from - zero is exact (Sterbenz) unless both lie within a period of 0, where its rounding is
  // that of numbers this small.
  part.value = integrate_automatic(&integrand, from - zero, 0.0, &options, &part.status,
                                   &part.estimate, problem.work_size, problem.work);
  return part;
}

}  // namespace kestrum::oscillatory
