// Callables that kestrum::integrate does not accept, one per macro; each must stop
// compilation with the header's one message.
#include <complex>
#include <span>
#include <vector>

#include "kestrum.hpp"

int main() {
#if defined(COMPLEX_VALUED)
  auto f = [](double x) { return std::complex<double>(x, 1.0); };
#elif defined(VECTOR_VALUED)
  auto f = [](double x) { return std::vector<double>{x, x}; };
#elif defined(TWO_ARGUMENTS)
  auto f = [](double x, double y) { return x * y; };
#elif defined(COMPLEX_BATCH)
  auto f = [](std::span<const std::complex<double>> x, std::span<std::complex<double>> y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i];
  };
#endif
  kestrum::workspace ws(10);
  return kestrum::integrate(f, 0.0, 1.0).status + kestrum::integrate(f, 0.0, 1.0, ws).status;
}
