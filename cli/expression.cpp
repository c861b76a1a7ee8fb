// Wraps muParser: the variable x is an array that the bulk mode reads element by element.
#include "expression.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

namespace kestrum_cli {
namespace {

// muParser's bulk mode may share each evaluation among OpenMP threads. Batches of 15 to 61
// points are far too small for that: the threads cost more than they save and keep every core
// busy waiting, so evaluation stays on one thread. The OpenMP runtime is the one muParser was
// built with, so it is looked up in the process instead of being linked.
void keep_evaluation_on_one_thread() {
  void *symbol = dlsym(RTLD_DEFAULT, "omp_set_num_threads");
  if (symbol == nullptr) return;
  void (*set_threads)(int);
  static_assert(sizeof set_threads == sizeof symbol);
  std::memcpy(&set_threads, &symbol, sizeof symbol);
  set_threads(1);
}

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// The standard library's functions, through functions of the project's own: their addresses
// are not the standard's to give.
const std::pair<const char *, Unary> kUnary[] = {
    {"floor", [](double x) { return std::floor(x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"trunc", [](double x) { return std::trunc(x); }},
    {"fabs", [](double x) { return std::fabs(x); }},
    {"cbrt", [](double x) { return std::cbrt(x); }},
    {"expm1", [](double x) { return std::expm1(x); }},
    {"log1p", [](double x) { return std::log1p(x); }},
    {"erf", [](double x) { return std::erf(x); }},
    {"erfc", [](double x) { return std::erfc(x); }},
    {"gamma", [](double x) { return std::tgamma(x); }},
    {"lgamma", [](double x) { return std::lgamma(x); }},
};
const std::pair<const char *, Binary> kBinary[] = {
    {"pow", [](double x, double y) { return std::pow(x, y); }},
    {"fmod", [](double x, double y) { return std::fmod(x, y); }},
    {"hypot", [](double x, double y) { return std::hypot(x, y); }},
};

// What the integrand and the limits share beyond muParser's own operators and functions: the
// constants, C's functions by their C names (gamma is the Gamma function, C's tgamma), and **
// as a synonym of ^, with its precedence and right associativity.
void define_language(mu::Parser &parser) {
  parser.DefineConst("pi", std::numbers::pi);
  parser.DefineConst("e", std::numbers::e);
  parser.DefineConst("inf", std::numeric_limits<double>::infinity());
  for (const auto &[name, f] : kUnary) parser.DefineFun(name, f);
  for (const auto &[name, f] : kBinary) parser.DefineFun(name, f);
  parser.DefineOprt("**", kBinary[0].second, mu::prPOW, mu::oaRIGHT);
}

}  // namespace

double evaluate_constant(const std::string &text) {
  mu::Parser parser;
  try {
    define_language(parser);
    parser.SetExpr(text);
    const double value = parser.Eval();
    if (parser.GetNumResults() != 1) {
      throw ExpressionError("it gives " + std::to_string(parser.GetNumResults()) +
                            " values separated by commas");
    }
    return value;
  } catch (const mu::ParserError &error) {
    throw ExpressionError(error.GetMsg());
  }
}

Expression::Expression(const std::string &text) {
  keep_evaluation_on_one_thread();
  try {
    parser_.DefineVar("x", x_.data());
    parser_.DefineVar("xa", xa_.data());
    parser_.DefineVar("xb", xb_.data());
    define_language(parser_);
    parser_.SetExpr(text);
    parser_.Eval();  // parses now, so that errors surface here
    const mu::varmap_type used = parser_.GetUsedVar();
    uses_distances_ = used.count("xa") != 0 || used.count("xb") != 0;
  } catch (const mu::ParserError &error) {
    throw ExpressionError("bad expression '" + text + "': " + error.GetMsg());
  }
  if (parser_.GetNumResults() != 1) {
    throw ExpressionError("bad expression '" + text + "': it gives " +
                          std::to_string(parser_.GetNumResults()) +
                          " values separated by commas; give one");
  }
}

void Expression::evaluate(std::span<const double> x, std::span<double> y) {
  for (std::size_t done = 0; done < x.size(); done += kBulkSize) {
    const std::size_t count = std::min(kBulkSize, x.size() - done);
    std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(done), count, x_.begin());
    parser_.Eval(y.data() + done, static_cast<int>(count));
  }
}

void Expression::evaluate(std::span<const double> x, std::span<const double> xa,
                          std::span<const double> xb, std::span<double> y) {
  for (std::size_t done = 0; done < x.size(); done += kBulkSize) {
    const std::size_t count = std::min(kBulkSize, x.size() - done);
    const auto from = static_cast<std::ptrdiff_t>(done);
    std::copy_n(xa.begin() + from, count, xa_.begin());
    std::copy_n(xb.begin() + from, count, xb_.begin());
    std::copy_n(x.begin() + from, count, x_.begin());
    parser_.Eval(y.data() + done, static_cast<int>(count));
  }
}

}  // namespace kestrum_cli
