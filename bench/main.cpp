// mosaiclab-bench: every benchmark (Google Benchmark flags apply), or with --verify [seconds]
// the fast kernels against their references on random pictures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/verify.h"

namespace {

struct TRegistered {
  const char* name;
  TVerifier verifier;
};

// The function-local static is built on first use, so RegisterVerifier works when it is called
// from other files' static initialisers.
std::vector<TRegistered>& Verifiers() {
  static std::vector<TRegistered> verifiers;
  return verifiers;
}

}  // namespace

bool RegisterVerifier(const char* name, TVerifier verifier) {
  Verifiers().push_back({name, verifier});
  return true;
}

int RunVerifiers(double seconds) {
  using Clock = std::chrono::steady_clock;
  // The deadline is tested only after a full round, so each verifier runs at least once and the
  // run can overshoot by one round.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::uint64_t> runs(Verifiers().size(), 0), failures(Verifiers().size(), 0);
  // The seed is incremented before every call, giving each verifier run its own seed, which is
  // printed on a mismatch so the case can be replayed.
  std::uint64_t seed = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
  std::printf("verifying %zu kernels for %.0f s, first seed %llu\n", Verifiers().size(), seconds,
              static_cast<unsigned long long>(seed));
  // Having no verifiers counts as failure.
  if (Verifiers().empty()) return 1;
  do {
    for (std::size_t v = 0; v < Verifiers().size(); ++v) {
      ++seed;
      ++runs[v];
      if (!Verifiers()[v].verifier(seed)) {
        ++failures[v];
        std::fprintf(stderr, "%s: mismatch with seed %llu\n", Verifiers()[v].name,
                     static_cast<unsigned long long>(seed));
      }
    }
  } while (Clock::now() < end);
  bool ok = true;
  for (std::size_t v = 0; v < Verifiers().size(); ++v) {
    std::printf("%-24s %8llu pictures  %llu mismatches\n", Verifiers()[v].name,
                static_cast<unsigned long long>(runs[v]),
                static_cast<unsigned long long>(failures[v]));
    ok = ok && failures[v] == 0;
  }
  std::printf(ok ? "all identical\n" : "MISMATCH\n");
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--verify") {
    // atof gives 0 for text that is not a number, and zero or negative values fall back to 10
    // seconds.
    const double seconds = argc >= 3 ? std::atof(argv[2]) : 10.0;
    return RunVerifiers(seconds > 0 ? seconds : 10.0);
  }
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it recognises, and anything left over ends the program with
  // status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
