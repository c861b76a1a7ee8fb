// Callables that kestrum::integrate_many does not accept, one per macro; each must stop
// compilation with the header's one message.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kestrum.hpp"

int main() {
#if defined(SINGLE_INTEGRAND)
  // One integrand for all: the family's callable must take the integral's index.
  auto f = [](double x) { return x; };
#elif defined(THREE_ARGUMENTS)
  // The distances come as (x, k, xa, xb): a third argument alone is not one of them.
  auto f = [](double x, std::size_t k, double w) { return static_cast<double>(k) * x * w; };
#elif defined(VECTOR_VALUED)
  // Several values come as a std::array or through kestrum::components, not as a std::vector.
  auto f = [](double x, std::size_t k) { return std::vector<double>{x, static_cast<double>(k)}; };
#elif defined(BATCH_WITHOUT_INDEX)
  auto f = [](std::span<const double> x, std::span<double> y) { y[0] = x[0]; };
#endif
  const std::vector<double> a{0.0}, b{1.0};
  std::vector<kestrum::result> out(1);
  return kestrum::integrate_many(f, a, b, out).status;
}
