// Further members of the array template: minimum and maximum, whole-array arithmetic, matrices,
// planes and sub-volumes, moments, interpolation and transforms.
#include "tyxcore/datamodel/tyxarray/TyxArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Calls such as Create3D, CreateMatrix and GetSubVolume return raw pointers that the tests own.
// Wrapping the result at once frees it even when a failed ASSERT returns early.
template <typename T>
using Owned = std::unique_ptr<TyxArray<T>>;

// Element i gets values[i] through the linear index, whatever the storage method. The loop runs
// over the list and not over the array, so the list must not exceed nx * ny * nz entries, and a
// shorter one leaves the remaining elements unwritten.
template <typename T>
Owned<T> filled3D(unsigned int nx, unsigned int ny, unsigned int nz, const std::vector<T>& values,
                  StorageMethod method = AutoStorage)
{
    Owned<T> a(TyxArray<T>::Create3D(nx, ny, nz, method));
    for (unsigned int i = 0; i < values.size(); ++i)
        a->SetValue(values[i], i);
    return a;
}

// ---------------------------------------------------------------- minimum and maximum

TEST(TyxArrayMinMax, ExcludedValuesAreSkipped)
{
    // Leaving out 0 keeps 5, 8 and 6, hence 5 as the minimum and 8 as the maximum.
    auto a = filled3D<short>(3, 2, 1, {0, 5, 0, 8, 0, 6});
    EXPECT_EQ(a->GetMinValue({0}), 5);
    EXPECT_EQ(a->GetMaxValue({0}), 8);
    EXPECT_EQ(a->GetMinValue({}), 0);
    // Both entries of the list must be honoured: skipping only 8 would give 6, skipping only 6
    // would give 8.
    EXPECT_EQ(a->GetMaxValue({8, 6}), 5);
}

