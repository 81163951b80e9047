// Tilt-series pre-processing: progress, header rules, halving, background removal, centring and rotation.
#include "krvcore/data/TyxMRCstemProcessing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krvcore/data/MRCHeaderCodec.h"
#include "krvcore/data/TyxMRCData.h"
#include "support/LogRecorder.h"
#include "support/OpenCVHeadless.h"
#include "support/RecordingImageWindows.h"
#include "support/TiltSeries.h"

namespace {

using Series = std::unique_ptr<TyxMRCData>;
using Pixel = std::function<short(int x, int y, int z)>;

// Image z is chunk z, row after row: column x of row y at y·nx + x.
short& at(TyxMRCData& s, int x, int y, int z)
{
    // No bounds are checked: in a series 32 wide, (5, 2, z) is element 69, and x = 32 in row 0
    // would silently be column 0 of row 1. Callers keep x, y and z inside the sizes.
    return s.GetChunkPointer(unsigned(z))[std::size_t(y) * s.GetDimSize(0) + std::size_t(x)];
}

short valueAt(const TyxMRCData& s, int x, int y, int z)
{
    return s.GetChunkPointer(unsigned(z))[std::size_t(y) * s.GetDimSize(0) + std::size_t(x)];
}

// A header whose every field that the operations may copy holds a value of its own.
void fillHeader(mrcH& h, int nx, int ny, int nz)
{
    // Deliberately not TILT_SERIES, so HeaderOfTheResult can tell that an operation set the kind
    // itself instead of copying it.
    h.type = mrcH::UNKOWN;
    h.m_pixelsize = 0.25f;
    h.nx = nx;
    h.ny = ny;
    h.nz = nz + 7;  // a stale slice count: the operations set it from the data
    h.mode = 1;
    // One more than nx, so a result that filled mx from nx would differ: for a width of 32 the
    // operations that keep the size must hand back 33.
    h.mx = nx + 1;
    h.my = ny + 1;
    h.mz = 3;
    h.xlen = 11.5f;
    h.next = 152 * nz;
    h.binning = 3;
    h.cellBaseVectors[4] = 2.5f;
    std::strcpy(h.labl, "test series");
    // All MRC_SLICE_LIMIT entries are filled, not just the first nz, because expectSameHeader
    // compares the whole arrays and an operation must carry over the entries past the last slice
    // too.
    for (int i = 0; i < MRC_SLICE_LIMIT; ++i) {
        // The tilt and the pixel size change from slice to slice, so values copied to the wrong
        // slice show up.
        h.a_tilt[i] = -60.0f + float(i);
        h.pixelsize[i] = 0.5f + 0.001f * float(i);
        h.magnification[i] = 1.2f;
        h.tiltaxis[i] = 4.0f;
    }
}

Series filledSeries(int nx, int ny, int nz, const Pixel& pixel)
{
    // Create3D hands over a raw pointer; the unique_ptr owns it from here on.
    Series s(TyxMRCData::Create3D(unsigned(nx), unsigned(ny), unsigned(nz)));
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns one.
    // The failure is recorded here and an empty pointer goes back.
    EXPECT_TRUE(s != nullptr);
    if (!s)
        return s;
    fillHeader(s->header, nx, ny, nz);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                at(*s, x, y, z) = pixel(x, y, z);
    return s;
}

std::vector<unsigned> dims(const TyxMRCData& s) { return s.GetDims(); }

// Every field that has a place in the file, the kind, the pixel size and the per-slice values.
void expectSameHeader(const mrcH& expected, const mrcH& got, const std::string& what)
{
    unsigned char expectedBytes[MRCHeaderCodec::HEADER_BYTES], gotBytes[MRCHeaderCodec::HEADER_BYTES];
    MRCHeaderCodec::encodeHeader(expected, expectedBytes);
    MRCHeaderCodec::encodeHeader(got, gotBytes);
    // ASSERT_EQ stops at the first differing byte, but it leaves only this helper: the calling
    // test goes on with its next check.
    for (int i = 0; i < MRCHeaderCodec::HEADER_BYTES; ++i)
        ASSERT_EQ(gotBytes[i], expectedBytes[i]) << what << ": header byte " << i;
    // Reached only when the encoded bytes agree. These checks read the members directly, so a
    // failure names the field and its value.
    EXPECT_EQ(got.type, expected.type) << what;
    EXPECT_EQ(got.m_pixelsize, expected.m_pixelsize) << what;
    EXPECT_EQ(got.nz, expected.nz) << what;
    EXPECT_EQ(got.next, expected.next) << what;
    EXPECT_EQ(got.binning, expected.binning) << what;
    // The 19 per-slice arrays lie one after the other, from a_tilt to diffLens.
    constexpr std::size_t perSliceBytes = sizeof(float) * MRC_SLICE_LIMIT * MRCHeaderCodec::RECORD_VALUES;
    // The memcmp below treats the arrays as one block. If a field or padding came between them, or
    // their number changed, this would stop the build before the comparison covered the wrong
    // bytes.
    static_assert(offsetof(mrcH, diffLens) + sizeof(mrcH::diffLens) - offsetof(mrcH, a_tilt) == perSliceBytes);
    auto perSlice = [](const mrcH& h) { return reinterpret_cast<const unsigned char*>(&h) + offsetof(mrcH, a_tilt); };
    // Compares bits, not float values, so the expectation must be exact. The doubled pixel sizes
    // meet this, since multiplying a float by two loses no digits here.
    EXPECT_EQ(std::memcmp(perSlice(expected), perSlice(got), perSliceBytes), 0) << what << ": per-slice values";
    // Already covered by the memcmp, but this check prints the two values when the pixel sizes are
    // what differs.
    EXPECT_EQ(got.pixelsize[0], expected.pixelsize[0]) << what;
}

// Turns the progress calls into text in the order they arrive, so a test can compare the whole
// sequence at once and notices missing, extra or swapped calls.
class RecordingObserver : public TyxProgressObserver {
public:
    void setSteps(int steps, std::string text) override
    {
        // The quotes make a text of a single blank visible in the recorded event.
        events.push_back("setSteps " + std::to_string(steps) + " '" + text + "'");
    }
    void updateStep(int step) override { events.push_back("updateStep " + std::to_string(step)); }
    // Messages are left out of events, so the expected lists hold progress calls alone; tests that
    // care about log texts use LogRecorder.
    void logMessage(const char*, Tyx::MessageType) override {}
    std::vector<std::string> events;
};

// Runs one operation with its standard output (the background removal's ranges, the centre
// search's notes) captured.
struct RunOutcome {
    // Null when the operation refused its input, so tests check it before they read the series.
    Series result;
    std::string out;
};

// Each call gets a processing object of its own, so nothing carries over from one operation to the
// next. The operation must return a new series or null: the outcome takes ownership, and returning
// the input would have it deleted twice.
RunOutcome run(const std::function<TyxMRCData*(TyxMRCstemProcessing&)>& operation,
               TyxProgressObserver* observer = nullptr)
{
    TyxMRCstemProcessing processing;
    processing.registerObserver(observer);
    // Starts after construction and registration, so only what the operation itself prints ends up
    // in the outcome. GoogleTest allows one capture of standard output at a time, so operations
    // passed in must not start another.
    testing::internal::CaptureStdout();
    RunOutcome r;
    r.result.reset(operation(processing));
    r.out = testing::internal::GetCapturedStdout();
    // The processing object is destroyed on return while the result lives on, so the tests also
    // read the series after its maker is gone.
    return r;
}

struct Operation {
    // Must be spelled exactly like the method, because InputThatIsNoSeriesIsRefused builds the
    // expected error text from it.
    const char* name;
    std::function<TyxMRCData*(TyxMRCstemProcessing&, TyxMRCData*)> call;
    // True where width and height of the result are half those of the input; HeaderOfTheResult
    // picks its expected sizes, pixel sizes and binning by it.
    bool halves;
};

const std::vector<Operation>& allOperations()
{
    // Built on the first call and kept, so the returned reference stays valid. An operation added
    // here is run by every test that loops over the list.
    static const std::vector<Operation> operations = {
        {"step1_BackgroundSubstraction",
         [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.step1_BackgroundSubstraction(s, true); }, false},
        {"smooth", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.smooth(s, true); }, false},
        {"HotSpotFilterImageStack", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.HotSpotFilterImageStack(s); },
         false},
        {"DownsampleImageStack", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.DownsampleImageStack(s, true, 2); },
         true},
        {"RebinImageStack", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.RebinImageStack(s, true, 2); }, true},
        {"step2_CenterShift", [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.step2_CenterShift(s, true); },
         false},
        {"step3_Rotation2TiltAxis",
         [](TyxMRCstemProcessing& p, TyxMRCData* s) { return p.step3_Rotation2TiltAxis(s, true, 12.5, 2); }, false},
    };
    return operations;
}

