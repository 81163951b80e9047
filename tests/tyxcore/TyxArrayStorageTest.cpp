// Storage core of the array template: layouts, the three access paths, text form, copies, clones,
// and the refusal of sizes that cannot be held or allocated.
#include "tyxcore/datamodel/tyxarray/TyxArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace {

// The factories return a raw pointer that the caller must delete, or null on failure, so tests
// wrap the result at once and assert it before use.
template <typename T>
using Owned = std::unique_ptr<TyxArray<T>>;

// ---------------------------------------------------------------- chunk memory

// Chunks of every size and type: each on a cache line, none overlapping the next, every element
// writable and kept (a stride shorter than a chunk would let one chunk overwrite its neighbour).
TEST(TyxArrayChunkMemory, ChunksAreAlignedSeparateAndHoldTheirElements)
{
    struct Case {
        const char* name;
        std::vector<unsigned int> dims;
        StorageMethod method;
    };
    // 3 * 5 shorts take 30 bytes, so the next slice must skip ahead to reach a 64-byte line. 1024
    // * 1024 shorts are exactly 2 MiB, and 1023 * 1031 shorts are 2109426 bytes, just over it. The
    // last case has four chunks of zero elements.
    const Case cases[] = {
        {"odd slices below a huge page", {3, 5, 7}, AutoStorage},
        {"slices of 2 MiB", {1024, 1024, 3}, AutoStorage},
        {"odd slices above a huge page", {1023, 1031, 3}, AutoStorage},
        {"power-of-two chunks", {3 * 1048576 + 5}, PowerOfTwoChunks},
        {"one chunk", {17, 3}, OneChunk},
        {"no elements", {0, 4}, AutoStorage},
    };
    for (const Case& c : cases) {
        Owned<short> a(TyxArray<short>::Create(c.dims, c.method));
        ASSERT_TRUE(a) << c.name;
        const std::size_t bytes = std::size_t(a->GetChunkSize()) * sizeof(short);
        // Addresses are kept as integers because ordering pointers from different allocations with
        // < is not defined by the language.
        std::vector<std::uintptr_t> starts;
        for (unsigned int k = 0; k < a->GetChunkCount(); ++k) {
            const auto address = reinterpret_cast<std::uintptr_t>(a->GetChunkPointer(k));
            // This holds for chunks without elements as well: they still need a non-null, aligned
            // address.
            EXPECT_NE(address, 0u) << c.name;
            EXPECT_EQ(address % 64, 0u) << c.name << " chunk " << k;
            starts.push_back(address);
            // All chunks are filled with their own number before one is read back, so an overlap
            // shows as a foreign value. Numbering from 1 keeps zeroed memory from passing.
            std::fill(a->GetChunkPointer(k), a->GetChunkPointer(k) + a->GetChunkSize(), short(k + 1));
        }
        // Chunks may lie in memory in another order than their index, so the gaps are measured on
        // sorted addresses.
        std::sort(starts.begin(), starts.end());
        for (std::size_t k = 1; k < starts.size(); ++k)
            EXPECT_GE(starts[k], starts[k - 1] + bytes) << c.name << " chunk at " << k;
        for (unsigned int k = 0; k < a->GetChunkCount(); ++k) {
            const short* run = a->GetChunkPointer(k);
            EXPECT_TRUE(std::all_of(run, run + a->GetChunkSize(), [k](short v) { return v == short(k + 1); }))
                << c.name << " chunk " << k;
        }
    }
}

TEST(TyxArrayChunkMemory, LargeArraysStartOnAHugePageAndReuseReleasedMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer every chunk is an allocation of its own";
#endif
    // 2 MiB. The array below needs ten times that, enough for its first chunk to be placed on such
    // a boundary.
    constexpr std::uintptr_t kHugePage = 2u << 20;
    Owned<short> first(TyxArray<short>::Create3D(512, 512, 40, AutoStorage));  // 20 MiB
    ASSERT_TRUE(first);
    // Kept to compare addresses and not read through once the array is gone.
    const short* firstStart = first->GetChunkPointer(0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(firstStart) % kHugePage, 0u);
    first.reset();
    // The volume of the next trial, of the same size, takes the memory the last one gave back.
    Owned<short> second(TyxArray<short>::Create3D(512, 512, 40, AutoStorage));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetChunkPointer(0), firstStart);
    // A copy shares the memory: releasing the original keeps it for the copy.
    TyxArray<short> share(*second);
    // The last element of the last slice lies at the far end of the storage, so reading it through
    // the copy shows that the whole extent survived.
    second->SetValueByChunk(7, 39, 512 * 512 - 1);
    second.reset();
    EXPECT_EQ(share.GetValueByChunk(39, 512 * 512 - 1), 7);
    // While the copy still holds the memory, a third array of the same size must be given a
    // different place.
    Owned<short> other(TyxArray<short>::Create3D(512, 512, 40, AutoStorage));
    ASSERT_TRUE(other);
    EXPECT_NE(other->GetChunkPointer(0), share.GetChunkPointer(0));
}

// ---------------------------------------------------------------- layout choice

