// The definitions of srgb_pixel.h against values worked out independently, and CIEDE2000 (the
// definition and the fast kernels at each level) against the published test pairs.
#include "metrics/srgb/srgb_pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "metrics/srgb/srgb_kernels.h"
#include "simd/simd_level.h"

namespace {

struct TLabCase {
  TRGBPixel rgb;
  double L, a, b;
};

// Worked out with mpmath at 50 digits from the formulas of srgb_pixel.h (scikit-image 0.19's
// rgb2lab gives the same to 1e-13). Black, white and grey; the primaries; dark colours whose
// x, y or z lie at or below the threshold, where the straight line applies.
const TLabCase kLabCases[] = {
    {{0, 0, 0}, 0, 0, 0},
    {{255, 255, 255}, 100, -0.00245493786205511, 0.00465342115405023},
    {{128, 128, 128}, 53.585013452169, -0.00147264555306331, 0.00279145149657925},
    {{255, 0, 0}, 53.2405879437449, 80.0923082256922, 67.2027510444287},
    {{0, 255, 0}, 87.735099488319, -86.183029744395, 83.1797031753845},
    {{0, 0, 255}, 32.2956725650135, 79.1855909117656, -107.857300206695},
    {{10, 0, 0}, 0.583087515728768, 2.6149931017808, 0.921385207262515},
    {{0, 0, 10}, 0.197868270345414, 1.3904381961656, -3.78423546258582},
    {{1, 3, 0}, 0.646542503822012, -0.940182300587936, 0.95109258297455},
    {{250, 128, 7}, 66.3542422406961, 40.9347519122523, 72.2171265064463},
    {{37, 201, 90}, 71.4885867958495, -63.3168293671142, 43.7578221825983},
};

TEST(SrgbLabTest, KnownColours) {
  for (const TLabCase& c : kLabCases) {
    const TSrgbLab lab = SrgbLabOfPixel(c.rgb);
    EXPECT_NEAR(lab.L, c.L, 1e-12) << c.rgb.R << " " << c.rgb.G << " " << c.rgb.B;
    EXPECT_NEAR(lab.a, c.a, 1e-12) << c.rgb.R << " " << c.rgb.G << " " << c.rgb.B;
    EXPECT_NEAR(lab.b, c.b, 1e-12) << c.rgb.R << " " << c.rgb.G << " " << c.rgb.B;
  }
}

// One pair of Sharma, Wu and Dalal's table: the two colours, the intermediate values they give
// and the difference, all to four decimals.
struct TSharmaPair {
  TSrgbLab first, second;
  double a1p, a2p, C1p, C2p, h1p, h2p, mean_hue, G, T, SL, SC, SH, RT, dE;
};

// G. Sharma, W. Wu, E. N. Dalal, "The CIEDE2000 color-difference formula: implementation
// notes, supplementary test data, and mathematical observations", Color Research and
// Application 30(1), 2005, Table 1: the 34 pairs, with a', C', h', the mean h', G, T, S_L, S_C,
// S_H, R_T and Delta E00.
const TSharmaPair kSharmaPairs[] = {
    // clang-format off
    // {L1, a1, b1}, {L2, a2, b2},
    //   a1', a2', C1', C2', h1', h2', mean h',
    //   G, T, S_L, S_C, S_H, R_T, Delta E00
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485},  // 1
     2.6774, 0.0000, 79.8200, 82.7485, 271.9222, 270.0000, 270.9611,
     0.0001, 0.6907, 1.0000, 4.6578, 1.8421, -1.7042, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485},  // 2
     3.1573, 0.0000, 77.3448, 82.7485, 272.3395, 270.0000, 271.1698,
     0.0001, 0.6843, 1.0000, 4.6021, 1.8216, -1.7070, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485},  // 3
     2.8363, 0.0000, 74.0743, 82.7485, 272.1944, 270.0000, 271.0972,
     0.0001, 0.6865, 1.0000, 4.5285, 1.8074, -1.7060, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485},  // 4
     -1.3803, 0.0000, 84.2927, 82.7485, 269.0618, 270.0000, 269.5309,
     0.0001, 0.7357, 1.0000, 4.7584, 1.9217, -1.6809, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485},  // 5
     -1.1849, 0.0000, 84.8089, 82.7485, 269.1995, 270.0000, 269.5997,
     0.0001, 0.7335, 1.0000, 4.7700, 1.9218, -1.6822, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485},  // 6
     -0.9009, 0.0000, 85.5258, 82.7485, 269.3964, 270.0000, 269.6982,
     0.0001, 0.7303, 1.0000, 4.7862, 1.9217, -1.6840, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000},  // 7
     0.0000, -1.5000, 0.0000, 2.5000, 0.0000, 126.8697, 126.8697,
     0.5000, 1.2200, 1.0000, 1.0562, 1.0229, 0.0000, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000},  // 8
     -1.5000, 0.0000, 2.5000, 0.0000, 126.8697, 0.0000, 126.8697,
     0.5000, 1.2200, 1.0000, 1.0562, 1.0229, 0.0000, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009},  // 9
     3.7346, -3.7346, 3.7346, 3.7346, 359.9847, 179.9862, 269.9854,
     0.4998, 0.7212, 1.0000, 1.1681, 1.0404, -0.0022, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010},  // 10
     3.7346, -3.7346, 3.7346, 3.7346, 359.9847, 179.9847, 269.9847,
     0.4998, 0.7212, 1.0000, 1.1681, 1.0404, -0.0022, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011},  // 11
     3.7346, -3.7346, 3.7346, 3.7346, 359.9847, 179.9831, 89.9839,
     0.4998, 0.6175, 1.0000, 1.1681, 1.0346, 0.0000, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012},  // 12
     3.7346, -3.7346, 3.7346, 3.7346, 359.9847, 179.9816, 89.9831,
     0.4998, 0.6175, 1.0000, 1.1681, 1.0346, 0.0000, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900},  // 13
     -0.0015, 0.0013, 2.4900, 2.4900, 90.0345, 270.0311, 180.0328,
     0.4998, 0.9779, 1.0000, 1.1121, 1.0365, 0.0000, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900},  // 14
     -0.0015, 0.0015, 2.4900, 2.4900, 90.0345, 270.0345, 180.0345,
     0.4998, 0.9779, 1.0000, 1.1121, 1.0365, 0.0000, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900},  // 15
     -0.0015, 0.0016, 2.4900, 2.4900, 90.0345, 270.0380, 0.0362,
     0.4998, 1.3197, 1.0000, 1.1121, 1.0493, 0.0000, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000},  // 16
     3.7496, 0.0000, 3.7496, 2.5000, 0.0000, 270.0000, 315.0000,
     0.4998, 0.8454, 1.0000, 1.1406, 1.0396, -0.0001, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000},  // 17
     3.4569, 34.5687, 3.4569, 38.9743, 0.0000, 332.4939, 346.2470,
     0.3827, 1.4453, 1.1608, 1.9547, 1.4599, -0.0003, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000},  // 18
     3.4954, -6.9907, 3.4954, 29.8307, 0.0000, 103.5532, 51.7766,
     0.3981, 0.6447, 1.0640, 1.7498, 1.1612, 0.0000, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000},  // 19
     3.5514, -38.3556, 3.5514, 38.4728, 0.0000, 184.4723, 272.2362,
     0.4206, 0.6521, 1.0251, 1.9455, 1.2055, -0.8219, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000},  // 20
     3.5244, 33.8342, 3.5244, 37.0102, 0.0000, 23.9095, 11.9548,
     0.4098, 1.1031, 1.0400, 1.9120, 1.3353, 0.0000, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854},  // 21
     3.7494, 4.7596, 3.7494, 4.7954, 0.0000, 7.0113, 3.5056,
     0.4997, 1.2616, 1.0000, 1.1923, 1.0808, 0.0000, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000},  // 22
     3.7493, 4.9450, 3.7493, 4.9450, 0.0000, 0.0000, 0.0000,
     0.4997, 1.3202, 1.0000, 1.1956, 1.0861, 0.0000, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757},  // 23
     3.7497, 2.7949, 3.7497, 2.8536, 0.0000, 11.6380, 5.8190,
     0.4999, 1.2197, 1.0000, 1.1486, 1.0604, 0.0000, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350},  // 24
     3.7493, 4.8879, 3.7493, 4.8994, 0.0000, 3.9206, 1.9603,
     0.4997, 1.2883, 1.0000, 1.1946, 1.0836, 0.0000, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387},  // 25
     -34.0678, -34.2333, 49.7590, 52.2238, 133.2085, 130.9584, 132.0835,
     0.0017, 1.3010, 1.1427, 3.2946, 1.9951, 0.0000, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864},  // 26
     -32.6194, -31.2542, 33.1427, 31.5202, 190.1951, 187.4490, 188.8221,
     0.0490, 0.9402, 1.1831, 2.4549, 1.4560, 0.0000, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620},  // 27
     5.5668, 3.3644, 7.7487, 5.9950, 315.9240, 304.1385, 310.0313,
     0.4966, 0.6952, 1.1586, 1.3092, 1.0717, -0.0032, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901},  // 28
     -44.3939, -40.3237, 44.5557, 40.3550, 175.1161, 177.7418, 176.4290,
     0.0063, 1.0168, 1.2148, 2.9105, 1.6476, 0.0000, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619},  // 29
     20.1424, 15.0118, 50.8532, 45.1317, 293.3339, 289.4279, 291.3809,
     0.0026, 0.3636, 1.4014, 3.1597, 1.2617, -1.2537, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231},  // 30
     47.9197, 50.5716, 51.3256, 54.8444, 20.9901, 22.7660, 21.8781,
     0.0013, 0.9239, 1.1943, 3.3888, 1.7357, 0.0000, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447},  // 31
     -3.1245, -2.4651, 3.4408, 2.4655, 155.2410, 178.9612, 167.1011,
     0.4999, 1.1546, 1.6110, 1.1329, 1.0511, 0.0000, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239},  // 32
     -0.8109, -1.3477, 1.2270, 1.5298, 228.6315, 208.2412, 218.4363,
     0.5000, 1.3916, 1.5930, 1.0620, 1.0288, 0.0000, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286},  // 33
     -0.4362, -0.1477, 2.4636, 2.2335, 259.8025, 266.2073, 263.0049,
     0.4999, 0.9556, 1.6517, 1.1057, 1.0337, -0.0004, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514},  // 34
     0.1192, -0.0954, 1.1412, 0.5596, 275.9978, 260.18421, 268.0910,
     0.5000, 0.7826, 1.7246, 1.0383, 1.0100, 0.0000, 0.9082},
    // clang-format on
};