// A beam: a 5 × 5 block of 1000 with 2000 in its middle, on a faint background.
Pixel beamAt(const std::function<int(int)>& centreX, const std::function<int(int)>& centreY)
{
    // Captures the two centre functions by value: callers pass temporaries, which are gone by the
    // time the returned function is called.
    return [=](int x, int y, int z) -> short {
        const int dx = x - centreX(z), dy = y - centreY(z);
        if (dx == 0 && dy == 0)
            return 2000;
        if (std::abs(dx) <= 2 && std::abs(dy) <= 2)
            return 1000;
        // Depends on the position as well as on z, so that a shifted image can be checked pixel by
        // pixel and not only at the beam.
        return short((x * 7 + y * 3 + z) % 15);  // below 1 % of the maximum
    };
}

std::vector<std::string> normalMessages(const LogRecorder& log)
{
    std::vector<std::string> texts;
    // Keeps the order of the log. Debug entries, such as the ones the constructor and destructor
    // write, are dropped and need not appear in the expected lists.
    for (const LogRecorder::Entry& e : log.entries)
        if (e.type == KRV::Normal)
            texts.push_back(e.text);
    return texts;
}

// The % operator keeps the sign of a negative left side: -2 % 64 is -2. Adding n and reducing
// again gives 62, while 66 still gives 2.
int modulo(int a, int n) { return ((a % n) + n) % n; }

