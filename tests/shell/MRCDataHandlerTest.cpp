// The data-set registry: handles, reads and writes by handle, fine calibration, option defaults,
// cells at registration, release and what happens at process exit.
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "shell/MRCDataHandler.h"
#include "support/CellBase.h"
#include "support/LogRecorder.h"

// The registry's setters of the current data set, which only the current data set's owner calls
// elsewhere: this test checks what they refuse.
struct RegistryCurrentHandle {
    static void set(int handle) { MRCDataHandler::getInstance()->setCurrentHandle(handle); }
    static void clear() { MRCDataHandler::getInstance()->clearCurrentHandle(); }
};

namespace {
// Header values for a test data set. The defaults describe a small tilt series without usable cell
// vectors, so registration falls back to the unit cell; a test overrides just the fields it is
// about.
struct DataSetSpec {
    mrcH::MRCType type = mrcH::TILT_SERIES;
    unsigned int nx = 8, ny = 8, nz = 4;
    float pixelSize = 1.5f;
    float xlen = 12.0f;
    float amax = 0.0f;
    float magnification = 0.0f;  // metres
    float diffLens = 0.0f;
    std::array<float, 9> cellVectors{};
};

// Builds a data set on the heap and returns it as a raw pointer, because AddVolume() takes it over
// and releaseVolume() frees it. A failed allocation throws: a null result would run into
// AddVolume()'s own error path and blur what the test checks.
TyxMRCData* specifiedDataSet(const DataSetSpec& spec = {})
{
    TyxMRCData* data = TyxMRCData::Create3D(spec.nx, spec.ny, spec.nz);
    if (!data)
        throw std::runtime_error("cannot allocate a test data set");
    data->header.type = spec.type;
    data->header.nx = static_cast<std::int32_t>(spec.nx);
    data->header.ny = static_cast<std::int32_t>(spec.ny);
    data->header.nz = static_cast<std::int32_t>(spec.nz);
    data->header.m_pixelsize = spec.pixelSize;
    data->header.xlen = spec.xlen;
    data->header.amax = spec.amax;
    data->header.magnification[0] = spec.magnification;
    data->header.diffLens[0] = spec.diffLens;
    for (int i = 0; i < 9; ++i)
        data->header.cellBaseVectors[i] = spec.cellVectors[i];
    return data;
}

// Shorthand for the one instance that all tests of the process share. Handles, the calibration
// table and the temporary folder therefore carry over from test to test unless they are put back.
MRCDataHandler& registry()
{
    return *MRCDataHandler::getInstance();
}

// Silences the registry's Debug lines and lets a test look at them.
// The registry is the process's own: what a test registers is released again at its end, so that
// the tests after it find the registry as it was.
struct RegistryTest : ::testing::Test {
    void SetUp() override
    {
        // The place count never shrinks, so every handle from this number on belongs to the
        // running test.
        placesBefore = registry().getNumberOfPlaces();
        currentBefore = registry().getCurrentHandle();
    }
    void TearDown() override
    {
        // Places the test has already released are skipped, as a second release would print its
        // lines again.
        for (int handle = placesBefore; handle < registry().getNumberOfPlaces(); ++handle)
            if (registry().getVolumeByHandle(handle))
                registry().releaseVolume(unsigned(handle));
        // Clearing comes first because set() ignores -1. If no data set was current before the
        // test, the call below changes nothing and the cleared state stays; otherwise it brings
        // the old handle back.
        RegistryCurrentHandle::clear();
        RegistryCurrentHandle::set(currentBefore);
    }
    LogRecorder log;
    int placesBefore = 0;
    int currentBefore = -1;
};

// Counts the reflections freed, to see who deletes what.
struct CountedReflex : Reflex {
    CountedReflex() : Reflex(1.0, 2.0, 3.0) {}
    // Runs through the virtual destructor of the base, so deletions through a Reflex pointer count
    // as well. The counter is shared by all objects, and a test sets it to 0 before it starts
    // counting.
    ~CountedReflex() override { ++freed; }
    static int freed;
};
int CountedReflex::freed = 0;

// Returns a new list of n new reflections. The list and its elements pass to setReflections(),
// which frees both when it replaces or refuses them.
ReflexVector* countedReflections(int n)
{
    auto* list = new ReflexVector();
    for (int i = 0; i < n; ++i)
        list->push_back(new CountedReflex());
    return list;
}

// Runs the command through the shell and returns its standard output; the error stream is not
// captured. The status is written only when the pipe could be opened, so the caller should preset
// it to a value that does not read as a normal exit.
std::string runAndCapture(const std::string& command, int* status)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string output;
    char buffer[512];
    // A read takes at most 511 characters. Longer lines arrive in pieces and are joined again by
    // appending.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    *status = pclose(pipe);
    return output;
}
}  // namespace

