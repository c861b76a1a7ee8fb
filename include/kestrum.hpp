/*
 * kestrum.hpp - the C++20 interface to kestrum_integrate, header-only.
 *
 *   const double inf = std::numeric_limits<double>::infinity();
 *   const kestrum::result r = kestrum::integrate([](double x) { return std::exp(-x * x); },
 *                                                -inf, inf);
 *   if (r.status == KESTRUM_OK) use(r.value, r.abserr);
 *
 * The integrand is any callable: one taking a double and returning a double (the header loops
 * over each batch), or a batch callable taking (std::span<const double> x, std::span<double> y)
 * that stores f(x[i]) in y[i]. A batch callable is preferred when a callable accepts both.
 *
 * Complex and vector values (kestrum_integrate_extended, method 3): a callable returning
 * std::complex<double> (or a batch one filling a std::span<std::complex<double>>) integrates to a
 * complex_result; one returning std::array<double, N> or std::array<std::complex<double>, N> to
 * an array_result or complex_array_result of N values and N estimates; kestrum::components(m, f)
 * takes m from the caller, f writing a point's m values into a span, void(double x,
 * std::span<double> y), or a batch's m rows of n values, y[k * n + i]. All components share the
 * abscissae; options.norm says how their error is measured (KESTRUM_NORM_MAX, _L2, _EACH).
 *
 *   const auto moments = kestrum::integrate(
 *       [](double x) { return std::array<double, 2>{std::exp(-x), x * std::exp(-x)}; }, 0, inf);
 *   // moments.value {1, 1}, moments.abserr per component, moments.error_norm
 *
 * Breakpoints and distances (kestrum_integrate_extended, method 3): options.breakpoints names
 * points inside the range where f has a kink, a jump or a singularity; each becomes an end of a
 * segment, never sampled. A callable taking (x, xa, xb), three doubles, or four spans (x, xa,
 * xb, y), also receives each abscissa's distances to the lower and upper end of its segment,
 * exact where they are small (kestrum.h): 1/sqrt(1 - x^2) on [-1, 1] is 1/sqrt(xa * xb).
 *
 * An oscillating factor (kestrum_integrate_extended, method 3): options.oscillation =
 * KESTRUM_OSCILLATION_SIN or _COS and options.frequency = w integrate f(x) sin(w x) or
 * f(x) cos(w x), the factor in x itself, with the callable returning f alone; on [a, inf) and
 * (-inf, b] by levels made for Fourier integrals (the real line as its halves at 0), on a finite
 * range by method 3 with the factor multiplied in. It multiplies every component of a callable
 * of several or complex values, on every range. Breakpoints or distances on an infinite range
 * are refused (KESTRUM_BAD_ARGUMENT); kestrum.h has the details.
 *
 *   const kestrum::result si = kestrum::integrate([](double x) { return 1 / x; }, 0, inf,
 *       {.oscillation = KESTRUM_OSCILLATION_SIN, .frequency = 1});  // pi / 2
 *
 * Exceptions: an exception thrown by the callable never passes through the C library. The first
 * one is stored; that batch and every later one are filled with NaN without calling the callable
 * again, and the exception is rethrown once the C call has returned. NaN ends every method
 * within a few batches (kestrum.h says how each one treats it), so the exception reaches the
 * caller quickly whatever interval_limit is. A workspace stays valid and reusable afterwards.
 *
 * A callable of any other kind (a std::vector returned, other arguments) is refused at compile
 * time by one static_assert that says what is accepted.
 *
 * Many integrals in one call (kestrum_integrate_family, method 3): integrate_many takes spans of
 * limits a and b and a callable of (x, index) that evaluates integral index[i] at x[i], as
 * void(std::span<const double> x, std::span<const std::uint64_t> index, std::span<double> y) or
 * double(double x, std::size_t k), and with the distances (x, index, xa, xb, y) or
 * double(double x, std::size_t k, double xa, double xb). Each integral's result is written to
 * out[k], as a separate call would give it; one callback call carries the batches of many.
 * Several or complex values as for one integral, with the index after x: a point returning
 * std::complex<double> or a std::array (out a span of complex_result, array_result<N>, ...), a
 * batch filling a std::span<std::complex<double>>, or kestrum::components(m, f) with f(x, k, y)
 * writing a point's m values or f(x, index, y) a batch's m rows (out of components_result).
 * With opts.oscillation every integral has the factor: of opts.frequency, or of frequencies[k]
 * from a span passed before the batch limit.
 *
 *   std::vector<kestrum::result> out(p.size());
 *   kestrum::integrate_many([&](double x, std::size_t k) { return std::exp(-p[k] * x * x); },
 *                           a, b, out);
 *
 * Threads: as for kestrum_integrate. Calls may run concurrently and may nest, as long as no
 * workspace is shared by two calls that run at the same time.
 *
 * Everything here is inline; the header adds no symbol to the library.
 */
#ifndef KESTRUM_HPP
#define KESTRUM_HPP

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
// kestrum.h alone serves C and older C++.
#error "kestrum.hpp needs C++20: compile with -std=c++20 or link the target kestrum::kestrum_cxx"
#else  // the rest is skipped before C++20, so that the #error stands alone

#include <algorithm>
#include <array>
#include <complex>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrum.h"

