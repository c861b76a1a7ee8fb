/*
 * kestrum.h - one-dimensional numerical integration with a batch callback.
 *
 * One function, kestrum_integrate, approximates the integral of f from a to b by one of four
 * methods and reports an error estimate and a status code.
 *
 *   method 0  non-adaptive: nested 21-, 43- and 87-point rules on the whole finite interval
 *   method 1  adaptive: Gauss-Kronrod bisection (15, 21, 31, 41, 51 or 61 points)
 *   method 2  extrapolating: finite, semi-infinite and infinite ranges, epsilon extrapolation
 *   method 3  automatic: any range; double-exponential levels, then bisection (see below)
 *
 * The integrand is a batch callback: every rule application is exactly one call carrying all of
 * its abscissae, so a vectorised integrand evaluates a whole rule at once.
 *
 * A second entry, kestrum_integrate_extended, takes a problem record for what goes beyond one
 * integrand on one range: breakpoints inside it, and the distances of each abscissa to the ends.
 *
 * Ownership: the records and the caller's work area belong to the caller; the library reads the
 * records and never writes them, overwrites the work area and never frees it. A work area the
 * library allocates itself (methods 1 to 3, work == NULL) lives exactly as long as the call.
 *
 * Threads: the library keeps no state between calls and writes no global data. Calls may run
 * concurrently and may nest (a callback may call kestrum_integrate) as long as no two live calls
 * share a caller's work area. The callback runs on the caller's thread, one batch at a time.
 *
 * The header is valid C99 and C++.
 */
#ifndef KESTRUM_H
#define KESTRUM_H

#include <float.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>

/* The library's version. CMake's project version and kestrum.pc are read from these three lines. */
#define KESTRUM_VERSION_MAJOR 0
#define KESTRUM_VERSION_MINOR 1
#define KESTRUM_VERSION_PATCH 0
#define KESTRUM_STRINGIFY_(x) #x
#define KESTRUM_VERSION_TEXT_(major, minor, patch) \
  KESTRUM_STRINGIFY_(major) "." KESTRUM_STRINGIFY_(minor) "." KESTRUM_STRINGIFY_(patch)
/* "MAJOR.MINOR.PATCH", e.g. "0.1.0". */
#define KESTRUM_VERSION_STRING \
  KESTRUM_VERSION_TEXT_(KESTRUM_VERSION_MAJOR, KESTRUM_VERSION_MINOR, KESTRUM_VERSION_PATCH)

/* KESTRUM_API marks the exported entries; everything else in the shared library is hidden. */
#if defined(_WIN32) && defined(KESTRUM_SHARED)
#if defined(KESTRUM_BUILDING)
#define KESTRUM_API __declspec(dllexport)
#else
#define KESTRUM_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define KESTRUM_API __attribute__((visibility("default")))
#else
#define KESTRUM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The integrand. evaluate must store f(x[i]) in y[i] for every i < n (n is never 0). x and y are
 * the library's temporary arrays, valid only during the call; keep no pointer to them. */
typedef struct kestrum_integrand {
  void (*evaluate)(void *context, size_t n, const double *x, double *y); /* batch callback */
  void *context; /* handed back unchanged as evaluate's first argument; never read */
} kestrum_integrand;

/* Which integrator runs (kestrum_options.method), one X(enumerator, value, name, what it does)
 * each. The list defines enum kestrum_method; front ends take the methods' names from it. */
#define KESTRUM_METHOD_LIST(X)                                                        \
  X(KESTRUM_METHOD_NONADAPTIVE, 0, "nonadaptive",                                     \
    "21/43/87-point nested rules; finite limits only")                                \
  X(KESTRUM_METHOD_ADAPTIVE, 1, "adaptive", "Gauss-Kronrod bisection; finite limits") \
  X(KESTRUM_METHOD_EXTRAPOLATING, 2, "extrapolating",                                 \
    "any range; bisection tree with epsilon extrapolation")                           \
  X(KESTRUM_METHOD_AUTOMATIC, 3, "automatic",                                         \
    "any range; double-exponential levels, then bisection")

#define KESTRUM_METHOD_ENUMERATOR_(enumerator, value, name, summary) enumerator = value,
typedef enum kestrum_method { KESTRUM_METHOD_LIST(KESTRUM_METHOD_ENUMERATOR_) } kestrum_method;
#undef KESTRUM_METHOD_ENUMERATOR_

/* The name of a method, e.g. "automatic"; NULL for a value that is not a method. Header-only:
 * the string is a literal, valid for the whole program. */
static inline const char *kestrum_method_name(int32_t method) {
#define KESTRUM_METHOD_NAME_(enumerator, value, name, summary) \
  if (method == (value)) return name;
  KESTRUM_METHOD_LIST(KESTRUM_METHOD_NAME_)
#undef KESTRUM_METHOD_NAME_
  return NULL;
}

/* The rules of method 1 by their points, ascending: the values of rule_points besides 0. */
#define KESTRUM_RULE_POINTS 15, 21, 31, 41, 51, 61
#define KESTRUM_LIST_TEXT_(...) #__VA_ARGS__
#define KESTRUM_LIST_TEXT(...) KESTRUM_LIST_TEXT_(__VA_ARGS__)
/* The same list as a string literal, "15, 21, 31, 41, 51, 61". */
#define KESTRUM_RULE_POINTS_TEXT KESTRUM_LIST_TEXT(KESTRUM_RULE_POINTS)

/* Options of one call. Field order and types are part of the ABI. */
typedef struct kestrum_options {
  int32_t method;        /* a kestrum_method */
  double epsabs;         /* absolute tolerance; <= 0 means none */
  double epsrel;         /* relative tolerance; must exceed 50*2^-52 when epsabs <= 0 */
  int64_t rule_points;   /* method 1: 15, 21, 31, 41, 51 or 61 points; 0 selects 21; method 3: 0 */
  size_t interval_limit; /* without a work area: subintervals (1), half the slots (2), pieces (3) */
} kestrum_options;

/* Status codes written to *status, one X(name, value, meaning) each; 0 is success, negative
 * values are failures. The list defines enum kestrum_status, kestrum_status_name and
 * kestrum_status_text, and a front end expands it with an X of its own to learn every status.
 * KESTRUM_FAILED leaves *abserr unwritten; KESTRUM_BAD_ARGUMENT covers a null record or callback
 * and every argument test (kestrum_refusal says which); KESTRUM_NO_MEMORY is reported by methods
 * 1 to 3, KESTRUM_UNRELIABLE by methods 1 and 3, KESTRUM_NOT_FINITE (result and *abserr NaN),
 * KESTRUM_DIVERGENT (*abserr inf) and KESTRUM_OVERFLOW (*abserr inf, the result +-inf or NaN
 * where the sum itself overflowed) by method 3 alone. */
#define KESTRUM_STATUS_LIST(X)                                                                  \
  X(KESTRUM_OK, 0, "the error estimate met the tolerance")                                      \
  X(KESTRUM_FAILED, -1, "the method is not 0, 1, 2 or 3")                                       \
  X(KESTRUM_BAD_ARGUMENT, -2, "an argument was refused: tolerances, limits, work area or rule") \
  X(KESTRUM_NO_MEMORY, -3, "the work area could not be allocated")                              \
  X(KESTRUM_LIMIT_REACHED, -101,                                                                \
    "the tolerance was not met before the rules or the work area ran out")                      \
  X(KESTRUM_UNRELIABLE, -102,                                                                   \
    "round-off, a too small interval or the resolution of the doubles near a limit stopped it") \
  X(KESTRUM_NOT_FINITE, -103, "the integrand returned a NaN or an infinity")                    \
  X(KESTRUM_DIVERGENT, -104, "the integral appears not to exist")                               \
  X(KESTRUM_OVERFLOW, -105, "the integrand stayed finite, but its integral overflows")

#define KESTRUM_STATUS_ENUMERATOR_(name, value, meaning) name = value,
typedef enum kestrum_status { KESTRUM_STATUS_LIST(KESTRUM_STATUS_ENUMERATOR_) } kestrum_status;
#undef KESTRUM_STATUS_ENUMERATOR_

/* The enumerator's name of a status, e.g. "KESTRUM_OK"; "unknown status" for any other value.
 * Header-only: the string is a literal, valid for the whole program. */
static inline const char *kestrum_status_name(int32_t status) {
#define KESTRUM_STATUS_NAME_(name, value, meaning) \
  if (status == (value)) return #name;
  KESTRUM_STATUS_LIST(KESTRUM_STATUS_NAME_)
#undef KESTRUM_STATUS_NAME_
  return "unknown status";
}

/* One line saying what a status means; "not a status of this library" for any other value.
 * Header-only: the string is a literal, valid for the whole program. */
static inline const char *kestrum_status_text(int32_t status) {
#define KESTRUM_STATUS_TEXT_(name, value, meaning) \
  if (status == (value)) return meaning;
  KESTRUM_STATUS_LIST(KESTRUM_STATUS_TEXT_)
#undef KESTRUM_STATUS_TEXT_
  return "not a status of this library";
}

