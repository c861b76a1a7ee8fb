// kestrum._kestrum: kestrum_integrate, through the C++ layer, with a Python callable as its
// integrand. The package kestrum (kestrum/__init__.py) gives it its Python face: names, checks,
// results and warnings.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "kestrum.hpp"

namespace py = pybind11;

namespace {

// What f returned for a batch of n abscissae, when it is not n values.
std::string shape_error(const py::handle returned, std::size_t n) {
  const std::string points = std::to_string(n);
  std::string got = py::str(py::type::handle_of(returned).attr("__name__"));
  if (py::hasattr(returned, "shape")) {
    got += " of shape " + std::string(py::str(returned.attr("shape")));
  }
  return "f returned " + got + " for a batch of " + points +
         " abscissae; with vectorized=True it must return " + points +
         " values, one for each abscissa (pass vectorized=False for a function of one float)";
}

// One call of f with a whole batch. f gets a copy of the abscissae, because the library's array
// is valid only during the callback and an array that f keeps must not outlive its data. The
// copy is read-only, because writing to it would not move the abscissae.
void call_batch(py::handle f, std::span<const double> x, std::span<double> y) {
  py::array_t<double> abscissae(static_cast<py::ssize_t>(x.size()));
  std::copy(x.begin(), x.end(), abscissae.mutable_data());
  py::detail::array_proxy(abscissae.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;

  const py::object returned = f(abscissae);
  // Lists and arrays of other numeric types are converted; anything else is refused below.
  const auto values = py::array_t<double, py::array::forcecast>::ensure(returned);
  if (!values || values.ndim() != 1 || static_cast<std::size_t>(values.shape(0)) != x.size()) {
    throw py::value_error(shape_error(returned, x.size()));
  }
  const auto view = values.unchecked<1>();
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = view(static_cast<py::ssize_t>(i));
}

// One call of f with one abscissa as a Python float.
double call_point(py::handle f, double x) {
  const py::object value = f(py::float_(x));
  // Takes whatever float() takes, with float()'s TypeError for anything else.
  const double y = PyFloat_AsDouble(value.ptr());
  if (y == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return y;
}

// The C++ layer keeps the first exception of f (or of the check of what it returned), answers
// every later batch with NaN without calling f again, so that the method ends as soon as its
// rules allow, and rethrows the exception once kestrum_integrate has returned: pybind11 then
// raises the original Python exception, traceback included.
py::tuple integrate(py::handle f, double a, double b, std::int32_t method, double epsabs,
                    double epsrel, std::int64_t rule_points, std::size_t interval_limit,
                    bool vectorized) {
  const kestrum::options options{.method = method,
                                 .epsabs = epsabs,
                                 .epsrel = epsrel,
                                 .rule_points = rule_points,
                                 .interval_limit = interval_limit};
  const kestrum::result r =
      vectorized ? kestrum::integrate(
                       [f](std::span<const double> x, std::span<double> y) { call_batch(f, x, y); },
                       a, b, options)
                 : kestrum::integrate([f](double x) { return call_point(f, x); }, a, b, options);
  return py::make_tuple(r.value, r.abserr, static_cast<std::int32_t>(r.status), r.evaluations,
                        r.calls);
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