namespace kestrum {

// Options of one call: an aggregate, so designated initializers work, e.g.
// kestrum::options{.method = KESTRUM_METHOD_ADAPTIVE, .epsrel = 1e-8} or {.method = 1}. The
// defaults are the automatic method (any range, endpoint singularities, algebraic tails), a
// relative tolerance of 1e-10, rule_points 0 (which method 3 requires and method 1 reads as 21),
// 1000 intervals, no breakpoints, no oscillating factor and the norm max.
struct options {
  std::int32_t method = KESTRUM_METHOD_AUTOMATIC;  // a kestrum_method or its number
  double epsabs = 0.0;                             // absolute tolerance; <= 0 means none
  double epsrel = 1e-10;                           // relative tolerance
  std::int64_t rule_points = 0;       // method 1: 15, 21, 31, 41, 51 or 61; 0 selects 21
  std::size_t interval_limit = 1000;  // methods 1 to 3 without a workspace
  std::vector<double> breakpoints{};  // increasing, strictly inside the range; method 3 only
  std::int32_t oscillation = KESTRUM_OSCILLATION_NONE;  // a kestrum_oscillation factor of f
  double frequency = 0.0;  // of the oscillating factor: finite and > 0 with one; method 3 only
  std::int32_t norm = KESTRUM_NORM_MAX;  // a kestrum_norm: how several components' error is met

  constexpr operator kestrum_options() const noexcept {
    return {method, epsabs, epsrel, rule_points, interval_limit};
  }
};

namespace detail {

// The problem record for evaluate on [a, b] with the options' breakpoints, oscillating factor and
// norm; the callable's own fields (components, complex values, distances) are left to the caller.
inline kestrum_problem problem_for(kestrum_extended_evaluate evaluate, void *context, double a,
                                   double b, const options &opts) noexcept {
  kestrum_problem problem = kestrum_problem_for(evaluate, context, a, b);
  problem.norm = opts.norm;
  problem.breakpoint_count = opts.breakpoints.size();
  problem.breakpoints = opts.breakpoints.data();
  problem.oscillation = opts.oscillation;
  problem.frequency = opts.frequency;
  return problem;
}

}  // namespace detail

// Why kestrum_integrate_extended refuses the options' breakpoints, factor and norm on [a, b] for
// a callable of one real value, taking the distances or not (kestrum_problem_refusal); nullptr
// when they pass. The options' own rules are kestrum_refusal's.
inline const char *problem_refusal(double a, double b, const options &opts,
                                   bool distances = false) noexcept {
  kestrum_problem problem = detail::problem_for(
      [](void *, std::size_t, const double *, const double *, const double *, double *) {}, nullptr,
      a, b, opts);
  problem.distances = distances ? 1 : 0;
  return kestrum_problem_refusal(&problem);
}

// What one call reports for a callable of one value per abscissa: Value is double, or
// std::complex<double> for a complex callable (complex_result). value and abserr mean, under each
// status, what kestrum.h says of the returned integral and *abserr: the answer under KESTRUM_OK,
// the best available under KESTRUM_LIMIT_REACHED and KESTRUM_UNRELIABLE, and 0 under
// KESTRUM_FAILED, KESTRUM_BAD_ARGUMENT and KESTRUM_NO_MEMORY; KESTRUM_NOT_FINITE,
// KESTRUM_DIVERGENT and KESTRUM_OVERFLOW (method 3) are described there.
template <class Value>
struct basic_result {
  Value value{};        // the integral
  double abserr = 0.0;  // its error estimate (complex: a bound on the modulus of the error)
  kestrum_status status = KESTRUM_FAILED;
  std::size_t evaluations = 0;  // abscissae at which the callable computed values
  std::size_t calls = 0;        // batches handed to the callable
};
using result = basic_result<double>;
using complex_result = basic_result<std::complex<double>>;

// What one call reports for a callable of several components: value[k] and abserr[k] are
// component k's integral and estimate (as basic_result's), and error_norm the norm of the
// estimates that options.norm chose (max and each: the largest, l2: the Euclidean norm). The
// status is the one of the whole call.
template <class Values, class Errors>
struct vector_result {
  Values value{};   // value[k]: component k's integral
  Errors abserr{};  // abserr[k]: its error estimate
  kestrum_status status = KESTRUM_FAILED;
  std::size_t evaluations = 0;  // abscissae at which the callable computed values
  std::size_t calls = 0;        // batches handed to the callable
  double error_norm = 0.0;      // the norm of the estimates
};
// For a callable returning std::array<double, N> or std::array<std::complex<double>, N>.
template <std::size_t N>
using array_result = vector_result<std::array<double, N>, std::array<double, N>>;
template <std::size_t N>
using complex_array_result =
    vector_result<std::array<std::complex<double>, N>, std::array<double, N>>;
// For kestrum::components(m, f): m values and m estimates.
using components_result = vector_result<std::vector<double>, std::vector<double>>;
using complex_components_result =
    vector_result<std::vector<std::complex<double>>, std::vector<double>>;

// The enumerator's name, e.g. "KESTRUM_OK"; "unknown status" for any other value.
inline std::string_view status_name(kestrum_status status) noexcept {
  return kestrum_status_name(status);
}

// One line saying what the status means (kestrum_status_text, as a constant expression).
constexpr std::string_view status_description(kestrum_status status) noexcept {
  switch (status) {
#define KESTRUM_STATUS_CASE_(name, value, meaning) \
  case name:                                       \
    return meaning;
    KESTRUM_STATUS_LIST(KESTRUM_STATUS_CASE_)
#undef KESTRUM_STATUS_CASE_
  }
  return "not a status of this library";
}

// A reusable work area, so that repeated calls allocate nothing. It is sized in subintervals:
// a workspace of n subintervals gives a call exactly the room that interval_limit = n would,
// namely n subinterval records for method 1 and n pieces for method 3
// (KESTRUM_SUBINTERVAL_BYTES each) and 2n tree slots for method 2 (KESTRUM_SLOT_BYTES each), so it
// takes two slots per subinterval. When a call is given a workspace, its size takes the place of
// options.interval_limit, as a work area does in the C API.
// Several or complex values need more bytes per piece and a fixed part besides
// (kestrum_extended_work_size): such a call first grows the storage to what n pieces of its
// problem take, so later calls of that kind allocate nothing; reserve() grows it ahead.
// The storage is zero-filled when created and aligned for double; after a call it holds the
// method's final records as the C header describes them, starting at data().
class workspace {
 public:
  static constexpr std::size_t subinterval_bytes = KESTRUM_SUBINTERVAL_BYTES;  // methods 1, 3
  static constexpr std::size_t slot_bytes = KESTRUM_SLOT_BYTES;  // method 2: a node, a heap entry
  static constexpr std::size_t bytes_per_subinterval = 2 * slot_bytes;

