// Evidence that the first application or the levels leave to bisection.
#pragma once

namespace kestrum::automatic {

// The largest value that a coarser application saw, and where: evidence of mass that a piece
// containing that point must see for itself (a value of at least half its size) before its own
// estimate is trusted. Magnitude 0: none.
struct Witness {
  double at;
  double magnitude;
};

}  // namespace kestrum::automatic