/* Methods 0 to 2 (method 3 has its own paragraph below).
 *
 * Batches: method 0 sends 21 points, then 22 and 44 more (the 43- and 87-point stages reuse the
 * earlier values); method 1 sends rule_points points per rule application (21 for 0); method 2
 * sends 21 points for a finite piece and 15 for a piece that reaches to an infinite limit.
 *
 * Convergence: E is the error estimate, R the result, bound = max(epsabs, epsrel * |R|):
 *   method 0: KESTRUM_OK when E <= bound after the 21-, 43- or 87-point stage;
 *   method 1: KESTRUM_OK when E <= bound, E the sum of the subintervals' estimates (the first
 *             application also when E == 0);
 *   method 2: KESTRUM_OK when E < bound, strictly, E the sum of the leaves' estimates.
 * Every rule's estimate is at least 50 * 2^-52 times its integral of |f| (not applied when that
 * is below 2.0e-294), so a relative tolerance cannot be met on an integral far below that of |f|
 * (cancellation, an integral near 0): give epsabs there.
 *
 * KESTRUM_BAD_ARGUMENT, before any evaluation: a null integrand, options or evaluate (then
 * *abserr is not written); epsabs <= 0 with epsrel <= 50 * 2^-52 (a NaN tolerance is not
 * refused); method 0: an infinite limit; method 1: rule_points not 0, 15, 21, 31, 41, 51 or 61,
 * a caller's area under 32 bytes, or no area and interval_limit 0; method 2: a caller's area
 * under 152 bytes, or interval_limit 0 with work_size 0 (no area, interval_limit 0 and another
 * work_size end KESTRUM_LIMIT_REACHED with 0); methods 1 and 2: a caller's area not aligned for
 * double (alignof(double), 8 bytes on common platforms). A NaN limit is not refused: f is called
 * at NaN abscissae and the call ends as for NaN values.
 *
 * Result and estimate under each status other than KESTRUM_OK:
 *   KESTRUM_FAILED, KESTRUM_BAD_ARGUMENT, KESTRUM_NO_MEMORY: 0, and *abserr 0 when written;
 *   KESTRUM_LIMIT_REACHED: the best available, an honest estimate: method 0 the 87-point stage,
 *     methods 1 and 2 the sums over the subintervals or leaves when the area is full (method 2:
 *     0 and 0 when not even its roots fit);
 *   KESTRUM_UNRELIABLE (method 1 only): the sums over the subintervals when round-off stopped
 *     progress or a subinterval became too small to halve; treat the estimate with care.
 *
 * NaN and infinite values of f: neither is detected as such, and they reach the sums. An
 * infinity makes the result infinite and the estimate NaN (inf - inf), as a NaN makes both NaN,
 * and no NaN estimate ever meets a tolerance: method 0 ends after its three stages with
 * KESTRUM_LIMIT_REACHED; method 1 keeps halving the subinterval that holds the value until it is
 * too small (KESTRUM_UNRELIABLE, some 100 batches) or the area is full; method 2 ends at once
 * with KESTRUM_LIMIT_REACHED, since its error total is NaN. Method 3 reports KESTRUM_NOT_FINITE
 * after the batch. */

/* Work areas. A caller's area (work != NULL, work_size bytes) must be aligned for double; one
 * that is not gives KESTRUM_BAD_ARGUMENT before anything is written or called. It is used as
 * given and never resized; bytes past its last whole record or slot are never touched. Without
 * one (work == NULL) the method allocates interval_limit records (method 1) or 2 * interval_limit
 * slots (method 2) itself and frees them before it returns (method 3: interval_limit pieces,
 * only when its bisection starts). Neither kind of area is cleared, so a call costs only the
 * records it writes, whatever the area's size. On return a caller's area holds the records
 * below. Every rule application is one callback batch, which tells how many were left: method 1
 * writes one record for its first application and one more per bisection (two batches), so
 * (batches + 1) / 2 records; method 2 fills one slot per batch, so batches slots. */

/* Method 1: floor(work_size / 32) subinterval records (fewer than one: KESTRUM_BAD_ARGUMENT),
 * kept as a binary max-heap on error: record 0 has the largest. */
#define KESTRUM_SUBINTERVAL_BYTES 32
typedef struct kestrum_subinterval {
  double a;      /* the end the subinterval starts from */
  double b;      /* the end it runs to (below a when a > b was asked) */
  double result; /* the rule's integral from a to b */
  double error;  /* the rule's error estimate */
} kestrum_subinterval;

/* Method 2: floor(work_size / 76) slots (under 152 bytes: KESTRUM_BAD_ARGUMENT); with n slots the
 * area holds n tree nodes, then n leaf-heap entries (int32_t slot indices, a binary max-heap on
 * the leaves' abserr). A node whose first_child is -1 is a leaf. */
#define KESTRUM_NODE_BYTES 72
#define KESTRUM_HEAP_ENTRY_BYTES 4
#define KESTRUM_SLOT_BYTES 76 /* KESTRUM_NODE_BYTES + KESTRUM_HEAP_ENTRY_BYTES */
typedef struct kestrum_node {
  double a;             /* lower end; -inf for a piece open to the left */
  double b;             /* upper end; +inf for a piece open to the right */
  double result;        /* leaf: the rule's or the extrapolated value; else the children's sum */
  double abserr;        /* the same for the error estimate */
  double rule_result;   /* the rule's own result over [a, b] */
  double rule_abserr;   /* the rule's own error estimate over [a, b] */
  double split_step;    /* 0 for a finite piece; else the step from its finite end to its cut */
  int32_t parent;       /* slot of the parent; -1 for a root */
  int32_t next_sibling; /* slot of the next sibling (the right child, the second root) or -1 */
  int32_t first_child;  /* slot of the left child; -1 for a leaf */
  int32_t extrapolated; /* 1 once the leaf's result and abserr come from extrapolation, else 0 */
} kestrum_node;

