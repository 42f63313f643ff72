/*
 * Reports a broken invariant's condition and location on stderr, then aborts.
 */
#include "cfa/invariant.h"

#include <cstdio>
#include <cstdlib>

void CfaInvariantBroken(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  std::abort();
}