struct LayoutCase {
    const char* name;
    std::vector<unsigned int> dims;
    std::size_t elementSize;  // 1: unsigned char, 2: short
    StorageMethod requested;
    // Differs from the requested method just for AutoStorage, which is replaced by a concrete
    // layout at creation.
    StorageMethod resolved;
    unsigned int chunkCount;
    // Counted in elements, not bytes.
    unsigned int chunkSize;
};

// Checks one row of the table for element type T. The chunk list must be as long as the reported
// count, and a newly created array must not be marked shallow.
template <typename T>
void expectLayout(const LayoutCase& c)
{
    Owned<T> a(TyxArray<T>::Create(c.dims, c.requested));
    ASSERT_TRUE(a) << c.name;
    EXPECT_EQ(a->GetStorageMethod(), c.resolved) << c.name;
    EXPECT_EQ(a->GetChunkCount(), c.chunkCount) << c.name;
    EXPECT_EQ(a->GetChunkSize(), c.chunkSize) << c.name;
    EXPECT_EQ(a->ToVectorArray()->size(), c.chunkCount) << c.name;
    EXPECT_FALSE(a->GetShallow()) << c.name;
}

TEST(TyxArrayLayout, ResolvesMethodAndSizesChunks)
{
    // The expected power-of-two counts follow one rule: whole MiB plus one, rounded down to a
    // power of two. So 3 MiB gives 4, and 8 MiB gives 9 and then 8. The chunk size is the element
    // count divided by that and rounded up: 1048577 over 2 gives 524289. Slices take the last
    // dimension as the count and the product of the others as the size.
    const unsigned int MiB = 1048576;
    const LayoutCase cases[] = {
        {"2D auto is slices", {4, 5}, 1, AutoStorage, SliceChunks, 5, 4},
        {"3D auto is slices", {3, 4, 2}, 2, AutoStorage, SliceChunks, 2, 12},
        {"1D auto is power of two", {10}, 1, AutoStorage, PowerOfTwoChunks, 1, 10},
        {"4D auto is power of two", {2, 2, 2, 2}, 1, AutoStorage, PowerOfTwoChunks, 1, 16},
        {"one chunk", {7, 3}, 1, OneChunk, OneChunk, 1, 21},
        {"below 1 MiB: one chunk", {MiB - 1}, 1, PowerOfTwoChunks, PowerOfTwoChunks, 1, MiB - 1},
        {"exactly 1 MiB: two chunks", {MiB}, 1, PowerOfTwoChunks, PowerOfTwoChunks, 2, MiB / 2},
        {"3 MiB of short: four chunks", {1572864}, 2, PowerOfTwoChunks, PowerOfTwoChunks, 4, 393216},
        {"8 MiB: eight chunks (9 rounded down)", {8 * MiB}, 1, PowerOfTwoChunks, PowerOfTwoChunks, 8, MiB},
        {"uneven count: chunk size rounded up", {MiB + 1}, 1, PowerOfTwoChunks, PowerOfTwoChunks, 2, MiB / 2 + 1},
        {"slices requested for 1D", {6}, 1, SliceChunks, SliceChunks, 6, 1},
    };
    for (const LayoutCase& c : cases) {
        // The element type must be known at compile time, so the size in the table picks the
        // instantiation. A row with a new element size needs its own branch here.
        if (c.elementSize == 1)
            expectLayout<unsigned char>(c);
        else if (c.elementSize == 2)
            expectLayout<short>(c);
    }
}

TEST(TyxArrayLayout, ShapeGettersAndStrides)
{
    Owned<short> a(TyxArray<short>::Create3D(3, 4, 2, AutoStorage));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetDims(), (std::vector<unsigned int>{3, 4, 2}));
    EXPECT_EQ(a->GetDimCount(), 3u);
    EXPECT_EQ(a->GetDataSize(), 24u);
    EXPECT_EQ(a->GetRows(), 3u);
    // Width is dimension 0, the same as rows, and height is dimension 1, the same as columns. Code
    // that takes rows for the vertical size would swap the two.
    EXPECT_EQ(a->GetWidth(), 3u);
    EXPECT_EQ(a->GetColumns(), 4u);
    EXPECT_EQ(a->GetHeight(), 4u);
    EXPECT_EQ(a->GetDepth(), 2u);
    EXPECT_EQ(a->GetSlices(), 2u);
    // The strides are the running product of the dimensions before: 1, then 3, then 3 * 4 = 12.
    // The first dimension therefore runs fastest in the linear index.
    EXPECT_EQ(a->GetOffset(0), 1u);
    EXPECT_EQ(a->GetOffset(1), 3u);
    EXPECT_EQ(a->GetOffset(2), 12u);
    // Valid dimension numbers are 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(a->GetDimSize(3), std::out_of_range);
    EXPECT_THROW(a->GetOffset(3), std::out_of_range);

    // 1572864 shorts of 2 bytes are 3145728 bytes, exactly 3 MiB.
    Owned<short> threeMiB(TyxArray<short>::Create1D(1572864, PowerOfTwoChunks));
    ASSERT_TRUE(threeMiB);
    EXPECT_FLOAT_EQ(threeMiB->GetMemoryUsedInMB(), 3.0f);
}

