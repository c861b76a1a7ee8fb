// kestrum._kestrum: kestrum_integrate, through the C++ layer, with a Python callable as its
// integrand, and the facts of kestrum.h that the package shows (version, methods, statuses and
// their texts, the rules of method 1, why arguments are refused). The package kestrum
// (kestrum/__init__.py) gives it its Python face: names, checks, results and warnings.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// Complex values would lose their imaginary part in the conversion to float64, so they are
// refused instead of integrating the real part.
bool is_complex(const py::handle value) {
  if (PyComplex_Check(value.ptr())) return true;
  if (!py::hasattr(value, "dtype")) return false;
  return py::str(value.attr("dtype").attr("kind")).cast<std::string>() == "c";
}

[[noreturn]] void refuse_complex(const py::handle value) {
  throw py::type_error("f returned complex values (" +
                       std::string(py::str(py::type::handle_of(value).attr("__name__"))) +
                       "); kestrum integrates real-valued functions only: integrate the real "
                       "and imaginary parts separately");
}

// f's TypeError on its first batch of abscissae usually means that f takes one float only, or,
// when it is to take the distances too, that it takes x alone.
[[noreturn]] void explain_first_type_error(py::error_already_set &error, bool distances) {
  py::raise_from(error, PyExc_TypeError,
                 distances
                     ? "f raised TypeError on its first batch: with distance=True f is called as "
                       "f(x, xa, xb), with x a NumPy array of abscissae and xa, xb the arrays of "
                       "their distances to the lower and upper end of their segment, and must "
                       "return an array of values; with vectorized=False it gets three floats"
                     : "f raised TypeError on its first batch: with vectorized=True (the default) "
                       "f is called with a NumPy array of abscissae and must return an array of "
                       "values; pass vectorized=False to call f with one float at a time");
  throw py::error_already_set();
}

// A read-only copy of one of the library's arrays: the library's is valid only during the
// callback, and an array that f keeps must not outlive its data; writing to it would move
// nothing.
py::array_t<double> read_only_copy(std::span<const double> values) {
  py::array_t<double> copy(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), copy.mutable_data());
  py::detail::array_proxy(copy.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return copy;
}

// The state of one vectorised call: f, whether it takes the distances, and whether it has seen a
// batch yet.
struct BatchIntegrand {
  py::handle f;
  bool distances = false;
  bool first = true;

  // One call of f with a whole batch of abscissae, as f(x).
  void operator()(std::span<const double> x, std::span<double> y) {
    take(call(py::make_tuple(read_only_copy(x))), y);
  }

  // Stores what f returned for the batch in y.
  py::object call(const py::object &arguments) {
    try {
      return f(*arguments);
    } catch (py::error_already_set &error) {
      if (first && error.matches(PyExc_TypeError)) explain_first_type_error(error, distances);
      throw;
    }
  }

  void take(py::object returned, std::span<double> y) {
    first = false;
    // Lists and arrays of other real types are converted; anything else is refused below.
    // One conversion to an array; float64 values pass on without a copy.
    const auto any = py::array::ensure(returned);
    if (any && any.dtype().kind() == 'c') refuse_complex(returned);
    const auto values = py::array_t<double, py::array::forcecast>::ensure(
        any ? static_cast<const py::object &>(any) : returned);
    if (!values || values.ndim() != 1 || static_cast<std::size_t>(values.shape(0)) != y.size()) {
      throw py::value_error(shape_error(returned, y.size()));
    }
    const auto view = values.unchecked<1>();
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = view(static_cast<py::ssize_t>(i));
  }
};

// A vectorised call whose f also takes the distances: f(x, xa, xb), three arrays.
struct DistanceBatchIntegrand {
  BatchIntegrand batch;

  void operator()(std::span<const double> x, std::span<const double> xa, std::span<const double> xb,
                  std::span<double> y) {
    batch.take(
        batch.call(py::make_tuple(read_only_copy(x), read_only_copy(xa), read_only_copy(xb))), y);
  }
};