// Half a unit of the tables' fourth decimal.
constexpr double kFourDecimals = 5e-5;
// The second colours of pairs 21 to 24: their a2', C2', h2' and mean h' in the table were worked
// out from inputs more precise than the four decimals printed (C2' = 4.7954 of pair 21 is
// 4.79546 from the printed a2' and b2), and lie up to 1.2e-3 from what the printed inputs give.
constexpr double kUnroundedInputs = 1.5e-3;

TEST(DeltaE2000Test, SharmaPairsAndTheirIntermediates) {
  for (std::size_t i = 0; i < std::size(kSharmaPairs); ++i) {
    const TSharmaPair& c = kSharmaPairs[i];
    TDeltaE2000Terms t;
    const double dE = DeltaE2000OfLab(c.first, c.second, &t);
    SCOPED_TRACE("pair " + std::to_string(i + 1));
    const double second = i >= 20 && i < 24 ? kUnroundedInputs : kFourDecimals;
    EXPECT_NEAR(dE, c.dE, kFourDecimals);
    EXPECT_NEAR(t.a1p, c.a1p, kFourDecimals);
    EXPECT_NEAR(t.a2p, c.a2p, second);
    EXPECT_NEAR(t.C1p, c.C1p, kFourDecimals);
    EXPECT_NEAR(t.C2p, c.C2p, second);
    EXPECT_NEAR(t.h1p, c.h1p, kFourDecimals);
    EXPECT_NEAR(t.h2p, c.h2p, second);
    EXPECT_NEAR(t.mean_hue, c.mean_hue, second);
    EXPECT_NEAR(t.G, c.G, kFourDecimals);
    EXPECT_NEAR(t.T, c.T, kFourDecimals);
    EXPECT_NEAR(t.SL, c.SL, kFourDecimals);
    EXPECT_NEAR(t.SC, c.SC, kFourDecimals);
    EXPECT_NEAR(t.SH, c.SH, kFourDecimals);
    EXPECT_NEAR(t.RT, c.RT, kFourDecimals);
    // The difference is symmetric in the pair.
    EXPECT_NEAR(DeltaE2000OfLab(c.second, c.first), dE, 1e-12);
  }
}