// ---- every operation ------------------------------------------------------------------

TEST(TyxMRCstemProcessing, EveryOperationReportsOneStepPerImageThenTheCount)
{
    for (const Operation& op : allOperations()) {
        Series input = filledSeries(32, 32, 3, beamAt([](int) { return 16; }, [](int) { return 16; }));
        RecordingObserver observer;
        RunOutcome r = run([&](TyxMRCstemProcessing& p) { return op.call(p, input.get()); }, &observer);
        ASSERT_TRUE(r.result) << op.name;
        // The first three steps are the image indices, and the closing updateStep 3 equals the
        // number given to setSteps, so the progress ends at its full count.
        EXPECT_EQ(observer.events, (std::vector<std::string>{"setSteps 3 ' '", "updateStep 0", "updateStep 1",
                                                             "updateStep 2", "updateStep 3"}))
            << op.name;
    }
}

TEST(TyxMRCstemProcessing, EveryOperationKeepsItsInputAndMakesANewSeries)
{
    for (const Operation& op : allOperations()) {
        // Runs from -113 to 235. The negative values matter: several operations treat them as 0 in
        // their result, and that must not be written back into the input.
        Series input = filledSeries(32, 32, 2, [](int x, int y, int z) { return short(x * 5 - y * 3 + z * 100 - 20); });
        // Voxels and header are copied before the call, as comparing the input with itself
        // afterwards would prove nothing.
        const std::vector<short> before = storedVoxels(*input);
        const mrcH headerBefore = input->header;
        RunOutcome r = run([&](TyxMRCstemProcessing& p) { return op.call(p, input.get()); });
        ASSERT_TRUE(r.result) << op.name;
        EXPECT_NE(r.result.get(), input.get()) << op.name;
        EXPECT_EQ(storedVoxels(*input), before) << op.name;
        expectSameHeader(headerBefore, input->header, op.name);
        // A histogram pointer copied from the input would leave two series referring to one
        // histogram; the result has to start without any.
        EXPECT_EQ(r.result->m_vostHist, nullptr) << op.name;
    }
}