// With every element on the list there is no minimum to return, so the call prints a warning to
// standard output and falls back to the first list entry: {0, 3} gives 0.
TEST(TyxArrayMinMax, NothingQualifyingWarnsAndReturnsTheFirstExcludedValue)
{
    auto zeros = filled3D<short>(2, 2, 1, {0, 0, 0, 0});
    testing::internal::CaptureStdout();
    EXPECT_EQ(zeros->GetMinValue({0, 3}), 0);
    const std::string minText = testing::internal::GetCapturedStdout();
    // rfind with start position 0 can match only at the very beginning, which makes it a prefix
    // test.
    EXPECT_EQ(minText.rfind("\nWARNING: ", 0), 0u);
    // The search text ends at the opening parenthesis, so whatever follows it may change without
    // breaking the test.
    EXPECT_NE(minText.find("TyxArray.h("), std::string::npos);
    EXPECT_EQ(minText.back(), '\n');

    testing::internal::CaptureStdout();
    EXPECT_EQ(zeros->GetMaxValue({0}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nWARNING: __FILE__(__LINE__)\n");

    // An empty array with an empty list has no value at all: the element type's zero.
    Owned<short> empty(TyxArray<short>::Create3D(2, 2, 0, AutoStorage));
    // One capture covers both calls and its text is dropped: only the returned zeros are checked,
    // not whether something is printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(empty->GetMinValue({}), 0);
    EXPECT_EQ(empty->GetMaxValue({}), 0);
    testing::internal::GetCapturedStdout();
}


// ---------------------------------------------------------------- shared fixtures

// f(x, y, z) = 3x + 5y + 7z + 11: linear, so trilinear interpolation reproduces it exactly.
short linearValue(double x, double y, double z) { return static_cast<short>(3 * x + 5 * y + 7 * z + 11); }

// GetValue returns a reference, so it can write a voxel as well as read it. With coordinates from
// 0 up, f is at least 11, so no voxel here is 0; later tests rely on that when 0 marks a voxel
// left unwritten or outside. The largest volume used, 44 x 43 x 42, reaches 3*43 + 5*42 + 7*41 +
// 11 = 637, well within a short.
Owned<short> linearVolume(unsigned int nx, unsigned int ny, unsigned int nz, StorageMethod method = AutoStorage)
{
    Owned<short> a(TyxArray<short>::Create3D(nx, ny, nz, method));
    for (unsigned int z = 0; z < nz; ++z)
        for (unsigned int y = 0; y < ny; ++y)
            for (unsigned int x = 0; x < nx; ++x)
                a->GetValue(x, y, z) = linearValue(x, y, z);
    return a;
}

// An array that is handed a mask, as the resampling gives its results one.
class MaskedShorts : public TyxArray<short> {
public:
    // Init sets the sizes before the mask is attached, and the mask gets the same sizes, so each
    // voxel has its own flag. All flags start as true: a voxel counts as inside until a test
    // clears it. The caller owns the returned array.
    static MaskedShorts* Create3DWithMask(unsigned int nx, unsigned int ny, unsigned int nz)
    {
        auto* a = new MaskedShorts();
        a->Init({nx, ny, nz}, AutoStorage);
        TyxArray<bool>* m = TyxArray<bool>::Create3D(nx, ny, nz, AutoStorage);
        *m = true;
        a->SetMask(m);
        return a;
    }
    // Gives the mask that the array itself consults, not a copy: clearing a flag through this
    // pointer changes what Inside answers.
    TyxArray<bool>* Mask() const { return mask(); }
};

// ---------------------------------------------------------------- inside tests and interpolation

TEST(TyxArrayInside, UnsignedCoordinatesAgainstTheSizes)
{
    // The three sizes differ, so mixing up two axes changes an answer. 4294967295 is what -1
    // becomes as an unsigned int; it must fail the comparison and not wrap round to a valid index.
    Owned<short> a(TyxArray<short>::Create3D(3, 4, 5, AutoStorage));
    struct Case { unsigned x, y, z; bool inside; } cases[] = {
        {0, 0, 0, true}, {2, 3, 4, true}, {3, 0, 0, false}, {0, 4, 0, false}, {0, 0, 5, false},
        {4294967295u, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a->Inside(c.x, c.y, c.z), c.inside) << c.x << ' ' << c.y << ' ' << c.z;
    // The two-argument form tests x and y against the first two sizes, here on a three-dimensional
    // array.
    EXPECT_TRUE(a->Inside(2u, 3u));
    EXPECT_FALSE(a->Inside(3u, 0u));
    EXPECT_FALSE(a->Inside(0u, 4u));
}

TEST(TyxArrayInside, TheMaskDecides)
{
    std::unique_ptr<MaskedShorts> a(MaskedShorts::Create3DWithMask(3, 4, 5));
    a->Mask()->GetValue(1u, 2u, 3u) = false;
    EXPECT_FALSE(a->Inside(1u, 2u, 3u));
    EXPECT_TRUE(a->Inside(1u, 2u, 2u));
    // The float test looks at the voxel nearest to the point.
    EXPECT_FALSE(a->Inside(1.4f, 1.6f, 2.7f));
    // 2.4 rounds to slice 2 and finds voxel (1, 2, 2), whose flag is still set, while 2.7 rounds
    // to slice 3 and meets the cleared one.
    EXPECT_TRUE(a->Inside(1.4f, 1.6f, 2.4f));
}

// A point is inside when the voxels at its floor and its ceiling exist on each axis. Floats
// between 16 and 32 lie about 1.9e-6 apart, so adding 1e-6 to 19 rounds up and the ceiling becomes
// 20, too high for a size of 20. From 32 on the gap is about 3.8e-6, the sum rounds back, and 39
// keeps the ceiling 39, valid for a size of 40.
TEST(TyxArrayInside, FloatCoordinatesNeedAllEightNeighbours)
{
    // The shift of 1e-6 in float moves an integer below 32 to the next float above it, so its
    // ceiling is one past; from 32 on the shift vanishes.
    Owned<short> small(TyxArray<short>::Create3D(20, 2, 2, AutoStorage));
    Owned<short> large(TyxArray<short>::Create3D(40, 2, 2, AutoStorage));
    // y and z have size 2, so 0 needs neighbour 1 and passes, while 1 would need index 2. -0.5 has
    // the floor -1. Ordered comparisons with NaN are false, so a check that only rejects "too
    // small" or "too large" would let it through.
    struct Case { const TyxArray<short>* a; float x, y, z; bool inside; const char* what; } cases[] = {
        {small.get(), 18.0f, 0.0f, 0.0f, true, "inner integer point"},
        {small.get(), 18.5f, 0.5f, 0.5f, true, "between voxels"},
        {small.get(), 19.0f, 0.0f, 0.0f, false, "last index below 32"},
        {large.get(), 39.0f, 0.0f, 0.0f, true, "last index from 32 on"},
        {large.get(), 39.5f, 0.0f, 0.0f, false, "beyond the last index"},
        {small.get(), -0.5f, 0.0f, 0.0f, false, "negative"},
        {small.get(), 0.0f, 1.0f, 0.0f, false, "last index of y"},
        {small.get(), std::nanf(""), 0.0f, 0.0f, false, "NaN"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a->Inside(c.x, c.y, c.z), c.inside) << c.what;
}

TEST(TyxArrayInterpolation, ReproducesALinearFunctionAwayFromTheShift)
{
    auto a = linearVolume(44, 43, 42);
    // Coordinates from 32 on: the shift vanishes and the interpolation of a linear function is exact.
    struct Case { float x, y, z; } cases[] = {
        {40.5f, 40.0f, 40.0f}, {32.25f, 33.75f, 34.5f}, {42.0f, 41.0f, 40.0f}, {35.125f, 36.0f, 40.875f}};
    for (const Case& c : cases) {
        // Interpolation reads the voxels around the point, so the test stops here should one of
        // them be outside.
        ASSERT_TRUE(a->Inside(c.x, c.y, c.z));
        // The coordinates are multiples of 1/8 and exact in binary, so this value carries no
        // rounding. (40.5, 40, 40) gives 121.5 + 200 + 280 + 11 = 612.5, which the cast cuts to
        // 612.
        const double exact = 3.0 * c.x + 5.0 * c.y + 7.0 * c.z + 11.0;
        EXPECT_EQ(a->GetValue(c.x, c.y, c.z), static_cast<short>(exact)) << c.x << ' ' << c.y << ' ' << c.z;
        EXPECT_EQ(a->GetValue(TyxPoint3D<float>(c.x, c.y, c.z)), static_cast<short>(exact));
    }
    // (40.5, 40, 40): the mean of the two voxels, truncated toward zero.
    a->GetValue(40u, 40u, 40u) = -7;
    a->GetValue(41u, 40u, 40u) = -10;
    // The mean is -8.5; rounding down would give -9, a difference that positive values alone would
    // not show.
    EXPECT_EQ(a->GetValue(40.5f, 40.0f, 40.0f), -8);
}

// Below 32 the shift gives the next voxel on each axis a tiny weight. At (3, 4, 5) f is 75; larger
// neighbours push the result just above 75, and truncation brings it back.
TEST(TyxArrayInterpolation, IntegerCoordinatesBelow32TakeTheVoxelOrOneLess)
{
    auto a = linearVolume(8, 8, 8);
    EXPECT_EQ(a->GetValue(3.0f, 4.0f, 5.0f), linearValue(3, 4, 5));  // neighbours larger: truncated away
    a->GetValue(4u, 4u, 5u) = -1000;                                   // a smaller neighbour along x
    // Now the neighbour of -1000 pulls the result to about 74.999, which truncates to 74. An
    // integer coordinate therefore does not guarantee the stored value.
    EXPECT_EQ(a->GetValue(3.0f, 4.0f, 5.0f), linearValue(3, 4, 5) - 1);
}

// ---------------------------------------------------------------- whole-array arithmetic

// The operations against a plain reference: each element computed in int and wrapped to 16 bits.
TEST(TyxArrayArithmetic, ElementwiseOperationsWrapLikeSixteenBitIntegers)
{
    // The two lists pair up by index to reach the edges: 30000 + 30000 wraps to -5536, 32767 + 1
    // to -32768, and -32768 / -1 is 32768, which wraps back to -32768. The elements 0 and 100 lie
    // exactly on the bounds of the two Limit calls and must stay unchanged.
    const std::vector<short> av = {30000, -30000, 7, -7, 100, 0, 32767, -32768, 12, 5, -200, 1};
    // No entry may be 0, because "/= array" divides by each of them.
    const std::vector<short> bv = {30000, 30000, 2, 3, -100, 9, 1, -1, 4, -5, 300, 1};
    // The step through uint16_t reduces modulo 65536 before the sign comes in: 60000 stays 60000
    // there and becomes -5536 as a short.
    auto wrap = [](int v) { return static_cast<short>(static_cast<std::uint16_t>(v)); };
    // op changes the first array in place, while reference gets the two original elements as int
    // and is wrapped afterwards. The Limit calls take a bound and a substitute, so
    // LimitMinValue(0, -1) turns -200 into -1, not into 0.
    struct Case {
        const char* what;
        std::function<void(TyxArray<short>&, const TyxArray<short>&)> op;
        std::function<int(int, int)> reference;
    } cases[] = {
        {"+= array", [](auto& a, const auto& b) { a += b; }, [](int x, int y) { return x + y; }},
        {"-= array", [](auto& a, const auto& b) { a -= b; }, [](int x, int y) { return x - y; }},
        {"*= array", [](auto& a, const auto& b) { a *= b; }, [](int x, int y) { return x * y; }},
        {"/= array", [](auto& a, const auto& b) { a /= b; }, [](int x, int y) { return x / y; }},
        {"+= 3000", [](auto& a, const auto&) { a += short(3000); }, [](int x, int) { return x + 3000; }},
        {"-= 3000", [](auto& a, const auto&) { a -= short(3000); }, [](int x, int) { return x - 3000; }},
        {"*= -3", [](auto& a, const auto&) { a *= short(-3); }, [](int x, int) { return x * -3; }},
        {"/= 4", [](auto& a, const auto&) { a /= short(4); }, [](int x, int) { return x / 4; }},
        {"/= 1", [](auto& a, const auto&) { a /= short(1); }, [](int x, int) { return x; }},
        {"= 9", [](auto& a, const auto&) { a = short(9); }, [](int, int) { return 9; }},
        {"= array", [](auto& a, const auto& b) { a = b; }, [](int, int y) { return y; }},
        {"LimitMinValue", [](auto& a, const auto&) { a.LimitMinValue(0, -1); }, [](int x, int) { return x < 0 ? -1 : x; }},
        {"LimitMaxValue", [](auto& a, const auto&) { a.LimitMaxValue(100, 101); },
         [](int x, int) { return x > 100 ? 101 : x; }},
    };
    // The elements must come out the same however the array is divided into chunks.
    for (StorageMethod method : {SliceChunks, OneChunk, PowerOfTwoChunks}) {
        for (const Case& c : cases) {
            // Both arrays are built anew for each case, since op overwrites a and the next case
            // needs av again.
            auto a = filled3D<short>(3, 2, 2, av, method);
            auto b = filled3D<short>(3, 2, 2, bv, method);
            c.op(*a, *b);
            for (unsigned int i = 0; i < av.size(); ++i)
                ASSERT_EQ(a->GetValue(i), wrap(c.reference(av[i], bv[i]))) << c.what << " element " << i;
            EXPECT_EQ(b->GetValue(0u), bv[0]) << c.what << ": the other array is left as it was";
        }
    }
}

TEST(TyxArrayArithmetic, ComparisonSumsAndProducts)
{
    auto a = filled3D<short>(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 30000});
    auto b = filled3D<short>(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 30000});
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a != *b);
    // One differing element, 6 against 0, is enough to turn both operators round.
    b->GetValue(5u) = 0;
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*a != *b);

    // 1 + ... + 7 + 30000 = 30028; with 30000 twice more it wraps: 90028 - 65536.
    EXPECT_EQ(a->Sum(), 30028);
    // 30000 replaces the 1 and the 2, leaving 3 + 4 + 5 + 6 + 7 + 3 * 30000 = 90025, which wraps
    // to 24489.
    a->GetValue(0u) = 30000;
    a->GetValue(1u) = 30000;
    EXPECT_EQ(a->Sum(), static_cast<short>(90025 - 65536));
    // Scalar product in 16 bits: 30000 * 1 + 30000 * 2 + 9 + 16 + 25 + 0 + 49 + 30000 * 30000.
    long long plain = 30000LL + 60000 + 9 + 16 + 25 + 0 + 49 + 900000000LL;
    // Wrapping after each step or once at the end gives the same low 16 bits, so the reference
    // adds exactly in 64 bits and then keeps those: 900090099 becomes 18675.
    EXPECT_EQ(TyxArray<short>::ScalarProduct(*a, *b), static_cast<short>(static_cast<std::uint16_t>(plain & 0xFFFF)));

    Owned<short> released(TyxArray<short>::Create3D(2, 2, 2, AutoStorage));
    // After the release no elements are left that could differ, so with a released left side a
    // true result is no proof of equal contents.
    released->ReleaseMemory();
    EXPECT_TRUE(*released == *a) << "an array without chunks equals every array";
}