  workspace() noexcept = default;

  // Throws std::length_error when the size cannot be represented, std::bad_alloc when the
  // storage cannot be had.
  explicit workspace(std::size_t subintervals) : subintervals_(subintervals) {
    if (subintervals == 0) return;
    if (subintervals > std::numeric_limits<std::size_t>::max() / bytes_per_subinterval) {
      throw std::length_error("kestrum::workspace: too many subintervals");
    }
    reserve(subintervals * bytes_per_subinterval);
  }

  std::size_t subintervals() const noexcept { return subintervals_; }
  // The bytes of the storage: 152 per subinterval, or more once a call or reserve() grew it.
  std::size_t size_bytes() const noexcept { return bytes_; }
  void *data() noexcept { return storage_.get(); }
  const void *data() const noexcept { return storage_.get(); }

  // Grows the storage to at least `bytes` (fresh, zero-filled; the records held are dropped),
  // e.g. kestrum_extended_work_size_of(m, complex, subintervals()); throws std::bad_alloc.
  void reserve(std::size_t bytes) {
    if (bytes <= bytes_) return;
    // calloc zero-fills lazily, so a large workspace costs only the pages a call touches.
    void *fresh = std::calloc(1, bytes);
    if (fresh == nullptr) throw std::bad_alloc();
    storage_.reset(static_cast<double *>(fresh));
    bytes_ = bytes;
  }

  // The bytes a call with this method is given: n records for methods 1 and 3, 2n slots
  // otherwise.
  std::size_t bytes_for(std::int32_t method) const noexcept {
    const bool records = method == KESTRUM_METHOD_ADAPTIVE || method == KESTRUM_METHOD_AUTOMATIC;
    return records ? subintervals_ * subinterval_bytes : 2 * subintervals_ * slot_bytes;
  }

  // The bytes that n pieces of the problem take (kestrum_extended_work_size for
  // interval_limit = n); 0 when that size overflows.
  std::size_t bytes_for(const kestrum_problem &problem, kestrum_options options) const noexcept {
    if (problem.components == 1 && problem.complex_values == 0) return bytes_for(options.method);
    options.interval_limit = subintervals_;
    return kestrum_extended_work_size(&problem, &options);
  }