TEST(TyxArrayLayout, ZeroSizesGiveEmptyArrays)
{
    // A zero in the first dimension leaves the five slices in place, each with no elements. The
    // array is valid but no index is.
    Owned<short> emptyFirst(TyxArray<short>::Create3D(0, 5, 5, AutoStorage));
    ASSERT_TRUE(emptyFirst);
    EXPECT_EQ(emptyFirst->GetDataSize(), 0u);
    EXPECT_EQ(emptyFirst->GetChunkCount(), 5u);
    EXPECT_EQ(emptyFirst->GetChunkSize(), 0u);
    EXPECT_THROW(emptyFirst->GetValue(0u), std::out_of_range);

    // A zero in the last dimension leaves no chunks at all. The linear rule takes the index modulo
    // the chunk count, which has no result for zero, so the accessors must throw before they
    // divide.
    Owned<short> emptyLast(TyxArray<short>::Create3D(5, 5, 0, AutoStorage));
    ASSERT_TRUE(emptyLast);
    EXPECT_EQ(emptyLast->GetDataSize(), 0u);
    EXPECT_EQ(emptyLast->GetChunkCount(), 0u);
    EXPECT_THROW(emptyLast->GetValue(0u), std::out_of_range);
    EXPECT_THROW(emptyLast->GetValue(0u, 0u), std::out_of_range);
    EXPECT_THROW(emptyLast->GetValue(0u, 0u, 0u), std::out_of_range);
    EXPECT_THROW(emptyLast->GetChunkPointer(0), std::out_of_range);

    Owned<short> empty1D(TyxArray<short>::Create1D(0, AutoStorage));
    ASSERT_TRUE(empty1D);
    EXPECT_EQ(empty1D->GetDataSize(), 0u);
    EXPECT_THROW(empty1D->GetValue(0u), std::out_of_range);
}

// ---------------------------------------------------------------- linear rule

// Reference placement of linear index i: chunk i mod n, position i div n in all three layouts
// (one chunk: n = 1; power of two: the shift divides by n).
std::pair<unsigned int, unsigned int> referenceLinearPlace(unsigned int i, unsigned int n) { return {i % n, i / n}; }

// Fills the array through linear indices and then finds each value again at the place the
// reference rule computes. The array must be created beforehand and is overwritten.
template <typename T>
void expectLinearRule(TyxArray<T>& a, const char* name)
{
    const unsigned int n = a.GetChunkCount();
    // All writes come before the first read; two indices that shared a place would otherwise go
    // unnoticed, since each would be read back right after its own write.
    for (unsigned int i = 0; i < a.GetDataSize(); ++i)
        a.SetValue(static_cast<T>(i), i);
    std::set<std::pair<unsigned int, unsigned int>> places;
    for (unsigned int i = 0; i < a.GetDataSize(); ++i) {
        const auto place = referenceLinearPlace(i, n);
        // The raw chunk pointer used next has no bounds check, so a position past the chunk must
        // end the test here.
        ASSERT_LT(place.second, a.GetChunkSize()) << name << " i=" << i;
        // One place is read in three ways: through the raw chunk, through the chunk accessor and
        // through operator[].
        EXPECT_EQ(a.GetChunkPointer(place.first)[place.second], static_cast<T>(i)) << name << " i=" << i;
        EXPECT_EQ(a.GetValueByChunk(place.first, place.second), static_cast<T>(i)) << name << " i=" << i;
        EXPECT_EQ(a[i], static_cast<T>(i)) << name;
        places.insert(place);
    }
    // The set drops duplicates, so a size equal to the element count proves that no two indices
    // share a place.
    EXPECT_EQ(places.size(), a.GetDataSize()) << name << ": every element has its own place";
}

TEST(TyxArrayLinearRule, EveryLayoutPlacesElementIInChunkIModN)
{
    // Five slices of 12 elements: linear index 17 goes to chunk 17 mod 5 = 2 at position 17 div 5
    // = 3. Neighbouring indices thus lie in different chunks, not side by side.
    Owned<int> slices(TyxArray<int>::Create3D(3, 4, 5, AutoStorage));
    Owned<int> one(TyxArray<int>::Create3D(3, 4, 5, OneChunk));
    // 300000 ints are 1.14 MiB: two chunks, and the odd count leaves the last place of chunk 1 unused.
    Owned<int> pow2(TyxArray<int>::Create1D(300001, PowerOfTwoChunks));
    ASSERT_TRUE(slices && one && pow2);
    // With one chunk the modulo rule would hold trivially, so the test insists on two.
    ASSERT_EQ(pow2->GetChunkCount(), 2u);
    expectLinearRule(*slices, "slices");
    expectLinearRule(*one, "one chunk");
    expectLinearRule(*pow2, "power of two");
}

TEST(TyxArrayLinearRule, ElementFiveOfThreeMiBOfShortIsChunkOnePositionOne)
{
    Owned<short> a(TyxArray<short>::Create1D(1572864, PowerOfTwoChunks));
    ASSERT_TRUE(a);
    // 3 MiB make four chunks; 5 mod 4 = 1 is the chunk and 5 div 4 = 1 the position.
    a->SetValue(1234, 5u);
    EXPECT_EQ(a->GetChunkPointer(1)[1], 1234);
}

