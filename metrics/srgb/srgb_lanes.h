// The fast sRGB-decoded Lab, CIE76 and CIEDE2000 on eight pixels at a time, written once over a
// lanes type of lanes.h. Not an ordinary header: srgb_kernels_baseline.cpp and
// srgb_kernels_avx2.cpp each include it inside a namespace of their own, after defining V (the
// lanes), M (their mask), LoadXyz (X, Y, Z of eight pixels) and SRGB_LANES_TARGET (the target
// attribute of their level), so that both levels run the very same operations and give the same
// bits. No libm call: square roots and quotients are the processor's (exact) or Rsqrt's; atan,
// exp and sin are polynomials of the accuracy stated at each, evaluated by Estrin's scheme
// (short chains).
//
// Names: 1 and 2 are the first and second pixel of a pair, p a primed quantity of the CIEDE2000
// notes (a1p is a1'), C chroma, h hue in degrees.

// ---- Roots ----------------------------------------------------------------------------------

// 1 / sqrt(x) for x in [1e-30, 1e30] (callers clamp), within 2^-52 (relative): the estimate
// in single (within 5e-6), then one step in double of the series of (1 - e)^(-1/2) to e^3,
// e = 1 - x y^2, whose first term left out is below 0.28 e^4 < 2^-64.
SRGB_LANES_TARGET inline V Rsqrt(V x) {
  const V r = RsqrtEstimate(x);
  const V e = 1.0 - x * (r * r);
  return r + r * (e * (0.5 + e * (0.375 + e * 0.3125)));
}

// t^(-1/3) for t in [0.008856, 2], within 2^-52: the estimate in single (within 1.2e-5), then
// one step in double of the series of (1 + e)^(-1/3) to e^3, e = t r^3 - 1, whose first term
// left out is below 0.15 e^4 < 2^-65.
SRGB_LANES_TARGET inline V InverseCubeRoot(V t) {
  const V r = InverseCubeRootEstimate(t);
  const V e = t * (r * r * r) - 1.0;
  return r - r * (e * (1.0 / 3 - e * (2.0 / 9 - e * (14.0 / 81))));
}

// f(t) of the definition for t in [0, 1.0001] (x, y, z of channels in 0..255): t r^2
// (r = t^(-1/3)) above the threshold, within 4 units of the last place of cbrt's value; the
// same operations as the definition at or below it.
SRGB_LANES_TARGET inline V Compand(V t) {
  const V r = InverseCubeRoot(Max(t, Splat(t, srgb::kThreshold)));
  return Select(t > srgb::kThreshold, t * (r * r), srgb::kSlope * t + srgb::kOffset);
}

// ---- CIE76 ----------------------------------------------------------------------------------

SRGB_LANES_TARGET inline V DeltaE76(V L1, V a1, V b1, V L2, V a2, V b2) {
  const V dL = L1 - L2, da = a1 - a2, db = b1 - b2;
  return Sqrt(dL * dL + da * da + db * db);
}

// ---- The functions of CIEDE2000 -------------------------------------------------------------

// c[0] + c[1] x + ... + c[n - 1] x^(n - 1) by Estrin's scheme: pairs c[2k] + c[2k + 1] x, then
// pairs of those with x^2, with x^4, and so on.
template <int n>
SRGB_LANES_TARGET inline V Polynomial(V x, const double (&c)[n]) {
  V terms[n];
  int count = 0;
  for (int k = 0; k < n; k += 2)
    terms[count++] = k + 1 < n ? c[k] + c[k + 1] * x : Splat(x, c[k]);
  for (V power = x * x; count > 1; power = power * power) {
    int next = 0;
    for (int k = 0; k < count; k += 2)
      terms[next++] = k + 1 < count ? terms[k] + terms[k + 1] * power : terms[k];
    count = next;
  }
  return terms[0];
}

// atan(z) = z + z^3 P(z^2) for |z| <= tan(pi/8): P the Chebyshev fit of degree 8 in z^2 to
// (atan(z) - z) / z^3 (mpmath's chebyfit at 50 digits), lowest power first; evaluated in
// double as below, within 1.6e-15 (absolute) of atan on the whole interval.
constexpr double kAtanFit[9] = {
    -3.33333333333309279e-01, 1.99999999977248877e-01,  -1.42857139303785657e-01,
    1.11110896492110547e-01,  -9.09025595269065678e-02, 7.68104520274294766e-02,
    -6.55090730756309053e-02, 5.16883493591936208e-02,  -2.72328840605748808e-02,
};