 private:
  struct release {
    void operator()(double *p) const noexcept { std::free(p); }
  };
  std::unique_ptr<double[], release> storage_;
  std::size_t subintervals_ = 0;
  std::size_t bytes_ = 0;
};

// The callables. Each abscissa has one value (double or std::complex<double>), a fixed number N
// of them (a std::array), or m of them, m given at run time by kestrum::components. Several
// values of a batch are laid out component by component: m rows of n values, component k of
// abscissa i at y[k * n + i] (kestrum.h's layout, std::complex<double> being two doubles).

namespace detail {

// What a point callable's return type R gives for one abscissa: its value type (double or
// std::complex<double>), how many, and whether it is a std::array; count 0: R is no value.
// (clang-format 14 takes requires-clauses and a concept's > for other things and breaks them.)
// clang-format off
template <class R>
struct point_values {
  using value = void;
  static constexpr std::size_t count = 0;
  static constexpr bool array = false;
};
template <class R>
  requires std::convertible_to<R, double>
struct point_values<R> {
  using value = double;
  static constexpr std::size_t count = 1;
  static constexpr bool array = false;
};
template <class R>
  requires(!std::convertible_to<R, double> && std::convertible_to<R, std::complex<double>>)
struct point_values<R> {
  using value = std::complex<double>;
  static constexpr std::size_t count = 1;
  static constexpr bool array = false;
};
template <class V, std::size_t N>
  requires(std::same_as<V, double> || std::same_as<V, std::complex<double>>)
struct point_values<std::array<V, N>> {
  using value = V;
  static constexpr std::size_t count = N;
  static constexpr bool array = true;
};

template <class F, class... Args>
using returned_values = point_values<std::remove_cvref_t<std::invoke_result_t<F &, Args...>>>;

// F called with Args returns one or more values.
template <class F, class... Args>
concept returns_values = std::invocable<F &, Args...> && returned_values<F, Args...>::count > 0;
// clang-format on

// The arguments that come first: x alone for one integral, x and the index of its integral for
// a family (Indexed), as spans for a batch and as numbers for a point; then the rest.
template <bool Indexed>
struct lead {
  template <class F, class... Rest>
  static constexpr bool batch = std::invocable<F &, std::span<const double>, Rest...>;
  template <class F, class... Rest>
  static constexpr bool point = std::invocable<F &, double, Rest...>;
  template <class F, class... Rest>
  static constexpr bool point_values = returns_values<F, double, Rest...>;
  template <class F, class... Rest>
  using returned = returned_values<F, double, Rest...>;
};
template <>
struct lead<true> {
  template <class F, class... Rest>
  static constexpr bool batch =
      std::invocable<F &, std::span<const double>, std::span<const std::uint64_t>, Rest...>;
  template <class F, class... Rest>
  static constexpr bool point = std::invocable<F &, double, std::size_t, Rest...>;
  template <class F, class... Rest>
  static constexpr bool point_values = returns_values<F, double, std::size_t, Rest...>;
  template <class F, class... Rest>
  using returned = returned_values<F, double, std::size_t, Rest...>;
};

// F fills y (a span of double or std::complex<double>) from a batch x, with or without the
// distances xa and xb.
template <class F, class Y, bool Indexed = false>
concept batch_with = lead<Indexed>::template batch<F, Y>;
template <class F, class Y, bool Indexed = false>
concept distance_batch_with =
    lead<Indexed>::template batch<F, std::span<const double>, std::span<const double>, Y>;

using real_values = std::span<double>;
using complex_values = std::span<std::complex<double>>;

}  // namespace detail

// A callable that evaluates a whole batch at once: y[i] = f(x[i]), y a std::span<double> or a
// std::span<std::complex<double>>.
template <class F>
concept batch_integrand =
    detail::batch_with<F, detail::real_values> || detail::batch_with<F, detail::complex_values>;

// A batch callable that also takes the distances xa and xb of each abscissa.
template <class F>
concept distance_batch_integrand = detail::distance_batch_with<F, detail::real_values> ||
    detail::distance_batch_with<F, detail::complex_values>;

// A callable that evaluates one point, returning a double, a std::complex<double>, or a
// std::array of either.
template <class F>
concept point_integrand = detail::returns_values<F, double>;

// A callable that evaluates one point from x and its distances xa and xb.
template <class F>
concept distance_point_integrand = detail::returns_values<F, double, double, double>;

// f with m values per abscissa, m given at run time (kestrum::components(m, f)).
template <class F>
struct components_integrand {
  std::size_t m;  // values per abscissa
  F f;            // the callable (a reference to it when it was passed as an lvalue)
};

// f with m values per abscissa, each point's or each batch's written into a span: f(x, y) with y
// of m values for a point x, or of m rows of x.size() values for a batch (y[k * n + i]); the
// distances come before y as for the other callables. y holds double or std::complex<double>.
//   kestrum::integrate(kestrum::components(3, [](double x, std::span<double> y) {
//     y[0] = 1; y[1] = x; y[2] = x * x; }), 0, 1);  // value {1, 1/2, 1/3}
template <class F>
components_integrand<F> components(std::size_t m, F &&f) {
  return {m, std::forward<F>(f)};
}

namespace detail {

template <class F>
inline constexpr bool is_components = false;
template <class F>
inline constexpr bool is_components<components_integrand<F>> = true;

// The forms of a components callable G: a batch, or a point with y of m values.
template <class G, class Y, bool Indexed = false>
concept components_with = batch_with<G, Y, Indexed> || distance_batch_with<G, Y, Indexed> ||
                          lead<Indexed>::template point<G, Y> ||
                          lead<Indexed>::template point<G, double, double, Y>;

template <class F, bool Indexed = false>
concept components_callable = is_components<std::remove_cvref_t<F>> &&(
    components_with<decltype(std::declval<std::remove_cvref_t<F> &>().f), real_values, Indexed> ||
    components_with<decltype(std::declval<std::remove_cvref_t<F> &>().f), complex_values, Indexed>);

}  // namespace detail

// Whether the callable takes the distances (kestrum_integrate_extended hands them over).
template <class F>
concept distance_integrand = distance_batch_integrand<F> || distance_point_integrand<F>;

template <class F>
concept integrand = batch_integrand<F> || point_integrand<F> || distance_integrand<F> ||
    detail::components_callable<F>;

namespace detail {

// How a callable is called and what it gives, from the first form it fits in this order: batch
// before point, with the distances before without, double before std::complex<double>.
struct form {
  bool distances = false;  // it takes xa and xb
  bool batch = false;      // one call per batch; else one per abscissa
  bool complex = false;    // its values are std::complex<double>
  bool array = false;      // a point returns a std::array of count values
  std::size_t count = 1;   // values per abscissa; 0: a components callable's m
};

template <class G, bool Indexed>
consteval form components_form() {
  using at = lead<Indexed>;
  if constexpr (distance_batch_with<G, real_values, Indexed>) return {true, true, false, false, 0};
  if constexpr (distance_batch_with<G, complex_values, Indexed>)
    return {true, true, true, false, 0};
  if constexpr (at::template point<G, double, double, real_values>) {
    return {true, false, false, false, 0};
  }
  if constexpr (at::template point<G, double, double, complex_values>) {
    return {true, false, true, false, 0};
  }
  if constexpr (batch_with<G, real_values, Indexed>) return {false, true, false, false, 0};
  if constexpr (batch_with<G, complex_values, Indexed>) return {false, true, true, false, 0};
  if constexpr (at::template point<G, real_values>) return {false, false, false, false, 0};
  return {false, false, true, false, 0};
}

template <class P>
consteval form point_form(bool distances) {
  return {distances, false, std::same_as<typename P::value, std::complex<double>>, P::array,
          P::count};
}

// The form of a callable of one integral, or of a family's (Indexed: it also takes the index).
template <class F, bool Indexed = false>
consteval form form_of() {
  using at = lead<Indexed>;
  if constexpr (is_components<std::remove_cvref_t<F>>) {
    return components_form<decltype(std::declval<std::remove_cvref_t<F> &>().f), Indexed>();
  } else if constexpr (distance_batch_with<F, real_values, Indexed>) {
    return {true, true, false, false, 1};
  } else if constexpr (distance_batch_with<F, complex_values, Indexed>) {
    return {true, true, true, false, 1};
  } else if constexpr (at::template point_values<F, double, double>) {
    return point_form<typename at::template returned<F, double, double>>(true);
  } else if constexpr (batch_with<F, real_values, Indexed>) {
    return {false, true, false, false, 1};
  } else if constexpr (batch_with<F, complex_values, Indexed>) {
    return {false, true, true, false, 1};
  } else {
    return point_form<typename at::template returned<F>>(false);
  }
}

// The value type of a form's components and the result it integrates to.
template <form Form>
using value_type = std::conditional_t<Form.complex, std::complex<double>, double>;

// clang-format off
template <form Form>
struct result_of {
  using type = basic_result<value_type<Form>>;
};
template <form Form>
  requires(Form.array)
struct result_of<Form> {
  using type =
      vector_result<std::array<value_type<Form>, Form.count>, std::array<double, Form.count>>;
};
template <form Form>
  requires(Form.count == 0)
struct result_of<Form> {
  using type = vector_result<std::vector<value_type<Form>>, std::vector<double>>;
};
// clang-format on
template <class F, bool Indexed = false>
using result_for = typename result_of<form_of<F, Indexed>()>::type;

// The doubles of a result's values or estimates, as the C call writes them.
inline double *doubles(double &value) noexcept { return &value; }
inline double *doubles(std::complex<double> &value) noexcept {
  return reinterpret_cast<double *>(&value);  // a complex is an array of two doubles
}
template <class Values>
double *doubles(Values &values) noexcept {
  return doubles(*values.data());
}

// What a C callback does with a callable's exceptions, since nothing may leave it: the first is
// kept, and every batch after it is answered with NaN without calling the callable.
struct first_exception {
  std::exception_ptr error{};

