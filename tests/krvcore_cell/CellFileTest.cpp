// Cell files: version-1 bytes, version-2 text, detection of the version, refusals and round trips.
#include "krvcore/cell/CellFileImportExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/TextLineReader.h"
#include "CellTestSupport.h"
#include "support/BoundedAllocation.h"
#include "support/CommaDecimalLocale.h"
#include "support/FullDisk.h"
#include "support/LineEnds.h"
#include "support/LogRecorder.h"
#include "support/ScratchDir.h"
#include "support/TestDependency.h"

namespace {

// Exercises the writers and readers of both cell file versions against contents fixed by hand.
// These three vectors are the example cell behind both fixed contents, and many other inputs are
// that version-2 text with one line replaced. Reads mostly go into a sentinel cell whose values
// differ from those in the file, so a field the reader forgets, or one it touches before refusing,
// becomes visible. The list of refused files serves two tests, one for messages and untouched
// outputs and one for memory use. Failed writes are checked by comparing the file on disk with
// what it held before.
const double kA[3] = {10, 0, 0};
const double kB[3] = {0, 20, 0};
const double kC[3] = {0, 0, 40};

// The floats 10, 0, 0, 0, 20, 0, 0, 0, 40, little-endian, written out by hand.
const std::string kVersion1Bytes("\x00\x00\x20\x41"
                                 "\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00"
                                 "\x00\x00\xA0\x41"
                                 "\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00"
                                 "\x00\x00\x20\x42",
                                 36);

// Reciprocal lengths 10, 20, 40 px: the direct lengths are 1e10 / (p * length) Angstrom. The
// comment of line 9 names the lattice of the cell, a primitive cell of no fit.
const std::string kVersion2Text = "#KRVCELLVERSION 2 (written by KRV3D 1.3.1)\n"
                                  "# reciprocal space cell vectors (pixels)\n"
                                  "10 0 0\n"
                                  "0 20 0\n"
                                  "0 0 40\n"
                                  "# reciprocal space cell (pixels, deg)\n"
                                  "10 20 40\n"
                                  "90 90 90 \n"
                                  "# direct space cell (A, deg), lattice aP, centring P\n"
                                  "100 50 25\n"
                                  "90 90 90 \n";

UnitCell reciprocalCell(double pixelSize = 1e7)
{
    return UnitCell(kA, kB, kC, pixelSize, false, true, LATTICE::aP);
}

// A cell that a failed read must leave as it is.
UnitCell sentinelCell()
{
    // The flags say real and not primitive, the opposite of what a read of the example file has to
    // set, and the pixel size 3.5 is passed to no reader in these tests. A successful read that
    // leaves one of them alone is noticed as well.
    const double a[3] = {1, 2, 3}, b[3] = {-4, 5, 6}, c[3] = {7, 8, -9};
    return UnitCell(a, b, c, 3.5, true, false, LATTICE::aP);
}

// The comparison allows a few units in the last place. Tests that need identical bits compare with
// equal() or EXPECT_EQ instead.
void expectVectors(const UnitCell& cell, const double* a, const double* b, const double* c)
{
    double x[3], y[3], z[3];
    cell.getBase(x, y, z);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(x[i], a[i]) << i;
        EXPECT_DOUBLE_EQ(y[i], b[i]) << i;
        EXPECT_DOUBLE_EQ(z[i], c[i]) << i;
    }
}

// Lines count from 1, and the break behind the replaced line is kept, so an empty replacement
// leaves a blank line and the later lines keep their numbers. The chosen line must exist and end
// in a line break: without one the last substr gets npos and throws.
std::string replaceLine(const std::string& text, int number, const std::string& line)
{
    std::size_t begin = 0;
    for (int i = 1; i < number; ++i)
        begin = text.find('\n', begin) + 1;
    const std::size_t end = text.find('\n', begin);
    return text.substr(0, begin) + line + text.substr(end);
}

TEST(CellFile, Version1WritesTheGoldenBytesAndReadsThemBack)
{
    ScratchDir dir;
    UnitCell cell = reciprocalCell();
    const std::string name = dir.file("cell.cellV1");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_1(name, &cell));
    EXPECT_EQ(ScratchDir::read(name), kVersion1Bytes);

    UnitCell read = sentinelCell();
    // The pixel size of 99 passed here must not reach the cell, which is why 3.5 from the sentinel
    // is expected further down.
    ASSERT_TRUE(CellFileImportExport::loadCellFile(name, &read, 99.0));
    expectVectors(read, kA, kB, kC);
    EXPECT_FALSE(read.isRealCell());
    EXPECT_TRUE(read.isPrimitiv());
    EXPECT_EQ(read.getPixelsize(), 3.5);  // version 1 keeps no pixel size

    double a[3], b[3], c[3];
    // The overload for plain arrays goes straight to the version-1 reader, without detection of
    // the version.
    ASSERT_TRUE(CellFileImportExport::loadCellFile_version_1(name, a, b, c));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(a[i] == kA[i] && b[i] == kB[i] && c[i] == kC[i]);
}