TEST(TyxMRCstemProcessing, HeaderOfTheResult)
{
    // Width and height differ, so exchanged sizes cannot pass unnoticed.
    const int nx = 32, ny = 24, nz = 3;
    for (const Operation& op : allOperations()) {
        Series input = filledSeries(nx, ny, nz, beamAt([](int) { return 16; }, [](int) { return 12; }));
        RunOutcome r = run([&](TyxMRCstemProcessing& p) { return op.call(p, input.get()); });
        ASSERT_TRUE(r.result) << op.name;

        // The expectation, field by field from the rules: the source's header with the kind and
        // slice count of a tilt series (its per-slice records kept by every operation), and for the
        // halving operations twice the pixel size and binning and half the image sizes.
        mrcH expected = input->header;
        expected.type = mrcH::TILT_SERIES;
        // The input header says 10 (3 + 7), so the 3 can only come from the number of slices in
        // the data.
        expected.nz = nz;
        expected.mz = nz;
        if (op.halves) {
            expected.m_pixelsize = 0.5f;
            // Only entries of existing slices are doubled. Those from index 3 on must come back as
            // they were, and the memcmp in expectSameHeader checks that as well.
            for (int i = 0; i < nz; ++i)
                expected.pixelsize[i] = input->header.pixelsize[i] * 2.0f;
            expected.nx = nx / 2;
            expected.ny = ny / 2;
            // Integer division: fillHeader set mx to 33 and my to 25, which halve to 16 and 12.
            expected.mx = (nx + 1) / 2;
            expected.my = (ny + 1) / 2;
            expected.binning = 6;
        }
        // The density fields describe the result's own voxels (HeaderStatisticsTest checks them).
        expected.amin = r.result->header.amin;
        expected.amax = r.result->header.amax;
        expected.amean = r.result->header.amean;
        expected.rms = r.result->header.rms;
        expectSameHeader(expected, r.result->header, op.name);
        EXPECT_EQ(dims(*r.result), (std::vector<unsigned>{unsigned(op.halves ? nx / 2 : nx),
                                                          unsigned(op.halves ? ny / 2 : ny), unsigned(nz)}))
            << op.name;
    }
}

TEST(TyxMRCstemProcessing, InputThatIsNoSeriesIsRefused)
{
    TyxMRCData empty;
    for (const Operation& op : allOperations()) {
        // The cast gives both list elements the same type; a bare nullptr beside &empty would
        // leave the loop without a type to deduce.
        for (TyxMRCData* input : {static_cast<TyxMRCData*>(nullptr), &empty}) {
            // New for every pass, so an error logged by an earlier operation or input cannot
            // satisfy the check.
            LogRecorder log;
            RecordingObserver observer;
            RunOutcome r = run([&](TyxMRCstemProcessing& p) { return op.call(p, input); }, &observer);
            EXPECT_EQ(r.result, nullptr) << op.name;
            EXPECT_TRUE(log.contains(std::string("ERROR: TyxMRCstemProcessing::") + op.name, KRV::Error)) << op.name;
            // The refusal has to come before setSteps, or an observer would be left with a
            // progress that never finishes.
            EXPECT_TRUE(observer.events.empty()) << op.name;
        }
    }
}

TEST(TyxMRCstemProcessing, ConstructionAndDestructionAreLogged)
{
    // Has to exist before the inner block opens. The block ends the object's life, so the
    // destructor's entries are in the log when it is checked.
    LogRecorder log;
    { TyxMRCstemProcessing processing; }
    // Stops the test when the count is wrong, since the loop below indexes four entries.
    ASSERT_EQ(log.entries.size(), 4u);
    const char* texts[] = {">> constructor TyxMRCstemProcessing", "<< constructor TyxMRCstemProcessing",
                           ">> destructor TyxMRCstemProcessing", "<< destructor TyxMRCstemProcessing"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(log.entries[i].text, texts[i]);
        EXPECT_EQ(log.entries[i].type, KRV::Debug);
        EXPECT_EQ(log.entries[i].debugType, KRV::ObjectControl);
    }
}

TEST(TyxMRCstemProcessing, TiltAxisRefinementAndOldReconstructionDoNothing)
{
    Series input = filledSeries(4, 4, 1, [](int, int, int) { return short(1); });
    TyxMRCstemProcessing processing;
    RecordingObserver observer;
    processing.registerObserver(&observer);
    // The very pointer passed in comes back, not a copy. That is why this test calls the method
    // directly: run() would take ownership of a series that input already owns.
    EXPECT_EQ(processing.RefinementTiltAxis(input.get(), true), input.get());
    EXPECT_EQ(processing.reco_oldMatlab(input.get()), nullptr);
    EXPECT_TRUE(observer.events.empty());
}

// ---- halving --------------------------------------------------------------------------

struct RebinCase {
    const char* name;
    int nx, ny;
    std::vector<short> image;      // slice 0, row after row; slice 1 holds every value plus 1
    std::vector<short> expected0;  // nx/2 blocks per row
    std::vector<short> expected1;
};

