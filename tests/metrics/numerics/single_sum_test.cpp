// The single-precision running sum by integer additions against the chain of its definition,
// bit for bit, at every level and in calls of random lengths: random terms from 0 up, whole
// terms beyond 2^24 (ties), terms exactly at and next to midpoints between floats, sums
// crossing binades, tiny sums, and rounded or approximate terms (the square roots of MeanSE,
// the Delta E of the mean) with the exact term added by the caller where the double does not
// settle the rounding.
#include "metrics/numerics/single_sum.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "metrics/metrics_test_support.h"

namespace {

using metrics_test::kFaults;
using metrics_test::SameBits;

struct TTerm {
  double given;       // what AddToSingleSum is handed
  long double exact;  // what the definition adds
};
using TTerms = std::vector<TTerm>;

// The sums of the definition's chain after each term.
std::vector<float> Chain(float sum, const TTerms& terms) {
  std::vector<float> sums;
  for (const TTerm& t : terms)
    sums.push_back(sum = AddToSingle(sum, t.exact));
  return sums;
}

// AddToSingleSum over the terms in calls of 1 to 300 terms, the exact term by the definition
// where it stops (counted in `deferred`); true when the sum after each call is the chain's.
bool SameAsChain(float start, const TTerms& terms, const std::vector<float>& chain, TTermKind kind,
                 TSimdLevel level, std::mt19937_64& random, int& deferred) {
  std::vector<double> given;
  for (const TTerm& t : terms)
    given.push_back(t.given);
  const auto n = static_cast<std::int32_t>(terms.size());
  float sum = start;
  for (std::int32_t k = 0; k < n;) {
    const std::int32_t end = std::min<std::int32_t>(n, k + 1 + random() % (random() % 2 ? 300 : 3));
    while (k < end) {
      k += AddToSingleSum(sum, given.data() + k, end - k, kind, level);
      if (k < end) {
        sum = AddToSingle(sum, terms[k].exact);
        ++deferred;
        ++k;
      }
    }
    if (!SameBits(sum, chain[k - 1])) {
      ADD_FAILURE() << "after term " << k - 1 << ": " << sum << " against " << chain[k - 1];
      return false;
    }
  }
  return true;
}

// The float step at s (the smallest subnormal step at 0).
double Step(float s) {
  return std::nextafter(s, INFINITY) - static_cast<double>(s);
}

// Terms built against the running sum of the definition: each offset from a midpoint between
// the floats after the sum by what `offset` gives (0: the midpoint itself).
TTerms AroundMidpoints(std::mt19937_64& random, float start, int count,
                       const std::function<double(double step, double term)>& offset) {
  TTerms terms;
  float s = start;
  for (int k = 0; k < count; ++k) {
    const double u = Step(s);
    const double at = (static_cast<double>(random() % 40) + 0.5) * u;
    const double term = at + offset(u, at);
    terms.push_back({term, term});
    s = AddToSingle(s, term);
  }
  return terms;
}

// Terms that make the sum grow 64-fold each, to `above` units of the double's last place above a
// midpoint of its new binade for the double and `below` units under it for the exact term (the
// two within 2^-50 of each other, else the exact term is the double).
TTerms Crossing(std::mt19937_64& random, float start, double above, double below) {
  TTerms terms;
  float s = start;
  while (s < 0x1p56f) {
    const float f =
        std::ldexp(1.45f + static_cast<float>(random() % 1000) / 5000, std::ilogb(s) + 6);
    const double midpoint = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2;
    const double ulp = std::nextafter(midpoint, INFINITY) - midpoint;
    const double d = midpoint + above * ulp - static_cast<double>(s);
    long double exact = static_cast<long double>(midpoint) - below * ulp - s;
    if (std::fabs(d - exact) > std::ldexp(static_cast<long double>(d), -50) || d == std::trunc(d)) {
      exact = d;
    }
    terms.push_back({d, exact});
    s = AddToSingle(s, exact);
  }
  return terms;
}

struct TCase {
  const char* name;
  TTermKind kind;
  std::vector<float> starts;
  std::function<TTerms(std::mt19937_64&, float start)> terms;
};

const TCase kCases[] = {
    {"random terms",
     TTermKind::kExact,
     {0.0f, 1.0f, 1000.5f, 1e7f, 3e7f},
     [](std::mt19937_64& random, float) {
       std::uniform_real_distribution<double> size(0, 500);
       TTerms terms;
       for (int k = 0; k < 5000; ++k) {
         const double t = random() % 7 == 0 ? 0.0 : size(random);
         terms.push_back({t, t});
       }
       return terms;
     }},
    {"whole terms, ties beyond 2^24",
     TTermKind::kExact,
     {0.0f, 0x1p24f - 300, 0x1p24f, 0x1p25f + 4, 0x1p26f - 1000, 0x1p31f, 1e12f},
     [](std::mt19937_64& random, float) {
       TTerms terms;
       for (int k = 0; k < 5000; ++k) {
         const double t = static_cast<double>(random() % 2 == 0 ? random() % 8 : random() % 766);
         terms.push_back({t, t});
       }
       return terms;
     }},
    {"exactly at midpoints",
     TTermKind::kExact,
     {0.0f, 1.0f, 3.0f, 0x1p24f, 123456.75f, 0x1p30f},
     [](std::mt19937_64& random, float start) {
       return AroundMidpoints(random, start, 3000, [](double, double) { return 0.0; });
     }},
    {"a unit of the term's last place from midpoints",
     TTermKind::kExact,
     {1.0f, 3.0f, 0x1p24f, 123456.75f},
     [](std::mt19937_64& random, float start) {
       return AroundMidpoints(random, start, 3000, [&random](double, double at) {
         return (std::nextafter(at, random() % 2 ? INFINITY : 0.0) - at);
       });
     }},
    {"within the extended rounding of midpoints",
     TTermKind::kExact,
     {1.0f, 0x1p24f, 123456.75f},
     [](std::mt19937_64& random, float start) {
       return AroundMidpoints(random, start, 3000, [&random](double u, double) {
         return (random() % 2 ? 1 : -1) * std::ldexp(u, -42 - static_cast<int>(random() % 6));
       });
     }},
    {"binade crossings of large terms",
     TTermKind::kExact,
     {0.0f, 0x1p-70f, 0x1p-60f, 0.75f},
     [](std::mt19937_64& random, float) {
       TTerms terms;
       double t = 0x1p-80;
       for (int k = 0; k < 600; ++k) {
         t *= 1.0 + static_cast<double>(random() % 1000) / 4000;  // growing past the sum
         terms.push_back({t, t});
       }
       return terms;
     }},
    {"square roots of MeanSE",
     TTermKind::kRounded,
     {0.0f, 5.0f, 0x1p24f, 0x1p25f + 2, 5e7f},
     [](std::mt19937_64& random, float) {
       TTerms terms;
       for (int k = 0; k < 5000; ++k) {
         std::int64_t q = static_cast<std::int64_t>(random() % 195076);
         if (random() % 2 == 0) q = (q % 256) * (q % 256);  // one channel off: a whole root
         terms.push_back({std::sqrt(static_cast<double>(q)), sqrtl(static_cast<long double>(q))});
       }
       return terms;
     }},
    {"rounded terms at midpoints, their exact value off",
     TTermKind::kRounded,
     {1.0f, 3.0f, 0x1p24f, 123456.75f},
     [](std::mt19937_64& random, float start) {
       TTerms terms;
       float s = start;
       for (int k = 0; k < 3000; ++k) {
         const double u = Step(s);
         const double at = (static_cast<double>(random() % 40) + 0.5) * u;
         const long double off = std::ldexp(static_cast<long double>(at), -60);
         const long double exact = at == std::trunc(at) ? at : at + (random() % 2 ? off : -off);
         terms.push_back({at, exact});
         s = AddToSingle(s, exact);
       }
       return terms;
     }},
    {"large rounded terms on the other side of a midpoint from their exact value",
     TTermKind::kRounded,
     {1.0f, 0x1p24f, 5e7f},
     [](std::mt19937_64& random, float start) {
       // n + 1/2 + 2^(j-51) steps for the double, two doubles above the midpoint (n + 1/2 in
       // [1.6 2^j, 2^(j+1))), and 2^(j-52) below it for the exact term: apart by less than 2^-50
       // of the term, on either side of the midpoint.
       TTerms terms;
       float s = start;
       for (int k = 0; k < 400; ++k) {
         const double u = Step(s);
         const double room = 0x1p24 - static_cast<double>(s) / u;  // steps left in the binade
         const int j = std::ilogb(room) - 2 - static_cast<int>(random() % 3);
         if (j < 1) {
           terms.push_back({u, u});
         } else {
           const double n = std::floor(1.6 * std::ldexp(1.0, j));
           const double delta = std::ldexp(1.0, j - 52);
           const double d = (n + 0.5 + 2 * delta) * u;  // exact
           terms.push_back({d, (n + 0.5L - delta) * u});
         }
         s = AddToSingle(s, terms.back().exact);
       }
       return terms;
     }},
    {"rounded terms crossing binades, their double a unit past a midpoint",
     TTermKind::kRounded,
     {1.0f, 3.0f, 0.001f, 1000.0f},
     [](std::mt19937_64& random, float start) { return Crossing(random, start, 1, 0.25); }},
    {"approximate terms crossing binades, their double 5 units past a midpoint",
     TTermKind::kApproximate,
     {1.0f, 3.0f, 0.001f, 1000.0f},
     [](std::mt19937_64& random, float start) { return Crossing(random, start, 5, 0.5); }},
    {"approximate terms of nearly 2^23 steps astride a midpoint",
     TTermKind::kApproximate,
     {1.0f, 0x1p24f, 0x1p30f},
     [](std::mt19937_64&, float start) {
       // From a sum of 2^23 steps, n + 1/2 + 3 2^-29 steps for the double and
       // n + 1/2 - 0.9 2^-29 for the exact term, n = 2^23 - 2: apart by 0.975 2^-27 steps, less
       // than 2^-50 of the term, on either side of the midpoint by up to 1.5 2^-28.
       TTerms terms;
       float s = start;
       for (int k = 0; k < 40; ++k) {
         const double u = Step(s);
         const double n = 0x1p23 - 2;
         const double d = (n + 0.5 + 3 * 0x1p-29) * u;  // exact
         terms.push_back({d, (n + 0.5L - 0.9L * 0x1p-29L) * u});
         s = AddToSingle(s, terms.back().exact);
       }
       return terms;
     }},
    {"approximate terms, off by up to 2^-50",
     TTermKind::kApproximate,
     {0.0f, 1.0f, 1e6f, 0x1p24f, 5e7f},
     [](std::mt19937_64& random, float) {
       std::uniform_real_distribution<double> size(0, 300), off(-0.8, 0.8);
       TTerms terms;
       for (int k = 0; k < 5000; ++k) {
         const long double exact =
             random() % 5 == 0 ? static_cast<long double>(random() % 300) : size(random);
         terms.push_back({static_cast<double>(exact * (1 + off(random) * 0x1p-50L)), exact});
       }
       return terms;
     }},
    {"approximate terms at midpoints, exact or off",
     TTermKind::kApproximate,
     {1.0f, 3.0f, 0x1p24f, 0x1p26f, 123456.75f},
     [](std::mt19937_64& random, float start) {
       TTerms terms;
       float s = start;
       for (int k = 0; k < 3000; ++k) {
         const double u = Step(s);
         const double at =
             (static_cast<double>(random() % (1 << (random() % 2 ? 6 : 20))) + 0.5) * u;
         const long double off = std::ldexp(static_cast<long double>(at), -51);
         const long double exact = random() % 2 ? at : at + (random() % 2 ? off : -off);
         terms.push_back({at, exact});
         s = AddToSingle(s, exact);
       }
       return terms;
     }},
};

TEST(SingleSumTest, SameAsTheChainOfTheDefinition) {
  std::mt19937_64 random(4);
  for (const TCase& c : kCases) {
    for (const float start : c.starts) {
      const TTerms terms = c.terms(random, start);
      const std::vector<float> chain = Chain(start, terms);
      for (TSimdLevel level : metrics_test::kLevels) {
        if (!SimdLevelSupported(level)) continue;
        int deferred = 0;
        std::feclearexcept(kFaults);
        EXPECT_TRUE(SameAsChain(start, terms, chain, c.kind, level, random, deferred))
            << c.name << " from " << start << " at " << metrics_test::LevelName(level);
        EXPECT_EQ(std::fetestexcept(kFaults), 0) << c.name;
        if (c.kind == TTermKind::kExact) {
          EXPECT_EQ(deferred, 0) << c.name;
        }
      }
    }
  }
}

// 1 + 2^-24 + 2^-70 rounds to the extended midpoint 1 + 2^-24 and then to even, 1; rounded
// once to single it would be 1 + 2^-23. Given as the double 2^-24 (a rounded term), the sum must
// be left to the caller; given exactly, it is the definition's.
TEST(SingleSumTest, ExtendedRoundingOntoAMidpoint) {
  const long double tricky = 0x1p-24L + 0x1p-70L;
  ASSERT_EQ(AddToSingle(1.0f, tricky), 1.0f);
  for (TSimdLevel level : metrics_test::kLevels) {
    if (!SimdLevelSupported(level)) continue;
    for (const std::int32_t position : {0, 1, 63, 64, 100}) {
      std::vector<double> terms(128, 0.0);
      terms[position] = 0x1p-24;
      float sum = 1.0f;
      EXPECT_EQ(AddToSingleSum(sum, terms.data(), 128, TTermKind::kRounded, level), position);
      EXPECT_EQ(sum, 1.0f);
      terms[position] = static_cast<double>(0x1p-24L + 0x1p-52L);  // exact: rounds up
      sum = 1.0f;
      EXPECT_EQ(AddToSingleSum(sum, terms.data(), 128, TTermKind::kExact, level), 128);
      EXPECT_EQ(sum, 1.0f + 0x1p-23f);
    }
  }
}

}  // namespace