// The log window shows text: a version-1 file's bytes are no line of it, whatever they are.
TEST(CellFile, Version1BytesAreNoLineOfTheLog)
{
    ScratchDir dir;
    // Every byte of these floats is one that shows in a log line as noise, none a NUL that ends it.
    double a[3] = {10.3, 0.7, -1.9}, b[3] = {-0.3, 20.1, 0.9}, c[3] = {1.7, -0.6, 40.9};
    const std::string name = dir.file("cell.cellV1");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_1(name, a, b, c));
    const std::string bytes = ScratchDir::read(name);
    // Guards the premise of the test: a zero byte would end a C string early, and the raw bytes
    // could then be logged without the check below seeing them.
    ASSERT_EQ(bytes.find('\0'), std::string::npos);
    LogRecorder log;
    UnitCell read = sentinelCell();
    ASSERT_TRUE(CellFileImportExport::loadCellFile(name, &read, 1.0));
    for (const LogRecorder::Entry& e : log.entries) {
        // Debug entries are exempt, since the rule concerns the text shown to the user.
        if (e.type == KRV::Debug)
            continue;
        EXPECT_FALSE(e.text.empty());
        // Line breaks and the printable ASCII range pass. Bytes from 0x80 up fail whether char is
        // signed or not: they are either negative, and so below the blank, or above the tilde.
        EXPECT_TRUE(std::all_of(e.text.begin(), e.text.end(),
                                [](char ch) { return ch == '\n' || (ch >= ' ' && ch <= '~'); }))
            << e.text;
    }
}

TEST(CellFile, Version1RoundsToSinglePrecision)
{
    ScratchDir dir;
    // Several of these have no exact float. 1e5 + 0.1 for instance becomes 100000.1015625, as
    // floats near 1e5 are 1/128 apart. The components off the diagonal also reveal a reader and
    // writer that disagree on the order of the nine numbers.
    double a[3] = {1.0 / 3.0, -2.123456789, 1e-3}, b[3] = {0, 7.25, 0}, c[3] = {1e5 + 0.1, 0, 3};
    const std::string name = dir.file("cell.cellV1");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_1(name, a, b, c));
    double x[3], y[3], z[3];
    ASSERT_TRUE(CellFileImportExport::loadCellFile_version_1(name, x, y, z));
    for (int i = 0; i < 3; ++i) {
        // The expected value is the double nearest the float, so the test asks for exactly one
        // rounding to single precision and no further loss.
        EXPECT_EQ(x[i], static_cast<double>(static_cast<float>(a[i])));
        EXPECT_EQ(y[i], static_cast<double>(static_cast<float>(b[i])));
        EXPECT_EQ(z[i], static_cast<double>(static_cast<float>(c[i])));
    }
}

TEST(CellFile, Version2WritesTheElevenLinesAndReadsTheVectorsBack)
{
    ScratchDir dir;
    UnitCell cell = reciprocalCell();
    const std::string name = dir.file("cell.cell");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_2(name, &cell));
    // Compares the whole text, so a changed blank, comment or digit count fails here, including
    // the blank after the angles.
    EXPECT_EQ(ScratchDir::read(name), kVersion2Text);

    UnitCell read = sentinelCell();
    // A version-2 file stores no pixel size either, but here the caller's value is put into the
    // cell: 2.5 replaces the sentinel's 3.5.
    ASSERT_TRUE(CellFileImportExport::loadCellFile(name, &read, 2.5));
    expectVectors(read, kA, kB, kC);
    EXPECT_FALSE(read.isRealCell());
    EXPECT_TRUE(read.isPrimitiv());
    EXPECT_EQ(read.getPixelsize(), 2.5);

    double a[3], b[3], c[3];
    // Plain arrays have no place for a pixel size, and the odd value shows that it does not scale
    // the vectors.
    ASSERT_TRUE(CellFileImportExport::loadCellFile(name, a, b, c, 12345.0));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(a[i] == kA[i] && b[i] == kB[i] && c[i] == kC[i]);
}

TEST(CellFile, Version2OfARealCellHoldsItsReciprocalAndLeavesTheCellAlone)
{
    ScratchDir dir;
    // The real cell whose reciprocal is the example cell at pixel size 1e7.
    const double a[3] = {100, 0, 0}, b[3] = {0, 50, 0}, c[3] = {0, 0, 25};
    // The direct length 100 turns back into 1e10 / (1e7 * 100) = 10 px, so the file must be byte
    // for byte that of the reciprocal example cell.
    UnitCell real(a, b, c, 1e7, true, true, LATTICE::aP);
    const UnitCell before = real;
    const std::string name = dir.file("real.cell");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_2(name, &real));
    EXPECT_EQ(ScratchDir::read(name), kVersion2Text);
    // The writer has to convert a copy, not the caller's cell. The cast is needed because equal()
    // takes a pointer to a non-const cell.
    EXPECT_TRUE(real.equal(const_cast<UnitCell*>(&before)));
}