TEST(TyxArrayArithmetic, EqualDimSizes)
{
    Owned<short> a(TyxArray<short>::Create3D(2, 3, 4, AutoStorage));
    // {2, 4, 3} and {2, 3, 4, 1} also hold 24 elements, so comparing totals would not do: the
    // order and the number of dimensions count.
    struct Case { std::vector<unsigned int> dims; bool equal; } cases[] = {
        {{2, 3, 4}, true}, {{2, 4, 3}, false}, {{2, 3}, false}, {{2, 3, 4, 1}, false}};
    for (const Case& c : cases) {
        Owned<short> b(TyxArray<short>::Create(c.dims, OneChunk));
        EXPECT_EQ(a->EqualDimSizes(*b), c.equal) << c.dims.size();
    }
}

TEST(TyxArrayArithmetic, ReplaceWhereTheMaskIsTrue)
{
    auto a = filled3D<short>(3, 2, 1, {1, 2, 3, 4, 5, 6});
    Owned<bool> m(TyxArray<bool>::Create3D(3, 2, 1, AutoStorage));
    const std::vector<bool> marks = {true, false, false, true, true, false};
    for (unsigned int i = 0; i < marks.size(); ++i)
        m->GetValue(i) = marks[i];
    // Array and mask are matched by linear index: flags 0, 3 and 4 replace the values 1, 4 and 5.
    // The mask is only read.
    a->Replace(-9, *m);
    const std::vector<short> expected = {-9, 2, 3, -9, -9, 6};
    for (unsigned int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(a->GetValue(i), expected[i]) << i;
    EXPECT_TRUE(m->GetValue(0u));
    EXPECT_FALSE(m->GetValue(1u));
}

// ---------------------------------------------------------------- matrices

Owned<short> matrix(unsigned int rows, unsigned int columns, const std::vector<short>& rowWise)
{
    // Indices are row, then column, so dimension 0 counts the rows. Filling through both indices
    // keeps the helper independent of the linear layout. rowWise must hold rows * columns entries.
    Owned<short> m(TyxArray<short>::CreateMatrix(rows, columns, OneChunk));
    for (unsigned int i = 0; i < rows; ++i)
        for (unsigned int j = 0; j < columns; ++j)
            m->GetValue(i, j) = rowWise[i * columns + j];
    return m;
}

// The sizes are asserted first, so the loops cannot read outside m. A failed ASSERT returns only
// from this helper; the calling test goes on.
void expectMatrix(const TyxArray<short>& m, unsigned int rows, unsigned int columns, const std::vector<short>& rowWise,
                  const char* what)
{
    ASSERT_EQ(m.GetDimSize(0), rows) << what;
    ASSERT_EQ(m.GetDimSize(1), columns) << what;
    for (unsigned int i = 0; i < rows; ++i)
        for (unsigned int j = 0; j < columns; ++j)
            EXPECT_EQ(m.GetValue(i, j), rowWise[i * columns + j]) << what << " (" << i << ", " << j << ")";
}

TEST(TyxArrayMatrix, ProductsTransposeAndIdentity)
{
    auto A = matrix(2, 3, {1, 2, 3, 4, 5, 6});
    auto B = matrix(3, 2, {7, 8, 9, 10, 11, 12});
    // By hand: [1*7+2*9+3*11, 1*8+2*10+3*12; 4*7+5*9+6*11, 4*8+5*10+6*12].
    Owned<short> C(A->MatrixMul(*B));
    ASSERT_NE(C, nullptr);
    expectMatrix(*C, 2, 2, {58, 64, 139, 154}, "A B");
    // The two-argument product writes into a matrix supplied by the caller, already sized to the
    // rows of A and the columns of B.
    auto D = matrix(2, 2, {0, 0, 0, 0});
    A->MatrixMul(*B, *D);
    expectMatrix(*D, 2, 2, {58, 64, 139, 154}, "A B into D");

    // Element (i, j) moves to (j, i), so 2 x 3 becomes 3 x 2. The result keeps the storage method
    // of its source, which matrix() sets to OneChunk.
    Owned<short> T(A->MatrixTranspose());
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->GetStorageMethod(), OneChunk);
    expectMatrix(*T, 3, 2, {1, 4, 2, 5, 3, 6}, "transpose");

    // Starting from fives shows that SetIdentity writes the zeros off the diagonal as well as the
    // ones.
    auto I = matrix(3, 3, {5, 5, 5, 5, 5, 5, 5, 5, 5});
    I->SetIdentity();
    expectMatrix(*I, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "identity");
    Owned<short> AI(A->MatrixMul(*I));
    expectMatrix(*AI, 2, 3, {1, 2, 3, 4, 5, 6}, "A I");
}

