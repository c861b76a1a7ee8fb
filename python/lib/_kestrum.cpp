// kestrum._kestrum: kestrum_integrate, through the C++ layer, with a Python callable as its
// integrand, and the facts of kestrum.h that the package shows (version, methods, statuses and
// their texts, the rules of method 1, why arguments are refused). The package kestrum
// (kestrum/__init__.py) gives it its Python face: names, checks, results and warnings.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrum.hpp"

namespace py = pybind11;

namespace {

// The values f gives a batch of n abscissae: one row of n (f returned shape (n,)) or m rows (shape
// (m, n)), real or complex.
struct Shape {
  bool rows = false;
  std::size_t m = 1;
  bool complex = false;
  bool operator==(const Shape &) const = default;
};

// "float64 values of shape (m, n)" and the like.
std::string shape_text(const Shape &shape, std::size_t n) {
  const std::string points = std::to_string(n);
  return std::string(shape.complex ? "complex" : "real") + " values of shape " +
         (shape.rows ? "(" + std::to_string(shape.m) + ", " + points + ")" : "(" + points + ",)");
}

// What f returned, by its type and shape: "ndarray of shape (20,)", "float".
std::string returned_text(const py::handle returned) {
  std::string got = py::str(py::type::handle_of(returned).attr("__name__"));
  if (py::hasattr(returned, "shape")) {
    got += " of shape " + std::string(py::str(returned.attr("shape")));
  }
  return got;
}

// What f returned for a batch of n abscissae, when it is neither shape (n,) nor (m, n).
std::string shape_error(const py::handle returned, std::size_t n, bool rows_allowed) {
  const std::string points = std::to_string(n);
  return "f returned " + returned_text(returned) + " for a batch of " + points +
         " abscissae; with vectorized=True it must return " +
         (rows_allowed ? "shape (" + points + ",), one value for each abscissa, or (m, " + points +
                             "), m rows of them"
                       : points + " values, one for each abscissa") +
         " (pass vectorized=False for a function of one float)";
}

// Whether a value is a complex number or holds complex numbers.
bool is_complex(const py::handle value) {
  if (PyComplex_Check(value.ptr())) return true;
  if (!py::hasattr(value, "dtype")) return false;
  return py::str(value.attr("dtype").attr("kind")).cast<std::string>() == "c";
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

// What a call of f returned, or its exception.
py::object called(PyObject *returned) {
  if (returned == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(returned);
}

// A new array of n values of T, by NumPy alone: pybind11's constructors first build vectors of
// the shape and strides, which costs a short batch more than the array.
template <class T>
py::array_t<T> new_array(std::size_t n) {
  const auto &api = py::detail::npy_api::get();
  auto shape = static_cast<Py_intptr_t>(n);
  PyObject *array = api.PyArray_NewFromDescr_(api.PyArray_Type_, py::dtype::of<T>().release().ptr(),
                                              1, &shape, nullptr, nullptr, 0, nullptr);
  if (array == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::array_t<T>>(array);
}

// A new array holding a copy of values.
template <class T>
py::array_t<T> array_of(std::span<const T> values) {
  py::array_t<T> copy = new_array<T>(values.size());
  std::copy(values.begin(), values.end(), copy.mutable_data());
  return copy;
}

// A read-only copy of one of the library's arrays: the library's is valid only during the
// callback, and an array that f keeps must not outlive its data; writing to it would move
// nothing.
py::array_t<double> read_only_copy(std::span<const double> values) {
  py::array_t<double> copy = array_of(values);
  py::detail::array_proxy(copy.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return copy;
}

using real_array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using complex_array = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

// What f returned for a batch of n abscissae, as a C-ordered float64 or complex128 array, and its
// shape; refused (ValueError) when it is neither (n,) nor (m, n), or (m, n) where rows are not
// allowed.
std::pair<py::array, Shape> values_of(const py::object &returned, std::size_t n,
                                      bool rows_allowed) {
  // float64 and complex128 arrays in C order, what NumPy integrands return, pass as they are;
  // lists and arrays of other numeric types are converted; anything else is refused below.
  const bool ready = real_array::check_(returned) || complex_array::check_(returned);
  const auto any =
      ready ? py::reinterpret_borrow<py::array>(returned) : py::array::ensure(returned);
  Shape shape;
  shape.complex = any && any.dtype().kind() == 'c';
  const bool row = any && any.ndim() == 1 && static_cast<std::size_t>(any.shape(0)) == n;
  shape.rows = rows_allowed && any && any.ndim() == 2 && any.shape(0) >= 1 &&
               static_cast<std::size_t>(any.shape(1)) == n;
  if (!row && !shape.rows) throw py::value_error(shape_error(returned, n, rows_allowed));
  if (shape.rows) shape.m = static_cast<std::size_t>(any.shape(0));
  if (ready) return {any, shape};
  py::array values;
  if (shape.complex) {
    values = complex_array::ensure(any);
  } else {
    values = real_array::ensure(any);
  }
  if (!values) throw py::value_error(shape_error(returned, n, rows_allowed));
  return {values, shape};
}

// f as a vectorised callable: f itself, whether it takes the distances, and whether it has seen
// a batch yet.
struct BatchIntegrand {
  py::handle f;
  bool distances = false;
  bool first = true;

  // One call of f with the arguments of a batch.
  py::object call(const py::tuple &arguments) {
    try {
      return called(PyObject_Call(f.ptr(), arguments.ptr(), nullptr));
    } catch (py::error_already_set &error) {
      if (first && error.matches(PyExc_TypeError)) explain_first_type_error(error, distances);
      throw;
    }
  }
};

// The integrals of a batch's abscissae as an int64 array, what f and NumPy's take are given.
py::array_t<std::int64_t> index_array(std::span<const std::uint64_t> index) {
  py::array_t<std::int64_t> copy = new_array<std::int64_t>(index.size());
  std::copy(index.begin(), index.end(), copy.mutable_data());
  return copy;
}

// Which of f's parameters are gathered from a C-ordered float64 array, read through its data,
// checked once for the whole family: null for the others.
std::vector<const double *> gathered_from(const std::vector<py::object> &params,
                                          const std::vector<bool> &arrays) {
  std::vector<const double *> from(params.size(), nullptr);
  for (std::size_t p = 0; p < params.size(); ++p) {
    if (arrays[p] && py::isinstance<py::array_t<double, py::array::c_style>>(params[p])) {
      from[p] = py::reinterpret_borrow<py::array_t<double>>(params[p]).data();
    }
  }
  return from;
}

// values[index[i]] for every abscissa, as a new array.
py::array_t<double> gathered(const double *values, std::span<const std::uint64_t> index) {
  py::array_t<double> out = new_array<double>(index.size());
  double *at_index = out.mutable_data();  // checked once, not at every element
  for (std::size_t i = 0; i < index.size(); ++i) at_index[i] = values[index[i]];
  return out;
}

// A family's batch: f(x, [index,] [xa, xb,] *params), where each array parameter (a flat array
// over the family) is handed over as its values at each abscissa's integral, gathered here for
// float64 arrays and by NumPy's take for others, and the other parameters unchanged. index, when
// asked for, is the int64 array of the integrals of x (the package's point-by-point wrapper
// takes it).
struct FamilyArguments {
  const std::vector<py::object> &params;
  const std::vector<bool> &arrays;
  const std::vector<const double *> from;  // gathered_from(params, arrays)
  bool with_index;

  FamilyArguments(const std::vector<py::object> &params_, const std::vector<bool> &arrays_,
                  bool with_index_)
      : params(params_),
        arrays(arrays_),
        from(gathered_from(params_, arrays_)),
        with_index(with_index_) {}

  // The tuple of f's arguments, filled in place: no list to build and convert for each batch.
  py::tuple arguments(std::span<const double> x, std::span<const std::uint64_t> index,
                      std::span<const double> xa, std::span<const double> xb) const {
    const bool distances = xa.data() != nullptr;
    const std::size_t count = 1 + (with_index ? 1 : 0) + (distances ? 2 : 0) + params.size();
    py::tuple tuple(count);
    std::size_t at = 0;
    const auto put = [&](py::object value) {
      PyTuple_SET_ITEM(tuple.ptr(), static_cast<py::ssize_t>(at++), value.release().ptr());
    };
    put(read_only_copy(x));
    py::object indices;
    if (with_index) {
      indices = index_array(index);
      put(indices);
    }
    if (distances) {
      put(read_only_copy(xa));
      put(read_only_copy(xb));
    }
    for (std::size_t p = 0; p < params.size(); ++p) {
      if (from[p] != nullptr) {
        put(gathered(from[p], index));
      } else if (!arrays[p]) {
        put(params[p]);
      } else {
        if (!indices) indices = index_array(index);
        put(params[p].attr("take")(indices));
      }
    }
    return tuple;
  }
};

// What f returned for one abscissa with vectorized=False: a float, a complex or a sequence.
bool is_sequence(const py::handle value) {
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) return false;
  if (py::isinstance<py::array>(value)) return py::reinterpret_borrow<py::array>(value).ndim() > 0;
  return PySequence_Check(value.ptr()) != 0;
}

double real_value(const py::handle value) {
  if (PyFloat_Check(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
  // Takes whatever float() takes, with float()'s TypeError for anything else.
  const double y = PyFloat_AsDouble(value.ptr());
  if (y == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return y;
}

std::complex<double> complex_value(const py::handle value) {
  const Py_complex z = PyComplex_AsCComplex(value.ptr());
  if (z.real == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return {z.real, z.imag};
}

// The values of f at each abscissa of a batch, one Python call each, as the array a vectorised f
// would return: shape (n,) of floats or complex numbers, or (m, n) when f returns sequences of
// m numbers.
py::object point_values(py::handle f, std::span<const double> x, std::span<const double> xa,
                        std::span<const double> xb) {
  const std::size_t n = x.size();
  const std::size_t arity = xa.empty() ? 1 : 3;
  py::list values(n);
  bool complex = false;
  std::size_t sequences = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const py::float_ point[3] = {py::float_(x[i]), py::float_(arity == 3 ? xa[i] : 0.0),
                                 py::float_(arity == 3 ? xb[i] : 0.0)};
    PyObject *arguments[3] = {point[0].ptr(), point[1].ptr(), point[2].ptr()};
    py::object value = called(PyObject_Vectorcall(f.ptr(), arguments, arity, nullptr));
    if (!PyFloat_Check(value.ptr())) {
      if (is_sequence(value)) {
        ++sequences;
      } else {
        complex = complex || is_complex(value);
      }
    }
    PyList_SET_ITEM(values.ptr(), static_cast<py::ssize_t>(i), value.release().ptr());
  }
  const auto value_at = [&](std::size_t i) {
    return py::handle(PyList_GET_ITEM(values.ptr(), static_cast<py::ssize_t>(i)));
  };
  if (sequences == 0 && !complex) {
    py::array_t<double> out = new_array<double>(n);
    double *y = out.mutable_data();  // checked once, not at every element
    for (std::size_t i = 0; i < n; ++i) y[i] = real_value(value_at(i));
    return out;
  }
  if (sequences == 0) {
    py::array_t<std::complex<double>> out = new_array<std::complex<double>>(n);
    std::complex<double> *y = out.mutable_data();
    for (std::size_t i = 0; i < n; ++i) y[i] = complex_value(value_at(i));
    return out;
  }
  // m rows of n: every value a sequence of the first one's length.
  const auto at = [&](std::size_t i) {
    const std::string length =
        is_sequence(values[i]) ? " of length " + std::to_string(py::len(values[i])) : "";
    return returned_text(values[i]) + length + " at x = " + std::string(py::str(py::float_(x[i])));
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!is_sequence(values[i]) || py::len(values[i]) != py::len(values[0])) {
      throw py::value_error("with vectorized=False f returned " + at(0) + " but " + at(i) +
                            "; it must return a number at every abscissa, or a sequence of "
                            "one length m at every abscissa");
    }
  }
  return py::module_::import("numpy").attr("array")(values).attr("T");
}

// f and what its values look like, across the calls of the library that one integration takes:
// the first batch fixes the shape, and when it is not one real value per abscissa the library
// is called again for that shape, the first batch's values handed back instead of calling f again.
struct Source {
  BatchIntegrand batch;    // f, whether it takes the distances, its first-batch TypeError
  bool vectorized = true;  // f takes a whole batch, or one abscissa at a time
  const FamilyArguments *family = nullptr;  // a family's arguments of f after x, or none
  Shape shape{};                            // the shape in force
  bool open = true;                         // no batch yet: the first one fixes the shape
  bool restart = false;            // the first batch fixed another shape: start again with it
  std::vector<double> replay_x{};  // the abscissae of the batch that fixed the shape
  py::object replay{};             // and its values

  // What f returns for the batch (or its values from the call before).
  py::object returned(std::span<const double> x, std::span<const std::uint64_t> index,
                      std::span<const double> xa, std::span<const double> xb) {
    if (replay && std::equal(x.begin(), x.end(), replay_x.begin(), replay_x.end())) {
      return std::exchange(replay, py::object());
    }
    replay = py::object();
    if (!vectorized) return point_values(batch.f, x, xa, xb);
    py::object returned = batch.call(
        family != nullptr ? family->arguments(x, index, xa, xb)
        : xa.empty()      ? py::make_tuple(read_only_copy(x))
                     : py::make_tuple(read_only_copy(x), read_only_copy(xa), read_only_copy(xb)));
    batch.first = false;
    return returned;
  }

  // The library ends soon on NaN, without a call of f, and that call's result is not used.
  template <class Value>
  static void not_a_number(std::span<Value> y) {
    std::fill(y.begin(), y.end(), Value(std::numeric_limits<double>::quiet_NaN()));
  }

  // The batch's values in y, m rows of n real or complex values as the shape in force says.
  template <class Value>
  void fill(std::span<const double> x, std::span<const std::uint64_t> index,
            std::span<const double> xa, std::span<const double> xb, std::span<Value> y) {
    if (restart) return not_a_number(y);
    const std::size_t n = x.size();
    const py::object values_returned = returned(x, index, xa, xb);
    auto [values, got] = values_of(values_returned, n, true);
    if (got != shape && open) {
      // Started again with this shape; the values are handed back then. A flag rather than an
      // exception: unwinding through the library costs more than the rest of a short call.
      open = false;
      restart = true;
      shape = got;
      replay_x.assign(x.begin(), x.end());
      replay = values;
      return not_a_number(y);
    }
    open = false;
    // Real values where complex ones are expected are complex values whose imaginary parts are 0.
    if (got != shape && !got.complex && shape.complex && got.rows == shape.rows &&
        got.m == shape.m) {
      values = complex_array::ensure(values);
      got.complex = true;
    }
    if (got != shape) {
      throw py::value_error("f returned " + returned_text(values_returned) + " (" +
                            shape_text(got, n) + ") for a batch of " + std::to_string(n) +
                            " abscissae; its first batch fixed " + shape_text(shape, n) +
                            ", and every batch must return " + shape_text(shape, n));
    }
    std::copy_n(static_cast<const Value *>(values.data()), y.size(), y.data());
  }
};

// The callables of the C++ layer over a Source, with or without the distances, for real or
// complex values.
// (clang-format 14 takes the requires-clauses for other things and breaks them.)
// clang-format off
template <class Value, bool Distances>
struct Batch {
  Source &source;

  void operator()(std::span<const double> x, std::span<Value> y)
    requires(!Distances)
  {
    source.fill(x, {}, {}, {}, y);
  }
  void operator()(std::span<const double> x, std::span<const double> xa, std::span<const double> xb,
                  std::span<Value> y)
    requires(Distances)
  {
    source.fill(x, {}, xa, xb, y);
  }
};

// The same for a family: x with the index of each abscissa's integral.
template <class Value, bool Distances>
struct FamilyBatch {
  Source &source;

  void operator()(std::span<const double> x, std::span<const std::uint64_t> index,
                  std::span<Value> y)
    requires(!Distances)
  {
    source.fill(x, index, {}, {}, y);
  }
  void operator()(std::span<const double> x, std::span<const std::uint64_t> index,
                  std::span<const double> xa, std::span<const double> xb, std::span<Value> y)
    requires(Distances)
  {
    source.fill(x, index, xa, xb, y);
  }
};
// clang-format on

// The oscillating factor: a kestrum_oscillation and its frequency.
struct Factor {
  std::int32_t oscillation = KESTRUM_OSCILLATION_NONE;
  double frequency = 0.0;
};

kestrum::options make_options(std::int32_t method, double epsabs, double epsrel,
                              std::int64_t rule_points, std::size_t interval_limit,
                              std::vector<double> breakpoints = {}, Factor factor = {},
                              std::int32_t norm = KESTRUM_NORM_MAX) {
  return {.method = method,
          .epsabs = epsabs,
          .epsrel = epsrel,
          .rule_points = rule_points,
          .interval_limit = interval_limit,
          .breakpoints = std::move(breakpoints),
          .oscillation = factor.oscillation,
          .frequency = factor.frequency,
          .norm = norm};
}

// A result as (value, abserr, status, evaluations, calls, error_norm): floats for one real value
// per abscissa, a complex value for one complex value, arrays of m for m rows.
py::tuple outcome(const kestrum::result &r) {
  return py::make_tuple(r.value, r.abserr, static_cast<std::int32_t>(r.status), r.evaluations,
                        r.calls, r.abserr);
}

template <class Value>
py::tuple outcome(const kestrum::vector_result<std::vector<Value>, std::vector<double>> &r,
                  const Shape &shape) {
  py::object value, abserr;
  if (shape.rows) {
    value = array_of(std::span<const Value>(r.value));
    abserr = array_of(std::span<const double>(r.abserr));
  } else {
    value = py::cast(r.value[0]);
    abserr = py::float_(r.abserr[0]);
  }
  return py::make_tuple(value, abserr, static_cast<std::int32_t>(r.status), r.evaluations, r.calls,
                        r.error_norm);
}

// One library call for the shape in force.
template <bool Distances>
py::tuple run(Source &source, double a, double b, const kestrum::options &options) {
  const Shape shape = source.shape;
  if (shape == Shape{}) {
    return outcome(kestrum::integrate(Batch<double, Distances>{source}, a, b, options));
  }
  if (!shape.complex) {
    return outcome(
        kestrum::integrate(kestrum::components(shape.m, Batch<double, Distances>{source}), a, b,
                           options),
        shape);
  }
  return outcome(kestrum::integrate(
                     kestrum::components(shape.m, Batch<std::complex<double>, Distances>{source}),
                     a, b, options),
                 shape);
}

// The C++ layer keeps the first exception of f (or of the check of what it returned), answers
// every later batch with NaN without calling f again, so that the method ends as soon as its
// rules allow, and rethrows the exception once the library has returned: pybind11 then raises
// the original Python exception, traceback included. The first batch fixes the shape of the
// values; when it is not one real value per abscissa, the library starts again for that shape.
py::tuple integrate(py::handle f, double a, double b, std::int32_t method, double epsabs,
                    double epsrel, std::int64_t rule_points, std::size_t interval_limit,
                    bool vectorized, std::vector<double> breakpoints, bool distance,
                    std::int32_t oscillation, double frequency, std::int32_t norm) {
  const kestrum::options options =
      make_options(method, epsabs, epsrel, rule_points, interval_limit, std::move(breakpoints),
                   {oscillation, frequency}, norm);
  Source source{{f, distance}, vectorized};
  source.batch.first = vectorized;  // point by point, f's TypeError is its own
  for (;;) {
    py::tuple outcome =
        distance ? run<true>(source, a, b, options) : run<false>(source, a, b, options);
    if (!source.restart) return outcome;
    source.restart = false;
  }
}

// A family's outputs as arrays over its K integrals: values and abserr of shape (K,), or (K, m)
// for m rows, complex128 for complex values; error norms, statuses and evaluations of shape (K,).
struct FamilyArrays {
  py::array values, errors;
  py::array_t<double> norms;
  py::array_t<std::int32_t> statuses;
  py::array_t<std::int64_t> evaluations;

  template <class Value>
  FamilyArrays(std::size_t k, const Shape &shape, Value)
      : values(shape.rows ? py::array_t<Value>({k, shape.m}) : py::array_t<Value>(k)),
        errors(shape.rows ? py::array_t<double>({k, shape.m}) : py::array_t<double>(k)),
        norms(k),
        statuses(k),
        evaluations(k) {}

  // Integral i's result; r.error_norm where it has one, else its estimate.
  template <class Result>
  void take(std::size_t i, const Result &r) {
    using Values = decltype(r.value);
    if constexpr (requires { r.error_norm; }) {
      using Value = typename Values::value_type;
      std::copy(r.value.begin(), r.value.end(),
                static_cast<Value *>(values.mutable_data()) + i * r.value.size());
      std::copy(r.abserr.begin(), r.abserr.end(),
                static_cast<double *>(errors.mutable_data()) + i * r.abserr.size());
      norms.mutable_data()[i] = r.error_norm;
    } else {
      static_cast<Values *>(values.mutable_data())[i] = r.value;
      static_cast<double *>(errors.mutable_data())[i] = r.abserr;
      norms.mutable_data()[i] = r.abserr;
    }
    statuses.mutable_data()[i] = static_cast<std::int32_t>(r.status);
    evaluations.mutable_data()[i] = static_cast<std::int64_t>(r.evaluations);
  }
};

// The arguments of one integrate_many call, the same for every shape of values.
struct FamilyCall {
  std::span<const double> lower, upper, frequencies;
  kestrum::options options;
  std::uint64_t batch_size;
};

// One kestrum::integrate_many call for the callable f and results of kind Result; returns
// (values, errors, statuses, evaluations, calls, error_norms), or None for the arrays when the
// family was refused as a whole (with the status in calls' place).
template <class Result, class F>
py::tuple run_family(F &&f, const FamilyCall &call, const Shape &shape) {
  const std::size_t k = call.lower.size();
  std::vector<Result> out(k);
  const kestrum::family_report report =
      kestrum::integrate_many(std::forward<F>(f), call.lower, call.upper, std::span<Result>(out),
                              call.options, call.frequencies, call.batch_size);
  if (report.status != KESTRUM_OK) {
    return py::make_tuple(py::none(), py::none(), py::none(), py::none(),
                          static_cast<std::int32_t>(report.status), py::none());
  }
  using Value = std::conditional_t<std::is_same_v<Result, kestrum::complex_result> ||
                                       std::is_same_v<Result, kestrum::complex_components_result>,
                                   std::complex<double>, double>;
  FamilyArrays arrays(k, shape, Value{});
  for (std::size_t i = 0; i < k; ++i) arrays.take(i, out[i]);
  return py::make_tuple(arrays.values, arrays.errors, arrays.statuses, arrays.evaluations,
                        report.calls, arrays.norms);
}

// The family for the shape in force.
template <bool Distances>
py::tuple run_family(Source &source, const FamilyCall &call) {
  const Shape shape = source.shape;
  using Real = FamilyBatch<double, Distances>;
  using Complex = FamilyBatch<std::complex<double>, Distances>;
  if (!shape.rows) {
    return shape.complex ? run_family<kestrum::complex_result>(Complex{source}, call, shape)
                         : run_family<kestrum::result>(Real{source}, call, shape);
  }
  if (!shape.complex) {
    return run_family<kestrum::components_result>(kestrum::components(shape.m, Real{source}), call,
                                                  shape);
  }
  return run_family<kestrum::complex_components_result>(
      kestrum::components(shape.m, Complex{source}), call, shape);
}

// One family over the flat limits a and b (method 3, without a work area), with the oscillating
// factor of every integral, of frequencies[k] (or frequency when it is empty): returns (values,
// errors, statuses, evaluations, calls, error_norms), the arrays of K integrals, values and errors
// of shape (K, m) when f returns m rows, or None for them when the family was refused as a whole
// (with the status in calls' place). params are f's extra arguments, arrays[p] telling which are
// flat arrays over the family (C-contiguous). f's first batch fixes the shape of the values, as
// for one call: when it is not one real value per abscissa, the family starts again for it.
py::tuple integrate_family(py::handle f, py::array_t<double, py::array::c_style> a,
                           py::array_t<double, py::array::c_style> b,
                           const std::vector<py::object> &params, const std::vector<bool> &arrays,
                           bool with_index, double epsabs, double epsrel,
                           std::size_t interval_limit, bool distance, std::int32_t oscillation,
                           py::array_t<double, py::array::c_style> frequencies, double frequency,
                           std::uint64_t batch_size, std::int32_t norm) {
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
  const FamilyCall call{{a.data(), k},
                        {b.data(), k},
                        {frequencies.data(), static_cast<std::size_t>(frequencies.size())},
                        make_options(KESTRUM_METHOD_AUTOMATIC, epsabs, epsrel, 0, interval_limit,
                                     {}, {oscillation, frequency}, norm),
                        batch_size};
  const FamilyArguments family{params, arrays, with_index};
  Source source{{f, distance}};
  source.family = &family;
  for (;;) {
    py::tuple outcome = distance ? run_family<true>(source, call) : run_family<false>(source, call);
    if (!source.restart) return outcome;
    source.restart = false;
  }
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
  const kestrum::options options{
      .breakpoints = breakpoints, .oscillation = oscillation, .frequency = frequency};
  const char *reason = kestrum::problem_refusal(a, b, options, distance);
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
             py::arg("distance"), py::arg("oscillation"), py::arg("frequency"), py::arg("norm"),
             "integrate(f, a, b, method, epsabs, epsrel, rule_points, interval_limit, vectorized,"
             " breakpoints, distance, oscillation, frequency, norm) -> (value, abserr, status,"
             " evaluations, calls, error_norm)\n\n"
             "One integration without a work area: of kestrum_integrate, or of"
             " kestrum_integrate_extended with breakpoints, distances, an oscillating factor (a"
             " kestrum_oscillation) or values that are complex or of several components (m rows"
             " of the batch's length, norm a kestrum_norm), fixed by f's first batch. value and"
             " abserr are floats, value a complex for complex values, both arrays of m for m"
             " rows. Arguments are passed as given.");
  module.def("integrate_family", &integrate_family, py::arg("f"), py::arg("a"), py::arg("b"),
             py::arg("params"), py::arg("arrays"), py::arg("with_index"), py::arg("epsabs"),
             py::arg("epsrel"), py::arg("interval_limit"), py::arg("distance"),
             py::arg("oscillation"), py::arg("frequencies"), py::arg("frequency"),
             py::arg("batch_size"), py::arg("norm"),
             "integrate_family(f, a, b, params, arrays, with_index, epsabs, epsrel, interval_limit,"
             " distance, oscillation, frequencies, frequency, batch_size, norm) -> (values,"
             " errors, statuses, evaluations, calls, error_norms)\n\n"
             "One kestrum_integrate_family call with method 3: f(x, [index,] [xa, xb,] *params)"
             " returns the values of a shared batch, each array parameter gathered at the"
             " abscissae's integrals, of shape (n,) or (m, n), real or complex, fixed by its first"
             " batch (values and errors then of shape (K, m)); a family refused as a whole gives"
             " (None, None, None, None, status, None).");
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
  // The norms of several components by their Python names: kestrum_norm's members.
  module.attr("norms") =
      py::make_tuple(py::make_tuple("max", static_cast<int>(KESTRUM_NORM_MAX)),
                     py::make_tuple("l2", static_cast<int>(KESTRUM_NORM_L2)),
                     py::make_tuple("each", static_cast<int>(KESTRUM_NORM_EACH)));
  // The oscillating factors by their Python names: kestrum_oscillation's members.
  module.attr("oscillations") =
      py::make_tuple(py::make_tuple("sin", static_cast<int>(KESTRUM_OSCILLATION_SIN)),
                     py::make_tuple("cos", static_cast<int>(KESTRUM_OSCILLATION_COS)));
}
