/*
 * Pins down the visible behaviour of the 2D and 3D point types and of numberToString by building
 * small values and comparing the results. The tests build their own points and share none, so
 * their order does not matter; the process-wide state touched is the global C++ locale, which the
 * last test swaps and puts back. Checks that use EXPECT_EQ on whole points go through the point's
 * own operator==, so for float and double points they hold to the tolerance that the first test
 * measures, not bit for bit. The text forms sit in a table that feeds one parameterised test.
 */
#include "tyxcore/datamodel/TyxPoint.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

TEST(TolerantPointComparison, DifferencesBelowOneMillionthAreEqual)
{
    // Near 1 a float step is about 1.2e-7, so 1.0000005f is stored about 4.8e-7 away and 1.000002f
    // about 2.0e-6 away. The two values therefore stay on opposite sides of the 1e-6 tolerance
    // even after rounding.
    const TyxPoint3DFloat p(1, 2, 3);
    EXPECT_TRUE(p == TyxPoint3DFloat(1.0000005f, 2, 3));
    EXPECT_FALSE(p == TyxPoint3DFloat(1.000002f, 2, 3));
    EXPECT_TRUE(p != TyxPoint3DFloat(1, 2, 3.00001f));
    EXPECT_TRUE(TyxPoint3DDouble(1, 2, 3) == TyxPoint3DDouble(1, 2, 3 + 5e-7));
    EXPECT_FALSE(TyxPoint3DDouble(1, 2, 3) == TyxPoint3DDouble(1, 2, 3 + 2e-6));
    EXPECT_TRUE(TyxPoint2DFloat(0.5f, 0.25f) == TyxPoint2DFloat(0.5f, 0.2500004f));
    EXPECT_TRUE(TyxPoint2DFloat(0.5f, 0.25f) != TyxPoint2DFloat(0.5f, 0.26f));
}

TEST(ShortPoint, OrderingNeedsEveryComponent)
{
    // Against b, c is smaller in x and z but greater in y (5 against 3), so it is neither less,
    // greater nor equal. A false a < b therefore does not imply a >= b, and this operator is no
    // sort order for containers.
    const TyxPoint3DShort a(1, 2, 3), b(2, 3, 4), c(1, 5, 3);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_FALSE(c < b);
    EXPECT_FALSE(c > b);
    EXPECT_FALSE(c == b);
}

TEST(ShortPoint, IntegerArithmeticTruncatesAndWraps)
{
    // Integer division cuts toward zero: -7 / 2 gives -3, where rounding down would give -4.
    const TyxPoint3DShort halved = TyxPoint3DShort(-7, 7, 8) / short(2);
    EXPECT_EQ(halved, TyxPoint3DShort(-3, 3, 4));
    // C++ adds shorts as int, so 32767 + 1 is 32768 without overflow; the wrap to -32768 comes
    // from storing the sum back in a short.
    const TyxPoint3DShort wrapped = TyxPoint3DShort(32767, 0, 0) + short(1);
    EXPECT_EQ(wrapped.x, -32768);
    TyxPoint3DShort p(1, 2, 3);
    p += TyxPoint3DShort(1, 1, 1);
    p *= short(2);
    // (1,2,3) plus (1,1,1) is (2,3,4), and doubling that gives (4,6,8).
    EXPECT_EQ(p, TyxPoint3DShort(4, 6, 8));
    EXPECT_EQ(-p, TyxPoint3DShort(-4, -6, -8));
    EXPECT_EQ(+p, p);
    EXPECT_EQ(p.ScalProd(TyxPoint3DShort(1, -1, 2)), 4 - 6 + 16);
    // The root of 4 + 9 + 36 = 49.
    EXPECT_DOUBLE_EQ(TyxPoint3DShort(0, 0, 0).Distance(TyxPoint3DShort(2, 3, 6)), 7.0);
}

TEST(ShortPoint, NearByIsInclusive)
{
    // The limit applies to the absolute difference of the components one by one: 2, -2 and 1 all
    // stay within 2, although the straight distance between these points is 3.
    EXPECT_TRUE(TyxPoint3DShort(0, 0, 0).NearBy(TyxPoint3DShort(2, -2, 1), 2));
    EXPECT_FALSE(TyxPoint3DShort(0, 0, 0).NearBy(TyxPoint3DShort(3, 0, 0), 2));
}

TEST(PointIndex, OutOfRangeIndicesFallToTheLastComponent)
{
    TyxPoint3DFloat f(1, 2, 3);
    TyxPoint3DDouble d(4, 5, 6);
    TyxPoint2DFloat p2(7, 8);
    TyxPoint3D<short> s(9, 10, 11);
    // The index is not checked and does not throw: 0 and, in 3D, 1 pick their component, and the
    // other values tried, negative ones included, read the last one. Callers get no sign of a bad
    // index.
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[1], 2);
    EXPECT_EQ(f[5], 3);
    EXPECT_EQ(f[-1], 3);
    EXPECT_EQ(d[5], 6);
    EXPECT_EQ(p2[0], 7);
    EXPECT_EQ(p2[5], 8);
    EXPECT_EQ(p2[-3], 8);
    EXPECT_EQ(s[1], 10);
    EXPECT_EQ(s[7], 11);
    // The non-const operator[] hands out a reference, so the write has to reach the member y.
    f[1] = 20;
    EXPECT_EQ(f.y, 20);
}

