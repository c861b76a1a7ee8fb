// Wraps muParser: the variable x is an array that the bulk mode reads element by element.
#include "expression.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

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

// What the integrand and the limits share beyond muParser's own operators and functions.
void define_language(mu::Parser &parser) {
  parser.DefineConst("pi", std::numbers::pi);
  parser.DefineConst("e", std::numbers::e);
  parser.DefineConst("inf", std::numeric_limits<double>::infinity());
  parser.DefineFun("pow", static_cast<double (*)(double, double)>(std::pow));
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
    define_language(parser_);
    parser_.SetExpr(text);
    parser_.Eval();  // parses now, so that errors surface here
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

}  // namespace kestrum_cli