TEST(TyxArrayMatrix, SubMatricesAndReshape)
{
    auto M = matrix(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Starts at row 1, column 2 and takes two rows and two columns: 7 8 from 5 6 7 8, and 11 12
    // from the row below.
    Owned<short> sub(M->GetSubMatrix(1, 2, 2, 2));
    ASSERT_NE(sub, nullptr);
    expectMatrix(*sub, 2, 2, {7, 8, 11, 12}, "sub-matrix");

    // Overwrites columns 1 and 2 of rows 0 and 1, formerly 2, 3, 6 and 7. The temporary matrix
    // lives until the end of the statement, long enough for the call.
    M->SetSubMatrix(0, 1, *matrix(2, 2, {-1, -2, -3, -4}));
    expectMatrix(*M, 3, 4, {1, -1, -2, 4, 5, -3, -4, 8, 9, 10, 11, 12}, "set sub-matrix");

    // Twelve elements over two rows make six columns. Only the shape changes; element i remains
    // element i in linear order.
    Owned<short> r(M->Reshape(2));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetDimSize(0), 2u);
    ASSERT_EQ(r->GetDimSize(1), 6u);
    for (unsigned int i = 0; i < 12; ++i)
        EXPECT_EQ(r->GetValue(i), M->GetValue(i)) << "linear element " << i;
    // No number of columns gives twelve elements in zero rows, so the answer is null and nothing
    // needs freeing.
    EXPECT_EQ(M->Reshape(0), nullptr);
}