TEST_F(RegistryTest, HandlesAreIndicesThatAreNeverGivenTwice)
{
    // Tests elsewhere in the program may have left places behind, so handles are compared with
    // this base and not with 0.
    const int base = registry().getNumberOfPlaces();
    const int h0 = registry().AddVolume(specifiedDataSet(), "/data/a.mrc");
    const int h1 = registry().AddVolume(specifiedDataSet(), "/data/b.mrc");
    const int h2 = registry().AddVolume(specifiedDataSet(), "/data/c.mrc");
    EXPECT_EQ(h0, base);
    EXPECT_EQ(h1, base + 1);
    EXPECT_EQ(h2, base + 2);
    EXPECT_EQ(registry().getCurrentHandle(), h2);

    // Leaves a gap in the middle. The next data set must still get base + 3, for otherwise an old
    // copy of h1 would suddenly name different data.
    registry().releaseVolume(h1);
    const int h3 = registry().AddVolume(specifiedDataSet(), "/data/d.mrc");
    EXPECT_EQ(h3, base + 3);
    EXPECT_EQ(registry().getNumberOfPlaces(), base + 4);
    EXPECT_EQ(registry().getVolumeByHandle(h1), nullptr);
    for (int handle : {h0, h2, h3}) {
        EXPECT_NE(registry().getVolumeByHandle(handle), nullptr) << handle;
        EXPECT_NE(registry().getParameter(handle), nullptr) << handle;
        EXPECT_TRUE(registry().isUnsaved(handle)) << handle;
    }
    EXPECT_EQ(registry().getFileName(h2), "/data/c.mrc");

    // Remembers where the log stands, so that the entry line of the refused call can be found by
    // its index.
    const std::size_t before = log.entries.size();
    EXPECT_EQ(registry().AddVolume(nullptr, "nothing"), -1);
    EXPECT_EQ(registry().getNumberOfPlaces(), base + 4);
    EXPECT_EQ(registry().getCurrentHandle(), h3);
    EXPECT_TRUE(log.contains("MRCDataHandler::addVolume() ERROR: Pointer to Volume is NULL!", KRV::Error));
    EXPECT_EQ(log.entries[before].text, ">> MRCDataHandler::AddVolume()");

    // The same object twice would be freed twice.
    EXPECT_EQ(registry().AddVolume(registry().getVolumeByHandle(h2), "again"), -1);
    EXPECT_EQ(registry().getNumberOfPlaces(), base + 4);
    EXPECT_TRUE(log.contains("MRCDataHandler::addVolume() ERROR: Volume is already registered!", KRV::Error));
}