/* Method 3, automatic.
 *
 * Finite range [lo, hi] (either order of a and b): first one 21-point Gauss-Kronrod application
 * on the whole range (a batch of 21); a smooth integrand ends there. Otherwise, and always on an
 * infinite range, the change of variable x = x(t) maps the range onto the t line:
 *   finite:     x = c + h tanh(pi/2 sinh t), c and h the centre and half-length (tanh-sinh);
 *   [lo, inf):  x = lo + s exp(pi/2 sinh t); (-inf, hi]: x = hi - s exp(-pi/2 sinh t), with
 *               s = max(1, |lo|) or max(1, |hi|) (exp-sinh);
 *   real line:  x = sinh(pi/2 sinh t) (sinh-sinh).
 * Level k is the trapezoidal sum of g(t) = f(x(t)) x'(t) with step 2^-k, k = 0 to 6. Level 0
 * takes t = 0 and the integers up to |t| = 5 in one batch, and one more batch with the integers
 * beyond where the terms are not yet negligible; each later level's new points are one batch.
 * Sides of the t-range are cut where the terms have become negligible (2^-60 of the integral of
 * |g|), and no later level samples beyond the cut. Every abscissa lies strictly inside the range
 * and is finite: a side of the t-range stops at its last point that would not round onto a limit
 * or overflow. The largest batch holds KESTRUM_AUTOMATIC_LARGEST_BATCH abscissae. A first
 * application whose 21 values are all exactly 0 is never accepted: the levels follow it, their
 * samples clustering toward both ends (a boundary layer, a range written as a large number).
 * A NaN or an infinity far out on a side, where its weight times the value of f at the nearest
 * point inside and every term sampled beyond it lie below the rounding floor of the sum so far,
 * ends that side just before it, and those sizes join the truncation; later levels and pieces
 * stay inside. Anywhere else such a value ends the call after its batch.
 *
 * Power-law ends: a side that reaches its last point with terms that still matter (the doubles
 * stop the sampling short of a finite limit, or the next abscissa would overflow on a tail) ends
 * at its anchor, its outermost point on the level's grid whose abscissa lies within 1e-8 of its
 * nominal distance d from a finite end. The three values up to the anchor fix a law
 * f = c d^alpha |log d|^beta (d from 0 or the finite end on a tail, |beta| <= 4; alpha > -1 at a
 * finite end, alpha < -1 on a tail, both by 1e-6), whose terms continue the level's trapezoidal
 * sum beyond the anchor in closed form; the terms up to the anchor are corrected for the rounding
 * of their abscissae by the law's local exponent. A second law, through every other point up to
 * the anchor, must agree (exponents within 10^-2); the two sums' difference is that side's part
 * of the estimate, and the level differences measure the rest. At a finite end, where that fails
 * or its sums differ by more than four times theirs, the law f = c d^alpha |log d|^beta + c0
 * through four points and through every other point of seven takes its place (a singularity
 * beside a smooth part), with the same tests. At a finite end the values sampled
 * beyond the anchor, at their own distances d, must follow the law within 10^-4 + 2^-52 |end| / d
 * (|alpha| + |beta|), or the whole extrapolated part joins the estimate: a singularity a few
 * units of the end's last place outside it is not extrapolated as if it sat at the end. With
 * distances, d is the distance passed to the integrand. Bisection in t then stops at the
 * anchors, and the outermost piece on each side carries the law's integral beyond it.
 *
 * Where the level differences stop shrinking double-exponentially (a peak, a kink, a jump,
 * oscillation), global bisection with the 21-point rule follows, the piece with the largest error
 * halved first, both halves in one batch of 42: of [lo, hi] in x from the first application on a
 * finite range, else of the kept t-range, first cut at t = -1, 0, 1 (these first pieces in one
 * batch of at most 84). A piece of t within |t| <= 1 takes the rule in x on its image
 * [x(from), x(to)] where the rule fits that image and the image is no wider than its distance from
 * each finite limit; any other takes it on g(t). Bisection is of t on a finite range too when the
 * levels' truncation exceeds the floor (mass near an end beyond the levels' reach, which a piece
 * of x touching that end would underestimate), the truncation then counted twice; its pieces are
 * stored in x as the call ends. On a finite range bisection follows the first
 * application at once, with no levels, when its values put the trouble inside the range: unless, at
 * one end, the outermost three secants between neighbouring nodes steepen toward it, the outermost
 * the steepest of all, over three monotone values (a singularity there, or values that grow toward
 * it).
 *
 * Interior singularities: where the first application's values rise toward one node over two nodes
 * on each side, sharply (above 1.1 times its smaller neighbour), and the law c |x - s|^-alpha (0 <
 * alpha < 1) through it and its neighbours fits the next nodes out within 25%, batches of three
 * probes (s - e, s, s + e; e from half the nodes' spacing down to two units of the last place of s)
 * close in on s. Probes are not part of the integral: a NaN among them ends the call as any NaN
 * does, an infinity beside s ends the search, and one at s itself places the singularity there.
 * Once the exponents of successive pairs agree within 0.05 down to that spacing, the range is split
 * at s and each side is integrated as a range of its own, with s as an end (to half epsabs each;
 * their sum is then held to the whole tolerance, else KESTRUM_UNRELIABLE). Where f(s) is finite the
 * singularity lies between doubles, and the law's integral over one spacing on each side of s joins
 * the estimate. Kinks and jumps: where, of the second divided differences of the values (by
 * position), the two that span one gap between nodes (not either outermost two) are the largest,
 * and every other one is at most 0.2 times the larger, and each side holds a value that is not 0,
 * the range is split there too: of one sign (a kink), at the meeting point of the lines through the
 * two nodes on each side, corrected by up to eight batches of four probes (two on each side) while
 * their slopes keep half the nodes' change; of opposite signs (a jump), where batches of three
 * probes, quartering the gap that holds the change of value, reach adjacent doubles. At most four
 * splits, one inside another's side; the work area serves each side in turn, and its pieces are
 * those of the last side that bisected. interval_limit is the largest number of pieces (the sides
 * of splits share them); 32 * interval_limit bytes are allocated only when bisection starts (a call
 * that ends earlier allocates nothing). A caller's work area (aligned for double, else
 * KESTRUM_BAD_ARGUMENT) replaces it and holds floor(work_size / 32) kestrum_piece records, kept as
 * a max-heap on error.
 *
 * Oscillating tails: on a half-line that the levels and bisection leave without KESTRUM_OK (and
 * not KESTRUM_NOT_FINITE or KESTRUM_NO_MEMORY), f is sampled outward from the finite end in
 * batches of 64 for 40 sign changes, each refined by false position (all of them in one batch per
 * round). Where the last 21 pieces between them alternate in sign, each smaller than the one before
 * and falling at least like |x|^-0.2, and are headed for 0 (the exponent with which they fall,
 * taken over three stretches in geometric progression, does not sink, or its falls, extrapolated
 * as a geometric series, leave it at least 0.2), each piece takes the 21-point rule (20 pieces a
 * batch), the epsilon algorithm carries their partial sums to the limit, and method 3 itself (in
 * the same work area, at half epsabs and epsrel where the halves are not refused) takes the range
 * up to the first sign change; where they do not yet shrink or are not headed for 0, they are
 * summed as they are and the search goes on for 40 more, four rounds at most (each at most 48
 * search batches, 16 of refinement and 2 of pieces). A summed tail clears the work area first: it
 * then holds the finite part's pieces alone (in x), followed by records of zeros. The tail's
 * estimate is the accelerator's last two differences, plus its disagreement with the limit from two
 * pieces fewer, plus the pieces' rule estimates, never below the floor; KESTRUM_OK when the sum
 * with the finite part's meets the tolerance, else that part's status, or KESTRUM_LIMIT_REACHED. A
 * search that finds no such tail, or meets a NaN or an infinity, leaves the outcome as it was
 * (sin(x) alone, (1 + 1/x) sin(x) or (1/x + 0.001) sin(x), whose partial integrals do not converge,
 * are never summed), except that pieces that alternate without growing turn KESTRUM_DIVERGENT into
 * KESTRUM_LIMIT_REACHED (estimate inf).
 *
 * The estimate is never below the last level difference |T_k - T_k-1| (levels, accepted only
 * after two differences that fell double-exponentially, k >= 2) or the sum of the pieces' rule
 * estimates (bisection), each plus the truncation of the t-range (the tail beyond each side's last
 * term, from the terms' decay, at a finite limit at least twice the power law of its outermost
 * two values, or a power-law end's part; a side whose outermost term is exactly 0 behind terms
 * of one sign that matter keeps the levels going while that truncation halves from level to level,
 * so that a peak between their points is sampled); two halves are never trusted below their
 * disagreement with the piece they replace, nor the first pieces below theirs with the last level.
 * No evidence is discarded: a piece that contains the abscissa of the largest value the coarser
 * application (the first one, or the levels) saw, or on pieces of t the largest that any piece has
 * seen since, is never trusted below half that value times its length until its own samples reach
 * half that value, so a peak seen once is refined until it is seen again. Where one value carries
 * most of the first application's integral of |f|, bisection's floor comes from the sum of its
 * pieces' |results| instead. KESTRUM_OK iff the estimate <= max(epsabs, epsrel |result|, floor),
 * floor = 50 * 2^-52 times the integral of |f| from the same samples (so an integral equal to 0
 * ends OK at the rounding level), on a finite range max(50, pi max(|a|, |b|) / |b - a|) * 2^-52
 * times it: each abscissa lies up to half an ulp of max(|a|, |b|) from its place, which moves the
 * sum by that times the integral of |f'|, taken for f that varies on the scale of the range as 2 pi
 * / |b - a| times that of |f|. The estimate reported is never below the floor.
 *
 * Statuses: KESTRUM_OK (the result and its estimate, both finite); KESTRUM_NOT_FINITE when a
 * batch returns a NaN or an infinity (nothing further is called; result and estimate NaN);
 * KESTRUM_OVERFLOW when every value is finite but the integral, or a sum on the way to it,
 * overflows (result the sum so far, +-inf or NaN where it overflowed itself; estimate inf);
 * KESTRUM_DIVERGENT when the outermost term of the first level on a side carries 10^-3 of the
 * integral of |g| behind three values of f of one sign that follow one power law c d^alpha of the
 * distance d (that of the abscissa as rounded, beside a finite end; exponents over the last two
 * steps within 10^-2 of each other) with alpha <= -1 at a finite end or alpha >= -1 on a tail, both
 * within 10^-6, or, with alpha within 10^-6 of -1, one law c d^-1 |log d|^beta through the last
 * five with beta >= -0.9 (result the last sum, estimate inf; an oscillating tail is not divergent;
 * beta within 0.1 of -1 is not conclusive and never extrapolated; a 0 at a tail's largest abscissa
 * behind terms that carry 10^-3 of the integral of |g| leaves a tail judged from them, never 0);
 * KESTRUM_LIMIT_REACHED only when
 * interval_limit (or the caller's area) stopped it (the last result, an honest estimate: raising it
 * may help), or an oscillating tail's sums did not settle within the tolerance; KESTRUM_UNRELIABLE
 * when the resolution of the doubles stopped it: a truncation at a limit that no level or piece can
 * shrink (the last result, an honest estimate), round-off in bisection (an estimate within 16 times
 * the floor, of the larger of the integral of |f| and the pieces' sum of |results|, that has not
 * halved while the pieces doubled, and 32 halvings more; the last result and estimate), a piece too
 * small to halve, or no double strictly inside the range (result 0, estimate inf);
 * KESTRUM_NO_MEMORY when the pieces could not be allocated. A call that ends before its bisection
 * could start (no memory, or no room for the first pieces: KESTRUM_LIMIT_REACHED) returns the
 * levels' last sum, or the first application's result where bisection was to follow it at once,
 * with an infinite estimate. Arguments refused with KESTRUM_BAD_ARGUMENT before any evaluation: the
 * tolerance pair as for the other methods, a NaN tolerance (it can be neither met nor judged), a
 * NaN limit, rule_points other than 0, a work area that is misaligned or under 32 bytes, or no work
 * area and interval_limit 0. a == b gives 0, estimate 0, KESTRUM_OK without a call; a > b negates
 * the result, not the estimate. */
