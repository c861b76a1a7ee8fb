// Callables that kestrum::integrate does not accept, one per macro; each must stop
// compilation with the header's one message.
#include <complex>
#include <span>
#include <vector>

#include "kestrum.hpp"

int main() {
#if defined(VECTOR_VALUED)
  // A size known only from the values: kestrum::components names it beforehand.
  auto f = [](double x) { return std::vector<double>{x, x}; };
#elif defined(COMPONENTS_RETURNING_A_VALUE)
  // kestrum::components takes a callable that writes its m values into a span.
  auto f = kestrum::components(2, [](double x) { return x; });
#elif defined(TWO_ARGUMENTS)
  auto f = [](double x, double y) { return x * y; };
#elif defined(FOUR_DOUBLES)
  // The distances come as (x, xa, xb): a fourth argument is not one of them.
  auto f = [](double x, double xa, double xb, double w) { return x * xa * xb * w; };
#elif defined(DISTANCE_BATCH_WITHOUT_VALUES)
  auto f = [](std::span<const double> x, std::span<const double> xa, std::span<const double> xb) {
    return x.size() + xa.size() + xb.size();
  };
#elif defined(COMPLEX_BATCH)
  auto f = [](std::span<const std::complex<double>> x, std::span<std::complex<double>> y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i];
  };
#endif
  kestrum::workspace ws(10);
  return kestrum::integrate(f, 0.0, 1.0).status + kestrum::integrate(f, 0.0, 1.0, ws).status;
}
