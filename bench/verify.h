// The --verify mode of the benchmark binary: each fast kernel registers a check that runs it
// against its plain reference on random pictures made from a seed. `mosaiclab-bench --verify
// [seconds]` calls every check with fresh seeds until the time is spent (default 10 s), prints
// a summary and exits non-zero if any check returned false.
//
// To add one, in any bench/*.cpp:
//   static bool VerifyMine(std::uint64_t seed) { ...; return fast == reference; }
//   static const bool kRegistered = RegisterVerifier("Mine", VerifyMine);
// A check should print the picture and the first difference it finds (to stderr) before
// returning false, and take well under a second per call.
#pragma once

#include <cstdint>

using TVerifier = bool (*)(std::uint64_t seed);

// Returns true, so that it can initialise a namespace-scope constant.
bool RegisterVerifier(const char* name, TVerifier verifier);

// Runs every registered check for `seconds` in total; the process exit code.
int RunVerifiers(double seconds);