  // Fills y, n doubles, by fill() unless an exception is kept or fill() throws one.
  template <class Fill>
  void guard(std::size_t n, double *y, Fill &&fill) noexcept {
    if (!error) {
      try {
        fill();
        return;
      } catch (...) {
        error = std::current_exception();
      }
    }
    std::fill_n(y, n, std::numeric_limits<double>::quiet_NaN());
  }
  // Once the C call has returned.
  void rethrow() const {
    if (error) std::rethrow_exception(error);
  }
};

// Adapts a C++ callable to the C callback (Indexed: a family's), its exceptions kept as
// first_exception says.
template <class F, bool Indexed = false>
struct trampoline {
  static constexpr form shape = form_of<F, Indexed>();
  using value = value_type<shape>;

  F &f;
  std::size_t m = 1;         // values per abscissa
  value *scratch = nullptr;  // m values of a components callable's point
  first_exception kept{};
  std::size_t evaluations = 0;
  std::size_t calls = 0;

  static void evaluate(void *context, std::size_t n, const double *x, double *y) noexcept {
    evaluate_extended(context, n, x, nullptr, nullptr, y);
  }

  // The extended callback: xa and xb are null unless the callable takes them.
  static void evaluate_extended(void *context, std::size_t n, const double *x, const double *xa,
                                const double *xb, double *y) noexcept {
    evaluate_family(context, n, x, nullptr, xa, xb, y);
  }

  // A family's callback: index[i] is the integral of x[i] (null for one integral).
  static void evaluate_family(void *context, std::size_t n, const double *x,
                              const std::uint64_t *index, const double *xa, const double *xb,
                              double *y) noexcept {
    auto &self = *static_cast<trampoline *>(context);
    if (!self.kept.error) {
      ++self.calls;
      self.evaluations += n;
    }
    const std::size_t doubles_per_value = shape.complex ? 2 : 1;
    self.kept.guard(n * self.m * doubles_per_value, y,
                    [&] { self.call(n, x, index, xa, xb, reinterpret_cast<value *>(y)); });
  }

  // The callable itself: f, or the one inside kestrum::components.
  auto &callable() noexcept {
    if constexpr (shape.count == 0) {
      return f.f;
    } else {
      return f;
    }
  }