// ---------------------------------------------------------------- planes and sub-volumes

TEST(TyxArrayPlanes, HyperPlanesAcrossEachDimension)
{
    // Three different sizes let the size checks catch a plane whose rows and columns are
    // exchanged.
    const unsigned int nx = 3, ny = 4, nz = 5;
    auto a = linearVolume(nx, ny, nz);
    // d is the axis held fixed and n the index on it. Rows and columns follow the other two axes
    // in cyclic order: y, z for 0, then z, x for 1, then x, y for 2. Element (p, q) of the plane
    // for d = 1 is therefore voxel (q, 3, p).
    struct Case {
        unsigned int d, n;
        unsigned int rows, columns;
        std::function<short(unsigned, unsigned)> reference;  // plane(a, b) from f
    } cases[] = {
        {0, 2, ny, nz, [](unsigned p, unsigned q) { return linearValue(2, p, q); }},
        {1, 3, nz, nx, [](unsigned p, unsigned q) { return linearValue(q, 3, p); }},
        {2, 4, nx, ny, [](unsigned p, unsigned q) { return linearValue(p, q, 4); }},
    };
    for (const Case& c : cases) {
        Owned<short> plane(a->GetHyperPlane(c.d, c.n, OneChunk));
        ASSERT_NE(plane, nullptr);
        ASSERT_EQ(plane->GetDimSize(0), c.rows) << c.d;
        ASSERT_EQ(plane->GetDimSize(1), c.columns) << c.d;
        for (unsigned int p = 0; p < c.rows; ++p)
            for (unsigned int q = 0; q < c.columns; ++q)
                ASSERT_EQ(plane->GetValue(p, q), c.reference(p, q)) << "d " << c.d << " (" << p << ", " << q << ")";

        // Written into a zeroed volume, the plane lands exactly on the voxels it came from.
        Owned<short> other(TyxArray<short>::Create3D(nx, ny, nz, AutoStorage));
        *other = short(0);
        // Has to read the plane in the same orientation in which GetHyperPlane wrote it, or values
        // land on exchanged positions.
        other->SetHyperPlane(*plane, c.d, c.n);
        for (unsigned int z = 0; z < nz; ++z)
            for (unsigned int y = 0; y < ny; ++y)
                for (unsigned int x = 0; x < nx; ++x) {
                    const unsigned int onPlane[3] = {x, y, z};
                    // onPlane[c.d] picks x, y or z by axis number. For d = 1 and n = 3 only the
                    // voxels with y = 3 hold f and the others stay 0.
                    const short expected = onPlane[c.d] == c.n ? linearValue(x, y, z) : 0;
                    ASSERT_EQ(other->GetValue(x, y, z), expected) << "d " << c.d << " voxel " << x << y << z;
                }
    }
    unsigned int count = 0, size = 0;
    // Both answers come back through the arguments: 5 slices of 3 * 4 = 12 elements.
    a->GetSliceParameters(count, size);
    EXPECT_EQ(count, nz);
    EXPECT_EQ(size, nx * ny);
}