// ---------------------------------------------------------------- coordinates and points

struct Place {
    unsigned int chunk;
    unsigned int position;
};

// Writes a marker through one path and finds the chunk place it landed in.
template <typename Write>
Place whereDoesItLand(TyxArray<int>& a, Write write)
{
    // The same array is probed several times, so the marker of an earlier probe must be wiped
    // first or it would be counted again.
    for (unsigned int c = 0; c < a.GetChunkCount(); ++c)
        std::fill(a.GetChunkPointer(c), a.GetChunkPointer(c) + a.GetChunkSize(), 0);
    write(a);
    // Stays at the largest unsigned value when no marker is found, which matches no real place.
    Place found{~0u, ~0u};
    int hits = 0;
    for (unsigned int c = 0; c < a.GetChunkCount(); ++c)
        for (unsigned int p = 0; p < a.GetChunkSize(); ++p)
            if (a.GetChunkPointer(c)[p] == 77) {
                found = {c, p};
                ++hits;
            }
    // More than one hit would mean that a write touched several elements, none that it was lost.
    EXPECT_EQ(hits, 1);
    return found;
}

TEST(TyxArrayAccessPaths, SliceChunksPlaceTheSameNumbersDifferently)
{
    // (3, 4, 2): linear index of (2, 1, 1) is 2 + 1*3 + 1*12 = 17, chunk 17 mod 2 = 1, position 8;
    // the coordinate rule puts it in chunk 1 at position 2*4 + 1 = 9.
    Owned<int> a(TyxArray<int>::Create3D(3, 4, 2, AutoStorage));
    ASSERT_TRUE(a);
    // In the slice layout three separate coordinates follow one rule, and points and linear
    // indices another. A value must therefore be read through the path that wrote it, or through
    // one that shares its rule.
    const Place byCoordinates = whereDoesItLand(*a, [](TyxArray<int>& t) { t.SetValue(77, 2, 1, 1); });
    const Place byPoint =
        whereDoesItLand(*a, [](TyxArray<int>& t) { t.SetValue(77, TyxPoint3D<unsigned int>(2, 1, 1)); });
    const Place byLinear = whereDoesItLand(*a, [](TyxArray<int>& t) { t.SetValue(77, 17u); });
    EXPECT_EQ(byCoordinates.chunk, 1u);
    EXPECT_EQ(byCoordinates.position, 9u);
    EXPECT_EQ(byPoint.chunk, 1u);
    EXPECT_EQ(byPoint.position, 8u);
    EXPECT_EQ(byLinear.chunk, 1u);
    EXPECT_EQ(byLinear.position, 8u);
    // The accessors return references, so equal addresses prove that both paths name the same
    // element, whatever it holds.
    EXPECT_EQ(&a->GetValue(2, 1, 1), &a->GetValueByChunk(1, 9));
    EXPECT_EQ(&a->GetValue(TyxPoint3D<unsigned int>(2, 1, 1)), &a->GetValue(17u));
}

TEST(TyxArrayAccessPaths, CoordinatesFollowTheLinearIndexOutsideSliceChunks)
{
    // In these two layouts all paths share the linear rule, so they can be mixed freely. The last
    // element (2, 3, 4) has index 2 + 9 + 48 = 59 of 60.
    for (StorageMethod method : {OneChunk, PowerOfTwoChunks}) {
        Owned<int> a(TyxArray<int>::Create3D(3, 4, 5, method));
        ASSERT_TRUE(a);
        for (unsigned int z = 0; z < 5; ++z)
            for (unsigned int y = 0; y < 4; ++y)
                for (unsigned int x = 0; x < 3; ++x) {
                    const unsigned int linear = x + 3 * y + 12 * z;
                    EXPECT_EQ(&a->GetValue(x, y, z), &a->GetValue(linear));
                    EXPECT_EQ(&a->GetValue(TyxPoint3D<unsigned int>(x, y, z)), &a->GetValue(linear));
                }
        Owned<int> m(TyxArray<int>::Create2D(3, 4, method));
        ASSERT_TRUE(m);
        // 2 + 3 * 3 = 11, the last of the 12 elements; the unsigned literals select the linear
        // overload.
        EXPECT_EQ(&m->GetValue(2, 3), &m->GetValue(2u + 3u * 3u));
    }
}

TEST(TyxArrayAccessPaths, SquareSliceArrayAgreesAcrossLinearAndTwoCoordinates)
{
    // Four chunks of four: (1, 2) has linear index 1 + 4 * 2 = 9, which lies in chunk 9 mod 4 = 1
    // at position 2. The chunk equals x because the first dimension equals the number of chunks.
    Owned<int> a(TyxArray<int>::Create2D(4, 4, AutoStorage));
    ASSERT_TRUE(a);
    for (unsigned int x = 0; x < 4; ++x)
        for (unsigned int y = 0; y < 4; ++y) {
            EXPECT_EQ(&a->GetValue(x, y), &a->GetValueByChunk(x, y));
            EXPECT_EQ(&a->GetValue(x, y), &a->GetValue(x + 4 * y));
        }
}

