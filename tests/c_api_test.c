/* The public header compiled as C99: the records have the documented layout and a call works. */
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "kestrum.h"

/* Integrates to 1/3 over [0, 1]. One call covers a batch: the callback has to fill y[0] to y[n -
   1], one value for each x. */
static void square(void *context, size_t n, const double *x, double *y) {
  size_t i;
  (void)context;
  for (i = 0; i < n; ++i) y[i] = x[i] * x[i];
}

/* Integrates to exactly 1 over [0, inf), the value that the check of method 2 compares with. */
static void decay(void *context, size_t n, const double *x, double *y) {
  size_t i;
  (void)context;
  for (i = 0; i < n; ++i) y[i] = exp(-x[i]);
}

/* The extended callback's signature, with xa and xb beside x. On [0, 1] the integral is 0.3^2 / 2
   + 0.7^2 / 2 = 0.045 + 0.245 = 0.29, and the function is linear on either side of 0.3. */
static void kink(void *context, size_t n, const double *x, const double *xa, const double *xb,
                 double *y) {
  size_t i;
  (void)context;
  (void)xa;
  (void)xb;
  for (i = 0; i < n; ++i) y[i] = fabs(x[i] - 0.3);
}

/* Returns 1/x alone: the sine is named in the problem's oscillation and frequency fields, so
   multiplying by it here as well would apply it twice. */
static void reciprocal(void *context, size_t n, const double *x, const double *xa, const double *xb,
                       double *y) {
  size_t i;
  (void)context;
  (void)xa;
  (void)xb;
  for (i = 0; i < n; ++i) y[i] = 1 / x[i];
}

/* x^k on [0, 1] for integral k. */
static void powers(void *context, size_t n, const double *x, const uint64_t *index,
                   const double *xa, const double *xb, double *y) {
  size_t i;
  (void)context;
  (void)xa;
  (void)xb;
  /* The exponent is read per point, not per call, because one batch may mix points of several
     integrals of the family. */
  for (i = 0; i < n; ++i) y[i] = pow(x[i], (double)index[i]);
}

/* Integral k of a family of two components: x^k and x^(k+1), as two rows of n values. */
static void two_powers(void *context, size_t n, const double *x, const uint64_t *index,
                       const double *xa, const double *xb, double *y) {
  size_t i;
  (void)context;
  (void)xa;
  (void)xb;
  /* y holds 2n values here, so the second component of point i goes to y[n + i], not beside the
     first at y[2i + 1]. */
  for (i = 0; i < n; ++i) {
    y[i] = pow(x[i], (double)index[i]);
    y[n + i] = pow(x[i], (double)index[i] + 1.0);
  }
}

/* Counts failed checks over the whole run; main turns it into the exit status. */
static int failures = 0;

/* Reports a failed check and returns, so the checks after it still run and one run lists every
   failure. */