TEST(TyxArrayPlanes, SubVolumesByIndexAndByInterpolation)
{
    auto a = linearVolume(40, 40, 40);
    // The unsigned start selects the overload that copies by index: start (2, 3, 4), then size 3 x
    // 2 x 2. A float start selects the interpolating one.
    Owned<short> sub(a->GetSubVolume(2u, 3u, 4u, 3u, 2u, 2u));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetDims(), (std::vector<unsigned int>{3, 2, 2}));
    for (unsigned int z = 0; z < 2; ++z)
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < 3; ++x)
                EXPECT_EQ(sub->GetValue(x, y, z), linearValue(2 + x, 3 + y, 4 + z));

    // All coordinates are above 32, so the shift plays no part. Samples lie one voxel apart; the
    // first is 97.5 + 165 + 239.75 + 11 = 513.25, cut to 513.
    Owned<short> between(a->GetSubVolume(32.5f, 33.0f, 34.25f, 2u, 2u, 2u));
    ASSERT_NE(between, nullptr);
    for (unsigned int z = 0; z < 2; ++z)
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < 2; ++x)
                EXPECT_EQ(between->GetValue(x, y, z), linearValue(32.5 + x, 33.0 + y, 34.25 + z));
}

// ---------------------------------------------------------------- moments and resampling