// The angle of (x, y) in degrees, in [0, 360), from the reduction to |z| <= tan(pi/8) by the
// eighth of the plane: (num, den, base) as prepared here, z = num / den, then AngleDegrees.
struct TAngleParts {
  V num, den, base;
  M negative_x, negative_y;
};

SRGB_LANES_TARGET inline TAngleParts AngleParts(V y, V x) {
  constexpr double kTan1 = 0.41421356237309503;  // tan(pi/8)
  constexpr double kTan3 = 2.4142135623730949;   // tan(3 pi/8)
  const V ax = Abs(x), ay = Abs(y);
  const M high = ay > kTan3 * ax;
  const M middle = ay > kTan1 * ax;
  TAngleParts parts;
  parts.num = Select(high, -ax, Select(middle, ay - ax, ay));
  const V den = Select(high, ay, Select(middle, ay + ax, ax));
  parts.den = Select(den == 0.0, Splat(x, 1.0), den);
  parts.base = Select(high, Splat(x, 90.0), Select(middle, Splat(x, 45.0), Splat(x, 0.0)));
  parts.negative_x = x < 0.0;
  parts.negative_y = y < 0.0;
  return parts;
}

SRGB_LANES_TARGET inline V AngleDegrees(const TAngleParts& parts, V z) {
  constexpr double kDegreesPerRadian = 57.295779513082323;
  const V w = z * z;
  const V atan = z + z * (w * Polynomial(w, kAtanFit));
  const V angle = parts.base + atan * kDegreesPerRadian;
  const V half = Select(parts.negative_x, 180.0 - angle, angle);
  return Select(parts.negative_y, 360.0 - half, half);
}

// e^x for x in [-700, 0]: 2^n e^r, n = round(x / ln 2), r = x - n ln 2 in two parts (the first
// with 32 significant bits, so that n times it is exact), |r| <= 0.3466; e^r by its Taylor
// series to r^11, whose first term left out is below 6.2e-15 e^r (within 8.8e-15, relative,
// as evaluated here).
SRGB_LANES_TARGET inline V Exp(V x) {
  constexpr double kLn2High = 0.693147180369123816490;
  constexpr double kLn2Low = 1.90821492927058770002e-10;
  constexpr double kInverseFactorial[12] = {
      1.0,       1.0,        1.0 / 2,     1.0 / 6,      1.0 / 24,      1.0 / 120,
      1.0 / 720, 1.0 / 5040, 1.0 / 40320, 1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800,
  };
  const V n = RoundToInteger(x * 1.4426950408889634);
  const V r = (x - n * kLn2High) - n * kLn2Low;
  return Polynomial(r, kInverseFactorial) * PowerOfTwo(n);
}

// sin(x) for x in [0, pi/3] by its Taylor series to x^15, whose first term left out is below
// 6.1e-15 (within 6.2e-15, absolute, as evaluated here).
SRGB_LANES_TARGET inline V SinToSixty(V x) {
  constexpr double kOddInverseFactorial[7] = {
      -1.0 / 6,
      1.0 / 120,
      -1.0 / 5040,
      1.0 / 362880,
      -1.0 / 39916800,
      1.0 / 6227020800.0,
      -1.0 / 1307674368000.0,
  };
  const V w = x * x;
  return x + x * (w * Polynomial(w, kOddInverseFactorial));
}

// (c^7 / (c^7 + 25^7))^(1/2), the factor of G and R_C, from the processor's quotient and root.
SRGB_LANES_TARGET inline V SeventhPowerRatio(V c) {
  const V c2 = c * c;
  const V c7 = c2 * c2 * c2 * c;
  return Sqrt(c7 / (c7 + 6103515625.0));
}

// ---- CIEDE2000 ------------------------------------------------------------------------------

// The bounds of the pairs left undecided (for the definition to settle): those whose hues lie
// within about kHueMargin / C radians of a place where the definition jumps, and those of
// chroma beyond the pictures' (channels outside 0..255).
constexpr double kHueMargin = 1e-10;
constexpr double kLargestChroma = 1000;