#define KESTRUM_AUTOMATIC_LARGEST_BATCH 436

/* Method 3's work record: one piece [from, to] of its bisection phase. On a finite range pieces
 * are of x and result and error are integrals over them; on an infinite range they are of the
 * transformed variable t, with result and error before the factor that multiplies the t integral
 * (max(1, |end|) on a half-line, 1 on the real line). kestrum_automatic_piece_in_x reads either in
 * x. Beside a power-law end the outermost piece's result also holds the law's part beyond it, so
 * the results add up to the integral. */
typedef struct kestrum_piece {
  double from;   /* the piece's lower end */
  double to;     /* its upper end */
  double result; /* the 21-point rule's integral over the piece */
  double error;  /* its error estimate: the heap key */
} kestrum_piece;

/* The factor that multiplies method 3's integral over t on the range from lo to hi (lo < hi):
 * the half-length of a finite range (from the halved ends where the difference overflows), 1 on
 * the real line, max(1, |end|) on a half-line, except that a half-line from an end beyond half
 * the largest double, away from 0, takes the distance from that end to the largest double. */
static inline double kestrum_automatic_scale(double lo, double hi) {
  if (isinf(lo) && isinf(hi)) return 1.0;
  if (isinf(lo) || isinf(hi)) {
    const double end = isinf(hi) ? lo : hi, magnitude = fabs(end);
    const double unit = magnitude > 1.0 ? magnitude : 1.0;
    const int away_from_zero = isinf(hi) ? end > 0.0 : end < 0.0;
    return away_from_zero && DBL_MAX - magnitude < unit ? DBL_MAX - magnitude : unit;
  } else {
    const double half_length = (hi - lo) * 0.5;
    return isinf(half_length) ? hi * 0.5 - lo * 0.5 : half_length;
  }
}

/* Method 3's change of variable x(t) on the range from lo to hi (lo < hi, neither NaN; an infinite
 * end selects the half-line or real-line change), as stated above, kept strictly inside the range
 * as every abscissa is. */
static inline double kestrum_automatic_x(double lo, double hi, double t) {
  const double u = 1.5707963267948966 * sinh(t); /* pi/2 sinh t */
  const double s = kestrum_automatic_scale(lo, hi);
  double x;
  if (isinf(lo) && isinf(hi)) {
    x = sinh(u);
  } else if (isinf(hi)) {
    x = lo + s * exp(u);
  } else if (isinf(lo)) {
    x = hi - s * exp(-u);
  } else {
    const double d = 2.0 / (1.0 + exp(2.0 * fabs(u))); /* to the end t runs toward, in units of s */
    x = t >= 0.0 ? hi - s * d : lo + s * d;
  }
  if (!(x > lo)) x = isinf(lo) ? -DBL_MAX : nextafter(lo, HUGE_VAL);
  if (!(x < hi)) x = isinf(hi) ? DBL_MAX : nextafter(hi, -HUGE_VAL);
  return x;
}

/* One of method 3's pieces in x, for a call on a to b: on an infinite range its ends mapped by
 * kestrum_automatic_x and its result and error multiplied by kestrum_automatic_scale; on a finite
 * range the piece itself. */
static inline kestrum_piece kestrum_automatic_piece_in_x(double a, double b, kestrum_piece piece) {
  const double lo = a < b ? a : b, hi = a < b ? b : a;
  kestrum_piece in_x = piece;
  if (isinf(lo) || isinf(hi)) {
    const double scale = kestrum_automatic_scale(lo, hi);
    in_x.from = kestrum_automatic_x(lo, hi, piece.from);
    in_x.to = kestrum_automatic_x(lo, hi, piece.to);
    in_x.result = piece.result * scale;
    in_x.error = piece.error * scale;
  }
  return in_x;
}

/* Limits near the largest double: where a + b or b - a would overflow, the centre and half-length
 * of a piece are formed from a / 2 and b / 2, so every abscissa stays finite (method 3's pieces
 * too; its half-line from an end beyond half the largest double, away from 0, takes the distance
 * from that end to the largest double as its unit). Method 2 never cuts a tail piece past the
 * largest double: that leaf is kept as it is, and the other leaves are refined further. Method 2
 * ends with KESTRUM_LIMIT_REACHED as soon as its error total is NaN. */

/* Why kestrum_integrate refuses a call without a work area (work NULL, work_size 0) before any
 * evaluation: one line naming the argument rule that options, a and b break (KESTRUM_FAILED for
 * the method, KESTRUM_BAD_ARGUMENT for the rest), or NULL when they pass. Front ends say it
 * instead of keeping the rules. Header-only: the string is a literal. */
static inline const char *kestrum_refusal(const kestrum_options *options, double a, double b) {
  static const int64_t rules[] = {0, KESTRUM_RULE_POINTS};
  const int infinite = a > DBL_MAX || a < -DBL_MAX || b > DBL_MAX || b < -DBL_MAX;
  int known_rule = 0;
  size_t i;
  if (options == NULL) return "the options record is NULL";
  for (i = 0; i < sizeof rules / sizeof rules[0]; ++i)
    known_rule |= options->rule_points == rules[i];
  if (kestrum_method_name(options->method) == NULL) return "the method is not 0, 1, 2 or 3";
  if (options->epsabs <= 0.0 && options->epsrel <= 50.0 * DBL_EPSILON) {
    return "with epsabs <= 0, epsrel must exceed 50 * 2^-52 (about 1.11e-14)";
  }
  if (options->method == KESTRUM_METHOD_NONADAPTIVE) {
    return infinite ? "method 0 (nonadaptive) takes finite limits only" : NULL;
  }
  if (options->method == KESTRUM_METHOD_ADAPTIVE && !known_rule) {
    return "method 1 (adaptive) takes rule_points 0 (for 21) or one of " KESTRUM_RULE_POINTS_TEXT;
  }
  if (options->method == KESTRUM_METHOD_AUTOMATIC && options->rule_points != 0) {
    return "method 3 (automatic) takes rule_points 0 only";
  }
  if (options->method == KESTRUM_METHOD_AUTOMATIC && (a != a || b != b)) {
    return "method 3 (automatic) refuses a NaN limit";
  }
  if (options->method == KESTRUM_METHOD_AUTOMATIC &&
      (options->epsabs != options->epsabs || options->epsrel != options->epsrel)) {
    return "method 3 (automatic) refuses a NaN tolerance";
  }
  if (options->interval_limit == 0) return "interval_limit must be at least 1 without a work area";
  return NULL;
}

/* Integrates f from a to b (a > b gives the negated integral). Returns the approximation, or 0
 * when a test fails before integration. *status and *abserr are written once, as the call ends,
 * when their pointers are not NULL; *abserr is left untouched when the entry point itself fails
 * (null integrand, options or evaluate: KESTRUM_BAD_ARGUMENT; unknown method: KESTRUM_FAILED). */
KESTRUM_API double kestrum_integrate(const kestrum_integrand *integrand, double a, double b,
                                     const kestrum_options *options, int32_t *status,
                                     double *abserr, size_t work_size, void *work);

/* Extended problems: kestrum_integrate_extended.
 *
 * One problem record says everything about the integrand beyond kestrum_integrate's: breakpoints
 * inside the range, and whether the callback also receives each abscissa's distances to the ends
 * of its segment. Segments are the stretches between consecutive limits and breakpoints; each is
 * integrated as a range of its own by method 3, so a breakpoint is never sampled and is an end of
 * the double-exponential change of variable (a singularity there is an end singularity). A
 * segment 0 at every sample, every component (its 21-point rule, then the rule on each half: 63
 * samples, the first 21 method 3's own first application; with distances or on an infinite
 * segment, all of method 3's run there, when it ends KESTRUM_UNRELIABLE or KESTRUM_LIMIT_REACHED),
 * counts as 0 with estimate 0 where another segment of the call is not 0 at every sample; where
 * every segment is, the call runs again as it would without this rule (its status, value and
 * estimate; the evaluations count both runs). A spike that every sample of such a segment misses
 * is taken as 0. Without breakpoints and distances the call samples exactly the abscissae of
 * kestrum_integrate with method 3, in the same batches, and returns its result and estimate.
 *
 * Distances: for an abscissa x of the segment [lo, hi] (lo < hi, whatever the order of a and b),
 * xa = x - lo and xb = hi - x, each formed from the change of variable's own tables where it is
 * small, so exact to rounding even where x itself cannot be told from the end (near 1, x - 1
 * cannot be below 1.1e-16, while xb can be 1e-300); +inf toward an infinite end. With distances
 * the levels also sample the points whose x rounds onto a finite end (x is then the nearest double
 * inside it): an integrand written with xa and xb is computed to full precision up to the end.
 * An integrand that takes the distances says that its trouble lies at the ends: method 3 then
 * starts with its levels, without the first 21-point application on a finite segment.
 *
 * The record carries its own size: a later version of this header may add fields after the last
 * one below, and a caller built against this one keeps working; a record larger than the library
 * knows is refused. */