TEST(TyxArrayMoments, AgainstAPlainSumOverVoxels)
{
    for (StorageMethod method : {SliceChunks, OneChunk, PowerOfTwoChunks}) {
        auto a = linearVolume(5, 4, 3, method);
        // Summed in 64 bits and narrowed only for the comparison. The 60 voxels give 1890, 4140,
        // 3210 and 2170, all within a short.
        long long m000 = 0, m100 = 0, m010 = 0, m001 = 0;
        for (unsigned int z = 0; z < 3; ++z)
            for (unsigned int y = 0; y < 4; ++y)
                for (unsigned int x = 0; x < 5; ++x) {
                    const long long v = linearValue(x, y, z);
                    m000 += v;
                    m100 += v * x;
                    m010 += v * y;
                    m001 += v * z;
                }
        EXPECT_EQ(a->GetMoment000(), short(m000));
        EXPECT_EQ(a->GetMoment100(), short(m100));
        EXPECT_EQ(a->GetMoment010(), short(m010));
        EXPECT_EQ(a->GetMoment001(), short(m001));
        const TyxPoint3D<short> c = a->GetCentreOfMass();
        // The centre comes from integer division: 4140 / 1890 is 2, and for y 3210 / 1890 is 1
        // although the exact quotient is near 1.7.
        EXPECT_EQ(c.x, short(m100) / short(m000));
        EXPECT_EQ(c.y, short(m010) / short(m000));
        EXPECT_EQ(c.z, short(m001) / short(m000));
    }

    // One bright voxel: its own position.
    Owned<short> point(TyxArray<short>::Create3D(6, 5, 4, AutoStorage));
    *point = short(0);
    // The other voxels are 0, so the total is 10 and the moment in x is 40, which puts the centre
    // at 40 / 10 = 4.
    point->GetValue(4u, 1u, 3u) = 10;
    const TyxPoint3D<short> c = point->GetCentreOfMass();
    EXPECT_EQ(c.x, 4);
    EXPECT_EQ(c.y, 1);
    EXPECT_EQ(c.z, 3);
}

// Entries are listed row by row, so the fourth, eighth and twelfth are the translation in x, y and
// z.
Owned<short> transform4x4(const std::vector<short>& rowWise) { return matrix(4, 4, rowWise); }

