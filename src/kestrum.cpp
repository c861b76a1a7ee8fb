// The exported entry point: checks the two records and hands the call to one method.
#include "kestrum.h"

#include "methods.h"

extern "C" KESTRUM_API double kestrum_integrate(const kestrum_integrand *integrand, double a,
                                                double b, const kestrum_options *options,
                                                int32_t *status, double *abserr, size_t work_size,
                                                void *work) {
  // A missing callback is refused like a missing record: nothing would ever be evaluated.
  if (integrand == nullptr || options == nullptr || integrand->evaluate == nullptr) {
    if (status != nullptr) *status = KESTRUM_BAD_ARGUMENT;
    return 0.0;
  }
  switch (options->method) {
    case KESTRUM_METHOD_NONADAPTIVE:
      return kestrum::integrate_nonadaptive(integrand, a, b, options, status, abserr, work_size,
                                            work);
    case KESTRUM_METHOD_ADAPTIVE:
      return kestrum::integrate_adaptive(integrand, a, b, options, status, abserr, work_size, work);
    case KESTRUM_METHOD_EXTRAPOLATING:
      return kestrum::integrate_extrapolating(integrand, a, b, options, status, abserr, work_size,
                                              work);
    case KESTRUM_METHOD_AUTOMATIC:
      return kestrum::integrate_automatic(integrand, a, b, options, status, abserr, work_size,
                                          work);
    default:
      if (status != nullptr) *status = KESTRUM_FAILED;
      return 0.0;
  }
}
