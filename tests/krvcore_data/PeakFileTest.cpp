// Peak files: the written text, round trips, the C locale and malformed or unwritable files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "krvcore/data/PeakFileImportExport.h"
#include "krvcore/data/TextLineReader.h"
#include "support/BoundedAllocation.h"
#include "support/FullDisk.h"
#include "support/LineEnds.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"

namespace {

// A reflection whose centre depends on the code, as a grown one's does: x = 10 * code + d.
struct CodedReflex : Reflex {
    // The base position is of no importance, because getCenter is overridden and answers from the
    // code and the axis alone.
    CodedReflex() : Reflex(0, 0, 0) {}
    // Code 2 gives 20, 21 and 22 for the three axes, so each pair of code and axis used here has
    // its own number and a mix-up is visible in the file.
    double getCenter(int d, int code) const override { return 10.0 * code + d; }
};

// The exact first line the writer must produce, library version included. It changes together with
// that version, whereas the reader looks only at the tag in front.
const std::string kHeader = "#KRVPEAKSVERSION 2 (written by KRVCore library 1.3.1)\n";

// Shortens calls whose header values do not matter: the three sizes are equal, tilt positions and
// lens values are 0 and the pixel size is 1. With the usual n of 128, a centre is written less 64,
// so 65 becomes 1. The list is a pointer so that a test can pass null.
bool write(const std::string& name, const ReflexVector* list, int code = 2, int n = 128, bool onlyIndexed = false)
{
    return PeakFileImportExport::writePeakFile_version_2(name, list, code, n, n, n, 0.0, 0.0, 1.0, 0.0, 0.0,
                                                         onlyIndexed);
}

// Builds a peak file by hand, independently of the writer, so reader tests do not inherit the
// writer's mistakes. The count is a string and is not checked against the number of lines, which
// lets a test declare a wrong or unreadable one.
std::string file(int nx, int ny, int nz, const std::string& count, const std::vector<std::string>& lines,
                 const char* eol = "\n")
{
    std::string text = std::string("#KRVPEAKSVERSION 2 (written by KRVCore library 1.3.1)") + eol +
                       "#nx ny nz tilt_position_1 tilt_position_N" + eol + std::to_string(nx) + " " +
                       std::to_string(ny) + " " + std::to_string(nz) + " 0 0" + eol +
                       "#pix_size(m) CL(camera length, mm) DiffLens(%)" + eol + "1 0 0" + eol + "#N_peaks" +
                       eol + count + eol + "#x y z" + eol;
    // Each peak line gets a line break, including the last one. Tests for a cut file remove it
    // again afterwards.
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

// Turns the list into plain numbers that can be compared and printed as a whole. The comparison is
// exact, so the tests use coordinates that survive the text form unchanged.
std::vector<std::vector<double>> centres(const ReflexVector& list)
{
    std::vector<std::vector<double>> out;
    for (Reflex* r : list)
        out.push_back({r->getCenterInX(), r->getCenterInY(), r->getCenterInZ()});
    return out;
}

// A decimal comma in every C++ stream that does not choose its own locale.
struct CommaNumpunct : std::numpunct<char> {
    // Together with the grouping below, a stream using this facet would write 1234.5 as 1.234,5,
    // which makes both kinds of damage easy to see.
    char do_decimal_point() const override { return ','; }
    // The string holds the character with value 3, not the digit, and means groups of three
    // digits.
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};

class GlobalCommaLocale {
public:
    // std::locale::global returns the locale it replaces, which is kept for the destructor. The
    // new locale takes ownership of the facet, so no delete is needed.
    GlobalCommaLocale() : m_previous(std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct))) {}
    // Restoring in the destructor also works when an ASSERT leaves the test early, so later tests
    // in the same process do not run with the comma.
    ~GlobalCommaLocale() { std::locale::global(m_previous); }

private:
    std::locale m_previous;
};

}  // namespace

TEST(PeakFile, WritesTheVersionTwoText)
{
    // Compares the complete file byte for byte, including the number format.
    ScratchDir dir;
    ReflexVector list;
    // With sizes 128, 128 and 129 the halves are 64, 64 and 64, so this centre becomes the origin.
    list.push_back(new Reflex(64.0, 64.0, 64.0));
    // The three values show the default six significant digits: 66.5 - 64 is 2.5, 100/3 + 67 - 64
    // gives 36.3333, and 1e7 - 64 = 9999936 is rounded to 9.99994e+06.
    list.push_back(new Reflex(66.5, 100.0 / 3.0 + 64.0 + 3.0, 1.0e7));
    const std::string name = dir.file("a.peaks");
    LogRecorder log;
    ASSERT_TRUE(PeakFileImportExport::writePeakFile_version_2(name, &list, 2, 128, 128, 129, -60.0, 12.5,
                                                              1.0e-11 * 3.0, 250.0, 100.0 / 3.0, false));
    EXPECT_EQ(ScratchDir::read(name), kHeader +
                                       "#nx ny nz tilt_position_1 tilt_position_N\n"
                                       "128 128 129 -60 12.5\n"
                                       "#pix_size(m) CL(camera length, mm) DiffLens(%)\n"
                                       "3e-11 250 33.3333\n"
                                       "#N_peaks\n"
                                       "2\n"
                                       "#x y z\n"
                                       "0 0 0\n"
                                       "2.5 36.3333 9.99994e+06\n");
    EXPECT_TRUE(log.contains("peak file to save: " + name + "\n", KRV::Normal));
}