TEST(PointGeometry, LengthNormalizeDistanceAndArrays)
{
    TyxPoint3DFloat f(3, 4, 12);
    // 9 + 16 + 144 = 169, whose root is 13.
    EXPECT_FLOAT_EQ(f.length(), 13.0f);
    f.normalize();
    // The divided components are rounded to float, so the new length is compared with a margin and
    // not exactly.
    EXPECT_NEAR(f.length(), 1.0f, 1e-6);
    EXPECT_NEAR(f.z, 12.0f / 13.0f, 1e-7);
    EXPECT_DOUBLE_EQ(TyxPoint2DFloat(0, 0).distance(TyxPoint2DFloat(3, 4)), 5.0);
    EXPECT_DOUBLE_EQ(TyxPoint3DDouble(1, 1, 1).distance(TyxPoint3DDouble(3, 4, 7)), 7.0);
    // GetArray fills a caller-owned buffer of doubles, three for a 3D point and two for a 2D one,
    // also when the point holds floats. The values used are exact in binary, so exact comparison
    // works.
    double out[3] = {0, 0, 0};
    TyxPoint3DDouble(0.5, -1, 2).GetArray(out);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 2);
    double out2[2] = {0, 0};
    TyxPoint2DFloat(1.5f, 2.5f).GetArray(out2);
    EXPECT_EQ(out2[1], 2.5);
}

TEST(PointGeometry, FloatPointsComputeInFloatPrecision)
{
    // 1 + 2^-12 squared needs more than float's 24 bits; the float length loses it.
    const float e = 1.0f + std::ldexp(1.0f, -12);
    const TyxPoint3DFloat f(e, 0, 0);
    // With y and z zero the length is the root of a single square, so the same float operations
    // give the reference value and the comparison can be exact.
    const float expected = std::sqrt(e * e);
    EXPECT_EQ(f.length(), expected);
}

TEST(PointGeometry, NormalizingZeroLeavesNotANumber)
{
    // A default-constructed point is expected to be zero, so its length is 0 and 0 / 0 gives NaN
    // in IEEE arithmetic. NaN differs even from itself, hence isnan instead of a comparison. Code
    // that may meet a zero vector has to test the length before normalizing.
    TyxPoint3DDouble z;
    z.normalize();
    EXPECT_TRUE(std::isnan(z.x));
}

TEST(PointArithmetic, ComponentwiseOperatorsWithPointsAndScalars)
{
    // b is twice a, so b / a must be 2 in every component and b - a must give a back.
    const TyxPoint3DDouble a(1, 2, 3), b(2, 4, 6);
    EXPECT_EQ(a * b, TyxPoint3DDouble(2, 8, 18));
    EXPECT_EQ(b / a, TyxPoint3DDouble(2, 2, 2));
    EXPECT_EQ(b - a, a);
    EXPECT_EQ(a + 1.0, TyxPoint3DDouble(2, 3, 4));
    EXPECT_EQ(-a, TyxPoint3DDouble(-1, -2, -3));
    TyxPoint2DFloat p(1, 2);
    // 1 / 2 and 2 / 4 are both 0.5, so taking away the scalar 0.5 afterwards leaves zero.
    p /= TyxPoint2DFloat(2, 4);
    EXPECT_EQ(p, TyxPoint2DFloat(0.5f, 0.5f));
    p -= 0.5f;
    EXPECT_EQ(p, TyxPoint2DFloat(0, 0));
}

// The texts are kept as std::string, so they outlive the calls that made them. They are produced
// while gtest registers the cases, before a test body runs, and so are unaffected by the locale
// swap below.
struct TextCase {
    const char* name;
    std::string actual;
    std::string expected;
};

class PointText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PointText, MatchesTheWrittenForm)
{
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

// Floating-point numbers show six significant digits: 123456 still fits, while 1234567 becomes
// 1.23457e+06. The generator turns the name field into part of the test name, so names must be
// unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, PointText,
    ::testing::Values(TextCase{"ShortPrint", TyxPoint3DShort(-1, 0, 32767).Print(), "(-1,0,32767)"},
                      TextCase{"ShortPrintNoBlanks", TyxPoint3DShort(1, -2, 3).Print(), "(1,-2,3)"},
                      TextCase{"DoubleToString", TyxPoint3DDouble(0.5, 1, 2).toString(), "0.5 1 2"},
                      TextCase{"FloatToString", TyxPoint3DFloat(0.25f, -3, 1e7f).toString(), "0.25 -3 1e+07"},
                      TextCase{"NumberTenth", numberToString(0.1), "0.1"},
                      TextCase{"NumberSixDigitsScientific", numberToString(1234567.0), "1.23457e+06"},
                      TextCase{"NumberSixDigitsFixed", numberToString(123456.0), "123456"},
                      TextCase{"NumberShort", numberToString(short(-32768)), "-32768"},
                      TextCase{"NumberFloat", numberToString(2.5f), "2.5"},
                      TextCase{"NumberUnsigned", numberToString(4000000000u), "4000000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Under this facet a stream that follows the global locale would write 0.5 as 0,5 and 1234567 as
// 1.234.567, so either number reveals a leak. The grouping string means groups of three digits.
// The locale that receives the facet owns and deletes it.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

TEST(NumberToString, IgnoresTheGlobalLocale)
{
    // A user's locale with a decimal comma must not leak into the text the writers produce.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    // Both texts are made while the locale is swapped, and the checks wait until it is restored,
    // so a failing check cannot leave the altered locale behind for other tests.
    const std::string fraction = numberToString(0.5);
    const std::string large = numberToString(1234567);
    std::locale::global(previous);
    EXPECT_EQ(fraction, "0.5");
    EXPECT_EQ(large, "1234567");
}

}  // namespace