TEST(TyxMRCstemProcessing, RebinningAddsEachTwoByTwoBlock)
{
    // The clamping applies to the sum of a block, not to its pixels. In the negative case slice 1
    // holds -4, 2, 2, 2 and gives 2; clearing the -4 first would give 6. In the saturating case
    // 35000 becomes 32767.
    const std::vector<RebinCase> cases = {
        {"saturates at 32767", 2, 2, {10000, 10000, 10000, 5000}, {32767}, {32767}},
        {"negative sum gives 0", 2, 2, {-5, 1, 1, 1}, {0}, {2}},
        // Distinct values in a wide and a tall image: swapped rows or columns give other sums.
        {"wide", 4, 2, {1, 2, 3, 4, 10, 20, 30, 40}, {33, 77}, {37, 81}},
        {"tall", 2, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {10, 26}, {14, 30}},
        {"block order", 4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}, {4, 8, 12, 16}, {8, 12, 16, 20}},
    };
    for (const RebinCase& c : cases) {
        Series input = filledSeries(c.nx, c.ny, 2, [&](int x, int y, int z) {
            // Adding z raises each block sum of slice 1 by 4, for instance from 33 to 37, so a
            // result that repeats slice 0 is noticed.
            return short(c.image[std::size_t(y * c.nx + x)] + z);
        });
        RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.RebinImageStack(input.get(), false, 2); });
        ASSERT_TRUE(r.result) << c.name;
        // Ends the test on wrong sizes, because the lines below read as many values through the
        // raw pointers as the expectation holds.
        ASSERT_EQ(dims(*r.result), (std::vector<unsigned>{unsigned(c.nx / 2), unsigned(c.ny / 2), 2u})) << c.name;
        const short* slice0 = r.result->GetChunkPointer(0);
        const short* slice1 = r.result->GetChunkPointer(1);
        EXPECT_EQ(std::vector<short>(slice0, slice0 + c.expected0.size()), c.expected0) << c.name;
        EXPECT_EQ(std::vector<short>(slice1, slice1 + c.expected1.size()), c.expected1) << c.name;
    }
}

TEST(TyxMRCstemProcessing, SizesThatCannotBeHalvedGiveNull)
{
    struct Case {
        int nx, ny;
        bool rebin;
        const char* message;
    };
    // Rebinning refuses any odd size, while downsampling refuses only a size of 1, whose half is
    // 0. For 1 × 4 both reasons apply to rebinning, and the message about halving is the one
    // expected.
    const Case cases[] = {
        {5, 4, true, "Unexpected error during binning. Index out of bounds"},
        {4, 5, true, "Unexpected error during binning. Index out of bounds"},
        {1, 4, true, "cannot be halved"},
        {4, 1, false, "cannot be halved"},
        {1, 1, false, "cannot be halved"},
    };
    for (const Case& c : cases) {
        Series input = filledSeries(c.nx, c.ny, 2, [](int, int, int) { return short(7); });
        LogRecorder log;
        RunOutcome r = run([&](TyxMRCstemProcessing& p) {
            return c.rebin ? p.RebinImageStack(input.get(), false, 2) : p.DownsampleImageStack(input.get(), false, 2);
        });
        EXPECT_EQ(r.result, nullptr) << c.nx << "x" << c.ny;
        EXPECT_TRUE(log.contains(c.message, KRV::Error)) << c.nx << "x" << c.ny;
    }
}

TEST(TyxMRCstemProcessing, DownsamplingHalvesOddSizesDownward)
{
    // Each image is flat, so smoothing cannot change its values. What remains to check is the
    // size, 5 × 7 to 2 × 3, and that each image lands in its own slice.
    Series input = filledSeries(5, 7, 2, [](int, int, int z) { return short(100 * (z + 1)); });
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.DownsampleImageStack(input.get(), false, 2); });
    ASSERT_TRUE(r.result);
    EXPECT_EQ(dims(*r.result), (std::vector<unsigned>{2u, 3u, 2u}));
    for (int z = 0; z < 2; ++z)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r.result->GetChunkPointer(unsigned(z))[i], 100 * (z + 1)) << z << "," << i;
}

TEST(TyxMRCstemProcessing, DownsamplingKeepsColumnsAlongTheWidth)
{
    // A ramp along the columns of a wide image and one along the rows of the next slice: a 5-tap
    // Gaussian keeps a linear ramp, so every second sample comes back away from the border.
    const int nx = 24, ny = 12;
    Series input = filledSeries(nx, ny, 3, [](int x, int y, int z) {
        return short(z == 0 ? 100 * x + 1 : z == 1 ? 100 * y + 1 : -5);
    });
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.DownsampleImageStack(input.get(), false, 2); });
    ASSERT_TRUE(r.result);
    // The outermost ring is left out, since the kernel there reaches past the border, where the
    // ramp does not continue. Inside, column 3 of the result is column 6 of the input: 100 * 6 + 1
    // = 601 = 200 * 3 + 1.
    for (int y = 1; y < ny / 2 - 1; ++y)
        for (int x = 1; x < nx / 2 - 1; ++x) {
            EXPECT_EQ(valueAt(*r.result, x, y, 0), 200 * x + 1) << x << "," << y;
            EXPECT_EQ(valueAt(*r.result, x, y, 1), 200 * y + 1) << x << "," << y;
        }
    for (int y = 0; y < ny / 2; ++y)
        for (int x = 0; x < nx / 2; ++x)
            EXPECT_EQ(valueAt(*r.result, x, y, 2), 0) << "negative values count as 0";
}