// The CIEDE2000 difference of the pairs of a run, in four stages over chunks of kChunk groups of
// lanes (each stage's iterations independent and short, so that the processor overlaps them and
// keeps its registers), with the notes' quantities formed without an angle where the definition
// takes one:
//  - S = sqrt(C1' C2') e^(i dh'/2), dh' in [-180, 180], the principal square root of
//    (a2' + i b2)(a1' - i b1) = dot + i cross (modulus P = C1' C2'): with
//    m = ((P + |dot|) / 2)^(1/2) and n = |cross| / (2 m), S = (m, n sgn cross) where dot >= 0,
//    else (n, m sgn cross); dH' = 2 Im S, 0 where P = 0.
//  - the mean hue's direction (cos, sin) is that of (a1' + i b1) S, or of the sum of both
//    vectors where P = 0 (the notes' mean h1' + h2' is then the hue of the one with a chroma),
//    (1, 0) where both are 0; its angle in [0, 360) is the notes' mean hue.
//  - T from that direction by the multiple-angle formulas, no cosine (kTCos, kTSin).
//  - S_L = (w + 0.015 d) / w, w = (20 + d)^(1/2); one quotient gives 1 / (S_L S_C S_H), and
//    another the angle's z.
//  - R_T = 0 where the mean hue lies in [0, 134.4] (s > 0, c > -0.7): there dtheta < 6e-13
//    degrees and |R_T| < 4e-14, and a group of lanes all there skips the angle, exp and sin.
// The definition jumps where |h1' - h2'| = 180 (the sign of dH' and the mean hue) and where the
// mean hue crosses 0 = 360 (dtheta): a pair that near either is left undecided.
constexpr std::int32_t kChunk = 8;

// T = 1 - 0.17 cos(h - 30) + 0.24 cos 2h + 0.32 cos(3h + 6) - 0.20 cos(4h - 63) as
// P(cos h) + sin h Q(cos h), by the multiple-angle formulas and sin^2 = 1 - cos^2 (P of degree 4,
// Q of degree 3; lowest power first); the coefficients from the cosines and sines of 30, 6 and
// 63 degrees at 50 digits.
// clang-format off
constexpr double kTCos[5] = {0.66920190005209064, -1.101965338196897, 1.2063847995832749,
                             1.2729880260713899, -0.72638479958327487};
constexpr double kTSin[4] = {-0.051550891754350889, 0.71280521935069429, -0.13379643298259644,
                             -1.4256104387013886};
// clang-format on

struct TDeltaE2000Chunk {
  V a1p[kChunk], a2p[kChunk];  // a'
  V C1p[kChunk], C2p[kChunk];  // C'
  V dH[kChunk];                // dH'
  V c1[kChunk], s1[kChunk];    // the mean hue's direction
  M open[kChunk];              // undecided
  V RC[kChunk], l[kChunk], c[kChunk], h[kChunk];
};

// G, a' and C'.
SRGB_LANES_TARGET inline void Primed(TDeltaE2000Chunk& k, std::int32_t q, V a1, V b1, V a2, V b2) {
  const V C1 = Sqrt(a1 * a1 + b1 * b1);
  const V C2 = Sqrt(a2 * a2 + b2 * b2);
  const V G = 0.5 * (1.0 - SeventhPowerRatio((C1 + C2) * 0.5));
  const V a1p = (1.0 + G) * a1, a2p = (1.0 + G) * a2;
  k.C1p[q] = Sqrt(a1p * a1p + b1 * b1);
  k.C2p[q] = Sqrt(a2p * a2p + b2 * b2);
  k.a1p[q] = a1p;
  k.a2p[q] = a2p;
  k.open[q] = Max(C1, C2) > kLargestChroma;
}

// S: dH' and the mean hue's direction.
SRGB_LANES_TARGET inline void HalfAngle(TDeltaE2000Chunk& k, std::int32_t q, V b1, V b2) {
  const V a1p = k.a1p[q], a2p = k.a2p[q];
  const V C1p = k.C1p[q], C2p = k.C2p[q];
  const V P = C1p * C2p;
  const M achromatic = P == 0.0;
  const V dot = a1p * a2p + b1 * b2;
  const V cross = a1p * b2 - b1 * a2p;
  const V m = Sqrt((P + Abs(dot)) * 0.5);
  const V n = Abs(cross) / Select(m == 0.0, Splat(m, 1.0), 2.0 * m);
  const M ahead = dot >= 0.0;
  const V re = Select(ahead, m, n);
  const V im = CopySign(Select(ahead, n, m), cross);
  const V Dx = Select(achromatic, a1p + a2p, a1p * re - b1 * im);
  const V Dy = Select(achromatic, b1 + b2, a1p * im + b1 * re);
  const V N2 = Dx * Dx + Dy * Dy;
  const M no_hue = N2 == 0.0;
  const V rn = 1.0 / Sqrt(Max(N2, Splat(N2, 1e-300)));
  const V c1 = Select(no_hue, Splat(N2, 1.0), Dx * rn);
  const V s1 = Select(no_hue, Splat(N2, 0.0), Dy * rn);
  k.dH[q] = 2.0 * im;
  k.c1[q] = c1;
  k.s1[q] = s1;
  const V nearest = Select(achromatic, Max(C1p, C2p), Min(C1p, C2p));
  k.open[q] = k.open[q] | ((dot < 0.0) & (Abs(cross) <= kHueMargin * (C1p + C2p))) |
              ((c1 > 0.0) & ~no_hue & (Abs(s1) * nearest <= kHueMargin));
}