/* The callback of an extended problem: y[i] = f(x[i]) for every i < n (n is never 0). xa and xb
 * hold the distances of x[i] to its segment's lower and upper end when the problem asks for them,
 * and are NULL otherwise. All four arrays are the library's, valid only during the call.
 * With m components, y holds m rows of n values (NumPy's C-ordered array of shape (m, n)):
 *   real:    component k at x[i] is y[k * n + i] (n * m doubles);
 *   complex: its real part is y[2 * (k * n + i)], its imaginary part y[2 * (k * n + i) + 1]
 *            (2 * n * m doubles). */
typedef void (*kestrum_extended_evaluate)(void *context, size_t n, const double *x,
                                          const double *xa, const double *xb, double *y);

/* The norm that an extended problem's error is measured in (kestrum_problem.norm). */
typedef enum kestrum_norm {
  KESTRUM_NORM_MAX = 0, /* the largest component's estimate (the default) */
  KESTRUM_NORM_L2 = 1,  /* the Euclidean norm of the components' estimates */
  KESTRUM_NORM_EACH = 2 /* every component meets its own bound */
} kestrum_norm;

/* The oscillating factor of an extended problem (kestrum_problem.oscillation): the integral is
 * then of f(x) sin(w x) or f(x) cos(w x), w = kestrum_problem.frequency, the factor in x itself
 * (not in x - a); the callback returns f alone and the library multiplies the factor in.
 *   [a, inf) and (-inf, b]: double-exponential levels made for Fourier integrals, their points
 *     approaching the factor's zeros far out (one batch each, a cost that does not grow with w),
 *     with method 3 (the factor multiplied into each batch) before the first zero and, where f is
 *     not smooth or decays fast near the end, over a finite part before a split further out (also
 *     past 0 when f is larger there than near the end, from an end far below 0).
 *   (-inf, inf): as (-inf, 0] and [0, inf), each to epsabs / 2 and epsrel, summed as segments
 *     are (see kestrum_integrate_extended); interval_limit pieces are allocated once for both
 *     halves when there is no work area. Breakpoints and distances are refused on every
 *     infinite range (KESTRUM_BAD_ARGUMENT).
 *   Several components or complex values on an infinite range: the same levels and finite parts
 *     on one shared set of points, the factor multiplying every component (both parts of a
 *     complex one), each decision on the norm of the components' quantities; outputs, norms and
 *     statuses as for several components below.
 *   a finite range: method 3 with the factor multiplied into each batch; breakpoints and
 *     distances allowed. */
typedef enum kestrum_oscillation {
  KESTRUM_OSCILLATION_NONE = 0, /* f alone (the default) */
  KESTRUM_OSCILLATION_SIN = 1,  /* f(x) sin(w x) */
  KESTRUM_OSCILLATION_COS = 2   /* f(x) cos(w x) */
} kestrum_oscillation;

/* Several components, or complex values: one shared set of abscissae for all of them, each
 * decision of method 3 (converged, next level, cut, bisect, which piece) taken on the norm of the
 * components' estimates (a complex component's modulus: the hypot of its two parts' estimates).
 *   values: m doubles (complex: 2m, real and imaginary parts interleaved); errors: m estimates
 *     (a complex component's: a bound on the modulus of its error).
 *   report->error_norm: MAX and EACH the largest estimate, L2 their Euclidean norm.
 *   KESTRUM_OK: the norm of the estimates <= max(epsabs, epsrel ||I||, floor), ||I|| the norm of
 *     the values' moduli, the floor that of the components' integrals of |f_k|; EACH: every
 *     component within max(epsabs, epsrel |I_k|, its own floor).
 *   A component that is 0 at every sample is not resolved, as one real value would not be:
 *     the call ends KESTRUM_UNRELIABLE with its estimate inf (a complex component is judged by
 *     its modulus: one part 0 throughout beside the other is resolved); a segment where every
 *     component is 0 counts as 0 as above.
 *   A NaN or an infinity in any component of a batch ends the call with KESTRUM_NOT_FINITE.
 *   Limitation: power-law end extrapolation, the power-law divergence test and the oscillating-
 *     tail search are for m = 1 real alone; a side that would need them ends in bisection or with
 *     KESTRUM_UNRELIABLE or KESTRUM_LIMIT_REACHED and an honest estimate.
 *   Bisection halves the piece whose components' errors have the largest norm (EACH: each error
 *     divided by its component's integral of |f_k| first).
 *   Work area: kestrum_extended_work_size bytes (one allocation when work is NULL, before the
 *     first evaluation); a caller's area holds floor((work_size - fixed) / per piece) pieces (the
 *     sizes below), fewer than one is KESTRUM_BAD_ARGUMENT; its contents are the library's
 *     scratch, not kestrum_piece records. */

/* The doubles of a work area for several components or complex values beside its pieces: per
 * lane (a real component is one lane, a complex one two) and per component. */
#define KESTRUM_EXTENDED_DOUBLES_PER_LANE 1312
#define KESTRUM_EXTENDED_DOUBLES_PER_COMPONENT 9
/* With an oscillating factor on an infinite range, the doubles per lane that its levels keep
 * besides. */
#define KESTRUM_EXTENDED_FACTOR_DOUBLES_PER_LANE 3180

/* The bytes of a work area for m components (complex_values 0 or 1) and interval_limit pieces;
 * 0 when the size overflows a size_t. Header-only.
 *   m = 1 real: 32 * interval_limit (floor(work_size / 32) pieces, as method 3's);
 *   otherwise, with l = m (real) or 2m (complex) lanes:
 *     8 * (1312 l + 9 m) fixed, plus 32 + 8 (l + m) per piece. */
static inline size_t kestrum_extended_work_size_of(uint64_t m, int32_t complex_values,
                                                   uint64_t interval_limit) {
  const uint64_t most = (uint64_t)(size_t)-1;
  uint64_t lanes, fixed, per_piece;
  if (m == 1 && complex_values == 0) {
    return interval_limit > most / 32 ? 0 : (size_t)(32 * interval_limit);
  }
  if (m >
      most / (16 * (KESTRUM_EXTENDED_DOUBLES_PER_LANE + KESTRUM_EXTENDED_DOUBLES_PER_COMPONENT))) {
    return 0;
  }
  lanes = complex_values != 0 ? 2 * m : m;
  fixed =
      8 * (KESTRUM_EXTENDED_DOUBLES_PER_LANE * lanes + KESTRUM_EXTENDED_DOUBLES_PER_COMPONENT * m);
  per_piece = 32 + 8 * (lanes + m);
  if (interval_limit > (most - fixed) / per_piece) return 0;
  return (size_t)(fixed + per_piece * interval_limit);
}

/* The problem record. Set size to sizeof(kestrum_problem) (or KESTRUM_PROBLEM_SIZE_WITHOUT_FACTOR:
 * the fields from oscillation on are then not read); every field is read, none written. */
typedef struct kestrum_problem {
  size_t size;                        /* sizeof(kestrum_problem) of the caller's build */
  kestrum_extended_evaluate evaluate; /* the batch callback; not NULL */
  void *context;                      /* handed back unchanged as evaluate's first argument */
  double a;                           /* the limit integrated from; +-inf allowed */
  double b;                           /* the limit integrated to (a > b negates the result) */
  uint64_t components;                /* values per abscissa, m >= 1 */
  int32_t complex_values;             /* 1: each component complex (two doubles); 0: real */
  int32_t norm;                       /* a kestrum_norm; for m = 1 every norm is |estimate| */
  int32_t distances;                  /* 1: evaluate receives xa and xb; 0: they are NULL */
  int32_t reserved;                   /* 0 */
  uint64_t breakpoint_count;          /* the number of breakpoints */
  const double *breakpoints;          /* increasing, strictly between a and b; NULL when none */
  int32_t oscillation;                /* a kestrum_oscillation: the factor multiplying f */
  int32_t oscillation_reserved;       /* 0 */
  double frequency;                   /* w of the factor: finite and > 0 with a factor */
} kestrum_problem;

/* The size of the record before the oscillating factor: a caller built against it passes this
 * size and integrates f itself (no factor). */
#define KESTRUM_PROBLEM_SIZE_WITHOUT_FACTOR offsetof(kestrum_problem, oscillation)

/* The work area that kestrum_integrate_extended allocates for the problem when work is NULL
 * (options->interval_limit pieces); 0 when that size overflows. Header-only. Several components or
 * complex values with a factor on an infinite range: the levels' 8 * 3180 l bytes besides (a
 * caller's area holds them first, then the pieces as above). */