static void expect(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

int main(void) {
  kestrum_integrand f;
  kestrum_options options;
  int32_t status = 1;
  /* Starts negative so that the check for a positive estimate fails if the first call does not
     store one. */
  double abserr = -1.0;
  double value;
  char version[64];

  /* These offsets pin field order and padding. In the options each field checked starts 8 bytes
     after the one before, whatever the width of method. */
  expect(offsetof(kestrum_integrand, evaluate) == 0, "evaluate at offset 0");
  expect(offsetof(kestrum_integrand, context) == sizeof(void *), "context follows evaluate");
  expect(offsetof(kestrum_options, method) == 0, "method at offset 0");
  expect(offsetof(kestrum_options, epsabs) == 8, "epsabs at offset 8");
  expect(offsetof(kestrum_options, epsrel) == 16, "epsrel at offset 16");
  expect(offsetof(kestrum_options, rule_points) == 24, "rule_points at offset 24");
  expect(offsetof(kestrum_options, interval_limit) == 32, "interval_limit at offset 32");

  /* The work-area records, as C lays them out, against the sizes the header states. */
  expect(sizeof(kestrum_subinterval) == 32 && KESTRUM_SUBINTERVAL_BYTES == 32, "record of 32");
  expect(offsetof(kestrum_subinterval, error) == 24, "error at offset 24");
  expect(sizeof(kestrum_node) == 72 && KESTRUM_NODE_BYTES == 72, "node of 72 bytes");
  expect(offsetof(kestrum_node, split_step) == 48, "split_step at offset 48");
  expect(offsetof(kestrum_node, parent) == 56, "parent at offset 56");
  expect(offsetof(kestrum_node, extrapolated) == 68, "extrapolated at offset 68");
  /* 76 is 72 + 4, the size of a node plus that of a heap entry. */
  expect(KESTRUM_HEAP_ENTRY_BYTES == 4 && KESTRUM_SLOT_BYTES == 76, "slot of 76 bytes");

  /* f and options are shared by the calls below, and each step changes only the fields it needs.
     epsabs stays 0 to the end of main, so the relative tolerance alone sets the accuracy; moving a
     block can change the method or limit it runs with. */
  f.evaluate = square;
  f.context = NULL;
  options.method = KESTRUM_METHOD_NONADAPTIVE;
  options.epsabs = 0.0;
  options.epsrel = 1e-10;
  options.rule_points = 0;
  options.interval_limit = 0;
  value = kestrum_integrate(&f, 0.0, 1.0, &options, &status, &abserr, 0, NULL);
  expect(status == KESTRUM_OK, "status OK");
  expect(fabs(value - 1.0 / 3.0) < 1e-15, "value 1/3");
  expect(abserr > 0.0 && abserr < 1e-14, "small error estimate");

  /* value still holds about 1/3 from the call before, so finding 0.0 shows that the refusal itself
     returned it. */
  value = kestrum_integrate(NULL, 0.0, 1.0, &options, &status, &abserr, 0, NULL);
  expect(status == KESTRUM_BAD_ARGUMENT && value == 0.0, "null integrand refused");

  f.evaluate = decay;
  options.method = KESTRUM_METHOD_EXTRAPOLATING;
  options.interval_limit = 100;
  value = kestrum_integrate(&f, 0.0, INFINITY, &options, &status, &abserr, 0, NULL);
  /* The true error is held against the returned estimate, not a fixed bound: the estimate has to
     cover it. */
  expect(status == KESTRUM_OK && fabs(value - 1.0) <= abserr, "method 2 on [0, inf)");

  /* A code that is no status still yields a string, so strcmp has something to compare for -7. */
  expect(strcmp(kestrum_status_name(KESTRUM_DIVERGENT), "KESTRUM_DIVERGENT") == 0 &&
             strcmp(kestrum_status_name(KESTRUM_OK), "KESTRUM_OK") == 0 &&
             strcmp(kestrum_status_name(-7), "unknown status") == 0,
         "status names");
  options.method = KESTRUM_METHOD_NONADAPTIVE;
  /* The same options are refused on an infinite range and accepted on [0, 1]; NULL means no
     objection, anything else is the reason. */
  expect(kestrum_refusal(&options, 0.0, INFINITY) != NULL &&
             kestrum_refusal(&options, 0.0, 1.0) == NULL &&
             strcmp(kestrum_status_text(-7), "not a status of this library") == 0,
         "refusal reasons and status texts from C");
  /* Unlike the status names, an unknown method gives NULL, which a caller has to test for before
     using the name as a string. */
  expect(strcmp(kestrum_method_name(KESTRUM_METHOD_AUTOMATIC), "automatic") == 0 &&
             kestrum_method_name(4) == NULL,
         "method names from C");
  /* Three 32-bit ints take at most 11 characters each; with two dots and the terminator that is
     36, within the 64 of version. */
  sprintf(version, "%d.%d.%d", KESTRUM_VERSION_MAJOR, KESTRUM_VERSION_MINOR, KESTRUM_VERSION_PATCH);
  expect(strcmp(version, KESTRUM_VERSION_STRING) == 0, "version string from its three numbers");

  /* The extended problem and its report, as C lays them out on a 64-bit platform. */
  if (sizeof(void *) == 8) {
    expect(sizeof(kestrum_problem) == 96 && offsetof(kestrum_problem, a) == 24, "problem");
    expect(offsetof(kestrum_problem, breakpoints) == 72, "breakpoints at offset 72");
    /* breakpoints is a pointer at 72, so the record without the factor ends at 80; frequency at 88
       then ends the full record at 96. */
    expect(KESTRUM_PROBLEM_SIZE_WITHOUT_FACTOR == 80 && offsetof(kestrum_problem, frequency) == 88,
           "the factor's fields after the breakpoints");
    expect(sizeof(kestrum_report) == 40 && offsetof(kestrum_report, calls) == 32, "report");
  }
  {
    /* The problem stores only this variable's address, so it has to outlive the integration call. */
    const double breakpoint = 0.3;
    kestrum_problem problem = kestrum_problem_for(kink, NULL, 0.0, 1.0);
    kestrum_report report;
    double error = -1.0;
    expect(problem.size == sizeof problem && problem.components == 1 && problem.distances == 0 &&
               kestrum_problem_refusal(&problem) == NULL,
           "kestrum_problem_for gives a record that passes");
    problem.breakpoint_count = 1;
    problem.breakpoints = &breakpoint;
    /* The caller states the report's size before the call; for the problem, kestrum_problem_for
       has already done so. */
    report.size = sizeof report;
    options.method = KESTRUM_METHOD_AUTOMATIC;
    options.epsrel = 1e-12;
    options.interval_limit = 100;
    status = kestrum_integrate_extended(&problem, &options, &value, &error, &report, 0, NULL);
    /* The breakpoint splits [0, 1] into [0, 0.3] and [0.3, 1], and each is settled by a single
       callback call. */
    expect(status == KESTRUM_OK && report.segments == 2 && report.calls == 2,
           "a kink at a breakpoint: one application per segment");
    expect(fabs(value - (0.09 + 0.49) / 2) <= error && error < 1e-12, "its value");
  }

  {
    /* sin(x)/x on [0, inf) from C: f = 1/x, the factor named. */
    kestrum_problem problem = kestrum_problem_for(reciprocal, NULL, 0.0, INFINITY);
    double error = -1.0;
    problem.oscillation = KESTRUM_OSCILLATION_SIN;
    problem.frequency = 1.0;
    options.method = KESTRUM_METHOD_AUTOMATIC;
    options.epsrel = 1e-12;
    status = kestrum_integrate_extended(&problem, &options, &value, &error, NULL, 0, NULL);
    /* atan(1) is pi/4, so the expected half-line value is pi/2. error started at -1, so the
       comparison also fails if no estimate was stored. */
    expect(status == KESTRUM_OK && fabs(value - 2 * atan(1.0)) <= error && error < 1e-12,
           "sin(x)/x with the factor named");
    /* The real line: sin(x)/x integrates to pi. */
    problem.a = -INFINITY;
    status = kestrum_integrate_extended(&problem, &options, &value, &error, NULL, 0, NULL);
    expect(status == KESTRUM_OK && fabs(value - 4 * atan(1.0)) <= error && error < 1e-11,
           "sin(x)/x on the real line");
  }

  /* A family from C: x^k on [0, 1], k = 0 to 3, in one callback call. */
  if (sizeof(void *) == 8) {
    expect(sizeof(kestrum_family) == 112 && offsetof(kestrum_family, batch_limit) == 48 &&
               KESTRUM_FAMILY_SIZE_WITHOUT_FACTOR == 64 &&
               KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS == 88 &&
               offsetof(kestrum_family, error_norms) == 104,
           "family");
  }
  {
    /* Each integral has its own limits, so a and b hold one entry per integral. */
    const double a[4] = {0.0, 0.0, 0.0, 0.0}, b[4] = {1.0, 1.0, 1.0, 1.0};
    double values[4], errors[4], norms[2];
    int32_t statuses[4];
    uint64_t calls = 0;
    /* all_ok is never reset: it gathers the results of both loops over values, so a miss in the
       first also fails the last check. */
    int k, all_ok = 1;
    kestrum_family family = kestrum_family_for(powers, NULL, 4, a, b);
    expect(kestrum_family_refusal(&family, &options) == NULL, "the family passes");
    status = kestrum_integrate_family(&family, &options, values, errors, statuses, NULL, &calls, 0,
                                      NULL);
    for (k = 0; k < 4; ++k) {
      /* The integral of x^k over [0, 1] is 1/(k + 1): 1, 1/2, 1/3 and 1/4. */
      all_ok &= statuses[k] == KESTRUM_OK && fabs(values[k] - 1.0 / (k + 1)) <= 1e-15;
    }
    expect(status == KESTRUM_OK && all_ok && calls == 1, "four polynomials in one call");
    /* The record of the version before the factor, whose later fields are not read, and then
     * x^k sin(w x) on [0, 1] with w = 2. */
    family.size = KESTRUM_FAMILY_SIZE_WITHOUT_FACTOR;
    family.oscillation = 7;
    status =
        kestrum_integrate_family(&family, &options, values, errors, statuses, NULL, NULL, 0, NULL);
    expect(status == KESTRUM_OK && statuses[0] == KESTRUM_OK && fabs(values[0] - 1.0) <= 1e-15,
           "the earlier family record");
    /* With the full size restored the factor's fields count again, so the stray 7 has to be
       replaced before the next call. */
    family.size = sizeof family;
    family.oscillation = KESTRUM_OSCILLATION_SIN;
    family.frequency = 2.0;
    status =
        kestrum_integrate_family(&family, &options, values, errors, statuses, NULL, NULL, 0, NULL);
    /* For k = 0 the integrand is sin(2x), whose integral is (1 - cos 2) / 2, about 0.708. */
    expect(status == KESTRUM_OK && statuses[0] == KESTRUM_OK &&
               fabs(values[0] - (1.0 - cos(2.0)) / 2.0) <= 1e-15,
           "a family with an oscillating factor");
    /* Two components each, integral-major: values[2k + c] is the integral of x^(k+c). */
    family.oscillation = KESTRUM_OSCILLATION_NONE;
    family.evaluate = two_powers;
    family.components = 2;
    family.norm = KESTRUM_NORM_L2;
    family.error_norms = norms;
    /* Two integrals of two components fill four values and four errors, just what the arrays hold;
       norms has one entry per integral. Keeping count at 4 would need eight. */
    family.count = 2;
    status =
        kestrum_integrate_family(&family, &options, values, errors, statuses, NULL, NULL, 0, NULL);
    /* k / 2 is the integral and k % 2 the component, so the exponents are 0, 1, 1, 2 and the
       expected values 1, 1/2, 1/2, 1/3. */
    for (k = 0; k < 4; ++k) all_ok &= fabs(values[k] - 1.0 / (k / 2 + k % 2 + 1)) <= 1e-15;
    /* An L2 norm is never below the size of any one entry, so the second integral's norm has to
       reach both errors[2] and errors[3]. */
    expect(status == KESTRUM_OK && statuses[0] == KESTRUM_OK && statuses[1] == KESTRUM_OK &&
               all_ok && norms[1] >= errors[2] && norms[1] >= errors[3],
           "a family of two components");
  }

  if (failures == 0) printf("c_api: 1 passed, 0 failed\n");
  /* Any number of failures exits with 1; a raw count could wrap to 0 where an exit status keeps 8
     bits. */
  return failures == 0 ? 0 : 1;
}