// T, the weights, R_C, and the weighted differences.
SRGB_LANES_TARGET inline void Weights(TDeltaE2000Chunk& k, std::int32_t q, V L1, V L2) {
  const V c1 = k.c1[q], s1 = k.s1[q];
  const V T = Polynomial(c1, kTCos) + s1 * Polynomial(c1, kTSin);
  const V C1p = k.C1p[q], C2p = k.C2p[q];
  const V mean_L = (L1 + L2) * 0.5;
  const V mean_C = (C1p + C2p) * 0.5;
  const V d = (mean_L - 50.0) * (mean_L - 50.0);
  const V w = Sqrt(20.0 + d);
  const V SLw = w + 0.015 * d;  // S_L w
  const V SC = 1.0 + 0.045 * mean_C;
  const V SH = 1.0 + 0.015 * mean_C * T;
  k.RC[q] = 2.0 * SeventhPowerRatio(mean_C);
  const V inverse = 1.0 / (SLw * SC * SH);
  k.l[q] = (L2 - L1) * w * (SC * SH) * inverse;
  k.c[q] = (C2p - C1p) * SLw * SH * inverse;
  k.h[q] = k.dH[q] * SLw * SC * inverse;
}

// R_T outside the zone where it is taken as 0: the mean hue, dtheta, the sine.
SRGB_LANES_TARGET inline V Rotation(const TDeltaE2000Chunk& k, std::int32_t q) {
  const TAngleParts parts = AngleParts(k.s1[q], k.c1[q]);
  const V mean_h = AngleDegrees(parts, parts.num / parts.den);
  const V v = (mean_h - 275.0) * 0.04;
  const V dtheta = 30.0 * Exp(-(v * v));
  return -(SinToSixty(dtheta * (3.14159265358979323846 / 90)) * k.RC[q]);
}

SRGB_LANES_TARGET inline M RotationZone(const TDeltaE2000Chunk& k, std::int32_t q) {
  return (k.s1[q] >= 0.0) & (k.c1[q] > -0.7);
}

SRGB_LANES_TARGET inline V Difference(const TDeltaE2000Chunk& k, std::int32_t q) {
  const M zone = RotationZone(k, q);
  const V RT = LaneBits(zone) == (1 << kLanes) - 1
                   ? Splat(k.l[q], 0.0)
                   : Select(zone, Splat(k.l[q], 0.0), Rotation(k, q));
  const V l = k.l[q], c = k.c[q], h = k.h[q];
  return Sqrt(l * l + c * c + h * h + RT * c * h);
}

// ---- Runs -----------------------------------------------------------------------------------
// In chunks of kChunk groups of kLanes pixels; a last, partial group is copied into a full one,
// padded (black pixels, or equal pairs, whose difference is 0 without a fault), and only its
// own lanes kept.

SRGB_LANES_TARGET inline bool Inside(const TRGBPixel& p) {
  return static_cast<std::uint32_t>(p.R | p.G | p.B) <= 255;
}

SRGB_LANES_TARGET inline std::int32_t LanesAt(std::int32_t count, std::int32_t j) {
  return count - j < kLanes ? count - j : kLanes;
}

// A group's lanes from in[0 .. lanes - 1], `fill` past them.
SRGB_LANES_TARGET inline V LoadGroup(const double* in, std::int32_t lanes, double fill) {
  if (lanes == kLanes) return LoadLanes(V{}, in);
  double all[kLanes];
  for (std::int32_t k = 0; k < kLanes; ++k)
    all[k] = k < lanes ? in[k] : fill;
  return LoadLanes(V{}, all);
}

SRGB_LANES_TARGET inline void StoreGroup(double* out, V value, std::int32_t lanes) {
  if (lanes == kLanes) return StoreLanes(out, value);
  double all[kLanes];
  StoreLanes(all, value);
  for (std::int32_t k = 0; k < lanes; ++k)
    out[k] = all[k];
}