TEST_F(RegistryTest, InvalidAndReleasedHandlesAnswerEmpty)
{
    DataSetSpec spec;
    // Vectors other than zero make a leftover visible: reading them after the release would give
    // 10 + 20 + 30 = 60 in the sum checked below.
    spec.cellVectors = {10, 0, 0, 0, 20, 0, 0, 0, 30};
    const int released = registry().AddVolume(specifiedDataSet(spec), "/data/released.mrc");
    // Marked before the release, so the empty list at the end of the test also shows that
    // releasing removes the mark.
    registry().setMarked(released, true);
    registry().releaseVolume(released);
    const int places = registry().getNumberOfPlaces();

    struct Case {
        const char* name;
        int handle;
        const char* fileName;  // null: a null string
    };
    // The place count is the first handle past the end. A released place is still a valid index,
    // which is why its file name is a fixed text and not a null string.
    for (const Case& c : std::vector<Case>{{"minus one", -1, nullptr},
                                           {"the place count", places, nullptr},
                                           {"far beyond", 1 << 30, nullptr},
                                           {"released place", released, "should not happen!!!"}}) {
        SCOPED_TRACE(c.name);
        // For -1 the conversion gives 4294967295, so the methods that take an unsigned handle see
        // a number far too large instead of a negative one.
        const unsigned int u = static_cast<unsigned int>(c.handle);
        EXPECT_EQ(registry().getVolumeByHandle(c.handle), nullptr);
        if (c.fileName)
            EXPECT_EQ(registry().getFileName(c.handle), c.fileName);
        else
            EXPECT_TRUE(registry().getFileName(c.handle).isNull());
        EXPECT_EQ(registry().getPixelSize(c.handle), 0.0f);
        EXPECT_EQ(registry().getType(u), 0);
        EXPECT_EQ(registry().getTypeAsString(u), "UNKOWN");
        EXPECT_EQ(registry().getPixelSizeOfVolume(u), 0.0);
        // Preset to a value no data set has, to prove that the call writes the zeros itself.
        int x = -7, y = -7, z = -7;
        registry().getDimensions(u, &x, &y, &z);
        EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({0, 0, 0}));
        double a[3], b[3], c3[3];
        registry().getCellVectors(u, a, b, c3);
        EXPECT_EQ(a[0] + b[1] + c3[2], 0.0);
        EXPECT_EQ(registry().getCell(c.handle), nullptr);
        EXPECT_EQ(registry().getCell(c.handle, 1), nullptr);
        EXPECT_EQ(registry().getReflections(u), nullptr);
        EXPECT_EQ(registry().getDiffVectors(u), nullptr);
        EXPECT_EQ(registry().getClusters(u), nullptr);
        EXPECT_EQ(registry().getNoisePoints(u), nullptr);
        EXPECT_EQ(registry().getParameter(u), nullptr);
        EXPECT_FALSE(registry().isUnsaved(u));
        EXPECT_EQ(registry().recalculatePixelSize(u), 0.0);

        // Writes change nothing and take nothing they cannot store.
        CountedReflex::freed = 0;
        // The list is handed over even when the handle is refused. The registry has to delete it
        // with both reflections, or they would leak.
        registry().setReflections(u, countedReflections(2));
        EXPECT_EQ(CountedReflex::freed, 2);
        EXPECT_EQ(registry().getReflections(u), nullptr);
        registry().setMarked(u, true);
        registry().setUnsaved(u, true);
        registry().setPixelSize(c.handle, 3.0);
        registry().initParameter(u);
        const double v[3] = {1, 2, 3};
        registry().setCellVectors(u, v, v, v);
        UnitCell cell;
        // The cell may live on the stack, because the registry copies a cell and does not take it
        // over.
        registry().setCellPRIVATE_DONT_USE(c.handle, 0, &cell);
        EXPECT_FALSE(registry().isUnsaved(u));
        EXPECT_EQ(registry().getNumberOfPlaces(), places);
    }
    // Covers the released handle, marked before its release, and the attempts to mark invalid
    // handles in the loop.
    EXPECT_TRUE(registry().getMarkedVolumes().empty());
}

TEST_F(RegistryTest, CurrentHandleMovesOnlyToExistingPlaces)
{
    const int first = registry().AddVolume(specifiedDataSet(), "/data/first.mrc");
    const int second = registry().AddVolume(specifiedDataSet(), "/some.dir/sample.v2.mrc");
    EXPECT_EQ(registry().getCurrentHandle(), second);
    // The name is the handle, a colon and the file name without its folder and last suffix:
    // "/some.dir/sample.v2.mrc" becomes "sample.v2". Dots in the folder or earlier in the name
    // must not cut it short.
    EXPECT_EQ(registry().getCurrentVolumeName(), QString::number(second) + ":sample.v2");
    // The caller owns the returned object, hence the unique_ptr.
    std::unique_ptr<QFileInfo> info(registry().getCurrentFileInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->filePath(), "/some.dir/sample.v2.mrc");

    RegistryCurrentHandle::set(-1);
    EXPECT_EQ(registry().getCurrentHandle(), second);
    // The count is one past the last handle, the smallest number that must be refused.
    RegistryCurrentHandle::set(registry().getNumberOfPlaces());
    EXPECT_EQ(registry().getCurrentHandle(), second);

    registry().releaseVolume(second);
    EXPECT_EQ(registry().getCurrentHandle(), second);  // release leaves it
    EXPECT_EQ(registry().getCurrentVolume(), nullptr);

    RegistryCurrentHandle::set(first);
    EXPECT_EQ(registry().getCurrentVolume(), registry().getVolumeByHandle(first));
    RegistryCurrentHandle::set(second);  // a released place may become current
    EXPECT_EQ(registry().getCurrentHandle(), second);

    // Since set() refuses -1, clearing is what leads back to having no current data set.
    RegistryCurrentHandle::clear();
    EXPECT_EQ(registry().getCurrentHandle(), -1);
    EXPECT_EQ(registry().getCurrentVolume(), nullptr);
    EXPECT_TRUE(registry().getCurrentVolumeName().isNull());
    EXPECT_EQ(registry().getCurrentFileInfo(), nullptr);
}