TEST(TyxMRCstemProcessing, HalvingKeepsPerSliceValuesPastTheHeadersRoom)
{
    // 301 slices: the header holds per-slice values for the first 300 only.
    Series input = filledSeries(2, 2, MRC_SLICE_LIMIT + 1, [](int, int, int z) { return short(z % 100 + 1); });
    for (bool rebin : {false, true}) {
        RunOutcome r = run([&](TyxMRCstemProcessing& p) {
            return rebin ? p.RebinImageStack(input.get(), false, 2) : p.DownsampleImageStack(input.get(), false, 2);
        });
        ASSERT_TRUE(r.result);
        EXPECT_EQ(r.result->header.pixelsize[MRC_SLICE_LIMIT - 1], input->header.pixelsize[MRC_SLICE_LIMIT - 1] * 2);
        // Doubling a 301st entry would run past the pixel sizes into this one and turn 1.2 into
        // 2.4.
        EXPECT_EQ(r.result->header.magnification[0], 1.2f);  // the field after the per-slice pixel sizes
        EXPECT_EQ(r.result->header.nz, MRC_SLICE_LIMIT + 1);
        // The last slice, index 300, holds 300 % 100 + 1 = 1 everywhere: four ones add up to 4
        // when rebinned and stay 1 when smoothed.
        EXPECT_EQ(r.result->GetChunkPointer(MRC_SLICE_LIMIT)[0], rebin ? 4 : 1);
    }
}

// ---- background removal and smoothing --------------------------------------------------

TEST(TyxMRCstemProcessing, BackgroundRemovalKeepsThePeakOfEveryImage)
{
    // A sloping background with a 3 × 3 peak at a different place in each image.
    const int n = 64;
    // Columns 24, 32 and 40, all within the inner area that is checked below.
    auto peakAt = [](int z) { return 24 + 8 * z; };
    Series input = filledSeries(n, n, 3, [&](int x, int y, int z) {
        const bool peak = std::abs(x - peakAt(z)) <= 1 && std::abs(y - 32) <= 1;
        return short(10 * x + 5 * y + (peak ? 3000 : 0));
    });
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.step1_BackgroundSubstraction(input.get(), false); });
    ASSERT_TRUE(r.result);
    // The largest value the input could reach is 3945, so one of 255 levels is about 15.5 and the
    // tolerance about 31, far below the peak's 3000.
    const double tolerance = 2.0 * (10 * 63 + 5 * 63 + 3000) / 255.0;  // two 8-bit levels
    // Only pixels at least 16 away from every border are compared; the result near the borders is
    // left open.
    for (int z = 0; z < 3; ++z)
        for (int y = 16; y < n - 16; ++y)
            for (int x = 16; x < n - 16; ++x) {
                const bool peak = std::abs(x - peakAt(z)) <= 1 && std::abs(y - 32) <= 1;
                ASSERT_NEAR(valueAt(*r.result, x, y, z), peak ? 3000 : 0, tolerance) << x << "," << y << "," << z;
            }
    // Ten lines of value ranges per image.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 30);
}