TEST(PeakFile, HalvesTruncateOnWritingAndReading)
{
    // Odd sizes are halved as whole numbers, so 5, 7 and 9 give 2, 3 and 4. Writer and reader have
    // to agree on this, or a round trip would move each peak by half a voxel.
    ScratchDir dir;
    ReflexVector list;
    list.push_back(new Reflex(2.0, 3.0, 4.5));
    const std::string name = dir.file("odd.peaks");
    ASSERT_TRUE(PeakFileImportExport::writePeakFile_version_2(name, &list, 2, 5, 7, 9, 0, 0, 1, 0, 0, false));
    const std::string text = ScratchDir::read(name);
    EXPECT_NE(text.find("5 7 9 0 0\n"), std::string::npos);
    // Taking the text from the header line to the end also proves that nothing follows the only
    // peak. Its z is 4.5 - 4 = 0.5.
    EXPECT_EQ(text.substr(text.rfind("#x y z\n")), "#x y z\n0 0 0.5\n");

    ReflexVector back;
    ASSERT_TRUE(PeakFileImportExport::loadPeakFile(name, &back));
    // The reader adds 2, 3 and 4 again and arrives at the original centre.
    EXPECT_EQ(centres(back), (std::vector<std::vector<double>>{{2.0, 3.0, 4.5}}));
}

TEST(PeakFile, WriterUsesTheGivenCentreCode)
{
    // The centre code chooses which centre of a reflection goes into the file, so the writer has
    // to pass it on and not use a fixed one.
    ScratchDir dir;
    ReflexVector list;
    list.push_back(new CodedReflex);
    for (int code : {1, 2, 3}) {
        const std::string name = dir.file("code" + std::to_string(code));
        // A size of 0 makes the shift 0 as well, so the file holds the coded numbers unchanged.
        ASSERT_TRUE(write(name, &list, code, 0));
        ReflexVector back;
        ASSERT_TRUE(PeakFileImportExport::loadPeakFile(name, &back));
        // Stops before element 0 is read from an empty list.
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(centres(back)[0], (std::vector<double>{10.0 * code, 10.0 * code + 1, 10.0 * code + 2})) << code;
    }
}

TEST(PeakFile, RoundTripKeepsCentresOnly)
{
    // The format stores three coordinates per peak, so indices and intensity are lost on purpose
    // and loaded reflections start without them.
    ScratchDir dir;
    ReflexVector list;
    // Includes centres at the border and outside the volume. After the shift they are numbers such
    // as -64, -53.75 and 136, all within six significant digits, so they come back exactly.
    const std::vector<std::vector<double>> points = {{64, 64, 64}, {0, 127, 3.5}, {10.25, -4, 200}};
    for (const auto& p : points) {
        Reflex* r = new Reflex(p[0], p[1], p[2]);
        // Indices and intensity are set to values that differ from what a loaded reflection should
        // have, otherwise the checks after loading would prove nothing.
        r->setHKL(1, 2, 3);
        r->setIntensity(99.0);
        list.push_back(r);
    }
    const std::string name = dir.file("trip.peaks");
    ASSERT_TRUE(write(name, &list));
    LogRecorder log;
    ReflexVector back;
    ASSERT_TRUE(PeakFileImportExport::loadPeakFile(name, &back));
    EXPECT_EQ(centres(back), points);
    for (Reflex* r : back) {
        EXPECT_FALSE(r->isIndicated());
        // The file has no intensity column, and a loaded peak is expected to have 1 and not the 99
        // set above.
        EXPECT_EQ(r->getIntensity(), 1.0);
    }
    EXPECT_TRUE(log.contains("#KRVPEAKSVERSION 2", KRV::Normal));
    EXPECT_TRUE(log.contains("peak file has format version 2", KRV::Debug));
    EXPECT_TRUE(log.contains("peak file to load: " + name + "\n", KRV::Normal));
    EXPECT_TRUE(log.contains("3 reflections loaded.\n", KRV::Normal));
}