SRGB_LANES_TARGET void LabRunAtLevel(const TRGBPixel* pixels, std::int32_t count, double* L,
                                     double* a, double* b) {
  const TXyzTable& table = XyzTable();
  V t[3][kChunk];  // x, y, z, then f of each
  int outside[kChunk];
  for (std::int32_t j0 = 0; j0 < count; j0 += kLanes * kChunk) {
    const std::int32_t groups = (std::min(count - j0, kLanes * kChunk) + kLanes - 1) / kLanes;
    for (std::int32_t q = 0; q < groups; ++q) {
      const std::int32_t j = j0 + kLanes * q, lanes = LanesAt(count, j);
      const TRGBPixel* p = pixels + j;
      outside[q] = 0;
      for (std::int32_t i = 0; i < lanes; ++i)
        outside[q] |= Inside(p[i]) ? 0 : 1 << i;
      TRGBPixel group[kLanes];
      if (lanes < kLanes || outside[q] != 0) {
        for (std::int32_t i = 0; i < kLanes; ++i)
          group[i] = i < lanes && Inside(p[i]) ? p[i] : TRGBPixel{0, 0, 0};
        p = group;
      }
      V X, Y, Z;
      LoadXyz(p, table, X, Y, Z);
      t[0][q] = X / srgb::kWhiteX;
      t[1][q] = Y;  // its white is 1
      t[2][q] = Z / srgb::kWhiteZ;
    }
    for (std::int32_t c = 0; c < 3; ++c) {
      for (std::int32_t q = 0; q < groups; ++q)
        t[c][q] = Compand(t[c][q]);
    }
    for (std::int32_t q = 0; q < groups; ++q) {
      const std::int32_t j = j0 + kLanes * q, lanes = LanesAt(count, j);
      StoreGroup(L + j, 116.0 * t[1][q] - 16.0, lanes);
      StoreGroup(a + j, 500.0 * (t[0][q] - t[1][q]), lanes);
      StoreGroup(b + j, 200.0 * (t[1][q] - t[2][q]), lanes);
      for (int rest = outside[q]; rest != 0; rest &= rest - 1) {
        const std::int32_t i = j + __builtin_ctz(rest);
        const TSrgbLab lab = SrgbLabOfPixel(pixels[i]);
        L[i] = lab.L;
        a[i] = lab.a;
        b[i] = lab.b;
      }
    }
  }
}

SRGB_LANES_TARGET void DeltaE76RunAtLevel(TLabRun first, TLabRun second, std::int32_t count,
                                          double* out) {
  for (std::int32_t j = 0; j < count; j += kLanes) {
    const std::int32_t lanes = LanesAt(count, j);
    const V e = DeltaE76(LoadGroup(first.L + j, lanes, 0), LoadGroup(first.a + j, lanes, 0),
                         LoadGroup(first.b + j, lanes, 0), LoadGroup(second.L + j, lanes, 0),
                         LoadGroup(second.a + j, lanes, 0), LoadGroup(second.b + j, lanes, 0));
    StoreGroup(out + j, e, lanes);
  }
}

// (No lambda in these: it would not carry the level's target.)
SRGB_LANES_TARGET std::int32_t DeltaE2000RunAtLevel(TLabRun first, TLabRun second,
                                                    std::int32_t count, double* out,
                                                    std::int32_t* undecided) {
  TDeltaE2000Chunk k;
  std::int32_t left = 0;
  for (std::int32_t j0 = 0; j0 < count; j0 += kLanes * kChunk) {
    const std::int32_t groups = (std::min(count - j0, kLanes * kChunk) + kLanes - 1) / kLanes;
    for (std::int32_t q = 0; q < groups; ++q) {
      const std::int32_t j = j0 + kLanes * q, lanes = LanesAt(count, j);
      Primed(k, q, LoadGroup(first.a + j, lanes, 0), LoadGroup(first.b + j, lanes, 0),
             LoadGroup(second.a + j, lanes, 0), LoadGroup(second.b + j, lanes, 0));
    }
    for (std::int32_t q = 0; q < groups; ++q) {
      const std::int32_t j = j0 + kLanes * q, lanes = LanesAt(count, j);
      HalfAngle(k, q, LoadGroup(first.b + j, lanes, 0), LoadGroup(second.b + j, lanes, 0));
    }
    for (std::int32_t q = 0; q < groups; ++q) {
      const std::int32_t j = j0 + kLanes * q, lanes = LanesAt(count, j);
      Weights(k, q, LoadGroup(first.L + j, lanes, 50), LoadGroup(second.L + j, lanes, 50));
    }
    for (std::int32_t q = 0; q < groups; ++q) {
      const std::int32_t j = j0 + kLanes * q, lanes = LanesAt(count, j);
      StoreGroup(out + j, Difference(k, q), lanes);
      for (int bits = LaneBits(k.open[q]) & ((1 << lanes) - 1); bits != 0; bits &= bits - 1)
        undecided[left++] = j + __builtin_ctz(bits);
    }
  }
  return left;
}