// The limits themselves are still inside. At pixel size 1e5 the first length is 1e10 / (1e5 * 10)
// = 10000 and is written; at 99999 it is about 10000.1 and the section becomes zeros, although the
// other two lengths, near 5000 and 2500, would fit.
TEST(CellFile, Version2DirectSectionOnlyForLengthsFromAThousandthToTenThousandAngstrom)
{
    const double cube[3][3] = {{10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
    const struct {
        // A null base stands for the example cell; otherwise the three rows are the vectors.
        const double (*base)[3];
        double pixelSize;
        std::string line10, line11;
    } cases[] = {
        {nullptr, 1e5, "10000 5000 2500", "90 90 90 "},     // a exactly at the upper limit
        {nullptr, 99999.0, "0 0 0", "0 0 0 "},               // a just above it
        {nullptr, 1.0, "0 0 0", "0 0 0 "},
        {cube, 1e12, "0.001 0.001 0.001", "90 90 90 "},     // exactly at the lower limit
        {cube, 1.0000001e12, "0 0 0", "0 0 0 "},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        UnitCell cell = c.base ? UnitCell(c.base[0], c.base[1], c.base[2], c.pixelSize, false, true, LATTICE::aP)
                               : reciprocalCell(c.pixelSize);
        const std::string name = dir.file("cell.cell");
        ASSERT_TRUE(CellFileImportExport::writeCellFile_version_2(name, &cell));
        const std::string text = ScratchDir::read(name);
        // Only the end of the file is compared, as the lines before it do not depend on these
        // limits.
        const std::string tail = c.line10 + "\n" + c.line11 + "\n";
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << c.pixelSize;

        UnitCell read;
        EXPECT_TRUE(CellFileImportExport::loadCellFile(name, &read, 1.0)) << c.pixelSize;
    }
}

// The vectors are written in as many digits as read back to the same double (and no more), the
// information lines in six, the same in any locale.
TEST(CellFile, Version2VectorsReadBackExactlyInAnyLocale)
{
    // While this object lives, number formatting that follows the locale would write 12,3456789,
    // and parsing that follows it would stop at the decimal point.
    CommaDecimalLocale german;
    KRV_REQUIRE_DEPENDENCY(german.active(), "no comma-decimal locale can be made here (localedef of the package locales)");
    ScratchDir dir;
    const double a[3] = {12.3456789, -0.5, 0}, b[3] = {0, 20, 1.0 / 3.0}, c[3] = {0, 0.25, 40};
    UnitCell cell(a, b, c, 1e7, false, true, LATTICE::aP);
    const std::string name = dir.file("cell.cell");
    ASSERT_TRUE(CellFileImportExport::writeCellFile_version_2(name, &cell));
    const std::string text = ScratchDir::read(name);
    // One third needs sixteen digits to come back as the same double, while 0.25 stays short. A
    // fixed number of digits could not satisfy both.
    EXPECT_NE(text.find("\n12.3456789 -0.5 0\n0 20 0.3333333333333333\n0 0.25 40\n"), std::string::npos) << text;
    // These are the lengths of the three vectors in six digits, for example sqrt(12.3456789^2 +
    // 0.5^2) = 12.3558.
    EXPECT_NE(text.find("\n12.3558 20.0028 40.0008\n"), std::string::npos) << text;
    double x[3], y[3], z[3];
    ASSERT_TRUE(CellFileImportExport::loadCellFile(name, x, y, z, 1.0));
    // Exact comparison on purpose: the text must give back the identical double, not a close one.
    EXPECT_EQ(x[0], 12.3456789);
    EXPECT_EQ(x[1], -0.5);
    EXPECT_EQ(y[2], 1.0 / 3.0);
    EXPECT_EQ(z[1], 0.25);
}

// A cell the program saves and opens again is the same cell: every bit of its base, its lattice
// type, centring, case and quality index. Line 9 names the crystal's lattice (a reciprocal cell
// carries the type of its own lattice, cF for a cI crystal), as the conventional list does.
TEST(CellFile, Version2KeepsTheCellWithItsLattice)
{
    // With this pixel size the scale handed to sentLattice is 1.0e10 / 1.0e8 = 100, so the
    // reciprocal vectors it returns match the cell built from them.
    const double pixelSize = 1.0e8;
    struct Case {
        std::string what;
        UnitCell cell;
        std::string line9;
    };
    std::vector<Case> cases;
    for (const CentredLattice& t : centredLattices()) {
        const SentLattice l = sentLattice(t, 1.0e10 / pixelSize);
        const double(&r)[3][3] = l.reciprocalConventional;
        UnitCell sent(r[0], r[1], r[2], pixelSize, false, false, reciprocalType(t.type));
        sent.setCellCase(t.cellCase);
        // Dividing by seven gives a fraction that mostly has no short decimal form, so a quality
        // index written in too few digits does not compare equal after reading. Case 10, for
        // example, gives 1.52857...
        sent.setQualityIndex(0.1 + t.cellCase / 7.0);
        // The expected line stops before the number of the quality index; the number itself is
        // compared after the file has been read.
        cases.push_back({std::string("sent conventional ") + t.name, sent,
                         std::string("# direct space cell (A, deg), lattice ") + t.name + ", centring " +
                             std::string(1, t.name[1]) + ", case " + std::to_string(t.cellCase) + ", quality index "});
        // Its primitive cell keeps the crystal's type, with the centring of a primitive cell.
        UnitCell primitive = sent;
        // The copy is transformed after the case and the quality index were set, so both must
        // survive the step to the primitive cell.
        ASSERT_TRUE(primitive.transformIntoPrimitivCell()) << t.name;
        cases.push_back({std::string("primitive ") + t.name, primitive,
                         std::string("# direct space cell (A, deg), lattice ") + t.name + ", centring P, case " +
                             std::to_string(t.cellCase) + ", quality index "});
    }
    // A perfect fit ranks 0: its cell opens again like any other.
    Case perfect = cases.back();
    // This starts as a copy of the last primitive cell, whose expected line ends in "quality index
    // ", so appending 0 and a line break completes it. Zero has to be stored as a real value,
    // distinct from the -1 of a cell without a quality index.
    perfect.what = "a perfect fit (quality index 0)";
    perfect.cell.setQualityIndex(0.0);
    perfect.line9 += "0\n";
    cases.push_back(perfect);
    const double a[3] = {0.1234567890123, 9.87654321, -1.5e-3}, b[3] = {-7.25, 1.0 / 3.0, 2.0 / 7.0},
                 c[3] = {1e-7, -3.3, 11.0 / 9.0};
    // Neither a case nor a quality index is set here, and the line break right after the centring
    // proves that no entry is written for them.
    cases.push_back({"a cell of the cell determination", UnitCell(a, b, c, pixelSize, false, true, LATTICE::aP),
                     "# direct space cell (A, deg), lattice aP, centring P\n"});
    // Case 43, the I-centred monoclinic cell, is a setting of the mC lattice.
    for (Case mC : std::vector<Case>(cases)) {
        if (mC.what != "sent conventional mC" && mC.what != "primitive mC")
            continue;
        mC.what += " in case 43";
        mC.cell.setCellCase(43);
        // The nine characters replaced are exactly ", case 10", so the rest of the expected line
        // stays as it was.
        mC.line9.replace(mC.line9.find(", case 10"), 9, ", case 43");
        cases.push_back(mC);
    }
    // A real cell is stored as its reciprocal, with the same crystal type.
    UnitCell real(a, b, c, pixelSize, true, false, LATTICE::oI);
    real.setCellCase(19);
    cases.push_back({"a real oI cell", real, "# direct space cell (A, deg), lattice oI, centring I, case 19\n"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.file("cell.cell");
        // The writer takes a pointer to a non-const cell, so it gets a copy and the case itself
        // stays fit for the comparisons.
        UnitCell saved = c.cell;
        ASSERT_TRUE(CellFileImportExport::writeCellFile_version_2(name, &saved));
        EXPECT_NE(ScratchDir::read(name).find(c.line9), std::string::npos) << ScratchDir::read(name);
        // A file holds the reciprocal vectors. For a real cell the expected result is therefore
        // its reciprocal, a new object that the unique_ptr owns, and for the others a plain copy.
        const std::unique_ptr<UnitCell> expected(c.cell.isRealCell() ? c.cell.getReciprocalCell()
                                                                     : new UnitCell(c.cell));

        UnitCell read = sentinelCell();
        bool named = false;
        LogRecorder log;
        ASSERT_TRUE(CellFileImportExport::loadCellFile(name, &read, pixelSize, &named));
        EXPECT_TRUE(named);
        EXPECT_TRUE(read.equal(expected.get())) << "every bit of the base";
        EXPECT_EQ(read.getBravaisType(), expected->getBravaisType());
        EXPECT_EQ(read.isPrimitiv(), expected->isPrimitiv());
        EXPECT_EQ(read.getCellCase(), expected->getCellCase());
        EXPECT_EQ(read.getQualityIndex(), expected->getQualityIndex());
        EXPECT_EQ(read.getPixelsize(), pixelSize);
        // A file the program wrote itself must be read without a complaint of any kind.
        EXPECT_EQ(log.count(KRV::Error) + log.count(KRV::Warning), 0);

        // A file saved from the cell read is the file saved from the cell.
        ASSERT_TRUE(CellFileImportExport::writeCellFile_version_2(dir.file("again.cell"), &read));
        // Saving the cell read must give the same bytes, so repeated opening and saving cannot
        // make a cell drift.
        EXPECT_EQ(ScratchDir::read(dir.file("again.cell")), ScratchDir::read(name));
    }
}

// A file that names no lattice, written before the lattice was stored or of version 1, gives a
// primitive cell of type aP, and says so; its vectors are read as ever.
TEST(CellFile, FilesThatNameNoLatticeGivePrimitiveCells)
{
    const std::string before = replaceLine(kVersion2Text, 9, "# direct space cell (A, deg)");
    // Both contents are stored under the same file name, so the version has to be told from the
    // bytes and not from the extension.
    for (const std::string& bytes : {before, kVersion1Bytes}) {
        ScratchDir dir;
        const std::string name = dir.write("old.cell", bytes);
        UnitCell read = sentinelCell();
        // The sentinel is already of type aP, so another type and a case are set first. Otherwise
        // a reader that never resets them would go unnoticed.
        read.setBravaisType(LATTICE::mC);
        read.setCellCase(10);
        // Starts as true, so the reader must actively clear it.
        bool named = true;
        ASSERT_TRUE(CellFileImportExport::loadCellFile(name, &read, 1.0, &named));
        EXPECT_FALSE(named);
        expectVectors(read, kA, kB, kC);
        EXPECT_TRUE(read.isPrimitiv());
        EXPECT_EQ(read.getBravaisType(), LATTICE::aP);
        EXPECT_EQ(read.getCellCase(), 0);
        EXPECT_EQ(read.getQualityIndex(), -1.0);
    }
}

// Line 9 as a hand or another editor may write it names the same lattice: its keys in any letter
// case, after commas or semicolons, with or without blanks, the type and centring in any case. Read
// as no lattice, a centred cell would open as a primitive aP cell without a word.
TEST(CellFile, Line9SpellingsNameTheSameLattice)
{
    const struct {
        const char* what;
        std::string line9;
        int cellCase;
    } cases[] = {
        {"as the writer puts it", "# direct space cell (A, deg), lattice mC, centring C", 0},
        {"no blanks", "# direct space cell (A, deg),lattice mC,centring C", 0},
        {"capitalised keys", "# direct space cell (A, deg), Lattice mC, Centring C", 0},
        {"keys in capitals", "# direct space cell (A, deg), LATTICE mC, CENTRING C, CASE 10", 10},
        {"semicolons", "# direct space cell (A, deg); lattice mC; centring C", 0},
        {"semicolons without blanks", "# direct space cell (A, deg);lattice mC;centring C;case 10", 10},
        {"blanks before the separators", "# direct space cell (A, deg) , lattice mC , centring C , case 10 ", 10},
        {"type and centring in other cases", "# direct space cell (A, deg), lattice MC, centring c", 0},
        {"another fixed text", "#direct cell (A,deg),lattice mC,centring C", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string name = dir.write("cell.cell", replaceLine(kVersion2Text, 9, c.line9));
        UnitCell read = sentinelCell();
        bool named = false;
        LogRecorder log;
        ASSERT_TRUE(CellFileImportExport::loadCellFile(name, &read, 1.0, &named));
        EXPECT_TRUE(named);
        expectVectors(read, kA, kB, kC);
        EXPECT_EQ(read.getBravaisType(), UnitCell::reciprocalLatticeType(LATTICE::mC));
        EXPECT_FALSE(read.isPrimitiv());
        EXPECT_EQ(read.getCellCase(), c.cellCase);
        EXPECT_EQ(log.count(KRV::Error) + log.count(KRV::Warning), 0);
    }
}

TEST(CellFile, Version2ReaderAcceptsWhatTheFormatAllows)
{
    const struct {
        const char* what;
        std::string text;
        double a0;
    } cases[] = {
        {"CR LF line ends", [] {
             // Puts a carriage return before each line feed of the fixed text. The lone-CR case
             // below it has no line feed at all, so a reader that splits at line feeds alone would
             // see a single line.
             std::string t;
             for (char ch : kVersion2Text) {
                 if (ch == '\n')
                     t += '\r';
                 t += ch;
             }
             return t;
         }(), 10},
        {"lone CR line ends", [] {
             std::string t = kVersion2Text;
             std::replace(t.begin(), t.end(), '\n', '\r');
             return t;
         }(), 10},
        {"first line with the tag alone", replaceLine(kVersion2Text, 1, "#KRVCELLVERSION 2"), 10},
        // Put there by some editors; the text after it is the file.
        {"a byte-order mark before the first line", "\xEF\xBB\xBF" + kVersion2Text, 10},
        {"a byte-order mark before the tag alone", "\xEF\xBB\xBF" + replaceLine(kVersion2Text, 1, "#KRVCELLVERSION 2"),
         10},
        {"blanks and signs around the numbers", replaceLine(kVersion2Text, 3, "  +1e1\t-0 0.0   "), 10},
        {"info lines that are not numbers", replaceLine(replaceLine(kVersion2Text, 7, "x"), 11, ""), 10},
        {"no line break at the end", kVersion2Text.substr(0, kVersion2Text.size() - 1), 10},
        {"a long comment line", replaceLine(kVersion2Text, 2, "#" + std::string(400, 'x')), 10},
        // Too small for a double without an exponent: 0, as strtod reads it.
        {"a number too small for a double", replaceLine(kVersion2Text, 3, "10 0." + std::string(400, '0') + "1 -0." +
                                                                              std::string(400, '0') + "1"),
         10},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string name = dir.write("cell.cell", c.text);
        double a[3] = {}, b[3] = {}, cc[3] = {};
        EXPECT_TRUE(CellFileImportExport::loadCellFile(name, a, b, cc, 1.0)) << c.what;
        EXPECT_EQ(a[0], c.a0) << c.what;
        EXPECT_EQ(cc[2], 40) << c.what;
    }
}

TEST(CellFile, EveryLineEndReadsTheSameCell)
{
    for (const LineEndCase& ends : lineEndCases()) {
        // The last line, with or without a break behind it, must count as a line in every style of
        // line end.
        for (bool lastBreak : {true, false}) {
            ScratchDir dir;
            const std::string name = dir.write(
                "cell.cell", ends.convert(lastBreak ? kVersion2Text : kVersion2Text.substr(0, kVersion2Text.size() - 1)));
            LogRecorder log;
            double a[3] = {}, b[3] = {}, c[3] = {};
            // On failure the last log entry is printed too, as it tells which line the reader
            // rejected.
            EXPECT_TRUE(CellFileImportExport::loadCellFile(name, a, b, c, 1.0))
                << ends.name << (log.entries.empty() ? "" : ": " + log.entries.back().text);
            EXPECT_EQ(std::vector<double>(a, a + 3), (std::vector<double>{10, 0, 0})) << ends.name;
            EXPECT_EQ(std::vector<double>(b, b + 3), (std::vector<double>{0, 20, 0})) << ends.name;
            EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{0, 0, 40})) << ends.name;
        }
    }
}

// Pairs the bytes of a file that must be refused with a fragment of the message it must cause, so
// the tests check the reason and not just the refusal.
struct CellFileRefusal {
    const char* what;
    std::string bytes;
    const char* message;  // a text of the one Error logged
};

// Little-endian float bytes of the nine components of version 1 (x of a, b, c, then y, then z).
std::string version1Of(const double* a, const double* b, const double* c)
{
    std::string bytes;
    // Components form the outer loop and vectors the inner one. For the vectors (10,0,0), (0,0,0)
    // and (0,20,0) the floats are therefore 10, 0, 0, then 0, 0, 20, then 0, 0, 0.
    for (int i = 0; i < 3; ++i) {
        for (const double* v : {a, b, c}) {
            const float f = static_cast<float>(v[i]);
            unsigned char raw[4];
            std::memcpy(raw, &f, 4);
            bytes.append(reinterpret_cast<const char*>(raw), 4);  // the test machine is little-endian
        }
    }
    return bytes;
}

std::vector<CellFileRefusal> refusalCorpus()
{
    const std::string nan = "10 0 nan";
    // The vectors for files without volume: a zero vector, one parallel to a, and the sum of a and
    // b, which lies in their plane although no two of the three are parallel.
    const double zero[3] = {0, 0, 0}, a[3] = {10, 0, 0}, b[3] = {0, 20, 0}, twiceA[3] = {20, 0, 0},
                 ab[3] = {10, 20, 0};
    const std::string endless(TextLineReader::kMaxLineBytes + 1, '1');
    // The file with line 9 naming these entries after its fixed text.
    const auto line9 = [](const std::string& entries) {
        return replaceLine(kVersion2Text, 9, "# direct space cell (A, deg)" + entries);
    };
    // The rows spoil one thing at a time, so the line number or wording expected is unambiguous.
    // Messages that end in "where it has P" and a line break show that a primitive lattice is
    // offered a single letter and no alternative. The files of 35 and 37 bytes surround the 36
    // bytes of version 1, nine floats of four bytes, and fit neither version.
    return {
        {"first line only the tag, second without #", replaceLine(kVersion2Text, 2, "reciprocal"),
         "line 2 of the cell file"},
        {"sixth line without #", replaceLine(kVersion2Text, 6, ""), "line 6 of the cell file"},
        {"ninth line without #", replaceLine(kVersion2Text, 9, " # direct"), "line 9 of the cell file"},
        {"a lattice type that is none", line9(", lattice xP, centring P"), "line 9 of the cell file"},
        // A lattice entry whose type is lost is refused however many blanks follow it: the
        // centring of an unknown lattice cannot say whether the vectors span a primitive cell.
        {"a lattice without its type at the line's end", line9(", lattice"),
         "cell.cell names the lattice without its type (cP to aP)"},
        {"a lattice without its type, a blank after it", line9(", lattice "),
         "cell.cell names the lattice without its type (cP to aP)"},
        {"a lattice without its type before its centring", line9(", lattice, centring C"),
         "cell.cell names the lattice without its type (cP to aP)"},
        {"a centring without a lattice", line9(", centring C, case 10"),
         "cell.cell names a centring, case or quality index without the lattice type"},
        {"a lattice without its centring", line9(", lattice mC"),
         "cell.cell names the lattice type mC without its centring (P or C)"},
        {"a centring entry without its letter", line9(", lattice mC, centring"),
         "cell.cell names the lattice type mC without its centring (P or C)"},
        {"a centring entry without its letter, a blank after it", line9(", lattice oI, centring , case 19"),
         "cell.cell names the lattice type oI without its centring (P or I)"},
        {"a centring the lattice does not have", line9(", lattice mC, centring I"),
         "cell.cell names the lattice type mC with the centring \"I\", where it has P or C"},
        // A centring is one letter: two, even beginning with the lattice's own ("CP", a primitive
        // cell's letter typed after it), say neither whether the cell stored is primitive nor which.
        {"a two-letter centring beginning with the lattice's own", line9(", lattice mC, centring CP"),
         "cell.cell names the lattice type mC with the centring \"CP\", where it has P or C"},
        {"a two-letter centring beginning with P", line9(", lattice oI, centring PI, case 19"),
         "cell.cell names the lattice type oI with the centring \"PI\", where it has P or I"},
        {"a two-letter centring of a primitive lattice", line9(", lattice aP, centring PP"),
         "cell.cell names the lattice type aP with the centring \"PP\", where it has P\n"},
        // A primitive lattice has the one letter.
        {"a centring of a primitive lattice that it does not have", line9(", lattice aP, centring C"),
         "cell.cell names the lattice type aP with the centring \"C\", where it has P\n"},
        {"a case beyond 44", line9(", lattice mC, centring C, case 45"), "line 9 of the cell file"},
        {"a decimal comma in the case", line9(", lattice mC, centring C, case 10,5"),
         "names the reduced-cell case \"10,5\": a number is written with a decimal point"},
        // Case 43 is the I-centred monoclinic cell, a setting of mC and of no other lattice.
        {"case 43 with another lattice", line9(", lattice oC, centring C, case 43"),
         "names the reduced-cell case 43, a case of the lattice type mC, with the lattice type oC"},
        {"a negative quality index", line9(", lattice mC, centring C, case 10, quality index -1"),
         "line 9 of the cell file"},
        // The case and the lattice contradict each other: an mC cell edited to case 5 (cI) would be
        // searched as another lattice.
        {"a case of another lattice", line9(", lattice mC, centring C, case 5"),
         "names the reduced-cell case 5, a case of the lattice type cI, with the lattice type mC"},
        {"a decimal comma in the quality index", line9(", lattice mC, centring C, case 10, quality index 0,5"),
         "names the quality index \"0,5\": a number is written with a decimal point"},
        {"two lattice entries", line9(", lattice mC, centring C, lattice aP, centring P"),
         "cell.cell names the lattice type twice"},
        {"two quality indices", line9(", lattice aP, centring P, quality index 1, quality index 2"),
         "names the quality index twice"},
        {"an entry that is none", line9(", lattice aP, centring P, cas 3"),
         "holds \"cas 3\", which is none of the entries"},
        // Text that speaks of the lattice where no entry can be told is refused, never passed over.
        {"a lattice without a separator", line9(" lattice mC centring C"),
         "holds \"deg) lattice mC centring C\", which is none of the entries"},
        {"a lattice glued to its type", line9(",latticemC,centring C"), "holds \"latticemC\", which is none of the entries"},
        {"a lattice with a colon", line9("; Lattice: mC; Centring: C"), "holds \"Lattice: mC\", which is none of the entries"},
        {"the other spelling of centring", line9(", lattice mC, centering C"),
         "holds \"centering C\", which is none of the entries"},
        {"a centring in capitals without a lattice", line9("; CENTRING C"),
         "cell.cell names a centring, case or quality index without the lattice type"},
        {"a type of no lattice in capitals", line9(", LATTICE XP, CENTRING P"),
         "names the lattice type \"XP\", which is none of cP to aP"},
        {"a byte-order mark before a later line", replaceLine(kVersion2Text, 2, "\xEF\xBB\xBF# reciprocal"),
         "line 2 of the cell file"},
        {"two numbers", replaceLine(kVersion2Text, 3, "10 0"), "line 3 of the cell file"},
        {"no number", replaceLine(kVersion2Text, 4, ""), "line 4 of the cell file"},
        {"not a number", replaceLine(kVersion2Text, 5, nan), "line 5 of the cell file"},
        {"infinity", replaceLine(kVersion2Text, 3, "inf 0 0"), "line 3 of the cell file"},
        {"beyond double", replaceLine(kVersion2Text, 3, "1e999 0 0"), "line 3 of the cell file"},
        {"decimal comma", replaceLine(kVersion2Text, 3, "10,5 0 0"), "line 3 of the cell file"},
        {"junk after the numbers", replaceLine(kVersion2Text, 3, "10 0 0 x"), "line 3 of the cell file"},
        {"number glued to junk", replaceLine(kVersion2Text, 3, "10 0 0x"), "line 3 of the cell file"},
        {"four numbers", replaceLine(kVersion2Text, 3, "10 0 0 1"), "line 3 of the cell file"},
        {"file ends after the vectors a and b", kVersion2Text.substr(0, kVersion2Text.find("0 0 40")),
         "line 5 of the cell file"},
        {"file ends before the direct section", kVersion2Text.substr(0, kVersion2Text.find("# direct")),
         "line 9 of the cell file " },
        {"a zero vector", replaceLine(kVersion2Text, 4, "0 0 0"), "lines 3 to 5 of the cell file"},
        {"parallel vectors", replaceLine(kVersion2Text, 4, "20 0 0"), "lines 3 to 5 of the cell file"},
        {"vectors in one plane", replaceLine(kVersion2Text, 5, "10 20 0"), "span no cell"},
        {"a line of more than 1 MiB", replaceLine(kVersion2Text, 7, endless),
         "line 7 of the cell file", },
        {"version 3", replaceLine(kVersion2Text, 1, "#KRVCELLVERSION 3"), "Unkown cell file format"},
        {"35 bytes", kVersion1Bytes.substr(0, 35), "Unkown cell file format"},
        {"37 bytes", kVersion1Bytes + "x", "Unkown cell file format"},
        {"empty file", "", "Unkown cell file format"},
        {"version 1 with NaN", std::string("\x00\x00\xC0\x7F", 4) + kVersion1Bytes.substr(4), "not a finite number"},
        {"version 1 with infinity", kVersion1Bytes.substr(0, 32) + std::string("\x00\x00\x80\x7F", 4),
         "not a finite number"},
        {"version 1 with a zero vector", version1Of(a, zero, b), "holds vectors that span no cell"},
        {"version 1 with parallel vectors", version1Of(a, b, twiceA), "holds vectors that span no cell"},
        {"version 1 with vectors in one plane", version1Of(a, b, ab), "holds vectors that span no cell"},
    };
}

TEST(CellFile, RefusedFilesNameTheirFaultAndLeaveTheCellUnchanged)
{
    for (const CellFileRefusal& c : refusalCorpus()) {
        ScratchDir dir;
        const std::string name = dir.write("cell.cell", c.bytes);
        // The copy taken next is the reference for the base after the refused read. The pixel size
        // is compared separately against the sentinel's 3.5.
        UnitCell cell = sentinelCell();
        const UnitCell before = cell;
        LogRecorder log;
        EXPECT_FALSE(CellFileImportExport::loadCellFile(name, &cell, 1.0)) << c.what;
        EXPECT_TRUE(cell.equal(const_cast<UnitCell*>(&before))) << c.what;
        EXPECT_EQ(cell.getPixelsize(), 3.5) << c.what;
        EXPECT_TRUE(log.contains(c.message, KRV::Error)) << c.what;
        // Exactly one error: the fault is reported once, not again by each level that passes the
        // failure on.
        EXPECT_EQ(log.count(KRV::Error), 1) << c.what;

        double a[3] = {-1, -1, -1}, b[3] = {-1, -1, -1}, cc[3] = {-1, -1, -1};
        EXPECT_FALSE(CellFileImportExport::loadCellFile(name, a, b, cc, 1.0)) << c.what;
        EXPECT_TRUE(a[0] == -1 && b[1] == -1 && cc[2] == -1) << c.what;
    }
}

// Numbers are read whole wherever they stand on a line: none is cut at a column.
TEST(CellFile, LongVectorLinesAreReadWhole)
{
    // The number has twelve characters. Starting at column 250 it runs across column 256, so a
    // reader with a 256-byte line buffer would see "10.000" and return 10. Column 4000 lies far
    // beyond such a buffer.
    for (std::size_t column : {std::size_t(250), std::size_t(253), std::size_t(255), std::size_t(4000)}) {
        ScratchDir dir;
        const std::string line = std::string(column, ' ') + "10.000000001 0 0";
        const std::string name = dir.write("cell.cell", replaceLine(kVersion2Text, 3, line));
        double a[3] = {}, b[3] = {}, c[3] = {};
        ASSERT_TRUE(CellFileImportExport::loadCellFile(name, a, b, c, 1.0)) << column;
        // Compares exactly, since the digit that a cut would lose changes the value by just 1e-9.
        EXPECT_EQ(a[0], 10.000000001) << column;
    }
}

TEST(CellFile, ReaderAllocatesNoMoreThanTheFileJustifies)
{
    std::vector<BoundedAllocation::File> files;
    for (const CellFileRefusal& c : refusalCorpus())
        files.push_back({c.what, c.bytes});
    // The refused files are the interesting input, as a reader may reserve memory before it
    // notices the fault. The result of the read is ignored here because the refusals themselves
    // are tested above.
    BoundedAllocation::expectEveryReadWithinFourTimesTheFile(files, [](std::size_t, const std::string& name) {
        UnitCell cell;
        CellFileImportExport::loadCellFile(name, &cell, 1.0);
    });
}

TEST(CellFile, Version1ReaderRefusesOtherLengthsDirectly)
{
    ScratchDir dir;
    for (const std::string& bytes : {kVersion1Bytes.substr(0, 35), kVersion1Bytes + "x"}) {
        const std::string name = dir.write("cell.cellV1", bytes);
        LogRecorder log;
        double a[3] = {-1, -1, -1}, b[3], c[3];
        // Calling the version-1 reader directly skips detection of the version, so its own length
        // check has to answer. Through loadCellFile the same bytes are refused as an unknown
        // format.
        EXPECT_FALSE(CellFileImportExport::loadCellFile_version_1(name, a, b, c));
        EXPECT_TRUE(log.contains("ERROR: wrong file length!!!", KRV::Error));
        EXPECT_EQ(a[0], -1);
    }
    LogRecorder log;
    UnitCell cell;
    // A missing file must be reported as an error of opening, not as one of format.
    EXPECT_FALSE(CellFileImportExport::loadCellFile(dir.file("missing.cell"), &cell, 1.0));
    EXPECT_TRUE(log.contains("Error while opening file", KRV::Error));
}

TEST(CellFile, WritersReportFailures)
{
    ScratchDir dir;
    UnitCell cell = reciprocalCell();
    // The directory "missing" is never created, so opening the file for writing fails with the
    // system's "No such file or directory".
    const std::string unopenable = dir.file("missing/cell.cell");
    {
        LogRecorder log;
        EXPECT_FALSE(CellFileImportExport::writeCellFile_version_1(unopenable, &cell));
        EXPECT_FALSE(CellFileImportExport::writeCellFile_version_2(unopenable, &cell));
        EXPECT_TRUE(log.contains("ERROR: Error while opening file to write " + unopenable + ": No such file or directory",
                                 KRV::Error));
        // Two calls give two errors, one from each writer.
        EXPECT_EQ(log.count(KRV::Error), 2);
    }
    // On Linux this device can be opened but refuses the data with "No space left on device",
    // which tests a failure after a successful open. Systems without the device skip the block.
    if (std::filesystem::exists("/dev/full")) {
        LogRecorder log;
        EXPECT_FALSE(CellFileImportExport::writeCellFile_version_1("/dev/full", &cell));
        EXPECT_FALSE(CellFileImportExport::writeCellFile_version_2("/dev/full", &cell));
        EXPECT_TRUE(log.contains("ERROR: Error while writing file /dev/full: No space left on device", KRV::Error));
        // A writer that tidies up after a failure must not delete the device it was told to write
        // to.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
    // A value that single precision cannot hold would give a file no reader takes back.
    const std::string name = dir.write("keep.cellV1", kVersion1Bytes);
    // 1e39 is above the largest float, about 3.4e38, and would become infinity in the file. The
    // existing file must keep its bytes, so the refusal has to come before the file is replaced.
    double a[3] = {1e39, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
    LogRecorder log;
    EXPECT_FALSE(CellFileImportExport::writeCellFile_version_1(name, a, b, c));
    EXPECT_EQ(ScratchDir::read(name), kVersion1Bytes);
    // Version 2 stores text and has no such limit, so NaN is used to make its vectors unwritable.
    // A finite 1e39 would not be refused for its size in single precision.
    a[0] = std::numeric_limits<double>::quiet_NaN();
    UnitCell bad(a, b, c, 1.0, false, true, LATTICE::aP);
    EXPECT_FALSE(CellFileImportExport::writeCellFile_version_2(name, &bad));
    EXPECT_EQ(ScratchDir::read(name), kVersion1Bytes);

    // Cells without volume: a flat real cell (its reciprocal is a zero base) and a zero-volume
    // reciprocal cell are refused and the file is left as it was.
    const double x[3] = {2, 0, 0}, y[3] = {0, 3, 0}, xy[3] = {2, 3, 0};
    for (bool realCell : {true, false}) {
        // The same flat base is tried as a real and as a reciprocal cell, because the writer
        // converts the first but can use the vectors of the second as they are.
        UnitCell flat(x, y, xy, 1e8, realCell, true, LATTICE::aP);
        LogRecorder flatLog;
        EXPECT_FALSE(CellFileImportExport::writeCellFile_version_2(name, &flat)) << realCell;
        EXPECT_TRUE(flatLog.contains("ERROR: the cell has no volume; " + name + " not written", KRV::Error));
        EXPECT_EQ(ScratchDir::read(name), kVersion1Bytes);
    }
    // Version 1 refuses the same flat vectors, as its reader would refuse them.
    LogRecorder flatLog;
    // The casts are needed because this overload takes non-const arrays while the vectors are
    // declared const.
    EXPECT_FALSE(CellFileImportExport::writeCellFile_version_1(name, const_cast<double*>(x), const_cast<double*>(y),
                                                               const_cast<double*>(xy)));
    EXPECT_TRUE(flatLog.contains("ERROR: the cell vectors of " + name +
                                     " are not written: they span no cell (zero, parallel or not finite vectors)",
                                 KRV::Error));
    EXPECT_EQ(ScratchDir::read(name), kVersion1Bytes);
}

TEST(CellFile, FullDiskLeavesThePreviousFile)
{
    UnitCell cell = reciprocalCell();
    // The two versions get separate directories, so whatever one writer leaves behind cannot
    // affect the check of the other.
    ScratchDir v1, v2;
    // The helper receives the write as a callable and the name of the file it targets. Both have
    // to refer to the same file in the same directory, or the check would compare a file that was
    // never written to.
    FullDisk::expectPreviousFileKept("a version-1 cell file", v1, "cell.cellV1", [&] {
        return CellFileImportExport::writeCellFile_version_1(v1.file("cell.cellV1"), &cell);
    });
    FullDisk::expectPreviousFileKept("a version-2 cell file", v2, "cell.cell", [&] {
        return CellFileImportExport::writeCellFile_version_2(v2.file("cell.cell"), &cell);
    });
}

}  // namespace