static inline size_t kestrum_extended_work_size(const kestrum_problem *problem,
                                                const kestrum_options *options) {
  const uint64_t most = (uint64_t)(size_t)-1;
  const size_t pieces = kestrum_extended_work_size_of(problem->components, problem->complex_values,
                                                      options->interval_limit);
  const uint64_t lanes =
      problem->complex_values != 0 ? 2 * problem->components : problem->components;
  const uint64_t per_lane = 8 * KESTRUM_EXTENDED_FACTOR_DOUBLES_PER_LANE;
  if (pieces == 0 || lanes == 1 || problem->size != sizeof(kestrum_problem) ||
      problem->oscillation == KESTRUM_OSCILLATION_NONE ||
      (isinf(problem->a) == 0 && isinf(problem->b) == 0)) {
    return pieces;
  }
  if (lanes > most / per_lane || per_lane * lanes > most - pieces) return 0;
  return (size_t)(pieces + per_lane * lanes);
}

/* What a call reports besides its values (kestrum_integrate_extended's report). Set size to
 * sizeof(kestrum_report); the library writes the fields that lie within it, once, as it ends. */
typedef struct kestrum_report {
  size_t size;          /* sizeof(kestrum_report) of the caller's build; read, never written */
  int32_t status;       /* as returned */
  int32_t segments;     /* the number of segments: breakpoint_count + 1 */
  double error_norm;    /* the norm of the error estimates (m = 1: the estimate) */
  uint64_t evaluations; /* abscissae sent to evaluate */
  uint64_t calls;       /* calls of evaluate */
} kestrum_report;

/* Why kestrum_integrate_extended refuses a problem's oscillating factor (kestrum_problem_refusal
 * asks this of records that have one); NULL when it passes. Header-only: the string is a
 * literal. */
static inline const char *kestrum_factor_refusal(const kestrum_problem *problem) {
  const int infinite_a = isinf(problem->a) != 0, infinite_b = isinf(problem->b) != 0;
  if (problem->oscillation_reserved != 0) return "problem.oscillation_reserved is not 0";
  if (problem->oscillation == KESTRUM_OSCILLATION_NONE) return NULL;
  if (problem->oscillation != KESTRUM_OSCILLATION_SIN &&
      problem->oscillation != KESTRUM_OSCILLATION_COS) {
    return "problem.oscillation is not KESTRUM_OSCILLATION_NONE, _SIN or _COS";
  }
  if (!(problem->frequency > 0.0) || isinf(problem->frequency)) {
    return "problem.frequency is not finite and > 0";
  }
  if ((infinite_a || infinite_b) && (problem->breakpoint_count != 0 || problem->distances != 0)) {
    return "an oscillating factor on an infinite range takes no breakpoints and no distances";
  }
  return NULL;
}

/* A problem record for evaluate on [a, b] with this version's size and every other field at its
 * default: one real component, KESTRUM_NORM_MAX, no distances, no breakpoints, no factor. Set
 * further fields on it. Header-only. */
static inline kestrum_problem kestrum_problem_for(kestrum_extended_evaluate evaluate, void *context,
                                                  double a, double b) {
  kestrum_problem problem;
  problem.size = sizeof problem;
  problem.evaluate = evaluate;
  problem.context = context;
  problem.a = a;
  problem.b = b;
  problem.components = 1;
  problem.complex_values = 0;
  problem.norm = KESTRUM_NORM_MAX;
  problem.distances = 0;
  problem.reserved = 0;
  problem.breakpoint_count = 0;
  problem.breakpoints = NULL;
  problem.oscillation = KESTRUM_OSCILLATION_NONE;
  problem.oscillation_reserved = 0;
  problem.frequency = 0.0;
  return problem;
}

/* Why kestrum_integrate_extended refuses a problem before any evaluation, one line naming the
 * field; NULL when the problem's own fields pass (kestrum_refusal covers the options). The segment
 * rules: breakpoints increasing, strictly inside the open range between a and b, none NaN.
 * Header-only: the string is a literal. */
static inline const char *kestrum_problem_refusal(const kestrum_problem *problem) {
  double lo, hi;
  uint64_t i;
  if (problem == NULL) return "the problem record is NULL";
  if (problem->size > sizeof(kestrum_problem)) return "problem.size exceeds this version's record";
  if (problem->size != sizeof(kestrum_problem) &&
      problem->size != KESTRUM_PROBLEM_SIZE_WITHOUT_FACTOR) {
    return "problem.size is not sizeof(kestrum_problem) of this or an earlier version";
  }
  if (problem->evaluate == NULL) return "problem.evaluate is NULL";
  if (problem->components == 0) return "problem.components is 0";
  if (problem->complex_values != 0 && problem->complex_values != 1) {
    return "problem.complex_values is not 0 or 1";
  }
  if (kestrum_extended_work_size_of(problem->components, problem->complex_values, 1) == 0) {
    return "problem.components is too large for a work area";
  }
  if (problem->norm < KESTRUM_NORM_MAX || problem->norm > KESTRUM_NORM_EACH) {
    return "problem.norm is not KESTRUM_NORM_MAX, KESTRUM_NORM_L2 or KESTRUM_NORM_EACH";
  }
  if (problem->distances != 0 && problem->distances != 1) return "problem.distances is not 0 or 1";
  if (problem->reserved != 0) return "problem.reserved is not 0";
  if (problem->size == sizeof(kestrum_problem)) {
    const char *factor = kestrum_factor_refusal(problem);
    if (factor != NULL) return factor;
  }
  if (problem->breakpoint_count == 0) return NULL;
  if (problem->breakpoints == NULL) return "problem.breakpoints is NULL with breakpoints counted";
  lo = problem->a < problem->b ? problem->a : problem->b;
  hi = problem->a < problem->b ? problem->b : problem->a;
  for (i = 0; i < problem->breakpoint_count; ++i) {
    const double p = problem->breakpoints[i];
    if (!(lo < p && p < hi)) return "a breakpoint is NaN or not strictly between a and b";
    if (i > 0 && !(problem->breakpoints[i - 1] < p)) return "the breakpoints are not increasing";
  }
  return NULL;
}

/* Integrates an extended problem with method 3 (options->method must be 3 when the problem has
 * breakpoints, distances or a factor; methods 0 to 2 run problems without them as
 * kestrum_integrate would).
 * Writes the value to values[0] and its estimate to errors[0] (m components: values holds m
 * doubles, 2m when complex, errors m), and report's fields, all once as the call ends; returns the
 * status. Several components or complex values: method 3 only (other methods:
 * KESTRUM_BAD_ARGUMENT), the rules above beside the problem record.
 * Statuses, results and estimates as for method 3. With breakpoints, each segment is integrated to
 * epsabs / segments (when epsabs > 0) and epsrel; the value is the sum of the segments', in order,
 * the estimate the sum of theirs; KESTRUM_OK when every segment ended OK and the sum meets
 * B = max(epsabs, epsrel |value|, 50 * 2^-52 * the sum of the segments' |values|). When every
 * segment ended OK but the sum misses B (their values cancel), every segment is integrated once
 * more, to epsabs' = B' / (2 segments) and epsrel' = epsrel s / 2, B' being B with |value| less
 * the estimate in place of |value| and s that over the sum of |values| (m > 1: in the norm; EACH:
 * the strictest component's); the second pass's results and status are the call's, and
 * KESTRUM_LIMIT_REACHED if its sum misses B too. No second pass, KESTRUM_LIMIT_REACHED, where
 * max(epsabs, epsrel (|value| - estimate)) is at most twice the rounding term, which the
 * segments' own rounding floors fill. Values that are not finite, divergence and overflow in a
 * segment end the call with that status (NaN value and estimate for values that are not
 * finite, an infinite estimate otherwise); another failure is the first segment's that failed,
 * and the segments after it still run. With a factor on a half-line (on the real line each half,
 * its two results summed as segments are): KESTRUM_OK when the estimate (never below the last
 * levels' difference plus the truncation, nor below the rounding floor of the integral of |f
 * factor|) meets the tolerance; KESTRUM_DIVERGENT when f does not fall toward infinity;
 * KESTRUM_NOT_FINITE and method 3's statuses as above; KESTRUM_LIMIT_REACHED (estimate inf) when
 * neither the levels nor a split further out converge; KESTRUM_LIMIT_REACHED with the finite sum
 * of the two estimates when the part before the factor's first zero and the levels both
 * converged, and again to a tighter tolerance, but their sum still misses the tolerance (their
 * values cancel); KESTRUM_UNRELIABLE (estimate inf) for a component that is 0 at every sample,
 * as in method 3; KESTRUM_UNRELIABLE (value 0, estimate inf, nothing called) when w |end|
 * reaches 2^52 pi, where the factor's phase at the end is no longer exact.
 * KESTRUM_BAD_ARGUMENT, before anything is
 * called and with values, errors and report untouched: kestrum_problem_refusal's reasons, a NULL
 * options, values or errors, and the options' own; KESTRUM_FAILED for an unknown method. Work area
 * (m = 1 real; otherwise kestrum_extended_work_size's rule, allocated at the start):
 * as method 3's (floor(work_size / 32) pieces, interval_limit not read), reused segment after
 * segment; without one, a problem with breakpoints or with a factor on the real line allocates
 * its interval_limit pieces once, before the first segment
 * (KESTRUM_NO_MEMORY with value 0 and estimate 0 when they cannot be had), so one call allocates at
 * most once. */