  // g(x, [k,] rest...): the index only for a family.
  template <class G, class X, class K, class... Rest>
  static decltype(auto) at(G &g, X x, K k, Rest &&...rest) {
    if constexpr (Indexed) {
      return std::invoke(g, x, k, std::forward<Rest>(rest)...);
    } else {
      return std::invoke(g, x, std::forward<Rest>(rest)...);
    }
  }

  // y holds m rows of n values.
  void call(std::size_t n, const double *x, const std::uint64_t *index, const double *xa,
            const double *xb, value *y) {
    auto &g = callable();
    const std::span<const double> xs(x, n), xas(xa, xa ? n : 0), xbs(xb, xb ? n : 0);
    const std::span<const std::uint64_t> ks(index, index ? n : 0);
    const std::span<value> ys(y, n * m);
    if constexpr (shape.batch && shape.distances) {
      at(g, xs, ks, xas, xbs, ys);
    } else if constexpr (shape.batch) {
      at(g, xs, ks, ys);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(index ? index[i] : 0);
        store(n, i, point(g, x[i], k, xa, xb, i), y);
      }
    }
  }

  // One point's values: f's return, or the scratch that a components callable filled.
  template <class G>
  decltype(auto) point(G &g, double x, std::size_t k, const double *xa, const double *xb,
                       std::size_t i) {
    if constexpr (shape.count == 0) {
      const std::span<value> row(scratch, m);
      if constexpr (shape.distances) {
        at(g, x, k, xa[i], xb[i], row);
      } else {
        at(g, x, k, row);
      }
      return row;
    } else if constexpr (shape.distances) {
      return at(g, x, k, xa[i], xb[i]);
    } else {
      return at(g, x, k);
    }
  }

  template <class Values>
  void store(std::size_t n, std::size_t i, const Values &values, value *y) const {
    if constexpr (shape.array || shape.count == 0) {
      for (std::size_t k = 0; k < m; ++k) y[k * n + i] = static_cast<value>(values[k]);
    } else {
      y[i] = static_cast<value>(values);
    }
  }
};

// The work area of a call: a workspace's storage (non-null even when it is empty), or none.
struct area {
  workspace *ws = nullptr;
  void *data = nullptr;

  // The bytes of one real value per abscissa: what the method takes from the workspace.
  std::size_t bytes(std::int32_t method) const noexcept {
    return ws == nullptr ? 0 : ws->bytes_for(method);
  }

  // Grows the workspace to the room that ws->subintervals() pieces of the problem take and
  // returns the bytes the call is given. A workspace that cannot grow leaves the call to
  // allocate an area of its own, as a call without one does (KESTRUM_NO_MEMORY if that fails).
  std::size_t fit(const kestrum_problem &problem, const kestrum_options &options) noexcept {
    if (ws == nullptr) return 0;
    const std::size_t room = ws->bytes_for(problem, options);
    if (room == 0) return ws->size_bytes();
    if (ws->subintervals() == 0) return std::min(room, ws->size_bytes());
    try {
      ws->reserve(room);
    } catch (const std::bad_alloc &) {
      data = nullptr;
      return 0;
    }
    data = ws->data();
    return room;
  }
};

// Through kestrum_integrate_extended: the callable takes distances, has several or complex
// values, or there are breakpoints or an oscillating factor.
template <class F>
result_for<F> run_extended(F &f, double a, double b, const options &opts, area work) {
  constexpr form shape = trampoline<F>::shape;
  result_for<F> r{};
  trampoline<F> adapter{f};
  if constexpr (shape.count == 0) {
    adapter.m = f.m;
    r.value.resize(f.m);
    r.abserr.resize(f.m);
    // The library writes the values only as it returns: until then they are the scratch.
    adapter.scratch = r.value.data();
  } else {
    adapter.m = shape.count;
  }
  kestrum_problem problem = problem_for(&trampoline<F>::evaluate_extended, &adapter, a, b, opts);
  problem.components = adapter.m;
  problem.complex_values = shape.complex ? 1 : 0;
  problem.distances = shape.distances ? 1 : 0;
  const kestrum_options c_options = opts;
  const std::size_t work_size = work.fit(problem, c_options);
  kestrum_report report{};
  report.size = sizeof report;
  // A components call of m = 0 is refused before anything is written.
  double none = 0.0;
  double *values = adapter.m == 0 ? &none : doubles(r.value);
  double *errors = adapter.m == 0 ? &none : doubles(r.abserr);
  const std::int32_t status = kestrum_integrate_extended(&problem, &c_options, values, errors,
                                                         &report, work_size, work.data);
  adapter.kept.rethrow();
  r.status = static_cast<kestrum_status>(status);
  r.evaluations = adapter.evaluations;
  r.calls = adapter.calls;
  if constexpr (shape.array || shape.count == 0) r.error_norm = report.error_norm;
  return r;
}

template <class F>
result_for<F> run(F &f, double a, double b, const options &opts, area work) {
  constexpr form shape = form_of<F>();
  if constexpr (shape.distances || shape.complex || shape.count != 1 || shape.array) {
    return run_extended(f, a, b, opts, work);
  } else {
    if (!opts.breakpoints.empty() || opts.oscillation != KESTRUM_OSCILLATION_NONE) {
      return run_extended(f, a, b, opts, work);
    }
    trampoline<F> adapter{f};
    const kestrum_integrand c_integrand{&trampoline<F>::evaluate, &adapter};
    const kestrum_options c_options = opts;
    std::int32_t status = KESTRUM_FAILED;
    double abserr = 0.0;
    const double value = kestrum_integrate(&c_integrand, a, b, &c_options, &status, &abserr,
                                           work.bytes(opts.method), work.data);
    adapter.kept.rethrow();
    return {value, abserr, static_cast<kestrum_status>(status), adapter.evaluations, adapter.calls};
  }
}

// The concept as a plain value, so that a failed static_assert shows its message alone.
template <class F>
inline constexpr bool is_integrand = integrand<F>;

// What a call of a callable of the wrong kind returns, so that only the static_assert speaks.
// clang-format off
template <class F>
struct checked_result {
  using type = result;
};
template <class F>
  requires integrand<F>
struct checked_result<F> {
  using type = result_for<F>;
};
// clang-format on

// Runs the call in the workspace, or in an area of the method's own when there is none. A
// callable of the wrong kind stops compilation here with one message.
template <class F>
typename checked_result<F>::type checked_run(F &f, double a, double b, const options &opts,
                                             workspace *ws) {
  static_assert(is_integrand<F>,
                "kestrum::integrate: the integrand must be callable as R(double x) or "
                "R(double x, double xa, double xb) with R double, std::complex<double> or a "
                "std::array of either, or as void(x, y) or void(x, xa, xb, y) with "
                "std::span<const double> x, xa, xb and y a std::span<double> or "
                "std::span<std::complex<double>>; kestrum::components(m, f) takes those forms "
                "with y holding m values per abscissa, and void(double x, y) for a point; other "
                "argument lists are not accepted");
  if constexpr (integrand<F>) {
    if (ws == nullptr) return run(f, a, b, opts, {});
    // An empty workspace still passes a non-null area, so the library refuses it instead of
    // allocating one of its own.
    double none = 0.0;
    void *work = ws->data() != nullptr ? ws->data() : &none;
    return run(f, a, b, opts, {ws, work});
  } else {
    return {};
  }
}

}  // namespace detail