// What f returned for one abscissa, as a float.
double point_value(const py::object &value) {
  if (PyFloat_Check(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
  if (is_complex(value)) refuse_complex(value);
  // Takes whatever float() takes, with float()'s TypeError for anything else.
  const double y = PyFloat_AsDouble(value.ptr());
  if (y == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return y;
}

// One call of f with one abscissa as a Python float (and its distances, when f takes them).
double call_point(py::handle f, double x) { return point_value(f(py::float_(x))); }
double call_point(py::handle f, double x, double xa, double xb) {
  return point_value(f(py::float_(x), py::float_(xa), py::float_(xb)));
}

// The oscillating factor: a kestrum_oscillation and its frequency.
struct Factor {
  std::int32_t oscillation = KESTRUM_OSCILLATION_NONE;
  double frequency = 0.0;
};

kestrum::options make_options(std::int32_t method, double epsabs, double epsrel,
                              std::int64_t rule_points, std::size_t interval_limit,
                              std::vector<double> breakpoints = {}, Factor factor = {}) {
  return {.method = method,
          .epsabs = epsabs,
          .epsrel = epsrel,
          .rule_points = rule_points,
          .interval_limit = interval_limit,
          .breakpoints = std::move(breakpoints),
          .oscillation = factor.oscillation,
          .frequency = factor.frequency};
}

// The C++ layer keeps the first exception of f (or of the check of what it returned), answers
// every later batch with NaN without calling f again, so that the method ends as soon as its
// rules allow, and rethrows the exception once kestrum_integrate has returned: pybind11 then
// raises the original Python exception, traceback included.
py::tuple integrate(py::handle f, double a, double b, std::int32_t method, double epsabs,
                    double epsrel, std::int64_t rule_points, std::size_t interval_limit,
                    bool vectorized, std::vector<double> breakpoints, bool distance,
                    std::int32_t oscillation, double frequency) {
  const kestrum::options options = make_options(method, epsabs, epsrel, rule_points, interval_limit,
                                                std::move(breakpoints), {oscillation, frequency});
  kestrum::result r;
  if (distance) {
    r = vectorized ? kestrum::integrate(DistanceBatchIntegrand{{f, true}}, a, b, options)
                   : kestrum::integrate(
                         [f](double x, double xa, double xb) { return call_point(f, x, xa, xb); },
                         a, b, options);
  } else {
    r = vectorized ? kestrum::integrate(BatchIntegrand{f}, a, b, options)
                   : kestrum::integrate([f](double x) { return call_point(f, x); }, a, b, options);
  }
  return py::make_tuple(r.value, r.abserr, static_cast<std::int32_t>(r.status), r.evaluations,
                        r.calls);
}

// A family's batch: f(x, [index,] [xa, xb,] *params), where each array parameter (a flat array
// over the family) is handed over as its values at each abscissa's integral, gathered here for
// float64 arrays and by NumPy's take for others, and the other parameters unchanged. index, when
// asked for, is the int64 array of the integrals of x (the package's point-by-point wrapper
// takes it).
py::array_t<std::int64_t> index_array(std::span<const std::uint64_t> index) {
  py::array_t<std::int64_t> copy(static_cast<py::ssize_t>(index.size()));
  std::copy(index.begin(), index.end(), copy.mutable_data());
  return copy;
}

struct FamilyBatch {
  BatchIntegrand batch;
  const std::vector<py::object> &params;
  const std::vector<bool> &arrays;
  bool with_index;

  void operator()(std::span<const double> x, std::span<const std::uint64_t> index,
                  std::span<double> y) {
    batch.take(batch.call(arguments(x, index, {}, {})), y);
  }
  void operator()(std::span<const double> x, std::span<const std::uint64_t> index,
                  std::span<const double> xa, std::span<const double> xb, std::span<double> y) {
    batch.take(batch.call(arguments(x, index, xa, xb)), y);
  }

  py::tuple arguments(std::span<const double> x, std::span<const std::uint64_t> index,
                      std::span<const double> xa, std::span<const double> xb) const {
    py::list list;
    list.append(read_only_copy(x));
    py::object indices;
    if (with_index) list.append(indices = index_array(index));
    if (xa.data() != nullptr) {
      list.append(read_only_copy(xa));
      list.append(read_only_copy(xb));
    }
    for (std::size_t p = 0; p < params.size(); ++p) {
      if (!arrays[p]) {
        list.append(params[p]);
      } else if (py::isinstance<py::array_t<double>>(params[p])) {
        const auto from = params[p].cast<py::array_t<double>>();
        py::array_t<double> gathered(static_cast<py::ssize_t>(index.size()));
        for (std::size_t i = 0; i < index.size(); ++i) {
          gathered.mutable_data()[i] = from.data()[index[i]];
        }
        list.append(gathered);
      } else {
        if (!indices) indices = index_array(index);
        list.append(params[p].attr("take")(indices));
      }
    }
    return py::tuple(list);
  }
};

// Two kinds of callable for integrate_many, by whether f takes the distances.
struct FamilyPlain {
  FamilyBatch &batch;
  void operator()(std::span<const double> x, std::span<const std::uint64_t> index,
                  std::span<double> y) {
    batch(x, index, y);
  }
};
struct FamilyDistances {
  FamilyBatch &batch;
  void operator()(std::span<const double> x, std::span<const std::uint64_t> index,
                  std::span<const double> xa, std::span<const double> xb, std::span<double> y) {
    batch(x, index, xa, xb, y);
  }
};

// One kestrum::integrate_many call over the flat limits a and b (method 3, without a work area),
// with the oscillating factor of every integral, of frequencies[k] (or frequency when it is empty):
// returns (values, errors, statuses, evaluations, calls), the first four arrays like a, or None
// for them when the family was refused as a whole (with the status in calls' place). params are
// f's extra arguments, arrays[p] telling which are flat arrays over the family (C-contiguous).
py::tuple integrate_family(py::handle f, py::array_t<double, py::array::c_style> a,
                           py::array_t<double, py::array::c_style> b,
                           const std::vector<py::object> &params, const std::vector<bool> &arrays,
                           bool with_index, double epsabs, double epsrel,
                           std::size_t interval_limit, bool distance, std::int32_t oscillation,
                           py::array_t<double, py::array::c_style> frequencies, double frequency,
                           std::uint64_t batch_size) {
  const auto k = static_cast<std::size_t>(a.size());
  if (static_cast<std::size_t>(b.size()) != k || params.size() != arrays.size() ||
      (frequencies.size() != 0 && static_cast<std::size_t>(frequencies.size()) != k)) {
    throw py::value_error("a, b and frequencies, or params and arrays, differ in size");
  }
  for (std::size_t p = 0; p < params.size(); ++p) {
    if (arrays[p] && static_cast<std::size_t>(py::len(params[p])) != k) {
      throw py::value_error("a parameter array differs in size from the limits");
    }
  }
  const kestrum::options options = make_options(KESTRUM_METHOD_AUTOMATIC, epsabs, epsrel, 0,
                                                interval_limit, {}, {oscillation, frequency});
  std::vector<kestrum::result> out(k);
  const std::span<const double> lower(a.data(), k), upper(b.data(), k);
  const std::span<const double> each(frequencies.data(),
                                     static_cast<std::size_t>(frequencies.size()));
  FamilyBatch batch{{f, distance}, params, arrays, with_index};
  const kestrum::family_report report =
      distance ? kestrum::integrate_many(FamilyDistances{batch}, lower, upper, out, options, each,
                                         batch_size)
               : kestrum::integrate_many(FamilyPlain{batch}, lower, upper, out, options, each,
                                         batch_size);
  if (report.status != KESTRUM_OK) {
    return py::make_tuple(py::none(), py::none(), py::none(), py::none(),
                          static_cast<std::int32_t>(report.status));
  }
  const auto n = static_cast<py::ssize_t>(k);
  py::array_t<double> values(n), errors(n);
  py::array_t<std::int32_t> statuses(n);
  py::array_t<std::int64_t> evaluations(n);
  for (std::size_t i = 0; i < k; ++i) {
    values.mutable_data()[i] = out[i].value;
    errors.mutable_data()[i] = out[i].abserr;
    statuses.mutable_data()[i] = static_cast<std::int32_t>(out[i].status);
    evaluations.mutable_data()[i] = static_cast<std::int64_t>(out[i].evaluations);
  }
  return py::make_tuple(values, errors, statuses, evaluations, report.calls);
}

std::optional<std::string> refusal(std::int32_t method, double a, double b, double epsabs,
                                   double epsrel, std::int64_t rule_points,
                                   std::size_t interval_limit) {
  const kestrum_options options = make_options(method, epsabs, epsrel, rule_points, interval_limit);
  const char *reason = kestrum_refusal(&options, a, b);
  if (reason == nullptr) return std::nullopt;
  return std::string(reason);
}

std::optional<std::string> problem_refusal(double a, double b,
                                           const std::vector<double> &breakpoints, bool distance,
                                           std::int32_t oscillation, double frequency) {
  kestrum_problem problem = kestrum_problem_for(
      [](void *, std::size_t, const double *, const double *, const double *, double *) {}, nullptr,
      a, b);
  problem.distances = distance ? 1 : 0;
  problem.breakpoint_count = breakpoints.size();
  problem.breakpoints = breakpoints.data();
  problem.oscillation = oscillation;
  problem.frequency = frequency;
  const char *reason = kestrum_problem_refusal(&problem);
  if (reason == nullptr) return std::nullopt;
  return std::string(reason);
}

py::tuple methods() {
  py::list list;
#define KESTRUM_PY_METHOD_(enumerator, value, name, summary) \
  list.append(py::make_tuple(#enumerator, value, name, summary));
  KESTRUM_METHOD_LIST(KESTRUM_PY_METHOD_)
#undef KESTRUM_PY_METHOD_
  return py::tuple(list);
}

py::tuple statuses() {
  py::list list;
#define KESTRUM_PY_STATUS_(name, value, meaning) list.append(py::make_tuple(#name, value, meaning));
  KESTRUM_STATUS_LIST(KESTRUM_PY_STATUS_)
#undef KESTRUM_PY_STATUS_
  return py::tuple(list);
}

}  // namespace

PYBIND11_MODULE(_kestrum, module) {
  module.doc() = "kestrum_integrate with a Python callable as its batch callback";
  module.def("integrate", &integrate, py::arg("f"), py::arg("a"), py::arg("b"), py::arg("method"),
             py::arg("epsabs"), py::arg("epsrel"), py::arg("rule_points"),
             py::arg("interval_limit"), py::arg("vectorized"), py::arg("breakpoints"),
             py::arg("distance"), py::arg("oscillation"), py::arg("frequency"),
             "integrate(f, a, b, method, epsabs, epsrel, rule_points, interval_limit, vectorized,"
             " breakpoints, distance, oscillation, frequency) -> (value, abserr, status,"
             " evaluations, calls)\n\n"
             "One call without a work area: of kestrum_integrate, or of kestrum_integrate_extended"
             " with breakpoints, distances or an oscillating factor (a kestrum_oscillation)."
             " Arguments are passed as given.");
  module.def("integrate_family", &integrate_family, py::arg("f"), py::arg("a"), py::arg("b"),
             py::arg("params"), py::arg("arrays"), py::arg("with_index"), py::arg("epsabs"),
             py::arg("epsrel"), py::arg("interval_limit"), py::arg("distance"),
             py::arg("oscillation"), py::arg("frequencies"), py::arg("frequency"),
             py::arg("batch_size"),
             "integrate_family(f, a, b, params, arrays, with_index, epsabs, epsrel, interval_limit,"
             " distance, oscillation, frequencies, frequency, batch_size) -> (values, errors,"
             " statuses, evaluations, calls)\n\n"
             "One kestrum_integrate_family call with method 3: f(x, [index,] [xa, xb,] *params)"
             " returns the values of a shared batch, each array parameter gathered at the"
             " abscissae's integrals; a family refused as a whole gives (None, None, None, None,"
             " status).");
  module.def("problem_refusal", &problem_refusal, py::arg("a"), py::arg("b"),
             py::arg("breakpoints"), py::arg("distance"), py::arg("oscillation"),
             py::arg("frequency"),
             "Why kestrum_integrate_extended refuses a problem with these limits, breakpoints,"
             " distances and oscillating factor (kestrum_problem_refusal), or None.");
  module.def("refusal", &refusal, py::arg("method"), py::arg("a"), py::arg("b"), py::arg("epsabs"),
             py::arg("epsrel"), py::arg("rule_points"), py::arg("interval_limit"),
             "Why kestrum_integrate refuses these arguments (kestrum_refusal), or None.");
  module.attr("version") = KESTRUM_VERSION_STRING;
  // (enumerator, value, name, summary) of every method and (name, value, meaning) of every
  // status, from the header's lists.
  module.attr("methods") = methods();
  module.attr("statuses") = statuses();
  module.attr("rule_points") = py::make_tuple(KESTRUM_RULE_POINTS);
  // The least batch limit of a family: the largest batch of one application or level.
  module.attr("largest_batch") = KESTRUM_AUTOMATIC_LARGEST_BATCH;
  module.attr("default_batch") = KESTRUM_FAMILY_DEFAULT_BATCH;
  // The least batch limit of a family with an oscillating factor.
  module.attr("factor_largest_batch") = KESTRUM_FACTOR_LARGEST_BATCH;
  // The oscillating factors by their Python names: kestrum_oscillation's members.
  module.attr("oscillations") =
      py::make_tuple(py::make_tuple("sin", static_cast<int>(KESTRUM_OSCILLATION_SIN)),
                     py::make_tuple("cos", static_cast<int>(KESTRUM_OSCILLATION_COS)));
}