// The fast kernels on the published pairs: pairs 10 and 14 (hues exactly 180 apart) and 22
// (both hues 0, the mean hue where dtheta jumps) lie on jumps of the definition and are left to
// it; every other pair, those just beside the jumps (9, 11 to 13) among them, the kernels decide
// themselves, within their bound of the definition; all to the table's four decimals, with the
// same bits at both levels.
TEST(DeltaE2000Test, FastKernelsOnSharmaPairs) {
  const std::int32_t n = static_cast<std::int32_t>(std::size(kSharmaPairs));
  std::vector<double> lab[6];
  for (const TSharmaPair& c : kSharmaPairs) {
    const TSrgbLab* p[2] = {&c.first, &c.second};
    for (int k = 0; k < 2; ++k) {
      lab[3 * k].push_back(p[k]->L);
      lab[3 * k + 1].push_back(p[k]->a);
      lab[3 * k + 2].push_back(p[k]->b);
    }
  }
  const TLabRun first{lab[0].data(), lab[1].data(), lab[2].data()};
  const TLabRun second{lab[3].data(), lab[4].data(), lab[5].data()};
  using TRun = std::int32_t (*)(TLabRun, TLabRun, std::int32_t, double*, std::int32_t*);
  std::vector<std::vector<double>> values;
  for (const auto& [level, run] :
       {std::pair<TSimdLevel, TRun>{TSimdLevel::Baseline, srgb_baseline::DeltaE2000Run},
        {TSimdLevel::Avx2, srgb_avx2::DeltaE2000Run}}) {
    if (!SimdLevelSupported(level)) continue;
    std::vector<double> e(n);
    std::vector<std::int32_t> undecided(n);
    undecided.resize(run(first, second, n, e.data(), undecided.data()));
    EXPECT_EQ(undecided, (std::vector<std::int32_t>{9, 13, 21}));
    for (const std::int32_t i : undecided)
      e[i] = DeltaE2000OfLab(kSharmaPairs[i].first, kSharmaPairs[i].second);
    for (std::int32_t i = 0; i < n; ++i) {
      const TSharmaPair& c = kSharmaPairs[i];
      EXPECT_NEAR(e[i], c.dE, kFourDecimals) << "pair " << i + 1;
      const double defined = DeltaE2000OfLab(c.first, c.second);
      EXPECT_NEAR(e[i], defined, 1e-12 * defined) << "pair " << i + 1;
    }
    values.push_back(e);
  }
  if (values.size() == 2) {
    EXPECT_EQ(std::memcmp(values[0].data(), values[1].data(), n * sizeof(double)), 0);
  }
}

}  // namespace