TEST(TyxArrayAccessPaths, NonSquareSliceArrayKeepsEveryCoordinatePairInside)
{
    // (3, 5): 5 chunks of 3. Pair (x, y) is element x*5 + y of the chunks laid end to end.
    Owned<int> a(TyxArray<int>::Create2D(3, 5, AutoStorage));
    ASSERT_TRUE(a);
    std::set<const int*> seen;
    for (unsigned int x = 0; x < 3; ++x)
        for (unsigned int y = 0; y < 5; ++y) {
            // For (1, 2) this is 7, which falls in chunk 7 / 3 = 2 at position 7 % 3 = 1. Taking x
            // as the chunk and y as the position would not work here, as y reaches 4 while a chunk
            // holds three elements.
            const unsigned int flat = x * 5 + y;
            const int* expected = &a->GetValueByChunk(flat / 3, flat % 3);
            EXPECT_EQ(&a->GetValue(x, y), expected) << x << "," << y;
            seen.insert(expected);
        }
    EXPECT_EQ(seen.size(), 15u);
    // With more rows than columns just the distinctness is checked: 15 pairs must reach 15
    // different elements.
    Owned<int> tall(TyxArray<int>::Create2D(5, 3, AutoStorage));
    ASSERT_TRUE(tall);
    seen.clear();
    for (unsigned int x = 0; x < 5; ++x)
        for (unsigned int y = 0; y < 3; ++y)
            seen.insert(&tall->GetValue(x, y));
    EXPECT_EQ(seen.size(), 15u);
}

TEST(TyxArrayAccessPaths, OutsideTheStorageThrows)
{
    // Two chunks of 12 elements: chunks run from 0 to 1, positions from 0 to 11 and linear indices
    // from 0 to 23. Most checks below use the first value past such a limit.
    Owned<int> a(TyxArray<int>::Create3D(3, 4, 2, AutoStorage));
    ASSERT_TRUE(a);
    EXPECT_THROW(a->GetChunkPointer(2), std::out_of_range);
    EXPECT_THROW(a->GetValueByChunk(2, 0), std::out_of_range);
    EXPECT_THROW(a->GetValueByChunk(0, 12), std::out_of_range);
    EXPECT_THROW(a->GetValue(24u), std::out_of_range);
    EXPECT_THROW(a->GetValue(0, 0, 2), std::out_of_range);
    EXPECT_THROW(a->GetValue(3, 0, 0), std::out_of_range);  // position 12 of a chunk of 12
    EXPECT_THROW(a->GetValue(TyxPoint3D<unsigned int>(0, 0, 2)), std::out_of_range);
    // Coordinates so large that the 64-bit index saturates still fail instead of wrapping.
    EXPECT_THROW(a->GetValue(TyxPoint3D<unsigned int>(~0u, ~0u, ~0u)), std::out_of_range);
    Owned<int> flat(TyxArray<int>::Create3D(3, 4, 2, PowerOfTwoChunks));
    ASSERT_TRUE(flat);
    // With strides 1, 3 and 12 the index is 16 * 4294967295, about 6.9e10. That does not fit 32
    // bits, and it must be refused instead of being cut down to a smaller index.
    EXPECT_THROW(flat->GetValue(~0u, ~0u, ~0u), std::out_of_range);
    EXPECT_THROW(flat->GetValue(24u), std::out_of_range);
}

// ---------------------------------------------------------------- ToString

std::string printfField(double v)
{
    // Large enough for the widest double in this format: DBL_MAX has 309 digits before the point,
    // and with sign, point, four decimals and the blank it stays below 320 characters.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%11.4f ", v);
    return buffer;
}

TEST(TyxArrayToString, TwoByThreeShortsPrintTwoLinesOfElevenCharacterFields)
{
    Owned<short> a(TyxArray<short>::Create2D(2, 3, AutoStorage));
    ASSERT_TRUE(a);
    // Counts up row by row, so the first index must become the line and the second the column in
    // the text.
    short v = 1;
    for (unsigned int i = 0; i < 2; ++i)
        for (unsigned int j = 0; j < 3; ++j)
            a->SetValue(v++, i, j);
    EXPECT_EQ(a->ToString(),
              "     1.0000      2.0000      3.0000 \n"
              "     4.0000      5.0000      6.0000 \n");
}

TEST(TyxArrayToString, HugeAndSpecialValuesAreFormattedInFull)
{
    // The list covers numbers wider than the eleven-character field, a negative one that rounds to
    // zero but keeps its sign, NaN and both infinities.
    const double values[] = {1e248, -1e300, DBL_MAX, -DBL_MAX, 0.5, -0.00004, 123456789.12345,
                             std::nan(""), HUGE_VAL, -HUGE_VAL};
    const unsigned int n = sizeof values / sizeof values[0];
    Owned<double> a(TyxArray<double>::Create2D(1, n, OneChunk));
    ASSERT_TRUE(a);
    std::string expected;
    for (unsigned int j = 0; j < n; ++j) {
        a->SetValue(values[j], 0, j);
        // The reference text comes from the same C library, so its spelling of NaN and infinity
        // need not be fixed here.
        expected += printfField(values[j]);
    }
    expected += "\n";
    EXPECT_EQ(a->ToString(), expected);
    // The fields for DBL_MAX and -DBL_MAX alone take more than 600 characters, so text cut to a
    // small fixed buffer could not reach this length.
    EXPECT_GT(a->ToString().size(), 600u);
}