TEST_F(RegistryTest, TypesPixelSizesAndDimensions)
{
    DataSetSpec series;
    series.nx = 16;
    series.ny = 12;
    series.nz = 3;
    series.pixelSize = 0.25f;
    // Keeps the header pixel size of 0.25, so a result of 0.5 can only come from the box length:
    // 8.0 / 16 pixels.
    DataSetSpec volume = series;
    volume.type = mrcH::MRCVOLUME;
    volume.xlen = 8.0f;  // 0.5 a voxel
    DataSetSpec unknown = series;
    unknown.type = mrcH::UNINITIALISED;

    const int s = registry().AddVolume(specifiedDataSet(series), "s.mrc");
    const int v = registry().AddVolume(specifiedDataSet(volume), "v.mrc");
    const int u = registry().AddVolume(specifiedDataSet(unknown), "u.mrc");
    EXPECT_EQ(registry().getType(s), 1);
    EXPECT_EQ(registry().getTypeAsString(s), "TILT_SERIES");
    EXPECT_EQ(registry().getTypeAsString(v), "MRCVOLUME");
    EXPECT_EQ(registry().getTypeAsString(u), "UNKOWN");
    EXPECT_EQ(registry().getPixelSize(s), 0.25f);
    EXPECT_EQ(registry().getPixelSize(v), 0.5f);
    EXPECT_EQ(registry().getPixelSize(u), 0.0f);
    // Both directions use the same formula, 1e10 / (pixel size * value). Here that is 1e10 / 1.0,
    // and for the volume below 1e10 / 2.0 = 5e9.
    EXPECT_DOUBLE_EQ(registry().convertPixelToAngstrom(s, 4.0), 1e10 / (0.25 * 4.0));
    EXPECT_DOUBLE_EQ(registry().convertAngstromToPixel(v, 4.0), 1e10 / (0.5 * 4.0));
    DataSetSpec noWidth = volume;
    noWidth.nx = 1;
    const int w = registry().AddVolume(specifiedDataSet(noWidth), "w.mrc");
    // Set after registration, so that it is the getter that meets the width of 0. It has to answer
    // 0 and not divide the box length by it.
    registry().getVolumeByHandle(w)->header.nx = 0;  // a foreign header
    EXPECT_EQ(registry().getPixelSizeOfVolume(w), 0.0);
    int x, y, z;
    registry().getDimensions(s, &x, &y, &z);
    EXPECT_EQ(std::vector<int>({x, y, z}), std::vector<int>({16, 12, 3}));

    // Writes the header's pixel size field and leaves the box length alone, so for a tilt series
    // the two need not agree afterwards.
    registry().setPixelSize(s, 0.75);
    EXPECT_EQ(registry().getVolumeByHandle(s)->header.m_pixelsize, 0.75f);
    EXPECT_EQ(registry().getVolumeByHandle(s)->header.xlen, 12.0f);
}

