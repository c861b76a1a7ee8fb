// Compiled with -fopenmp-simd: the pragma asks for the vector loop at any optimisation level.
#include "integrands.h"

namespace bench {

void peak_vectorised(void * /*context*/, std::size_t n, const double *x, double *y) {
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) y[i] = 1e-3 / (1e-6 + x[i] * x[i]);
}

}  // namespace bench
