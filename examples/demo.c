/* Integrates a few functions with the non-adaptive method and prints what the library reports.
 * Exits with 1 when a true error exceeds the reported error estimate. */
#include <math.h>
#include <stdio.h>

#include "kestrum.h"

/* Fills y[0] to y[n - 1] from the same positions in x; the context goes unused, and main passes
   NULL for it. */
static void square(void *context, size_t n, const double *x, double *y) {
  (void)context;
  for (size_t i = 0; i < n; ++i) y[i] = x[i] * x[i];
}

static void cos10(void *context, size_t n, const double *x, double *y) {
  (void)context;
  for (size_t i = 0; i < n; ++i) y[i] = cos(10.0 * x[i]);
}

static void root(void *context, size_t n, const double *x, double *y) {
  (void)context;
  for (size_t i = 0; i < n; ++i) y[i] = sqrt(x[i]);
}

struct example {
  const char *name;
  void (*evaluate)(void *, size_t, const double *, double *);
  double a, b, exact;
};

int main(void) {
  /* The exact values come from antiderivatives: for cos(10x) on [-1, 1], 2 sin(10) / 10 = 0.2
     sin(10). That call to sin is no constant expression in standard C, so the array cannot
     portably be made static. */
  const struct example examples[] = {
      {"x^2 on [0, 1]", square, 0.0, 1.0, 1.0 / 3.0},
      {"cos(10x) on [-1, 1]", cos10, -1.0, 1.0, 0.2 * sin(10.0)},
      {"sqrt(x) on [0, 1]", root, 0.0, 1.0, 2.0 / 3.0},
  };
  const kestrum_options options = {KESTRUM_METHOD_NONADAPTIVE, 0.0, 1e-10, 0, 0};
  int wrong = 0;
  printf("%-22s %-22s %-10s %-10s %s\n", "integral", "value", "abserr", "true err", "status");
  for (size_t i = 0; i < sizeof examples / sizeof examples[0]; ++i) {
    const kestrum_integrand f = {examples[i].evaluate, NULL};
    int32_t status = 0;
    double abserr = 0.0;
    const double value =
        kestrum_integrate(&f, examples[i].a, examples[i].b, &options, &status, &abserr, 0, NULL);
    const double error = fabs(value - examples[i].exact);
    printf("%-22s %-22.17g %-10.3g %-10.3g %d\n", examples[i].name, value, abserr, error,
           (int)status);
    /* Negated so that a NaN error or estimate also counts as wrong, since comparisons with NaN are
       false. The status is printed but does not affect the exit code. */
    if (!(error <= abserr)) wrong = 1;
  }
  return wrong;
}
