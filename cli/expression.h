// The integrand, a muParser expression in x (and the distances xa = x - lo, xb = hi - x to the
// ends of its segment) evaluated a whole batch at a time, and the limits, constant expressions in
// the same language.
#pragma once

#include <muParser.h>

#include <array>
#include <span>
#include <stdexcept>
#include <string>

namespace kestrum_cli {

// An expression muParser refused; the message names the problem and where it is.
class ExpressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Expression {
 public:
  // Parses the text at once, so that a malformed expression is refused before integrating.
  // Throws ExpressionError.
  explicit Expression(const std::string &text);

  // The parser keeps the address of the abscissa buffer, so the object stays where it is.
  Expression(const Expression &) = delete;
  Expression &operator=(const Expression &) = delete;

  // y[i] = f(x[i]) for every i, through the parser's bulk mode. Throws mu::ParserError.
  void evaluate(std::span<const double> x, std::span<double> y);
  // The same with the distances, for an expression that uses xa or xb.
  void evaluate(std::span<const double> x, std::span<const double> xa, std::span<const double> xb,
                std::span<double> y);

  // Whether the expression uses xa or xb, the distances to its segment's ends.
  bool uses_distances() const { return uses_distances_; }

 private:
  // Abscissae per bulk evaluation: more than the largest batch of any rule.
  static constexpr std::size_t kBulkSize = 256;

  mu::Parser parser_;
  std::array<double, kBulkSize> x_{}, xa_{}, xb_{};
  bool uses_distances_ = false;
};

// The value of a constant expression: numbers, pi, e, inf and the same operators and functions as
// the integrand, without x. Throws ExpressionError with muParser's message.
double evaluate_constant(const std::string &text);

}  // namespace kestrum_cli