TEST(TyxArrayToString, FurtherDimensionsShowIndexZeroOnly)
{
    // Each value spells out its coordinates as 100z + 10x + y, so a number of 100 or more in the
    // text would come from a slice other than the first.
    Owned<float> a(TyxArray<float>::Create3D(2, 2, 3, PowerOfTwoChunks));
    ASSERT_TRUE(a);
    for (unsigned int z = 0; z < 3; ++z)
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < 2; ++x)
                a->SetValue(float(100 * z + 10 * x + y), x, y, z);
    EXPECT_EQ(a->ToString(),
              "     0.0000      1.0000 \n"
              "    10.0000     11.0000 \n");
}

// ---------------------------------------------------------------- copies, release, clone

TEST(TyxArrayCopy, CopySharesTheElementsAndFreesThemOnce)
{
    // Plain pointers are used because the order of the two deletes is what is tested: the source
    // goes first.
    auto* source = TyxArray<short>::Create3D(3, 4, 2, AutoStorage);
    ASSERT_TRUE(source);
    source->SetValue(5, 1, 2, 1);
    auto* copy = new TyxArray<short>(*source);
    EXPECT_EQ(copy->GetValue(1, 2, 1), 5);
    copy->SetValue(9, 1, 2, 1);
    EXPECT_EQ(source->GetValue(1, 2, 1), 9);
    EXPECT_EQ(copy->GetChunkPointer(1), source->GetChunkPointer(1));
    EXPECT_EQ(copy->GetDims(), source->GetDims());
    EXPECT_EQ(copy->GetStorageMethod(), SliceChunks);
    // A copy that shares elements is still a full owner and is not marked shallow.
    EXPECT_FALSE(copy->GetShallow());

    // The copy outlives its source; the sanitizer build proves there is no use after free.
    delete source;
    EXPECT_EQ(copy->GetValue(1, 2, 1), 9);
    copy->SetValue(11, 0, 0, 0);
    EXPECT_EQ(copy->GetValue(0, 0, 0), 11);
    delete copy;  // and no double free
}

TEST(TyxArrayCopy, ReleasingOneShareLeavesTheOtherIntact)
{
    Owned<int> source(TyxArray<int>::Create2D(4, 4, AutoStorage));
    ASSERT_TRUE(source);
    source->SetValue(42, 3, 3);
    TyxArray<int> copy(*source);
    // Releasing drops this object's share and resets its own shape and chunk list to empty; the
    // elements live on as long as the other array holds them.
    copy.ReleaseMemory();
    EXPECT_TRUE(copy.GetShallow());
    EXPECT_EQ(copy.GetDataSize(), 0u);
    EXPECT_EQ(copy.GetChunkCount(), 0u);
    EXPECT_EQ(copy.GetChunkSize(), 0u);
    EXPECT_EQ(copy.GetDimCount(), 0u);
    EXPECT_EQ(copy.ToVectorArray(), nullptr);
    EXPECT_THROW(copy.GetValue(0u), std::out_of_range);
    EXPECT_EQ(source->GetValue(3, 3), 42);
}

TEST(TyxArrayCopy, AssignmentCopiesElementsWithoutSharing)
{
    Owned<int> a(TyxArray<int>::Create2D(3, 3, AutoStorage));
    Owned<int> b(TyxArray<int>::Create2D(3, 3, AutoStorage));
    ASSERT_TRUE(a && b);
    for (unsigned int i = 0; i < 9; ++i) {
        a->SetValue(int(i), i);
        // No element of a is -1, so one that the assignment left out would stand out.
        b->SetValue(-1, i);
    }
    *b = *a;
    // Changing the source after the assignment shows whether the two arrays still refer to the
    // same memory; b must keep the 0 it received.
    a->SetValue(100, 0u);
    EXPECT_EQ(b->GetValue(0u), 0);
    for (unsigned int i = 1; i < 9; ++i)
        EXPECT_EQ(b->GetValue(i), int(i));
    EXPECT_NE(a->GetChunkPointer(0), b->GetChunkPointer(0));

    // Assignment writes into storage that already exists, so the shapes must match: 3 by 4 into 3
    // by 3 is refused with an exception instead of resizing.
    Owned<int> other(TyxArray<int>::Create2D(3, 4, AutoStorage));
    ASSERT_TRUE(other);
    EXPECT_THROW(*b = *other, std::invalid_argument);
}

