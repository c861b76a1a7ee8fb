// Wraps muParser: the variable x is an array that the bulk mode reads element by element.
#include "expression.h"

#include <algorithm>
#include <numbers>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace kestrum_cli {

Expression::Expression(const std::string &text) {
#ifdef _OPENMP
  // The bulk mode shares each evaluation among OpenMP threads. Batches of 15 to 61 points are
  // far too small for that: the threads would cost more than they save and keep every core
  // busy waiting, so the evaluation stays on this thread.
  omp_set_num_threads(1);
#endif
  try {
    parser_.DefineVar("x", x_.data());
    parser_.DefineConst("pi", std::numbers::pi);
    parser_.DefineConst("e", std::numbers::e);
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