KESTRUM_API int32_t kestrum_integrate_extended(const kestrum_problem *problem,
                                               const kestrum_options *options, double *values,
                                               double *errors, kestrum_report *report,
                                               size_t work_size, void *work);

/* Families: kestrum_integrate_family.
 *
 * K independent integrals with the same options, each with its own limits a[k] and b[k]: every
 * one runs method 3 exactly as kestrum_integrate_extended would run it alone (the same abscissae,
 * values, estimate, status and evaluations, bit for bit), while the abscissae that the unfinished
 * integrals need next share callback calls: one call carries whole batches of several integrals,
 * each abscissa with the index of its integral. A batch of one integral is never split, so a call
 * carries at most batch_limit abscissae and at least one integral's batch.
 *
 * A bounded number of integrals runs at once ("in flight"), each on a stack of its own in the work
 * area; a call to evaluate is made when every one of them waits for values, with the waiting
 * batches taken in the order they were asked for while they fit. Integrals start in index order
 * as earlier ones end. What one integral returns does not depend on the others, on batch_limit or
 * on the work area.
 *
 * Each integral ends on its own: values that are not finite end it with KESTRUM_NOT_FINITE (NaN
 * value and estimate) and the others go on; limits that method 3 refuses (a NaN) give it
 * KESTRUM_BAD_ARGUMENT, value 0, estimate 0 and 0 evaluations, and nothing is called for it.
 *
 * An oscillating factor (family.oscillation): every integral k is then of f_k(x) sin(w_k x) or
 * f_k(x) cos(w_k x), w_k = frequencies[k] (or frequency for all), run as kestrum_integrate_extended
 * runs that problem alone (kestrum_oscillation says how); the callback returns f_k alone. What
 * that call refuses for one integral (its w_k not finite or <= 0, distances on an infinite range)
 * gives that integral KESTRUM_BAD_ARGUMENT as above.
 *
 * Several components or complex values (family.components = m, family.complex_values): every
 * integral has m components on one shared set of abscissae, run as kestrum_integrate_extended
 * runs that problem alone with family.norm (the rules beside kestrum_problem). The callback fills
 * m rows of n values, as the extended callback does: component c at x[i] is y[c * n + i], complex
 * parts at y[2 * (c * n + i)] and y[2 * (c * n + i) + 1], n being the whole shared batch.
 * Outputs, integral-major: integral k's component c at values[k * m + c] (complex: its real part
 * at values[2 * (k * m + c)], its imaginary part after it), its estimate at errors[k * m + c], and
 * the norm of its estimates at error_norms[k] (report.error_norm of the separate call). A refused
 * integral has m values 0, m estimates 0 and norm 0; one that ends KESTRUM_NOT_FINITE has NaN.
 *
 * Work area: without one (work == NULL) the family allocates kestrum_family_work_size_for(family,
 * options, limit, in_flight) bytes once, with in_flight = kestrum_family_in_flight(count, limit),
 * limit the batch limit in force. A caller's area (aligned for double) replaces it; it runs as
 * many integrals at once as fit, at most kestrum_family_in_flight(count, limit), and one that does
 * not fit even one is refused. Each integral in flight has KESTRUM_FAMILY_STACK_BYTES of stack, on
 * which method 3 needs under a quarter of that, and under a third with an oscillating factor
 * (under AddressSanitizer too), and the work area that kestrum_integrate_extended takes for its
 * problem: interval_limit pieces (32 bytes each) for one real component, else
 * kestrum_extended_work_size_of(m, complex_values, interval_limit) bytes and, with a factor, the
 * factor's levels beside (kestrum_extended_work_size on an infinite range). Each integral is given
 * exactly the bytes its separate call would allocate. */

/* The callback of a family: y[i] = f_k(x[i]) with k = index[i], for every i < n (n is never 0);
 * with m components, m rows of n values (complex: 2 * n * m doubles) laid out as for
 * kestrum_extended_evaluate. xa and xb are the distances of x[i] to the ends of integral k's range
 * when the family asks for them (as for kestrum_integrate_extended), and NULL otherwise. The
 * arrays are the library's, valid only during the call. */
typedef void (*kestrum_family_evaluate)(void *context, size_t n, const double *x,
                                        const uint64_t *index, const double *xa, const double *xb,
                                        double *y);

/* Abscissae per callback call when kestrum_family.batch_limit is 0. */
#define KESTRUM_FAMILY_DEFAULT_BATCH 4096
/* Abscissae per integral in flight: the default number in flight is batch_limit / this. */
#define KESTRUM_FAMILY_POINTS_PER_INTEGRAL 64
/* The stack of one integral in flight, bookkeeping included, in bytes. */
#define KESTRUM_FAMILY_STACK_BYTES 131072

/* The largest batch of an integral with an oscillating factor (a level of the half-line's
 * Fourier levels); a family with a factor needs a batch_limit of 0 or at least this (the 793 of
 * batch_limit's line). */
#define KESTRUM_FACTOR_LARGEST_BATCH 793

/* The family record. Set size to sizeof(kestrum_family), or to the size of an earlier record:
 * KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS (the fields from components on are then not read: one real
 * component, norm max, no error_norms) or KESTRUM_FAMILY_SIZE_WITHOUT_FACTOR (the fields from
 * oscillation on are not read either: no factor). Every field is read, none written; the array
 * that error_norms points to is an output. kestrum_family_for fills a record with its defaults. */
typedef struct kestrum_family {
  size_t size;                      /* sizeof(kestrum_family) of the caller's build */
  kestrum_family_evaluate evaluate; /* the batch callback; not NULL */
  void *context;                    /* handed back unchanged as evaluate's first argument */
  uint64_t count;                   /* K, the number of integrals; 0 calls nothing */
  const double *a;                  /* K limits integrated from; +-inf allowed */
  const double *b;                  /* K limits integrated to (a[k] > b[k] negates value k) */
  uint64_t batch_limit;             /* most abscissae per call: 0 (the default), >= 436 (793) */
  int32_t distances;                /* 1: evaluate receives xa and xb; 0: they are NULL */
  int32_t reserved;                 /* 0 */
  int32_t oscillation;              /* a kestrum_oscillation that multiplies every integrand */
  int32_t oscillation_reserved;     /* 0 */
  double frequency;                 /* w of every integral's factor when frequencies is NULL */
  const double *frequencies;        /* K frequencies, w of integral k's factor; or NULL */
  uint64_t components;              /* m >= 1 (0 is refused): values per abscissa of each */
  int32_t complex_values;           /* 1: each component complex (two doubles); 0: real */
  int32_t norm;                     /* a kestrum_norm, as kestrum_problem.norm */
  double *error_norms;              /* K outputs: integral k's norm of its estimates; or NULL */
} kestrum_family;

/* The size of the record before the oscillating factor: a caller built against it passes this
 * size and integrates f itself. */
#define KESTRUM_FAMILY_SIZE_WITHOUT_FACTOR offsetof(kestrum_family, oscillation)
/* The size of the record before several components: one real value per abscissa. */
#define KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS offsetof(kestrum_family, components)

/* Whether the family's integrals have an oscillating factor. */
static inline int kestrum_family_has_factor(const kestrum_family *family) {
  return family->size >= KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS &&
         family->oscillation != KESTRUM_OSCILLATION_NONE;
}

/* A family record for evaluate over the count limits a and b with this version's size and every
 * other field at its default: batch_limit 0, no distances, no factor, one real component,
 * KESTRUM_NORM_MAX, no error_norms. Set further fields on it. Header-only. */
static inline kestrum_family kestrum_family_for(kestrum_family_evaluate evaluate, void *context,
                                                uint64_t count, const double *a, const double *b) {
  kestrum_family family;
  family.size = sizeof family;
  family.evaluate = evaluate;
  family.context = context;
  family.count = count;
  family.a = a;
  family.b = b;
  family.batch_limit = 0;
  family.distances = 0;
  family.reserved = 0;
  family.oscillation = KESTRUM_OSCILLATION_NONE;
  family.oscillation_reserved = 0;
  family.frequency = 0.0;
  family.frequencies = NULL;
  family.components = 1;
  family.complex_values = 0;
  family.norm = KESTRUM_NORM_MAX;
  family.error_norms = NULL;
  return family;
}

/* Whether the record carries the fields from components on. */
static inline int kestrum_family_has_components(const kestrum_family *family) {
  return family->size == sizeof(kestrum_family);
}

/* m, the components of every integral: family.components, or 1 for an earlier record. */
static inline uint64_t kestrum_family_components(const kestrum_family *family) {
  return kestrum_family_has_components(family) ? family->components : 1;
}