TEST(TyxArrayRelease, ReleasingTwiceAndDestroyingAfterReleaseFreeNothingTwice)
{
    auto* a = TyxArray<double>::Create3D(5, 5, 5, PowerOfTwoChunks);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->GetShallow());
    a->ReleaseMemory();
    EXPECT_TRUE(a->GetShallow());
    EXPECT_EQ(a->GetDataSize(), 0u);
    // A second release must do nothing, and so must the destructor that follows it.
    a->ReleaseMemory();
    EXPECT_TRUE(a->GetShallow());
    delete a;

    // An array that was never filled looks as empty as a released one, but its shallow flag is
    // false. The flag therefore tells a released array from one that never had storage.
    TyxArray<double> empty;
    EXPECT_EQ(empty.GetDataSize(), 0u);
    EXPECT_EQ(empty.GetStorageMethod(), AutoStorage);
    EXPECT_FALSE(empty.GetShallow());
    EXPECT_EQ(empty.ToVectorArray(), nullptr);
}

TEST(TyxArrayClone, CloneCopiesElementsIntoIndependentStorage)
{
    for (StorageMethod method : {OneChunk, PowerOfTwoChunks, SliceChunks}) {
        Owned<float> a(TyxArray<float>::Create3D(3, 4, 5, method));
        ASSERT_TRUE(a);
        // Halves of small integers are exact in float, so the clone can be compared without a
        // tolerance.
        for (unsigned int i = 0; i < a->GetDataSize(); ++i)
            a->SetValue(0.5f * float(i), i);
        Owned<float> clone(a->Clone());
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->GetDims(), a->GetDims());
        EXPECT_EQ(clone->GetStorageMethod(), method);
        EXPECT_EQ(clone->GetChunkCount(), a->GetChunkCount());
        for (unsigned int i = 0; i < a->GetDataSize(); ++i)
            EXPECT_EQ(clone->GetValue(i), 0.5f * float(i));
        // Unlike a copy, which shares elements, a clone must leave the original's first element at
        // 0 when its own is changed.
        clone->SetValue(-1.0f, 0u);
        EXPECT_EQ(a->GetValue(0u), 0.0f);
    }
}

// ---------------------------------------------------------------- every element type

template <typename T>
void exerciseElementType(T value)
{
    Owned<T> a(TyxArray<T>::Create2D(2, 2, AutoStorage));
    ASSERT_TRUE(a);
    for (unsigned int i = 0; i < 4; ++i)
        a->SetValue(value, i);
    Owned<T> clone(a->Clone());
    ASSERT_TRUE(clone);
    const T got = clone->GetValue(1, 1);
    // Comparing bytes works for all element types alike, also for points, without relying on their
    // own comparison operator and its tolerance.
    EXPECT_EQ(0, std::memcmp(&got, &value, sizeof(T)));
    // A point does not convert to a double, so this branch must be dropped at compile time for it;
    // a plain if would not compile.
    if constexpr (std::is_arithmetic_v<T>) {
        const std::string line = printfField(double(value)) + printfField(double(value)) + "\n";
        // All four elements are equal, so the 2 by 2 text is the same line twice.
        EXPECT_EQ(a->ToString(), line + line);
    }
}

TEST(TyxArrayInstances, EveryElementTypeStoresClonesAndPrints)
{
    // Each call instantiates the array for one element type. A newly supported type needs its own
    // line here to be covered.
    exerciseElementType<short>(-7);
    exerciseElementType<bool>(true);
    exerciseElementType<unsigned char>(200);
    exerciseElementType<float>(1.5f);
    exerciseElementType<double>(-2.25);
    exerciseElementType<TyxPoint3D<unsigned char>>(TyxPoint3D<unsigned char>(1, 2, 3));

    Owned<TyxPoint3D<unsigned char>> rgb(TyxArray<TyxPoint3D<unsigned char>>::Create2D(1, 1, OneChunk));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->ToString(), "        nan \n");  // a colour pixel has no single number
    Owned<bool> mask(TyxArray<bool>::Create2D(1, 2, OneChunk));
    ASSERT_TRUE(mask);
    mask->SetValue(true, 0, 0);
    mask->SetValue(false, 0, 1);
    EXPECT_EQ(mask->ToString(), "     1.0000      0.0000 \n");
}

// ---------------------------------------------------------------- sizes that cannot be held

struct RefusalCase {
    const char* name;
    std::vector<unsigned int> dims;
    StorageMethod method;
    // Compared in full, so the wording, the size in MB and the chunk count all have to match.
    const char* message;
};

TEST(TyxArraySizeRefusal, SizesBeyondThirtyTwoBitIndicesFailLikeAllocationFailure)
{
    // A count that wrapped would not fail by itself: 5033164800 becomes 738197504 in 32 bits,
    // about 1408 MB, which many machines can give. The array would then be smaller than its
    // dimensions claim, so the size must be refused before memory is requested.
    const RefusalCase cases[] = {
        // 4096*4096*300 = 5,033,164,800 shorts wrap in 32 bits; 9600 MB.
        {"tilt series beyond 2^32 elements", {4096, 4096, 300}, AutoStorage,
         "\n\nERROR: TyxArray::Init() : Could not allocate 9600 MB memory in 300 chunks.\n\n"},
        {"exactly 2^32 elements", {65536, 65536}, AutoStorage,
         "\n\nERROR: TyxArray::Init() : Could not allocate 8192 MB memory in 65536 chunks.\n\n"},
        // 2^80 elements overflow 64 bits: 2^61 MB.
        {"beyond 64 bits", {65536, 65536, 65536, 65536, 65536}, OneChunk,
         "\n\nERROR: TyxArray::Init() : Could not allocate 2.30584e+18 MB memory in 1 chunks.\n\n"},
        // No elements, but the stride of dimension 2 (2^32) does not fit.
        {"stride beyond 2^32", {65536, 65536, 0}, OneChunk,
         "\n\nERROR: TyxArray::Init() : Could not allocate 0 MB memory in 1 chunks.\n\n"},
    };
    for (const RefusalCase& c : cases) {
        testing::internal::CaptureStderr();
        TyxArray<short>* a = TyxArray<short>::Create(c.dims, c.method);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(a, nullptr) << c.name;
        // Does nothing for the expected null, and frees the array if the factory returned one
        // after all.
        delete a;
        EXPECT_EQ(err, c.message) << c.name;
    }
}

