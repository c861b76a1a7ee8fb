/* Integrates x^2 on [0, 1] through an installed kestrum and checks the answer. */
#include <kestrum.h>
#include <math.h>
#include <stdio.h>

/* Gets the abscissae in batches of n and keeps no state, so main passes a NULL context. */
static void square(void *context, size_t n, const double *x, double *y) {
  (void)context;
  for (size_t i = 0; i < n; ++i) y[i] = x[i] * x[i];
}

int main(void) {
  const kestrum_integrand f = {square, NULL};
  /* With epsabs 0, the relative tolerance 1e-10 alone applies. */
  const kestrum_options options = {KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10, 0, 0};
  int32_t status = -1;
  const double value = kestrum_integrate(&f, 0.0, 1.0, &options, &status, NULL, 0, NULL);
  printf("%.17g %d\n", value, (int)status);
  /* 1e-15 is about 18 spacings of the doubles near 1/3, far tighter than the 1e-10 requested; a
     NaN value also exits 1. */
  return status == KESTRUM_OK && fabs(value - 1.0 / 3.0) < 1e-15 ? 0 : 1;
}