// Integrates f from a to b; the method allocates its own work area for the call. The result is
// a kestrum::result for a callable of real values, a complex_result for complex ones, an
// array_result or complex_array_result for a std::array of N, and a components_result or
// complex_components_result for kestrum::components(m, f).
template <class F>
auto integrate(F &&f, double a, double b, const options &opts = {}) {
  return detail::checked_run<F>(f, a, b, opts, nullptr);
}

// Integrates f from a to b in the workspace, which then holds the method's final records. An
// empty workspace is refused with KESTRUM_BAD_ARGUMENT by methods 1 to 3.
template <class F>
auto integrate(F &&f, double a, double b, const options &opts, workspace &ws) {
  return detail::checked_run<F>(f, a, b, opts, &ws);
}

// The same with the default options.
template <class F>
auto integrate(F &&f, double a, double b, workspace &ws) {
  return detail::checked_run<F>(f, a, b, options{}, &ws);
}

// A callable that evaluates a family's batch: y[i] = f(x[i], index[i]), y a std::span<double> or
// a std::span<std::complex<double>>.
template <class F>
concept family_batch_integrand = detail::batch_with<F, detail::real_values, true> ||
    detail::batch_with<F, detail::complex_values, true>;

// The same with the distances: (x, index, xa, xb, y).
template <class F>
concept family_distance_batch_integrand =
    detail::distance_batch_with<F, detail::real_values, true> ||
    detail::distance_batch_with<F, detail::complex_values, true>;

// A callable that evaluates integral k at one point, returning a double, a std::complex<double>,
// or a std::array of either.
template <class F>
concept family_point_integrand = detail::returns_values<F, double, std::size_t>;

// The same from x, k and the distances xa and xb.
template <class F>
concept family_distance_point_integrand =
    detail::returns_values<F, double, std::size_t, double, double>;

template <class F>
concept family_integrand =
    family_batch_integrand<F> || family_distance_batch_integrand<F> || family_point_integrand<F> ||
    family_distance_point_integrand<F> || detail::components_callable<F, true>;

// What integrate_many reports besides each integral's result.
struct family_report {
  kestrum_status status = KESTRUM_FAILED;  // KESTRUM_OK when every integral ran (see out[k])
  std::size_t calls = 0;                   // callback calls of the whole family
};

namespace detail {

template <class F>
inline constexpr bool is_family_integrand = family_integrand<F>;

// The result of one integral of a family, as for one integral of the callable without the index;
// a kestrum::result for a callable of the wrong kind, so that only the static_assert speaks.
// clang-format off
template <class F>
struct family_result {
  using type = result;
};
template <class F>
  requires family_integrand<F>
struct family_result<F> {
  using type = result_for<F, true>;
};
// clang-format on

// Integral k's result from the family's outputs: m values (2m doubles when complex) and m
// estimates, integral-major, its norm, status and evaluations.
template <form Shape, class Result>
void take_result(Result &r, std::size_t m, std::size_t k, const double *values,
                 const double *errors, double error_norm, std::int32_t status,
                 std::uint64_t evaluations) {
  if constexpr (Shape.count == 0) {
    r.value.resize(m);
    r.abserr.resize(m);
  }
  const std::size_t per_value = Shape.complex ? 2 : 1;
  std::copy_n(values + k * m * per_value, m * per_value, doubles(r.value));
  std::copy_n(errors + k * m, m, doubles(r.abserr));
  if constexpr (requires { r.error_norm; }) r.error_norm = error_norm;
  r.status = static_cast<kestrum_status>(status);
  r.evaluations = static_cast<std::size_t>(evaluations);
  r.calls = 0;
}

}  // namespace detail

