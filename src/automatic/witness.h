// Evidence that the first application or the levels leave to bisection.
#pragma once

namespace kestrum::automatic {

// The largest value that a coarser application saw, and where: evidence of mass that a piece
// containing that point must see for itself (a value of at least half its size) before its own
// estimate is trusted. Magnitude 0: none. Bisection of t replaces it by a larger value that a
// piece sees; one that a piece's rule in x saw lies at an abscissa in x.
struct Witness {
  double at;
  double magnitude;
  bool in_x = false;  // with pieces of t: at is in x, held by the piece whose image contains it
};

}  // namespace kestrum::automatic