TEST_F(RegistryTest, FirstCalibrationRowCloserThanTwoWins)
{
    struct Table {
        const char* name;
        std::vector<std::array<double, 3>> rows;
        double key;
        double m, b;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rows are tried in order, and the first whose key lies less than 2 from the one looked up
    // wins, even if a later row fits better. For 120 the row 122.0 is exactly 2 away and fails,
    // then 121.99 is 1.99 away and wins before the exact 120.0 is reached. A NaN on either side
    // fails the comparison.
    const std::vector<Table> tables = {
        {"no rows", {}, 120.0, 0.0, 0.0},
        {"2.0 away does not match", {{122.0, 1.0, 1.0}, {118.0, 2.0, 2.0}}, 120.0, 0.0, 0.0},
        {"1.99 away matches before an exact row", {{122.0, 1.0, 1.0}, {121.99, 0.5, 0.25}, {120.0, 9.0, 9.0}}, 120.0,
         0.5, 0.25},
        {"NaN keys never match", {{nan, 3.0, 3.0}, {120.5, 4.0, 5.0}}, 120.0, 4.0, 5.0},
        {"NaN key looked up", {{120.0, 1.0, 1.0}}, nan, 0.0, 0.0},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        std::vector<double*> rows;
        // The setter wants pointers to mutable rows. They point into the tables above, which
        // outlive each lookup.
        for (const auto& row : t.rows)
            rows.push_back(const_cast<double*>(row.data()));
        registry().setFineCalibration(rows.empty() ? nullptr : rows.data(), static_cast<int>(rows.size()));
        // Preset to -1 so that the zeros expected without a match must have been written by the
        // call.
        double m = -1.0, b = -1.0;
        registry().getFineCalibrationParameters(t.key, &m, &b);
        EXPECT_EQ(m, t.m);
        EXPECT_EQ(b, t.b);
    }
    // TearDown() does not reset the table, and later registrations in the same process would pick
    // up its lines.
    registry().setFineCalibration(nullptr, 0);
}

TEST_F(RegistryTest, RegistrationTakesTheCalibrationLineAndReportsIt)
{
    const double row[3] = {120.0, 0.5, 0.25};
    double* rows[1] = {const_cast<double*>(row)};
    registry().setFineCalibration(rows, 1);

    DataSetSpec series;
    series.pixelSize = 2.5f;
    // The header holds metres and the table millimetres, so the lookup uses about 120 and finds
    // the row above.
    series.magnification = 0.12f;  // 120 mm
    series.diffLens = 0.5f;        // no calibrated size below a lens value of 1
    const std::size_t first = log.entries.size();
    const int handle = registry().AddVolume(specifiedDataSet(series), "series.mrc");
    EXPECT_EQ(registry().getParameter(handle)->getM(), 0.5);
    EXPECT_EQ(registry().getParameter(handle)->getB(), 0.25);
    const std::string report = "Alte Pixelsize: 2.5\n"
                               "Kameralaenge: " + [] {
                                   // Formats the product as a stream does. The float 0.12 is not
                                   // exact, but at the default six digits the result still prints
                                   // as 120.
                                   std::ostringstream out;
                                   out << 0.12f * 1000.0;
                                   return out.str();
                               }() + "\n"
                               "Difference Lens Value: 0.5\n"
                               "Geradenparameter: m = 0.5, b = 0.25\n"
                               "Neue Pixelsize: 0\n";
    bool found = false;
    // Looks only at what this registration logged, and compares the whole text, so the order and
    // the line breaks of the report count too.
    for (std::size_t i = first; i < log.entries.size(); ++i) {
        if (log.entries[i].text == report) {
            found = true;
            EXPECT_EQ(log.entries[i].type, KRV::Debug);
            EXPECT_EQ(log.entries[i].debugType, KRV::Information);
        }
    }
    EXPECT_TRUE(found) << "no registration report";
    EXPECT_EQ(registry().getVolumeByHandle(handle)->header.m_pixelsize, 2.5f);  // reported only

    DataSetSpec volume = series;
    volume.type = mrcH::MRCVOLUME;
    // The same magnification and lens value as the series, yet no line is taken: only the type
    // differs, so it is the type that decides.
    const int volumeHandle = registry().AddVolume(specifiedDataSet(volume), "volume.mrc");
    EXPECT_EQ(registry().getParameter(volumeHandle)->getM(), 0.0);
    EXPECT_EQ(registry().getParameter(volumeHandle)->getB(), 0.0);
    // Removes the row again, since the registry outlives this test and the next one sets M and B
    // itself.
    registry().setFineCalibration(nullptr, 0);
}

TEST_F(RegistryTest, RecalculatedPixelSizeFollowsTheBinning)
{
    // M, B and the lens value put the calibrated size at c = 78125 / 2^15 exactly, so header
    // sizes of k times c are exact too.
    const double M = std::ldexp(1.0, -24), B = std::ldexp(1.0, -24);
    const float lens = 3.0f;
    const double c = 78125.0 / 32768.0;
    // A data set of the given type, header pixel size and lens value with the line (m, b).
    auto calibrated = [](mrcH::MRCType type, double headerSize, float lensValue, double m, double b) {
        DataSetSpec spec;
        spec.type = type;
        spec.pixelSize = static_cast<float>(headerSize);
        spec.diffLens = lensValue;
        const int handle = registry().AddVolume(specifiedDataSet(spec), "calibrated.mrc");
        // Registration fills M and B from the calibration table, which is empty here, so the line
        // has to be set afterwards.
        registry().getParameter(handle)->setM(m);
        registry().getParameter(handle)->setB(b);
        return handle;
    };
    struct Case {
        const char* name;
        double header;  // in units of c
        double result;  // in units of c
    };
    // The header size divided by c is cut to a whole number and then raised to a power of two of
    // at least 2: 2.5 counts as 2 and gives 2, 3.1 counts as 3 and gives 4, 1.5 counts as 1 and
    // gives 2. A header finer than c, or one without a size, takes the special results in the
    // second row.
    const std::vector<Case> cases = {
        {"ratio 2", 2.5, 2.0},       {"ratio 3 takes 4", 3.1, 4.0}, {"ratio 1 still doubles", 1.5, 2.0},
        {"finer header keeps c", 1.0 / 1.5, 1.0}, {"twice finer gives 0", 0.5, 0.0}, {"no header size", 0.0, 1.0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const int handle = calibrated(mrcH::TILT_SERIES, t.header * c, lens, M, B);
        EXPECT_EQ(registry().recalculatePixelSize(handle), t.result * c);
    }

    struct Guard {
        const char* name;
        mrcH::MRCType type;
        double m, b;
        float lens;
    };
    // Each row breaks one condition and keeps the others valid, so every guard is tested alone. A
    // lens value of exactly 1 is not enough, and NaN must fail as well.
    for (const Guard& g : std::vector<Guard>{{"volume", mrcH::MRCVOLUME, M, B, lens},
                                             {"M of 0", mrcH::TILT_SERIES, 0.0, B, lens},
                                             {"B of 0", mrcH::TILT_SERIES, M, 0.0, lens},
                                             {"lens value 1", mrcH::TILT_SERIES, M, B, 1.0f},
                                             {"lens value NaN", mrcH::TILT_SERIES, M, B, std::nanf("")}}) {
        SCOPED_TRACE(g.name);
        const int handle = calibrated(g.type, 1.5, g.lens, g.m, g.b);
        EXPECT_EQ(registry().recalculatePixelSize(handle), 0.0);
    }

    // The binning report.
    const int handle = calibrated(mrcH::TILT_SERIES, 3.1 * c, lens, M, B);
    // Dropped after registration, which logs lines of its own, so that exactly one entry is left
    // to count.
    log.entries.clear();
    registry().recalculatePixelSize(handle);
    ASSERT_EQ(log.entries.size(), 1u);
    std::ostringstream expected;
    // The old size goes through float because the header stores it that way. The first "Bin" is
    // the whole ratio 3, the second the power of two 4 that is really applied.
    expected << "-----\nOld: " << static_cast<double>(static_cast<float>(3.1 * c)) << "\nNew: " << c
             << "\nBin: 3\nPotenz: 4\nBin: 4\nNew: " << 4 * c << "\n";
    EXPECT_EQ(log.entries[0].text, expected.str());
}

TEST_F(RegistryTest, OptionDefaultsComeFromTheSize)
{
    DataSetSpec spec;
    spec.nx = 512;
    spec.ny = 512;
    spec.nz = 100;
    // The threshold depends on this maximum: 30000 gives 120, while the data sets in the loop
    // below fall back to 25.
    spec.amax = 30000.0f;
    const int handle = registry().AddVolume(specifiedDataSet(spec), "big.mrc");
    const Parameter* p = registry().getParameter(handle);
    EXPECT_EQ(p->getMinDistToZeroBeam(), 26.0);
    EXPECT_EQ(p->getLimitOfResolution(), 365.0);
    EXPECT_EQ(p->getMaxLength(), 51.0);
    EXPECT_EQ(p->getThreshold(), 120.0);
    EXPECT_EQ(p->getMinCountOfVoxel(), 5);
    EXPECT_EQ(p->getMaxCountOfVoxel(), 100000);
    EXPECT_EQ(p->getMinLength(), 2.0);
    // A new data set starts with both option groups flagged as changed, although nobody has edited
    // them yet.
    EXPECT_TRUE(p->getReflexOptionsChanged());
    EXPECT_TRUE(p->getCellOptionsChanged());

    // Maxima that are tiny, zero, negative or not finite all have to end at the same fixed
    // threshold, so that no NaN or infinity gets into the options.
    for (float amax : {1.0f, 0.0f, -5.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        DataSetSpec flat;
        flat.amax = amax;
        const int h = registry().AddVolume(specifiedDataSet(flat), "flat.mrc");
        EXPECT_EQ(registry().getParameter(h)->getThreshold(), 25.0) << amax;
    }
}

TEST_F(RegistryTest, CellsComeFromTheHeaderUnlessItHoldsNoCell)
{
    const float nan = std::nanf("");
    const std::vector<double> unit = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* name;
        std::array<float, 9> vectors;
        std::vector<double> expected;
    };
    // The nine numbers are three vectors one after the other. The 1 in the third vector of the
    // first case lies off the diagonal, so swapped rows and columns would be noticed. In the
    // coplanar case no vector is short, but the third is the sum of the other two and the cell has
    // no volume.
    const std::vector<Case> cases = {
        {"header vectors", {10, 0, 0, 0, 20, 0, 1, 0, 30}, {10, 0, 0, 0, 20, 0, 1, 0, 30}},
        {"all zero", {}, unit},
        {"one short vector", {10, 0, 0, 0, 0.00005f, 0, 0, 0, 30}, unit},
        {"a NaN component", {10, 0, 0, 0, nan, 0, 0, 0, 30}, unit},
        {"an infinite component", {10, 0, 0, 0, 20, 0, 0, 0, std::numeric_limits<float>::infinity()}, unit},
        {"coplanar", {1, 0, 0, 0, 1, 0, 1, 1, 0}, unit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataSetSpec spec;
        spec.pixelSize = 0.5f;
        spec.cellVectors = c.vectors;
        const int handle = registry().AddVolume(specifiedDataSet(spec), "cell.mrc");
        UnitCell* cell0 = registry().getCell(handle);
        UnitCell* cell1 = registry().getCell(handle, 1);
        ASSERT_NE(cell0, nullptr);
        ASSERT_NE(cell1, nullptr);
        // The two cells start out equal but are separate objects, so changing one leaves the other
        // as it was.
        EXPECT_NE(cell0, cell1);
        EXPECT_EQ(registry().getCell(handle, 0), cell0);
        // Reading with a number beyond 1 answers with the second cell, whereas
        // setCellPRIVATE_DONT_USE() refuses such a number.
        EXPECT_EQ(registry().getCell(handle, 5), cell1);
        EXPECT_EQ(flatCellBase(cell0), c.expected);
        EXPECT_EQ(flatCellBase(cell1), c.expected);
        EXPECT_FALSE(cell0->isRealCell());
        EXPECT_TRUE(cell0->isPrimitiv());
        EXPECT_EQ(cell0->getBravaisType(), LATTICE::aP);
        EXPECT_EQ(cell0->getPixelsize(), 0.5);
    }
}

TEST_F(RegistryTest, CellCopiesAndHeaderVectors)
{
    const int handle = registry().AddVolume(specifiedDataSet(), "cells.mrc");
    UnitCell* stored = registry().getCell(handle, 1);
    const double a[3] = {4, 0, 0}, b[3] = {0, 5, 0}, c[3] = {0, 0, 6};
    // The pixel size 2.0 differs from the 1.5 of the data set, so the check below shows that it is
    // copied along with the vectors.
    UnitCell given(a, b, c, 2.0, false, true, LATTICE::aP);
    registry().setCellPRIVATE_DONT_USE(handle, 1, &given);
    EXPECT_EQ(registry().getCell(handle, 1), stored);  // the registry's object stays
    EXPECT_EQ(flatCellBase(stored), flatCellBase(&given));
    EXPECT_EQ(stored->getPixelsize(), 2.0);

    const std::vector<double> before = flatCellBase(registry().getCell(handle, 0));
    log.entries.clear();
    registry().setCellPRIVATE_DONT_USE(handle, 5, &given);
    EXPECT_EQ(flatCellBase(registry().getCell(handle, 0)), before);
    EXPECT_TRUE(log.contains("ERROR: MRCDataHandler::setCell(" + std::to_string(handle) +
                                 " , 5 , UnitCell * s) - cell number not valid",
                             KRV::Error));
    // The refused call logs three entries: its start, the error and its end. The end line comes
    // even on failure.
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].text, "MRCDataHandler::setCellPRIVATE_DONT_USE()");
    EXPECT_EQ(log.entries[2].text, "MRCDataHandler::setCellPRIVATE_DONT_USE() END");

    // Stores the vectors in the header as floats, nine in a row. Small whole numbers survive the
    // way from double to float and back exactly.
    registry().setCellVectors(handle, a, b, c);
    double ra[3], rb[3], rc[3];
    registry().getCellVectors(handle, ra, rb, rc);
    const float* stamp = registry().getVolumeByHandle(handle)->header.cellBaseVectors;
    EXPECT_EQ(std::vector<float>(stamp, stamp + 9), (std::vector<float>{4, 0, 0, 0, 5, 0, 0, 0, 6}));
    EXPECT_EQ(rb[1], 5.0);
    EXPECT_EQ(rc[2], 6.0);
}

TEST_F(RegistryTest, SettersReplaceAndFreeWhatTheyReplace)
{
    const int handle = registry().AddVolume(specifiedDataSet(), "results.mrc");
    CountedReflex::freed = 0;
    ReflexVector* first = countedReflections(3);
    registry().setReflections(handle, first);
    EXPECT_EQ(registry().getReflections(handle), first);
    // Setting the list that is already stored must not free it, or the registry would be left with
    // a dangling pointer.
    registry().setReflections(handle, first);  // the same list is kept
    EXPECT_EQ(CountedReflex::freed, 0);
    registry().setReflections(handle, countedReflections(2));
    // Three from the replaced list. The two of the new list are freed by the release further down,
    // which makes the 5 expected there.
    EXPECT_EQ(CountedReflex::freed, 3);

    auto* clusters = new MRCDataHandler::ClusterList();
    clusters->push_back(new Cluster<Point<double>>(new Point<double>(), 1));
    registry().setClusters(handle, clusters);
    registry().setClusters(handle, clusters);
    EXPECT_EQ(registry().getClusters(handle), clusters);
    auto* noise = new MRCDataHandler::NoisePointList();
    const double xyz[3] = {1, 2, 3};
    noise->push_back(new ClusterPoint<double>(xyz, 3, 0));
    registry().setNoisePoints(handle, noise);
    // The new list is created while the old one still exists, so their addresses differ and
    // comparing the pointers is enough to prove the exchange.
    registry().setNoisePoints(handle, new MRCDataHandler::NoisePointList());
    EXPECT_NE(registry().getNoisePoints(handle), noise);

    std::vector<ClusterPoint<double>*> points;
    for (int i = 0; i < 4; ++i) {
        const double p[3] = {double(i), 0, 0};
        points.push_back(new ClusterPoint<double>(p, 3, -1));
    }
    auto* grid = new MRCDataHandler::DiffVectorGrid(&points, 2);
    // The points are deleted as soon as the grid is built. The grid must not depend on them, since
    // it lives on in the registry until the release.
    for (ClusterPoint<double>* p : points)
        delete p;
    registry().setDiffVectors(handle, grid);
    EXPECT_EQ(registry().getDiffVectors(handle), grid);

    registry().setMarked(handle, true);
    // Registration marks a data set as unsaved, so false is the value that shows a change.
    registry().setUnsaved(handle, false);
    EXPECT_FALSE(registry().isUnsaved(handle));
    const std::vector<int> marked = registry().getMarkedVolumes();
    ASSERT_FALSE(marked.empty());
    // The handle was given last and is therefore the highest, which puts it at the end of the
    // list.
    EXPECT_EQ(marked.back(), handle);

    testing::internal::CaptureStdout();
    registry().releaseVolume(handle);
    // Prints the same two lines again, but the count of 5 below shows that no reflection is
    // deleted twice.
    registry().releaseVolume(handle);  // frees nothing the second time
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Release volume with handle " + std::to_string(handle) + " ...\n done.\n"
              "Release volume with handle " + std::to_string(handle) + " ...\n done.\n");
    EXPECT_EQ(CountedReflex::freed, 5);
    EXPECT_EQ(registry().getReflections(handle), nullptr);
    EXPECT_EQ(registry().getClusters(handle), nullptr);
    EXPECT_EQ(registry().getDiffVectors(handle), nullptr);
    EXPECT_EQ(registry().getNoisePoints(handle), nullptr);
    EXPECT_FALSE(registry().isUnsaved(handle));
    // The test for an empty list has to come first, because back() must not be called on one.
    EXPECT_TRUE(registry().getMarkedVolumes().empty() || registry().getMarkedVolumes().back() != handle);
}