// Integrates the family of a.size() integrals, integral k from a[k] to b[k], with method 3 and
// the options' tolerances, interval_limit, norm and oscillating factor (breakpoints are refused:
// KESTRUM_BAD_ARGUMENT); out[k] receives integral k's result as a separate call of the callable
// without the index would give it: a kestrum::result, a complex_result for complex values, an
// array_result or complex_array_result for a std::array of N, a components_result or
// complex_components_result for kestrum::components(m, f) (calls is 0: the calls are shared, and
// the report counts them). With opts.oscillation, every integral has the factor, of frequency
// opts.frequency, or frequencies[k] when frequencies is not empty. batch_limit caps the abscissae
// per callback call (0: KESTRUM_FAMILY_DEFAULT_BATCH; else at least
// KESTRUM_AUTOMATIC_LARGEST_BATCH, with a factor KESTRUM_FACTOR_LARGEST_BATCH). Throws
// std::invalid_argument when a, b, out and a non-empty frequencies differ in size, and rethrows
// the callable's first exception once the family has ended. Its buffers for the outputs are this
// function's allocations, with the library's one work area.
template <class F>
family_report integrate_many(F &&f, std::span<const double> a, std::span<const double> b,
                             std::span<typename detail::family_result<F>::type> out,
                             const options &opts, std::span<const double> frequencies,
                             std::uint64_t batch_limit = 0) {
  static_assert(detail::is_family_integrand<F>,
                "kestrum::integrate_many: the integrand must be callable as "
                "R(double x, std::size_t k) or R(double x, std::size_t k, double xa, double xb) "
                "with R double, std::complex<double> or a std::array of either, or as "
                "void(x, index, y) or void(x, index, xa, xb, y) with std::span<const double> x, "
                "xa, xb, std::span<const std::uint64_t> index and y a std::span<double> or "
                "std::span<std::complex<double>>; kestrum::components(m, f) takes those forms "
                "with y holding m values per abscissa, and void(double x, std::size_t k, y) for "
                "a point");
  if (a.size() != b.size() || a.size() != out.size() ||
      (!frequencies.empty() && frequencies.size() != a.size())) {
    throw std::invalid_argument(
        "kestrum::integrate_many: a, b, out and frequencies differ in size");
  }
  family_report report;
  if constexpr (family_integrand<F>) {
    using adapter_type = detail::trampoline<std::remove_reference_t<F>, true>;
    constexpr detail::form shape = adapter_type::shape;
    adapter_type adapter{f};
    std::size_t m = shape.count;
    std::vector<typename adapter_type::value> scratch;
    if constexpr (shape.count == 0) {
      m = f.m;
      scratch.resize(m);
      adapter.scratch = scratch.data();
    }
    adapter.m = m;
    const std::size_t k = a.size();
    std::vector<double> values(k * m * (shape.complex ? 2 : 1)), errors(k * m), norms(k);
    std::vector<std::int32_t> statuses(k);
    std::vector<std::uint64_t> evaluations(k);
    kestrum_family family =
        kestrum_family_for(&adapter_type::evaluate_family, &adapter, k, a.data(), b.data());
    family.batch_limit = batch_limit;
    family.distances = shape.distances ? 1 : 0;
    family.oscillation = opts.oscillation;
    family.frequency = opts.frequency;
    family.frequencies = frequencies.empty() ? nullptr : frequencies.data();
    family.components = m;
    family.complex_values = shape.complex ? 1 : 0;
    family.norm = opts.norm;
    family.error_norms = norms.data();
    const kestrum_options c_options = opts;
    std::uint64_t calls = 0;
    const std::int32_t status =
        opts.breakpoints.empty()
            ? kestrum_integrate_family(&family, &c_options, values.data(), errors.data(),
                                       statuses.data(), evaluations.data(), &calls, 0, nullptr)
            : KESTRUM_BAD_ARGUMENT;
    adapter.kept.rethrow();
    report = {static_cast<kestrum_status>(status), static_cast<std::size_t>(calls)};
    if (status != KESTRUM_OK) return report;
    for (std::size_t i = 0; i < k; ++i) {
      detail::take_result<shape>(out[i], m, i, values.data(), errors.data(), norms[i], statuses[i],
                                 evaluations[i]);
    }
  }
  return report;
}

// The same, every integral with opts.frequency when opts has a factor.
template <class F>
family_report integrate_many(F &&f, std::span<const double> a, std::span<const double> b,
                             std::span<typename detail::family_result<F>::type> out,
                             const options &opts = {}, std::uint64_t batch_limit = 0) {
  return integrate_many(std::forward<F>(f), a, b, out, opts, std::span<const double>{},
                        batch_limit);
}

}  // namespace kestrum

#endif  // C++20
#endif  /* KESTRUM_HPP */