// ---------------------------------------------------------------- allocation failure

#ifndef KRV_TEST_UNDER_ASAN
constexpr int kNullResult = 0, kNotNull = 1, kNoOriginal = 5;
using ChildProcess::kNoLimit;
constexpr std::size_t kMiB = 1048576;

struct AllocationCase {
    const char* name;
    // Address space the child may still take on top of what it uses already; it must stay below
    // what the case asks for.
    std::size_t headroomMiB;
    // A function pointer, so the array is created inside the child after the limit is set and not
    // while the table is built.
    TyxArray<short>* (*create)();
    const char* message;
};

TEST(TyxArrayAllocationFailure, FactoriesReportAndReturnNull)
{
    // 104857600 shorts are 200 MiB. By the power-of-two rule 200 + 1 rounds down to 128 chunks,
    // each about 1.56 MiB, so 100 MiB of headroom runs out near the 64th.
    const AllocationCase cases[] = {
        {"one chunk of 200 MB", 64, [] { return TyxArray<short>::Create1D(104857600, OneChunk); },
         "\n\nERROR: TyxArray::Init() : Could not allocate 200 MB memory in 1 chunks.\n\n"},
        // About half the 128 chunks fit under the limit: those are freed again.
        {"power-of-two chunks, failing part way", 100,
         [] { return TyxArray<short>::Create1D(104857600, PowerOfTwoChunks); },
         "\n\nERROR: TyxArray::Init() : Could not allocate 200 MB memory in 128 chunks.\n\n"},
        {"slices of a volume", 64, [] { return TyxArray<short>::Create3D(1024, 1024, 150, AutoStorage); },
         "\n\nERROR: TyxArray::Init() : Could not allocate 300 MB memory in 150 chunks.\n\n"},
        // A size given as -1 arrives as 4294967295: 8 GB that the limit does not give.
        {"negative size", 64,
         [] { return TyxArray<short>::Create1D(static_cast<unsigned int>(-1), PowerOfTwoChunks); },
         "\n\nERROR: TyxArray::Init() : Could not allocate 8192 MB memory in 8192 chunks.\n\n"},
    };
    for (const AllocationCase& c : cases) {
        // The limit is set in a child process so that it does not starve the tests that follow.
        // The outcome comes back as a status, with the text from the error stream beside it.
        const auto [status, err] = ChildProcess::run([&c] {
            // A limit that could not be set has its own status, so it is not mistaken for a
            // factory that wrongly succeeded.
            if (!ChildProcess::limitAddressSpace(c.headroomMiB * kMiB))
                return kNoLimit;
            return c.create() == nullptr ? kNullResult : kNotNull;
        });
        EXPECT_EQ(status, kNullResult) << c.name;
        EXPECT_EQ(err, c.message) << c.name;
    }
}

TEST(TyxArrayAllocationFailure, CloneReportsAndReturnsNull)
{
    const auto [status, err] = ChildProcess::run([] {
        // The original is created before the limit is lowered: it needs 160 MB itself and could
        // not be made within the 64 MiB left afterwards.
        TyxArray<float>* original = TyxArray<float>::Create3D(512, 512, 160, AutoStorage);  // 160 MB
        if (!original)
            return kNoOriginal;
        for (unsigned int c = 0; c < original->GetChunkCount(); ++c)
            std::fill(original->GetChunkPointer(c), original->GetChunkPointer(c) + original->GetChunkSize(), 1.0f);
        if (!ChildProcess::limitAddressSpace(64 * kMiB))
            return kNoLimit;
        // The clone needs another 160 MB, which no longer fits. It must report this and return
        // null just as the factories do.
        return original->Clone() == nullptr ? kNullResult : kNotNull;
    });
    EXPECT_EQ(status, kNullResult);
    EXPECT_EQ(err, "\n\nERROR: TyxArray::Init() : Could not allocate 160 MB memory in 160 chunks.\n\n");
}
#else
// The skipped versions keep the same test names, so a sanitizer run lists them as skipped instead
// of leaving them out.
TEST(TyxArrayAllocationFailure, FactoriesReportAndReturnNull)
{
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit the test could set";
}

TEST(TyxArrayAllocationFailure, CloneReportsAndReturnsNull)
{
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit the test could set";
}
#endif

}  // namespace
