// kestrum._kestrum: kestrum_integrate with a Python callable as its batch callback. The package
// kestrum (kestrum/__init__.py) gives it its Python face: names, checks, results and warnings.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>

#include "kestrum.h"

namespace py = pybind11;

namespace {

// Runs f on the library's batches. The C library is built without exceptions, so nothing may
// leave evaluate: the first exception (raised by f, or by the check of what it returned) is
// kept, every later batch is answered with NaN without calling f again, so that the method ends
// as soon as its rules allow, and the exception is raised once kestrum_integrate has returned.
struct Callback {
  py::handle f;
  bool vectorized;
  std::exception_ptr error{};
  std::size_t evaluations = 0;
  std::size_t calls = 0;

  static void evaluate(void *context, std::size_t n, const double *x, double *y) noexcept {
    auto &self = *static_cast<Callback *>(context);
    if (!self.error) {
      ++self.calls;
      self.evaluations += n;
      try {
        if (self.vectorized) {
          self.batch(n, x, y);
        } else {
          self.points(n, x, y);
        }
        return;
      } catch (...) {
        self.error = std::current_exception();
      }
    }
    std::fill_n(y, n, std::numeric_limits<double>::quiet_NaN());
  }

  // One call of f with all n abscissae. f gets a copy: x is valid only during this callback,
  // and an array that f keeps must not outlive its data. The copy is read-only, because writing
  // to it would not move the abscissae.
  void batch(std::size_t n, const double *x, double *y) const {
    py::array_t<double> abscissae(static_cast<py::ssize_t>(n));
    std::copy_n(x, n, abscissae.mutable_data());
    py::detail::array_proxy(abscissae.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;

    const py::object returned = f(abscissae);
    // Lists and arrays of other numeric types are converted; anything else is refused below.
    const auto values = py::array_t<double, py::array::forcecast>::ensure(returned);
    if (!values || values.ndim() != 1 || static_cast<std::size_t>(values.shape(0)) != n) {
      throw py::value_error(shape_error(returned, n));
    }
    const auto view = values.unchecked<1>();
    for (std::size_t i = 0; i < n; ++i) y[i] = view(static_cast<py::ssize_t>(i));
  }

  // One call of f per abscissa, each with a Python float.
  void points(std::size_t n, const double *x, double *y) const {
    for (std::size_t i = 0; i < n; ++i) {
      const py::object value = f(py::float_(x[i]));
      // Takes whatever float() takes, with float()'s TypeError for anything else.
      y[i] = PyFloat_AsDouble(value.ptr());
      if (y[i] == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    }
  }

  static std::string shape_error(const py::handle returned, std::size_t n) {
    const std::string points = std::to_string(n);
    std::string got = py::str(py::type::handle_of(returned).attr("__name__"));
    if (py::hasattr(returned, "shape")) {
      got += " of shape " + std::string(py::str(returned.attr("shape")));
    }
    return "f returned " + got + " for a batch of " + points +
           " abscissae; with vectorized=True it must return " + points +
           " values, one for each abscissa (pass vectorized=False for a function of one float)";
  }
};

py::tuple integrate(py::handle f, double a, double b, std::int32_t method, double epsabs,
                    double epsrel, std::int64_t rule_points, std::size_t interval_limit,
                    bool vectorized) {
  Callback callback{f, vectorized};
  const kestrum_integrand integrand{&Callback::evaluate, &callback};
  const kestrum_options options{method, epsabs, epsrel, rule_points, interval_limit};
  std::int32_t status = KESTRUM_FAILED;
  double abserr = 0.0;
  const double value = kestrum_integrate(&integrand, a, b, &options, &status, &abserr, 0, nullptr);
  if (callback.error) std::rethrow_exception(callback.error);
  return py::make_tuple(value, abserr, status, callback.evaluations, callback.calls);
}

}  // namespace

PYBIND11_MODULE(_kestrum, module) {
  module.doc() = "kestrum_integrate with a Python callable as its batch callback";
  module.def("integrate", &integrate, py::arg("f"), py::arg("a"), py::arg("b"), py::arg("method"),
             py::arg("epsabs"), py::arg("epsrel"), py::arg("rule_points"),
             py::arg("interval_limit"), py::arg("vectorized"),
             "integrate(f, a, b, method, epsabs, epsrel, rule_points, interval_limit, vectorized)"
             " -> (value, abserr, status, evaluations, calls)\n\n"
             "One call of kestrum_integrate without a work area. Arguments are passed as given.");
}