TEST_F(RegistryTest, TemporaryFolderIsSetOnce)
{
    // The registry lives for the whole test program; only the first call of the process counts.
    const QString before = registry().getTmpFolder();
    registry().setTmpFolder("/tmp/first");
    // If an earlier call in this process has set a folder, that one stays; otherwise "/tmp/first"
    // is the first and is kept. The test thus holds in whatever order the tests run.
    const QString kept = before.isEmpty() ? QString("/tmp/first") : before;
    EXPECT_EQ(registry().getTmpFolder(), kept);
    registry().setTmpFolder("/tmp/second");
    EXPECT_EQ(registry().getTmpFolder(), kept);
}

TEST(RegistryExit, DataSetsStillHeldAreReleasedAtExit)
{
    // Stays at -1 if the command cannot be started. That does not count as a normal exit, so the
    // assertion below stops the test.
    int status = -1;
    // A separate program is needed because the registry of this process is not destroyed until the
    // tests are over. The quotes keep a path with spaces together in the shell.
    const std::string output = runAndCapture(std::string("'") + KRV_REGISTRY_EXIT_CHILD + "'", &status);
    // The exit code below has a meaning only if the child ended normally and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    // Has to appear as one unbroken block: both data sets go in the order of their handles,
    // between the two lines of the destructor. Other output before or after it is allowed.
    const std::string expected = ">> destructor MRCDataHandler\n"
                                 "Release volume with handle 0 ...\n done.\n"
                                 "Release volume with handle 1 ...\n done.\n"
                                 "<< destructor MRCDataHandler\n";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}