TEST(TyxMRCstemProcessing, SmoothingSpreadsAPointEvenlyAndKeepsFlatImages)
{
    Series input = filledSeries(21, 21, 2, [](int x, int y, int z) {
        return short(z == 0 ? (x == 10 && y == 10 ? 10000 : 0) : 500);
    });
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.smooth(input.get(), false); });
    ASSERT_TRUE(r.result);
    const short centre = valueAt(*r.result, 10, 10, 0);
    EXPECT_LT(centre, 10000);
    // With the check before it: the point must lose height to its neighbours yet stay the highest.
    EXPECT_GT(centre, valueAt(*r.result, 11, 10, 0));
    // Compares right with below and left with above out to 4 pixels, the reach of a 9 × 9 kernel,
    // so a kernel of different width along x and y would fail.
    for (int d = 1; d <= 4; ++d) {
        EXPECT_EQ(valueAt(*r.result, 10 + d, 10, 0), valueAt(*r.result, 10, 10 + d, 0)) << d;
        EXPECT_EQ(valueAt(*r.result, 10 - d, 10, 0), valueAt(*r.result, 10, 10 - d, 0)) << d;
    }
    EXPECT_EQ(valueAt(*r.result, 15, 10, 0), 0);  // outside the 9 × 9 kernel
    EXPECT_EQ(storedVoxels(*r.result).back(), 500);
    // Indices 441 to 881 are the second image, borders included: a smoothing that counted pixels
    // outside as 0 would darken its edge.
    for (int i = 21 * 21; i < 2 * 21 * 21; ++i)
        ASSERT_EQ(storedVoxels(*r.result)[std::size_t(i)], 500);
}

TEST(TyxMRCstemProcessing, HotSpotFilterReturnsAnUnchangedCopy)
{
    // Nearly half of the values are negative and must survive, unlike in the operations that turn
    // them into 0.
    Series input = filledSeries(9, 6, 3, [](int x, int y, int z) { return short(x * 1000 - y * 7 + z - 4000); });
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.HotSpotFilterImageStack(input.get()); });
    ASSERT_TRUE(r.result);
    EXPECT_EQ(storedVoxels(*r.result), storedVoxels(*input));
}

// ---- centring -------------------------------------------------------------------------

TEST(TyxMRCstemProcessing, CentredPatternsComeBackUnchangedButForNegativeValues)
{
    // The single maximum lies exactly on (nx/2, ny/2), so the shift is 0 and only the treatment of
    // the values -3 to -1 can change the result.
    Series input = filledSeries(40, 30, 2, [](int x, int y, int z) -> short {
        if (x == 20 && y == 15)
            return 3000;
        return short((x + y + z) % 9 - 3);
    });
    LogRecorder log;
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.step2_CenterShift(input.get(), false); });
    ASSERT_TRUE(r.result);
    const std::vector<short> in = storedVoxels(*input), out = storedVoxels(*r.result);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], std::max<short>(in[i], 0)) << i;
    EXPECT_EQ(normalMessages(log), (std::vector<std::string>{"Slice 1 ", " newCenter:20 15 shift: 0 0", "Slice 2 ",
                                                             " newCenter:20 15 shift: 0 0"}));
}

TEST(TyxMRCstemProcessing, OffCentrePatternIsRolledToTheCentre)
{
    // Centre 3 right of and 2 above (32, 32): rolled 3 left and 2 down.
    const int n = 64;
    Series input = filledSeries(n, n, 1, beamAt([](int) { return 35; }, [](int) { return 30; }));
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.step2_CenterShift(input.get(), false); });
    ASSERT_TRUE(r.result);
    EXPECT_EQ(valueAt(*r.result, 32, 32, 0), 2000);
    // Each result pixel is looked up where it came from: (32, 32) from (35, 30). At the borders
    // the lookup wraps, column 61 reading column 0 and row 0 reading row 62, so pixels are rolled
    // round and not replaced by a fill value.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            ASSERT_EQ(valueAt(*r.result, x, y, 0), valueAt(*input, modulo(x + 3, n), modulo(y - 2, n), 0)) << x << "," << y;
    // The three columns that left at the left border are the last three.
    for (int y = 0; y < n; ++y)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(valueAt(*r.result, n - 3 + k, y, 0), valueAt(*input, k, modulo(y - 2, n), 0));
}