// ---- Zipper's neighbours --------------------------------------------------------------------

// For the whole groups of columns first .. end - 1 of a row (1 <= first, end <= width - 1, so
// that both side neighbours are there), each pixel's neighbour (the first of least squared
// CIE76 difference in row order) into neighbour[j] and the root of that into distance[j];
// rows[0] and rows[2] the rows above and below, missing (bit 0 above, bit 1 below) where
// outside the picture. Where another neighbour of another colour lies within the margin of the
// least (at a least of 0 only equal colours tie), open[j - first] is set: the caller settles
// it. Returns the first column left to the caller (the partial group at the end).
SRGB_LANES_TARGET std::int32_t ZipperNeighbourRunAtLevel(const TLabRun (&rows)[3], int missing,
                                                         std::int32_t first, std::int32_t end,
                                                         double margin, std::uint8_t* neighbour,
                                                         double* distance, std::uint8_t* open) {
  constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  std::int32_t j = first;
  for (; j + kLanes <= end; j += kLanes) {
    const V L = LoadLanes(V{}, rows[1].L + j), a = LoadLanes(V{}, rows[1].a + j),
            b = LoadLanes(V{}, rows[1].b + j);
    V s[8];
    for (int k = 0; k < 8; ++k) {
      const TLabRun& row = rows[kDy[k] + 1];
      const std::int32_t at = j + kDx[k];
      const V dL = L - LoadLanes(V{}, row.L + at), da = a - LoadLanes(V{}, row.a + at),
              db = b - LoadLanes(V{}, row.b + at);
      s[k] = dL * dL + da * da + db * db;
      if (((missing & 1) && kDy[k] < 0) || ((missing & 2) && kDy[k] > 0)) {
        s[k] = Splat(L, 1e300);
      }
    }
    // The least (first in row order on ties) and the second least; another neighbour lies
    // within the margin where the second does.
    V least = s[0], second = Splat(L, 1e300), best = Splat(L, 0.0);
    for (int k = 1; k < 8; ++k) {
      best = Select(s[k] < least, Splat(L, k), best);
      second = Min(second, Max(least, s[k]));
      least = Min(least, s[k]);
    }
    const V d = Sqrt(least);
    const V limit = (d + margin) * (d + margin);
    const M near = (second <= limit) & (least > 0.0);
    double codes[kLanes];
    StoreLanes(codes, best);
    StoreLanes(distance + j, d);
    int bits = LaneBits(near);
    if (bits != 0) {
      // A tie within the margin with a neighbour of the best one's colour decides nothing:
      // only the lanes with another colour there stay open.
      double sk[8][kLanes], limits[kLanes];
      for (int k = 0; k < 8; ++k)
        StoreLanes(sk[k], s[k]);
      StoreLanes(limits, limit);
      for (int rest = bits; rest != 0; rest &= rest - 1) {
        const int i = __builtin_ctz(rest);
        const int kb = static_cast<int>(codes[i]);
        const TLabRun& rb = rows[kDy[kb] + 1];
        const std::int32_t jb = j + i + kDx[kb];
        bool other = false;
        for (int k = 0; k < 8; ++k) {
          if (k == kb || !(sk[k][i] <= limits[i])) continue;
          const TLabRun& rk = rows[kDy[k] + 1];
          const std::int32_t jk = j + i + kDx[k];
          other = other || rk.L[jk] != rb.L[jb] || rk.a[jk] != rb.a[jb] || rk.b[jk] != rb.b[jb];
        }
        if (!other) bits &= ~(1 << i);
      }
    }
    for (int i = 0; i < kLanes; ++i) {
      neighbour[j + i] = static_cast<std::uint8_t>(codes[i]);
      open[j - first + i] = static_cast<std::uint8_t>((bits >> i) & 1);
    }
  }
  return j;
}