TEST(TyxArrayTransform, IdentityAndTranslation)
{
    const unsigned int n = 6;
    auto a = linearVolume(n, n, n);
    auto identity = transform4x4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // Even the identity goes through the interpolation and is no plain copy: five of six indices
    // per axis survive, 125 voxels of 216. Since f rises along each axis, truncation gives back
    // the voxel's own value.
    Owned<short> same(a->GetTransformedVolume(*identity));
    ASSERT_NE(same, nullptr);
    for (unsigned int z = 0; z < n; ++z)
        for (unsigned int y = 0; y < n; ++y)
            for (unsigned int x = 0; x < n; ++x) {
                // Below 32 the shift puts the last index one past its ceiling: outside, 0.
                const bool inside = x < n - 1 && y < n - 1 && z < n - 1;
                ASSERT_EQ(same->GetValue(x, y, z), inside ? linearValue(x, y, z) : 0) << x << y << z;
            }

    // x' = x + 1, z' = z + 2.
    auto shift = transform4x4({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1});
    // The matrix takes a position in the result to the position read in the source, so the content
    // moves toward lower indices.
    Owned<short> moved(a->GetTransformedVolume(*shift));
    for (unsigned int z = 0; z < n; ++z)
        for (unsigned int y = 0; y < n; ++y)
            for (unsigned int x = 0; x < n; ++x) {
                // The limit applies to the source position, so x runs to 3, y to 4 and z to 2.
                const bool inside = x + 1 < n - 1 && y < n - 1 && z + 2 < n - 1;
                ASSERT_EQ(moved->GetValue(x, y, z), inside ? linearValue(x + 1, y, z + 2) : 0) << x << y << z;
            }
}

TEST(TyxArrayTransform, AMaskedVolumeGivesAMaskedResult)
{
    std::unique_ptr<MaskedShorts> a(MaskedShorts::Create3DWithMask(4, 4, 4));
    // The values 1 to 64 leave out 0, so a 0 in the result can only mean a voxel that was not
    // taken.
    for (unsigned int i = 0; i < 64; ++i)
        a->GetValue(i) = short(i + 1);
    a->Mask()->GetValue(1u, 1u, 1u) = false;
    auto identity = transform4x4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    std::unique_ptr<TyxArray<short>> result(a->GetTransformedVolume(*identity));
    ASSERT_NE(result, nullptr);
    for (unsigned int z = 0; z < 4; ++z)
        for (unsigned int y = 0; y < 4; ++y)
            for (unsigned int x = 0; x < 4; ++x) {
                // The sizes let 3 * 3 * 3 = 27 voxels through and the cleared flag removes one.
                // (0, 0, 0) is still taken although (1, 1, 1) is among its eight neighbours,
                // because the mask is asked only about the nearest voxel.
                const bool taken = x < 3 && y < 3 && z < 3 && !(x == 1 && y == 1 && z == 1);
                // The result carries a mask of its own: (3, 0, 0) lies within its sizes, yet
                // Inside must be false there.
                EXPECT_EQ(result->Inside(x, y, z), taken) << x << y << z;
                EXPECT_EQ(result->GetValue(x, y, z), taken ? a->GetValue(x, y, z) : 0) << x << y << z;
            }
}

// ---------------------------------------------------------------- flat copies

TEST(TyxArrayFlatCopies, ElementIAtIndexI)
{
    struct Case { std::vector<unsigned int> dims; StorageMethod method; } cases[] = {
        {{3, 4, 5}, SliceChunks}, {{7, 3}, OneChunk}, {{600001}, PowerOfTwoChunks}};
    for (const Case& c : cases) {
        Owned<short> a(TyxArray<short>::Create(c.dims, c.method));
        // The values wrap in a short: i = 5042 gives 65546, stored as 10. The check below narrows
        // in the same way.
        for (unsigned int i = 0; i < a->GetDataSize(); ++i)
            a->GetValue(i) = short(i * 13);
        // The copy is a block of elements owned by the caller; the short[] form of unique_ptr
        // releases it with delete[].
        std::unique_ptr<short[]> flat(a->ToArray());
        ASSERT_NE(flat, nullptr);
        for (unsigned int i = 0; i < a->GetDataSize(); ++i)
            ASSERT_EQ(flat[i], short(i * 13)) << i;
    }
}

TEST(TyxArrayFlatCopies, OneChunkIsCopiedAndPrinted)
{
    auto a = filled3D<short>(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, -8});
    testing::internal::CaptureStdout();
    // The call prints while it copies, so the capture has to begin before it.
    std::unique_ptr<short[]> chunk(a->ToArrayByChunk(1));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(chunk, nullptr);
    // Chunk 1 of a slice array holds the odd linear indices: 2, 4, 6, -8.
    EXPECT_EQ(std::vector<short>(chunk.get(), chunk.get() + 4), (std::vector<short>{2, 4, 6, -8}));
    // Linear index i lies in chunk i % 2 at place i / 2, and the text numbers the places: "val
    // 3=-8" is element 7. No newline ends the output.
    EXPECT_EQ(out, "TyxArray::ToArrayByChunk(): chunk 1\n val 0=2 val 1=4 val 2=6 val 3=-8");
}

}  // namespace