TEST(TyxMRCstemProcessing, CentringFollowsADriftingBeamAndIgnoresAFarBrighterSpot)
{
    // The beam moves 2 pixels right per image; image 3 also holds a spot brighter than the beam,
    // 50 pixels away from it. The image is wider than high: the search starts at (nx/2, ny/2).
    const int nx = 160, ny = 128, nz = 6;
    // Columns 82, 84 and so on up to 92. The last is 12 from the image centre but 2 from the image
    // before, so a search limited to 10 pixels finds it only by starting from the previous centre.
    auto beamX = [](int z) { return 80 + 2 * (z + 1); };
    const Pixel beam = beamAt(beamX, [](int) { return 64; });
    Series input = filledSeries(nx, ny, nz, [&](int x, int y, int z) -> short {
        if (z == 3 && x == beamX(3) && y == 64 + 50)
            return 9000;
        return beam(x, y, z);
    });
    LogRecorder log;
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.step2_CenterShift(input.get(), false); });
    ASSERT_TRUE(r.result);
    std::vector<std::string> expected;
    for (int z = 0; z < nz; ++z) {
        // The beam's middle must land on the centre in image 3 too; had the spot been followed, a
        // 9000 would be here.
        EXPECT_EQ(valueAt(*r.result, 80, 64, z), 2000) << "image " << z;
        expected.push_back("Slice " + std::to_string(z + 1) + " ");
        // The message gives the centre found and its distance from (80, 64): image 3 reports
        // "newCenter:88 64 shift: 8 0".
        expected.push_back(" newCenter:" + std::to_string(beamX(z)) + " 64 shift: " + std::to_string(beamX(z) - 80) +
                           " 0");
    }
    EXPECT_EQ(normalMessages(log), expected);
    // Printed once, for the image with the bright spot: the drift itself must not count as too
    // far.
    EXPECT_EQ(r.out, "maxValPos to far(+-10pixels) from previous ...\n");
}

TEST(TyxMRCstemProcessing, CentringOfEmptyImagesGoesOnWithoutWindowWhenTheSwitchIsOff)
{
    RecordingImageWindows windows;
    // Declared after the recorder, so it is destroyed first and never outlives the windows it
    // refers to.
    ScopedImageWindows scope(&windows, false);
    // With no pixel brighter than another there is no beam to find; the centre must stay at (24,
    // 24) and the shift at 0.
    Series input = filledSeries(48, 48, 2, [](int, int, int) { return short(0); });
    LogRecorder log;
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.step2_CenterShift(input.get(), false); });
    ASSERT_TRUE(r.result);
    EXPECT_EQ(storedVoxels(*r.result), storedVoxels(*input));
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_EQ(normalMessages(log), (std::vector<std::string>{"Slice 1 ", " newCenter:24 24 shift: 0 0", "Slice 2 ",
                                                             " newCenter:24 24 shift: 0 0"}));
}

// ---- rotation -------------------------------------------------------------------------

TEST(TyxMRCstemProcessing, RotationByZeroOnlyClearsNegativeValues)
{
    // Goes down to -102, so both halves of the rule are exercised: negative values become 0, and
    // all others must come back exactly, without loss from interpolation.
    Series input = filledSeries(10, 7, 2, [](int x, int y, int z) { return short(x * 13 - y * 17 + z * 5); });
    RunOutcome r = run([&](TyxMRCstemProcessing& p) { return p.step3_Rotation2TiltAxis(input.get(), true, 0.0, 2); });
    ASSERT_TRUE(r.result);
    const std::vector<short> in = storedVoxels(*input), out = storedVoxels(*r.result);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], std::max<short>(in[i], 0)) << i;
}

TEST(TyxMRCstemProcessing, QuarterTurnMovesAPixelRightOfTheCentreAboveIt)
{
    struct Case {
        int n;
        // In degrees. For n = 8 and 90, (7, 4) lies 3 right of the centre (4, 4) and moves 3 above
        // it, to (4, 1). For n = 9 the centre is again (4, 4), by integer division, and 3 above
        // becomes 3 to the left.
        double angle;
        int fromX, fromY, toX, toY;
    };
    // Counter-clockwise as displayed (y grows downward), about (n/2, n/2).
    const Case cases[] = {
        {8, 90.0, 7, 4, 4, 1},
        {9, 90.0, 4, 1, 1, 4},
        {8, -90.0, 7, 4, 4, 7},
        {8, 180.0, 5, 2, 3, 6},
    };
    for (const Case& c : cases) {
        Series input =
            filledSeries(c.n, c.n, 1, [&](int x, int y, int) { return short(x == c.fromX && y == c.fromY ? 900 : 0); });
        RunOutcome r =
            run([&](TyxMRCstemProcessing& p) { return p.step3_Rotation2TiltAxis(input.get(), true, c.angle, 0); });
        ASSERT_TRUE(r.result);
        // Looks at every pixel, so the 900 must arrive whole in one place, with nothing left
        // behind or spread to its neighbours.
        for (int y = 0; y < c.n; ++y)
            for (int x = 0; x < c.n; ++x)
                EXPECT_EQ(valueAt(*r.result, x, y, 0), x == c.toX && y == c.toY ? 900 : 0)
                    << "n " << c.n << " angle " << c.angle << " at " << x << "," << y;
    }
}

}  // namespace