/* Whether the components are complex: family.complex_values, or 0 for an earlier record. */
static inline int32_t kestrum_family_complex_values(const kestrum_family *family) {
  return kestrum_family_has_components(family) ? family->complex_values : 0;
}

/* The batch limit in force: batch_limit, or KESTRUM_FAMILY_DEFAULT_BATCH for 0. */
static inline uint64_t kestrum_family_batch_limit(const kestrum_family *family) {
  return family->batch_limit == 0 ? KESTRUM_FAMILY_DEFAULT_BATCH : family->batch_limit;
}

/* The most integrals a family runs at once: min(count, max(1, limit / 64)). */
static inline uint64_t kestrum_family_in_flight(uint64_t count, uint64_t limit) {
  uint64_t most = limit / KESTRUM_FAMILY_POINTS_PER_INTEGRAL;
  if (most < 1) most = 1;
  return count < most ? count : most;
}

/* The work area of one integral in flight beside its stack: what kestrum_integrate_extended
 * allocates for its problem of m components (complex_values 0 or 1), with the levels of an
 * oscillating factor on an infinite range when factor is 1 and there are several lanes; 0 when the
 * size overflows a size_t. Header-only. */
static inline size_t kestrum_family_member_work_size(uint64_t m, int32_t complex_values, int factor,
                                                     uint64_t interval_limit) {
  const uint64_t most = SIZE_MAX;
  const size_t pieces = kestrum_extended_work_size_of(m, complex_values, interval_limit);
  const uint64_t lanes = complex_values != 0 ? 2 * m : m;
  const uint64_t per_lane = 8 * KESTRUM_EXTENDED_FACTOR_DOUBLES_PER_LANE;
  if (pieces == 0 || !factor || lanes == 1) return pieces;
  if (lanes > most / per_lane || per_lane * lanes > most - pieces) return 0;
  return (size_t)(pieces + per_lane * lanes);
}

/* The work area for in_flight integrals at once of m components (complex_values 0 or 1; factor 1
 * with an oscillating factor) and batches of limit abscissae, in bytes, with l = m (real) or 2m
 * (complex) lanes: 64 + (32 + 8 l) limit + in_flight (KESTRUM_FAMILY_STACK_BYTES +
 * kestrum_family_member_work_size(m, complex_values, factor, interval_limit)); SIZE_MAX where that
 * does not fit in a size_t. For one real component the last term is 32 interval_limit. */
static inline size_t kestrum_family_work_size_of(uint64_t m, int32_t complex_values, int factor,
                                                 const kestrum_options *options, uint64_t limit,
                                                 uint64_t in_flight) {
  const uint64_t most = SIZE_MAX;
  const size_t member =
      kestrum_family_member_work_size(m, complex_values, factor, options->interval_limit);
  const uint64_t lanes = complex_values != 0 ? 2 * m : m;
  uint64_t each, per_point, total;
  if (member == 0 && options->interval_limit != 0) return SIZE_MAX;
  if (member > most - KESTRUM_FAMILY_STACK_BYTES) return SIZE_MAX;
  each = KESTRUM_FAMILY_STACK_BYTES + (uint64_t)member;
  if (lanes > (most - 32) / 8) return SIZE_MAX;
  per_point = 32 + 8 * lanes;
  if (limit > (most - 64) / per_point) return SIZE_MAX;
  total = 64 + per_point * limit;
  if (in_flight != 0 && each > (most - total) / in_flight) return SIZE_MAX;
  return (size_t)(total + each * in_flight);
}

/* The work area of a family of one real component, as kestrum_family_work_size_of(1, 0, 0, ...):
 * 64 + 40 limit + in_flight (KESTRUM_FAMILY_STACK_BYTES + 32 interval_limit). */
static inline size_t kestrum_family_work_size(const kestrum_options *options, uint64_t limit,
                                              uint64_t in_flight) {
  return kestrum_family_work_size_of(1, 0, 0, options, limit, in_flight);
}

/* The work area of the family's record (its components, complex values and factor). */
static inline size_t kestrum_family_work_size_for(const kestrum_family *family,
                                                  const kestrum_options *options, uint64_t limit,
                                                  uint64_t in_flight) {
  return kestrum_family_work_size_of(kestrum_family_components(family),
                                     kestrum_family_complex_values(family),
                                     kestrum_family_has_factor(family), options, limit, in_flight);
}

/* Why kestrum_integrate_family refuses a family before anything is called, one line naming the
 * field or option; NULL when they pass (a caller's work area is judged by the call). The options
 * must name method 3 and pass kestrum_refusal (interval_limit at least 1, with or without an area).
 * Header-only: the string is a literal. */
static inline const char *kestrum_family_refusal(const kestrum_family *family,
                                                 const kestrum_options *options) {
  if (family == NULL) return "the family record is NULL";
  if (family->size > sizeof(kestrum_family)) return "family.size exceeds this version's record";
  if (family->size != sizeof(kestrum_family) &&
      family->size != KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS &&
      family->size != KESTRUM_FAMILY_SIZE_WITHOUT_FACTOR) {
    return "family.size is not sizeof(kestrum_family) of this or an earlier version";
  }
  if (family->evaluate == NULL) return "family.evaluate is NULL";
  if (family->count != 0 && (family->a == NULL || family->b == NULL)) {
    return "family.a or family.b is NULL with integrals counted";
  }
  if (family->batch_limit != 0 && family->batch_limit < KESTRUM_AUTOMATIC_LARGEST_BATCH) {
    return "family.batch_limit is neither 0 nor at least KESTRUM_AUTOMATIC_LARGEST_BATCH (436)";
  }
  if (family->distances != 0 && family->distances != 1) return "family.distances is not 0 or 1";
  if (family->reserved != 0) return "family.reserved is not 0";
  if (family->size >= KESTRUM_FAMILY_SIZE_WITHOUT_COMPONENTS) {
    if (family->oscillation_reserved != 0) return "family.oscillation_reserved is not 0";
    if (family->oscillation != KESTRUM_OSCILLATION_NONE &&
        family->oscillation != KESTRUM_OSCILLATION_SIN &&
        family->oscillation != KESTRUM_OSCILLATION_COS) {
      return "family.oscillation is not KESTRUM_OSCILLATION_NONE, _SIN or _COS";
    }
  }
  if (kestrum_family_has_factor(family)) {
    if (family->batch_limit != 0 && family->batch_limit < KESTRUM_FACTOR_LARGEST_BATCH) {
      return "family.batch_limit is neither 0 nor at least KESTRUM_FACTOR_LARGEST_BATCH (793) "
             "with a factor";
    }
    if (family->frequencies == NULL && (!(family->frequency > 0.0) || isinf(family->frequency))) {
      return "family.frequency is not finite and > 0 (with a factor and no frequencies)";
    }
  }
  if (kestrum_family_has_components(family)) {
    if (family->components == 0) return "family.components is 0";
    if (family->complex_values != 0 && family->complex_values != 1) {
      return "family.complex_values is not 0 or 1";
    }
    if (family->norm < KESTRUM_NORM_MAX || family->norm > KESTRUM_NORM_EACH) {
      return "family.norm is not KESTRUM_NORM_MAX, KESTRUM_NORM_L2 or KESTRUM_NORM_EACH";
    }
    if (kestrum_family_member_work_size(family->components, family->complex_values,
                                        kestrum_family_has_factor(family), 1) == 0) {
      return "family.components is too large for a work area";
    }
  }
  if (options == NULL) return "the options record is NULL";
  if (options->method != KESTRUM_METHOD_AUTOMATIC) {
    return "a family takes method 3 (automatic) only";
  }
  return kestrum_refusal(options, 0.0, 1.0);
}

/* Integrates the family: writes values[k], errors[k] and statuses[k] for every k < count (m
 * components: values holds K m doubles, 2 K m when complex, errors K m, integral-major as above),
 * error_norms[k] when the record's error_norms is not NULL, and evaluations[k] (abscissae sent for
 * integral k) when evaluations is not NULL, each once as integral k ends, and *calls (calls of
 * evaluate) when calls is not NULL, as the call ends. Returns
 * KESTRUM_OK when every integral ran (each one's own status is in statuses); KESTRUM_BAD_ARGUMENT
 * before anything is called and with every output untouched for kestrum_family_refusal's reasons, a
 * NULL values, errors or statuses (count > 0), a caller's area that is misaligned or holds not even
 * one integral in flight; KESTRUM_NO_MEMORY when the family's own area could not be allocated
 * (nothing called, outputs untouched). The one allocation of a call is that area. */
KESTRUM_API int32_t kestrum_integrate_family(const kestrum_family *family,
                                             const kestrum_options *options, double *values,
                                             double *errors, int32_t *statuses,
                                             uint64_t *evaluations, uint64_t *calls,
                                             size_t work_size, void *work);

#ifdef __cplusplus
}
#endif

#endif /* KESTRUM_H */