TEST(PeakFile, EmptyListWritesEightLinesAndLoadsBackEmpty)
{
    // A list without peaks is still a valid file: the eight header lines with a count of 0.
    ScratchDir dir;
    ReflexVector list;
    const std::string name = dir.file("empty.peaks");
    ASSERT_TRUE(write(name, &list));
    const std::string text = ScratchDir::read(name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    EXPECT_NE(text.find("#N_peaks\n0\n#x y z\n"), std::string::npos);
    ReflexVector back;
    // The reader replaces the contents of the list and does not append, so this reflection must be
    // gone after loading.
    back.push_back(new Reflex(1, 1, 1));
    EXPECT_TRUE(PeakFileImportExport::loadPeakFile(name, &back));
    EXPECT_TRUE(back.empty());
}

TEST(PeakFile, OnlyIndexedReflectionsWhenAsked)
{
    // Covers the flag that restricts the output to indexed reflections, first with none in the
    // list and then with a mixture.
    ScratchDir dir;
    ReflexVector none;
    none.push_back(new Reflex(1, 2, 3));
    {
        LogRecorder log;
        const std::string name = dir.file("none.peaks");
        // Finding nothing to save is no failure. The call returns true, warns, and still writes a
        // complete file with a count of 0.
        EXPECT_TRUE(write(name, &none, 2, 128, true));
        EXPECT_TRUE(log.contains("There are no indicated reflections to save.", KRV::Warning));
        EXPECT_NE(ScratchDir::read(name).find("#N_peaks\n0\n#x y z\n"), std::string::npos);
    }
    // Indexed: indices other than 0 0 0, however large; the direct beam's peaks at 0 0 0 are no
    // reflections, as for the HKL file and the indexing's count.
    ReflexVector some;
    // One peak without indices, two real reflections and two peaks of the direct beam. Indices are
    // set through the list position, so each setHKL has to follow the push_back of its own entry.
    some.push_back(new Reflex(65, 64, 64));
    some.push_back(new Reflex(70, 64, 64));
    some[1]->setHKL(1, 0, 0);
    some.push_back(new Reflex(64, 64, 64));
    some[2]->setHKL(0, 0, 0);
    some.push_back(new Reflex(64.5, 64, 64));
    some[3]->setHKL(0, 0, 0);
    some.push_back(new Reflex(64, 70, 64));
    some[4]->setHKL(0, 10000, 0);
    const std::string name = dir.file("some.peaks");
    LogRecorder log;
    EXPECT_TRUE(write(name, &some, 2, 128, true));
    // No warning is expected, since two reflections remain after the direct beam is left out.
    EXPECT_EQ(log.count(KRV::Warning), 0);
    const std::string text = ScratchDir::read(name);
    // The count must match the filtered lines and not the list: 2 out of 5. Both kept peaks lie at
    // 70 on one axis, which gives 6 after the shift.
    EXPECT_EQ(text.substr(text.find("#N_peaks")), "#N_peaks\n2\n#x y z\n6 0 0\n0 6 0\n");
    EXPECT_TRUE(log.contains("2 indexed reflections written to " + name +
                                 ". The direct beam (2 peaks at 0 0 0) is no reflection and is left out.",
                             KRV::Normal));
    // Without the flag every peak, the direct beam's too.
    EXPECT_TRUE(write(name, &some, 2, 128, false));
    // All five entries are counted this time, including the one that has no indices.
    EXPECT_TRUE(log.contains("5 peaks written to " + name + ".", KRV::Normal));
}

TEST(PeakFile, WriterReportsWhatItCannotWrite)
{
    // Goes through three failures at different moments: before a file is opened, while opening it,
    // and while writing.
    ScratchDir dir;
    ReflexVector list;
    list.push_back(new Reflex(1, 2, 3));
    {
        // A null list writes nothing: no file is made, a previous one is kept.
        LogRecorder log;
        const std::string name = dir.file("null.peaks");
        EXPECT_FALSE(write(name, nullptr));
        EXPECT_TRUE(log.contains("Error while writing the file. Reflections = NULL", KRV::Error));
        EXPECT_FALSE(std::filesystem::exists(name));
        const std::string kept = dir.write("kept.peaks", "previous");
        EXPECT_FALSE(write(kept, nullptr));
        EXPECT_EQ(ScratchDir::read(kept), "previous");
    }
    {
        LogRecorder log;
        // The folder does not exist and the writer is expected to report that, not to create it.
        // The end of the message is the system's own text for the error.
        const std::string name = dir.file("missing/folder.peaks");
        EXPECT_FALSE(write(name, &list));
        EXPECT_TRUE(log.contains("ERROR: Error while opening file to write " + name + ": No such file or directory\n",
                                 KRV::Error));
    }
    // This device accepts being opened and fails each write with a full-disk error. It is not
    // present on all systems, so the block is skipped where it is missing.
    if (std::filesystem::exists("/dev/full")) {
        // Opening succeeds; only the write fails, which must not be reported as success.
        ReflexVector many;
        // The long list produces far more text than the single peak tried below. A buffered stream
        // may notice the error of a short file only when it is flushed or closed, so both lengths
        // are tried.
        for (int i = 0; i < 2000; ++i)
            many.push_back(new Reflex(i, i, i));
        LogRecorder log;
        EXPECT_FALSE(write("/dev/full", &many));
        // One message for the whole file, not one for each line that could not be written.
        EXPECT_EQ(log.count(KRV::Error), 1);
        EXPECT_TRUE(log.contains("ERROR: Error while writing file /dev/full: No space left on device\n", KRV::Error));
        // One peak fits into a small buffer, so success must not be decided before the buffered
        // text has really been handed over.
        EXPECT_FALSE(write("/dev/full", &list));
    }
}

// The reader refuses what is not a finite number, so the writer must not write it: the file is not
// touched and the value is named.
TEST(PeakFile, WriterRefusesValuesThatAreNotFiniteNumbers)
{
    // NaN and infinity are tested separately, because a check that catches one does not have to
    // catch the other.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row holds one bad value and otherwise plain ones, with the phrase by which the error
    // has to name it.
    struct Case {
        const char* what;
        std::vector<double> centre;
        double tilt1, tiltN, pixelSize, cameraLength, diffLens;
        const char* named;
    };
    const Case cases[] = {
        {"centre not a number", {64, nan, 64}, 0, 0, 1, 0, 0, "the centre of peak 2"},
        {"centre infinite", {inf, 64, 64}, 0, 0, 1, 0, 0, "the centre of peak 2"},
        {"first tilt position", {64, 64, 64}, nan, 0, 1, 0, 0, "the first tilt position"},
        {"last tilt position", {64, 64, 64}, 0, -inf, 1, 0, 0, "the last tilt position"},
        {"pixel size", {64, 64, 64}, 0, 0, nan, 0, 0, "the pixel size"},
        {"camera length", {64, 64, 64}, 0, 0, 1, inf, 0, "the camera length"},
        {"diffraction lens", {64, 64, 64}, 0, 0, 1, 0, nan, "the diffraction-lens value"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        ReflexVector list;
        list.push_back(new Reflex(1, 2, 3));
        // The bad centre is in the second reflection, after a good one. The message says peak 2,
        // so the numbering starts at 1.
        list.push_back(new Reflex(c.centre[0], c.centre[1], c.centre[2]));
        // An existing file is the sharper test: the values must be checked before anything
        // replaces its contents.
        const std::string name = dir.write("kept.peaks", "previous");
        LogRecorder log;
        EXPECT_FALSE(PeakFileImportExport::writePeakFile_version_2(name, &list, 2, 128, 128, 128, c.tilt1, c.tiltN,
                                                                   c.pixelSize, c.cameraLength, c.diffLens, false))
            << c.what;
        EXPECT_TRUE(log.contains("ERROR: Error while writing file " + name + ": " + c.named +
                                     " is not a finite number; nothing written",
                                 KRV::Error))
            << c.what;
        // The old text is still there, so the refusal came before the target was emptied.
        EXPECT_EQ(ScratchDir::read(name), "previous") << c.what;
    }
    // A reflection left out by the flag is not written, so its centre does not matter.
    ScratchDir dir;
    ReflexVector list;
    list.push_back(new Reflex(nan, 0, 0));
    list.push_back(new Reflex(70, 64, 64));
    list[1]->setHKL(1, 0, 0);
    // The second reflection is indexed and finite, so the call succeeds. The check for finite
    // numbers therefore has to follow the same selection as the output.
    EXPECT_TRUE(write(dir.file("indexed.peaks"), &list, 2, 128, true));
}

TEST(PeakFile, FullDiskLeavesThePreviousFile)
{
    // When space runs out, the earlier file has to remain as it was and not be left half written.
    ScratchDir dir;
    ReflexVector list;
    for (int i = 0; i < 100; ++i)
        list.push_back(new Reflex(i, i, i));
    // The helper and the lambda have to use the same file name, because the helper prepares and
    // inspects the file that the lambda tries to overwrite.
    FullDisk::expectPreviousFileKept("a peak file", dir, "full.peaks",
                                     [&] { return write(dir.file("full.peaks"), &list); });
}

TEST(PeakFile, CommaLocaleDoesNotReachTheFile)
{
    ScratchDir dir;
    ReflexVector list;
    // The shifted values 12.5, 0.25 and 1000 would read 12,5 and 0,25 and 1.000 if the locale were
    // followed.
    list.push_back(new Reflex(76.5, 64.25, 1064.0));
    const std::string name = dir.file("locale.peaks");
    // The C++ global locale is what streams pick up; the writer and reader must not follow it.
    GlobalCommaLocale comma;
    // Adds 12.5 and 1234.5 to the header, so the tilt positions are covered along with the
    // coordinates.
    ASSERT_TRUE(PeakFileImportExport::writePeakFile_version_2(name, &list, 2, 128, 128, 128, 12.5, 1234.5, 0.5,
                                                              0, 0, false));
    const std::string text = ScratchDir::read(name);
    EXPECT_NE(text.find("128 128 128 12.5 1234.5\n#pix_size(m) CL(camera length, mm) DiffLens(%)\n0.5 0 0\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.find("#x y z")), "#x y z\n12.5 0.25 1000\n");
    ReflexVector back;
    // Still under the comma locale, so the reader too must treat the point as the decimal sign.
    ASSERT_TRUE(PeakFileImportExport::loadPeakFile(name, &back));
    EXPECT_EQ(centres(back), (std::vector<std::vector<double>>{{76.5, 64.25, 1064.0}}));
}

TEST(PeakFile, ReaderAcceptsEveryLineEnd)
{
    ScratchDir dir;
    // These are the file's numbers plus half the size of 128: 1, -2 and 0.5 become 65, 62 and
    // 64.5.
    const std::vector<std::vector<double>> expected = {{65, 62, 64.5}, {0, 64, 128}};
    const std::vector<std::string> lines = {"1 -2 0.5", "-64 0 64"};
    struct Case {
        const char* name;
        std::string text;
    };
    // The last row also varies the number format: a leading plus sign and 6.4e1 have to mean the
    // same as 0 and 64.
    const Case cases[] = {
        {"LF", file(128, 128, 128, "2", lines)},
        {"CRLF", file(128, 128, 128, "2", lines, "\r\n")},
        {"lone CR", file(128, 128, 128, "2", lines, "\r")},
        {"tabs and runs of blanks", file(128, 128, 128, "2", {"1\t-2  0.5\t ", "  -64 +0 6.4e1"})},
    };
    for (const Case& c : cases) {
        ReflexVector back;
        EXPECT_TRUE(PeakFileImportExport::loadPeakFile(dir.write("f.peaks", c.text), &back)) << c.name;
        EXPECT_EQ(centres(back), expected) << c.name;
    }
}

// Without its last line break, the last peak's line may have been cut inside its last coordinate:
// refused on that line, under every line end, with the peaks before it kept.
TEST(PeakFile, EveryLineEndReadsTheSamePeaksAndRefusesALastPeakWithoutBreak)
{
    ScratchDir dir;
    const std::string text = file(128, 128, 128, "2", {"1 -2 0.5", "-64 0 64"});
    // Checks each kind of line end twice, once complete and once without the final break.
    for (const LineEndCase& ends : lineEndCases()) {
        for (bool lastBreak : {true, false}) {
            // The last byte is cut while the text still has LF endings and is converted
            // afterwards, so no part of a longer line end is left over.
            std::string converted = ends.convert(lastBreak ? text : text.substr(0, text.size() - 1));
            LogRecorder log;
            ReflexVector back;
            const std::string name = dir.write("e.peaks", converted);
            EXPECT_EQ(PeakFileImportExport::loadPeakFile(name, &back), lastBreak)
                << ends.name << (log.entries.empty() ? "" : ": " + log.entries.back().text);
            if (lastBreak) {
                EXPECT_EQ(centres(back), (std::vector<std::vector<double>>{{65, 62, 64.5}, {0, 64, 128}})) << ends.name;
            } else {
                EXPECT_TRUE(log.contains("Error while reading in the file " + name +
                                             ", line 10: the peak's line has no line break",
                                         KRV::Error))
                    << ends.name;
                // The first peak stays in the list although the call reports failure, so a caller
                // has to look at the return value and not at the size.
                EXPECT_EQ(centres(back), (std::vector<std::vector<double>>{{65, 62, 64.5}})) << ends.name;
            }
        }
    }
}

TEST(PeakFile, ReaderChecksTheVersionLine)
{
    // The version is recognised by the beginning of the first line. Text after the tag is free,
    // which is why 2x passes while 3 and a tag without a number are refused.
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string firstLine;
        bool accepted;
    };
    const Case cases[] = {
        {"version 3", "#KRVPEAKSVERSION 3 (written by KRVCore library 1.3.1)", false},
        {"shorter than the tag", "#KRVPEAKSVERSION", false},
        {"empty", "", false},
        {"tag alone", "#KRVPEAKSVERSION 2", true},
        {"tag and anything", "#KRVPEAKSVERSION 2x whatever follows", true},
        // Put there by some editors; the text after it is the file.
        {"a byte-order mark before the tag", "\xEF\xBB\xBF#KRVPEAKSVERSION 2 (written by KRVCore library 1.3.1)", true},
        {"a byte-order mark before the tag alone", "\xEF\xBB\xBF#KRVPEAKSVERSION 2", true},
        {"a byte-order mark before another version", "\xEF\xBB\xBF#KRVPEAKSVERSION 3", false},
    };
    for (const Case& c : cases) {
        std::string text = file(128, 128, 128, "1", {"0 0 0"});
        // Exchanges the first line up to its break and leaves the rest valid, so the result
        // depends on that line alone.
        text.replace(0, text.find('\n'), c.firstLine);
        LogRecorder log;
        ReflexVector back;
        EXPECT_EQ(PeakFileImportExport::loadPeakFile(dir.write("v.peaks", text), &back), c.accepted) << c.name;
        // The message must appear exactly when the file is refused; an accepted file must not log
        // it either.
        EXPECT_EQ(log.contains("Unkown peak file format", KRV::Error), !c.accepted) << c.name;
        EXPECT_EQ(back.size(), c.accepted ? 1u : 0u) << c.name;
    }
    LogRecorder log;
    ReflexVector back;
    // A file that cannot be opened gets its own message and is not reported as an unknown format.
    EXPECT_FALSE(PeakFileImportExport::loadPeakFile(dir.file("absent.peaks"), &back));
    EXPECT_TRUE(log.contains("Error while opening file", KRV::Error));
}

struct MalformedCase {
    const char* name;
    std::string text;
    bool loads;
    const char* error;  // the one Error, with the file name and ", line n: " before it; null for none
    // Peaks expected in the list after the call, which for a failing file are those read before
    // the faulty line.
    size_t kept;
};

// One list for two tests, so a new malformed file is checked for its error message and for its
// memory use at the same time. Each entry starts from a valid file and has one thing changed, with
// a few valid variants among them.
std::vector<MalformedCase> malformedCorpus()
{
    std::string noHash = file(128, 128, 128, "1", {"0 0 0"});
    // Overwrites the comment sign without changing the length of the line, so only its first
    // character is wrong.
    noHash.replace(noHash.find("#N_peaks"), 1, "N");
    std::string noHashBeforeLines = file(128, 128, 128, "1", {"0 0 0"});
    noHashBeforeLines.replace(noHashBeforeLines.find("#x y z"), 1, "x");
    std::string byteOrderMarkLater = file(128, 128, 128, "1", {"0 0 0"});
    // Places the three bytes in front of the sixth line, where they are ordinary characters that
    // hide the comment sign.
    byteOrderMarkLater.insert(byteOrderMarkLater.find("#N_peaks"), "\xEF\xBB\xBF");
    std::string noHashFirst = file(128, 128, 128, "1", {"0 0 0"});
    noHashFirst[0] = 'K';
    const std::string longLine = "1 2 3" + std::string(295, ' ');
    // One byte above the limit is the smallest line that must be refused.
    const std::string endless(TextLineReader::kMaxLineBytes + 1, '7');
    // The text less its last n bytes: a file cut there.
    const auto withoutLast = [](const std::string& text, std::size_t n) { return text.substr(0, text.size() - n); };
    // The last peak is complete here and lacks just its break. It is refused all the same, since
    // the reader cannot tell a whole number from a shortened one.
    const std::string unterminated = withoutLast(file(128, 128, 128, "2", {"0 0 0", "1 2 3"}), 1);
    // Two bytes are removed because the line end consists of CR and LF.
    const std::string crlfUnterminated = withoutLast(file(128, 128, 128, "2", {"0 0 0", "1 2 3"}, "\r\n"), 2);
    // Offset 96 is where the third line starts and 15 is the length of 128 128 128 0 0, so the
    // line is exchanged and its break is kept.
    const auto withSizeLine = [](const std::string& sizes) {
        return file(128, 128, 128, "1", {"0 0 0"}).replace(96, 15, sizes);
    };
    return {
        // Cut files: the smallest that shows each cut.
        {"cut inside the last coordinate of the only peak", withoutLast(file(128, 128, 128, "1", {"1 2 3.75"}), 4),
         false, "line 9: the peak's line has no line break; the file may be cut inside it", 0},
        {"last peak whole but without its line break", unterminated, false, "line 10: the peak's line has no line break",
         1},
        {"CR LF, last peak without its line break", crlfUnterminated, false,
         "line 10: the peak's line has no line break", 1},
        {"cut inside a peak that is not the last", withoutLast(file(128, 128, 128, "2", {"1 2 3.75"}), 4), false,
         "line 9: the peak's line has no line break", 0},
        {"size line with four numbers: a tilt position would be nz", withSizeLine("128 128 30 30"), false,
         "line 3: five numbers are expected: the sizes nx ny nz and the first and last tilt position", 0},
        {"size line without the tilt positions", withSizeLine("128 128 128"), false, "line 3: five numbers are expected",
         0},
        {"size line with one tilt position", withSizeLine("128 128 128 0"), false, "line 3: five numbers are expected",
         0},
        {"a tilt position that is no number", withSizeLine("128 128 128 0 x"), false,
         "line 3: five numbers are expected", 0},
        // Read by its first five, a sixth number would leave a size the writer may never have
        // written: every peak would move with it.
        {"size line with a sixth number", withSizeLine("64 64 30 21 0 0"), false,
         "line 3: five numbers are expected: the sizes nx ny nz and the first and last tilt position, and no number "
         "after them",
         0},
        {"a negative sixth number", withSizeLine("128 128 128 0 0 -1"), false,
         "line 3: five numbers are expected", 0},
        {"tilt positions of any sign and text after them", withSizeLine("128 128 128 -60.5 +6e1 deg"), true, nullptr, 1},
        {"count larger than the lines", file(128, 128, 128, "3", {"0 0 0", "1 1 1"}), false,
         "line 11: the file ends here", 2},
        {"non-numeric field", file(128, 128, 128, "3", {"0 0 0", "1 abc 1", "2 2 2"}), false,
         "line 10: the three coordinates x y z of a peak are expected", 1},
        {"number with trailing junk", file(128, 128, 128, "2", {"0 0 0", "1 2.5x 1"}), false,
         "line 10: the three coordinates", 1},
        {"not a finite number", file(128, 128, 128, "1", {"nan 0 0"}), false, "line 9: the three coordinates", 0},
        {"a coordinate missing", file(128, 128, 128, "2", {"1 2 3", "1 2"}), false, "line 10: the three coordinates",
         1},
        {"an empty data line", file(128, 128, 128, "2", {"1 2 3", ""}), false, "line 10: the three coordinates", 1},
        // A blank inside 59.75 makes four numbers: read by the first three, the peak lands on other axes.
        {"a fourth number: a blank inside a coordinate", file(128, 128, 128, "2", {"1 2 3", "59. 75 -40.125 30"}),
         false, "line 10: the three coordinates x y z of a peak are expected, and nothing after them", 1},
        {"text after the coordinates", file(128, 128, 128, "1", {"1 2 3 peak"}), false,
         "line 9: the three coordinates", 0},
        {"blanks and tabs around the coordinates", file(128, 128, 128, "1", {" \t1 2 3 \t"}), true, nullptr, 1},
        {"size that is no number", file(128, 128, 128, "1", {"0 0 0"}).replace(96, 3, "1z8"), false,
         "line 3: the sizes nx ny nz are expected", 0},
        {"a size missing", file(128, 128, 128, "1", {"0 0 0"}).replace(96, 15, "128 128"), false,
         "line 3: the sizes nx ny nz are expected", 0},
        {"negative size", file(-128, 128, 128, "1", {"0 0 0"}), false, "line 3: the sizes", 0},
        {"lines of 300 characters", file(128, 128, 128, "2", {longLine, longLine}), true, nullptr, 2},
        {"count that is no number", file(128, 128, 128, "lots", {"0 0 0"}), false,
         "line 7: the number of peaks is expected as a whole non-negative number", 0},
        {"count with a fraction", file(128, 128, 128, "1.9", {"0 0 0"}), false, "line 7: the number of peaks", 0},
        {"count in hexadecimal", file(128, 128, 128, "0x10", {"0 0 0"}), false, "line 7: the number of peaks", 0},
        {"count missing", file(128, 128, 128, "", {"0 0 0"}), false, "line 7: the number of peaks", 0},
        {"negative count", file(128, 128, 128, "-1", {"0 0 0"}), false, "line 7: the number of peaks", 0},
        {"count beyond any integer", file(128, 128, 128, "99999999999999999999", {"0 0 0"}), false,
         "line 7: the number of peaks", 0},
        {"count with blanks and a plus sign", file(128, 128, 128, " +1 ", {"0 0 0"}), true, nullptr, 1},
        // A duplicated line pushes the real last peak out of a list read up to its count.
        {"more peak lines than declared", file(128, 128, 128, "1", {"0 0 0", "1 1 1"}), false,
         "line 10: the file declares 1 peaks, but more lines follow them", 1},
        {"blank lines after the peaks", file(128, 128, 128, "1", {"0 0 0", "", " \t "}), true, nullptr, 1},
        {"a size that is no whole number", file(128, 128, 128, "1", {"0 0 0"}).replace(96, 3, ".512"), false,
         "line 3: the sizes nx ny nz are expected as three whole numbers", 0},
        {"a whole size written with a point", file(128, 128, 128, "1", {"0 0 0"}).replace(96, 3, "128.0"), true,
         nullptr, 1},
        {"a byte-order mark before the first line", "\xEF\xBB\xBF" + file(128, 128, 128, "1", {"0 0 0"}), true,
         nullptr, 1},
        // Only a text's first line may begin with one.
        {"a byte-order mark before a later comment", byteOrderMarkLater, false,
         "line 6: a comment line beginning with '#' is expected", 0},
        {"first line without #", noHashFirst, false, "line 1: a comment line beginning with '#' is expected", 0},
        {"third comment without #", noHash, false, "line 6: a comment line beginning with '#' is expected", 0},
        {"fourth comment without #", noHashBeforeLines, false, "line 8: a comment line beginning with '#'", 0},
        {"header cut short", file(128, 128, 128, "1", {}).substr(0, 80), false, "line 3: the file ends here", 0},
        {"empty file", "", false, "line 1: the file ends here", 0},
        {"an endless line", file(128, 128, 128, "2", {"1 2 3", endless}), false,
         "line 10: the line is longer than 1048576 bytes", 1},
        {"binary where text belongs", std::string("#\0\x01\xff\n\x80\x7f\n", 8), false, "line 3: the file ends here",
         0},
    };
}

TEST(PeakFile, MalformedFilesFailNamingTheLineAndKeepWhatWasRead)
{
    // Calls the version 2 reader directly, so a bad first line is reported as a missing comment
    // sign and not as an unknown format.
    ScratchDir dir;
    for (const MalformedCase& c : malformedCorpus()) {
        LogRecorder log;
        ReflexVector back;
        const std::string name = dir.write("m.peaks", c.text);
        EXPECT_EQ(PeakFileImportExport::loadPeakFile_version_2(name, &back), c.loads) << c.name;
        // Exactly one error for a refused file and none for a good one, so reading has to stop at
        // the first fault.
        EXPECT_EQ(log.count(KRV::Error), c.error ? 1 : 0) << c.name;
        if (c.error) {
            // The expected text may be just the beginning of the real message. File name and line
            // number are compared in full.
            EXPECT_TRUE(log.contains("Error while reading in the file " + name + ", " + c.error, KRV::Error))
                << c.name << ": " << (log.entries.empty() ? "" : log.entries.back().text);
        }
        // Checked for failing files too, which pins that peaks before the fault are neither
        // dropped nor followed by a partly read one.
        EXPECT_EQ(back.size(), c.kept) << c.name;
    }
}

TEST(PeakFile, ReaderAllocatesNoMoreThanTheFileJustifies)
{
    // Each file is read once while its memory use is watched, and the limit is set in proportion
    // to the size of the file.
    std::vector<BoundedAllocation::File> files;
    for (const MalformedCase& c : malformedCorpus())
        files.push_back({c.name, c.text});
    // Many peaks: the list grows with the file, never ahead of it (the count announces a billion).
    files.push_back({"a billion peaks announced", file(128, 128, 128, "1000000000", std::vector<std::string>(20000, "1 2 3"))});
    // The list is created inside the lambda, so nothing is carried from one file to the next. The
    // return value is ignored because many of the files are meant to fail. In the last one 20000
    // short lines follow a count of a billion; reserving by that count would need gigabytes for
    // about 120 kB of text.
    BoundedAllocation::expectEveryReadWithinFourTimesTheFile(files, [](std::size_t, const std::string& name) {
        ReflexVector back;
        PeakFileImportExport::loadPeakFile_version_2(name, &back);
    });
}

TEST(PeakFile, LinesOf300CharactersAreReadWhole)
{
    // Neither split into two lines nor cut inside a number.
    ScratchDir dir;
    // A long comment line is included because header lines go through the reader as well, and a
    // split one would shift the lines after it.
    const std::string comment = "#" + std::string(299, 'c');
    // In the first line the blanks follow the numbers, in the second they come before them, and
    // the third is filled up with zeros inside its last number. A reader with a shorter fixed
    // buffer would fail on each in a different way.
    const std::vector<std::string> lines = {"1 2 3" + std::string(295, ' '), std::string(293, ' ') + "4 5 6.25",
                                            "7 8 9." + std::string(294, '0')};
    std::string text = file(128, 128, 128, "3", lines);
    // Puts the long comment in place of the second header line and leaves the line count as it
    // was.
    text.replace(text.find("#nx"), std::string("#nx ny nz tilt_position_1 tilt_position_N").size(), comment);
    ReflexVector back;
    ASSERT_TRUE(PeakFileImportExport::loadPeakFile(dir.write("long.peaks", text), &back));
    // The numbers are the written ones plus 64, so 6.25 becomes 70.25, and the long row of zeros
    // still reads as 9 and gives 73.
    EXPECT_EQ(centres(back), (std::vector<std::vector<double>>{{65, 66, 67}, {68, 69, 70.25}, {71, 72, 73}}));
}

TEST(PeakFile, ReaderRefusesANullList)
{
    ScratchDir dir;
    LogRecorder log;
    // The file itself is valid and declares 0 peaks, so the null list is the one reason for
    // refusing it. It has to be refused even though no peak would be stored.
    EXPECT_FALSE(PeakFileImportExport::loadPeakFile(dir.write("n.peaks", file(128, 128, 128, "0", {})), nullptr));
    EXPECT_TRUE(log.contains("Error while reading in the file. Reflections = NULL", KRV::Error));
}
