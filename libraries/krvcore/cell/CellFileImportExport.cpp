#include "krvcore/cell/CellFileImportExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "krvcore/cell/FlatCell.h"
#include "krvcore/cell/LatticeSymmetry.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/KRVVersion.h"
#include "krvcore/data/TextLineReader.h"
#include "krvcore/data/TextNumber.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/LittleEndian.h"
#include "tyxcore/io/TyxAtomicFile.h"

namespace {

const char kVersionTag[] = "#KRVCELLVERSION 2";
constexpr std::size_t kVersionTagLength = sizeof kVersionTag - 1;
constexpr std::streamoff kVersion1Size = 36;
// Direct cell lengths outside [kShortestDirect, kLongestDirect] Angstrom are written as zeros.
constexpr double kShortestDirect = 0.001;
constexpr double kLongestDirect = 10000.0;

void logMessage(const std::string& text, KRV::MessageType type)
{
    KRVLogger::getInstance()->log(text, type, KRV::Information);
}

std::string vectorsText(const double* a, const double* b, const double* c)
{
    std::string text;
    const double* vectors[3] = {a, b, c};
    const char* names[3] = {"a ", "b ", "c "};
    for (int v = 0; v < 3; ++v) {
        text += names[v] + numberToString(vectors[v][0]) + "  " + numberToString(vectors[v][1]) + "  " +
                numberToString(vectors[v][2]) + "\n";
    }
    return text;
}

bool allFinite(const double* a, const double* b, const double* c)
{
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(a[i]) || !std::isfinite(b[i]) || !std::isfinite(c[i]))
            return false;
    }
    return true;
}

// Three numbers read one after the other, a missing one as 0.0.
void readThree(const std::string& line, double* out)
{
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i)
        out[i] = TextNumber::readNumber(line, pos);
}

// Closes the save and puts the file in place; a save that fails leaves a previous file as it was.
bool finishWriting(TyxAtomicFile& file, const std::string& fileName)
{
    if (file.commit())
        return true;
    logMessage("ERROR: Error while writing file " + fileName + ": " + file.failureReason() + "\n", KRV::Error);
    return false;
}

// A cell file holds the vectors of a lattice: the writers refuse to store vectors that do not span
// one, and the readers refuse to take them.
bool refuseFlatCell(const double* a, const double* b, const double* c, const std::string& what)
{
    if (spansACell(a, b, c))
        return false;
    logMessage("ERROR: " + what + " span no cell (zero, parallel or not finite vectors)\n", KRV::Error);
    return true;
}

std::streamoff fileLength(std::ifstream& in)
{
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    return length;
}

// The shortest text that reads back as the same double, in any locale: a vector read from the file
// is the vector saved, bit for bit.
std::string exactText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Line 9 names the crystal's lattice after its fixed text, where every reader of the format sees a
// comment: its Bravais type, the centring of the cell stored (P for a primitive cell of any lattice),
// and the reduced-cell case and quality index of the fit when there are any.
const char kDirectHeading[] = "# direct space cell (A, deg)";
enum Entry { LatticeEntry, CentringEntry, CaseEntry, QualityEntry, EntryCount };
// The keys as the writer puts them, after ", "; a reader takes them in any letter case, after a
// comma or a semicolon, with or without blanks: a hand-edited line names the same lattice.
const char* const kEntryKeys[EntryCount] = {"lattice", "centring", "case", "quality index"};
const char* const kEntryNouns[EntryCount] = {"lattice type", "centring", "reduced-cell case", "quality index"};

// The centring letter of the conventional cell of a real lattice type.
char centringOf(LATTICE::BravaisTypes type)
{
    switch (type) {
    case LATTICE::cI:
    case LATTICE::tI:
    case LATTICE::oI: return 'I';
    case LATTICE::cF:
    case LATTICE::oF: return 'F';
    case LATTICE::oC:
    case LATTICE::mC: return 'C';
    case LATTICE::hR: return 'R';
    default: return 'P';
    }
}

bool isBravaisType(int value)
{
    return value >= LATTICE::cP && value <= LATTICE::aP;
}

// The lattice of a reciprocal cell as line 9 names it; empty when the cell has no Bravais type.
std::string latticeText(const UnitCell& reciprocal)
{
    const LATTICE::BravaisTypes type = reciprocal.realLatticeType();
    if (!isBravaisType(type))
        return std::string();
    const auto entry = [](Entry key) { return std::string(", ") + kEntryKeys[key] + ' '; };
    std::string text = entry(LatticeEntry) + LatticeSymmetry::toStr(type) + entry(CentringEntry) +
                       (reciprocal.isPrimitiv() ? 'P' : centringOf(type));
    if (reciprocal.getCellCase() >= 1 && reciprocal.getCellCase() <= 44)
        text += entry(CaseEntry) + std::to_string(reciprocal.getCellCase());
    if (reciprocal.getQualityIndex() >= 0.0)
        text += entry(QualityEntry) + exactText(reciprocal.getQualityIndex());
    return text;
}

// What line 9 says of the lattice.
struct Lattice {
    bool named = false;
    LATTICE::BravaisTypes realType = LATTICE::aP;
    bool primitive = true;
    int cellCase = 0;
    double quality = -1.0;
};

std::string lowerCase(std::string text)
{
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return text;
}

// Line 9 after its '#', cut at every comma and semicolon, each piece without the blanks around it.
std::vector<std::string> piecesOf(const std::string& line)
{
    std::vector<std::string> pieces;
    std::size_t from = 1;
    for (;;) {
        const std::size_t at = line.find_first_of(",;", from);
        pieces.push_back(TextNumber::trimmed(line.substr(from, at == std::string::npos ? std::string::npos : at - from)));
        if (at == std::string::npos)
            return pieces;
        from = at + 1;
    }
}

// The entry a piece begins with: its key as a whole word in any letter case, ended by a blank or
// the piece's end (a lattice with its type lost is still the lattice's entry); -1 for none.
int entryOf(const std::string& piece)
{
    const std::string lower = lowerCase(piece);
    for (int key = 0; key < EntryCount; ++key) {
        const std::size_t length = std::char_traits<char>::length(kEntryKeys[key]);
        if (lower.compare(0, length, kEntryKeys[key]) == 0 &&
            (lower.size() == length || TextNumber::isBlank(lower[length])))
            return key;
    }
    return -1;
}

// Text that speaks of a lattice or a centring, in any letter case and either spelling.
bool speaksOfTheLattice(const std::string& piece)
{
    const std::string lower = lowerCase(piece);
    for (const char* word : {"lattice", "centring", "centering"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

// Line 9's entries: the fixed text, then from the first key on a list of the four entries, each
// at most once. Nothing that speaks of the lattice is passed over: of two entries, a reader would
// take one and drop the other unseen; an entry it cannot tell from the fixed text would leave a
// centred cell read as a primitive one; and a decimal comma would cut a number short (0,5 read as 0).
bool readEntries(const std::string& line, std::string (&values)[EntryCount], bool (&named)[EntryCount],
                 std::string& refusal)
{
    const std::vector<std::string> pieces = piecesOf(line);
    std::size_t first = 0;
    while (first < pieces.size() && entryOf(pieces[first]) < 0)
        ++first;
    const auto none = [&refusal](const std::string& piece) {
        refusal = "holds \"" + piece + "\", which is none of the entries lattice, centring, case and quality index";
        return false;
    };
    for (std::size_t i = 0; i < first; ++i)
        if (speaksOfTheLattice(pieces[i]))
            return none(pieces[i]);
    int previous = -1;
    for (std::size_t i = first; i < pieces.size(); ++i) {
        const int key = entryOf(pieces[i]);
        if (key < 0) {
            if (previous >= CaseEntry && !pieces[i].empty() && pieces[i][0] >= '0' && pieces[i][0] <= '9') {
                refusal = std::string("names the ") + kEntryNouns[previous] + " \"" + values[previous] + "," +
                          pieces[i] + "\": a number is written with a decimal point";
                return false;
            }
            return none(pieces[i]);
        }
        if (named[key]) {
            refusal = std::string("names the ") + kEntryNouns[key] + " twice";
            return false;
        }
        named[key] = true;
        values[key] = TextNumber::trimmed(pieces[i].substr(std::char_traits<char>::length(kEntryKeys[key])));
        previous = key;
    }
    return true;
}

// Line 9 without entries (a file written before the lattice was stored) names no lattice; a lattice
// that is named but cannot be taken (no type or an unknown one, a centring the type does not have,
// a reduced-cell case of another lattice) is refused with the reason. The type and the centring are
// read in any letter case: each of them is one of its kind however it is written.
bool readLattice(const std::string& line, Lattice& lattice, std::string& refusal)
{
    std::string values[EntryCount];
    bool named[EntryCount] = {false, false, false, false};
    if (!readEntries(line, values, named, refusal))
        return false;
    if (!named[LatticeEntry]) {
        // The centring says whether the vectors span a primitive cell: of a lattice that is not
        // named, it cannot be taken, nor the case or quality index of its fit.
        if (named[CentringEntry] || named[CaseEntry] || named[QualityEntry]) {
            refusal = "names a centring, case or quality index without the lattice type";
            return false;
        }
        return true;
    }
    const std::string& word = values[LatticeEntry];
    int type = 0;
    for (int t = LATTICE::cP; t <= LATTICE::aP; ++t)
        if (lowerCase(word) == lowerCase(LatticeSymmetry::toStr(LATTICE::BravaisTypes(t))))
            type = t;
    if (!isBravaisType(type)) {
        refusal = word.empty() ? std::string("names the lattice without its type (cP to aP)")
                               : "names the lattice type \"" + word + "\", which is none of cP to aP";
        return false;
    }
    const std::string typeName = LatticeSymmetry::toStr(LATTICE::BravaisTypes(type));
    // A primitive cell of any lattice is stored with P, its conventional cell with the lattice's own letter.
    const char ownCentring = centringOf(LATTICE::BravaisTypes(type));
    const std::string allowed = ownCentring == 'P' ? std::string("P") : std::string("P or ") + ownCentring;
    const std::string& centring = values[CentringEntry];
    if (!named[CentringEntry] || centring.empty()) {
        refusal = "names the lattice type " + typeName + " without its centring (" + allowed + ")";
        return false;
    }
    const char letter = centring.size() == 1 && centring[0] >= 'a' && centring[0] <= 'z'
                            ? char(centring[0] - 'a' + 'A')
                            : centring[0];
    if (centring.size() != 1 || (letter != 'P' && letter != ownCentring)) {
        refusal = "names the lattice type " + typeName + " with the centring \"" + centring + "\", where it has " +
                  allowed;
        return false;
    }
    Lattice read;
    read.named = true;
    read.realType = LATTICE::BravaisTypes(type);
    read.primitive = letter == 'P';
    if (named[CaseEntry]) {
        const std::string& number = values[CaseEntry];
        int cellCase = 0;
        const auto result = std::from_chars(number.data(), number.data() + number.size(), cellCase);
        if (result.ec != std::errc() || result.ptr != number.data() + number.size() || cellCase < 1 || cellCase > 44) {
            refusal = "names the reduced-cell case \"" + number + "\", which is none of 1 to 44";
            return false;
        }
        // Case 43 is the monoclinic I-centred cell, a setting of the mC lattice.
        const LATTICE::BravaisTypes ofCase = LatticeSymmetry().getBravaisType(cellCase);
        const LATTICE::BravaisTypes caseLattice = isBravaisType(ofCase) ? ofCase : LATTICE::mC;
        if (caseLattice != read.realType) {
            refusal = "names the reduced-cell case " + number + ", a case of the lattice type " +
                      LatticeSymmetry::toStr(caseLattice) + ", with the lattice type " + typeName;
            return false;
        }
        read.cellCase = cellCase;
    }
    if (named[QualityEntry]) {
        const std::string& number = values[QualityEntry];
        double quality = 0.0;
        if (!TextNumber::readFields(number, &quality, 1, true) || quality < 0.0) {
            refusal = "names the quality index \"" + number + "\", which is no number of 0 or more";
            return false;
        }
        read.quality = quality;
    }
    lattice = read;
    return true;
}

}  // namespace

bool CellFileImportExport::loadCellFile(const std::string& fileName, UnitCell* cell, double pixelSize,
                                        bool* latticeNamed)
{
    if (latticeNamed)
        *latticeNamed = false;
    std::string first;
    {
        std::ifstream in(fileName, std::ios::in | std::ios::binary);
        if (!in) {
            logMessage("Error while opening file " + fileName, KRV::Error);
            return false;
        }
        first = TextLineReader::firstLineStart(in, kVersionTagLength);
    }
    // Only the version line is text worth a line of the log: the first bytes of a binary
    // version-1 file would show there as noise.
    if (first == kVersionTag) {
        logMessage(first, KRV::Normal);
        logMessage("cell file has format version 2", KRV::Debug);
        return loadCellFile_version_2(fileName, cell, pixelSize, latticeNamed);
    }

    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) {
        logMessage("Error while opening file " + fileName, KRV::Error);
        return false;
    }
    const std::streamoff length = fileLength(in);
    in.close();
    if (length == kVersion1Size) {
        logMessage("cell file has format version 1", KRV::Debug);
        return loadCellFile_version_1(fileName, cell);
    }
    logMessage("Unkown cell file format: " + fileName + " begins with no \"" + kVersionTag +
                   "\" line and is not a version-1 file of 36 bytes",
               KRV::Error);
    return false;
}

bool CellFileImportExport::loadCellFile(const std::string& fileName, double* a, double* b, double* c,
                                        double pixelSize)
{
    UnitCell cell;
    if (!loadCellFile(fileName, &cell, pixelSize))
        return false;
    cell.getBase(a, b, c);
    return true;
}

bool CellFileImportExport::loadCellFile_version_1(const std::string& fileName, double* a, double* b, double* c)
{
    logMessage("cell file to load: " + fileName + "\n", KRV::Normal);
    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) {
        logMessage("Error while opening file " + fileName, KRV::Error);
        return false;
    }
    const std::streamoff length = fileLength(in);
    logMessage(" file length: " + numberToString(static_cast<long long>(length)) + "\n", KRV::Debug);
    if (length != kVersion1Size) {
        logMessage("ERROR: wrong file length!!! " + fileName + " has " + numberToString(static_cast<long long>(length)) +
                       " bytes, a version-1 cell file 36",
                   KRV::Error);
        return false;
    }
    unsigned char bytes[kVersion1Size];
    if (!in.read(reinterpret_cast<char*>(bytes), kVersion1Size)) {
        logMessage("ERROR: Error while reading file " + fileName + "\n", KRV::Error);
        return false;
    }
    double read[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int v = 0; v < 3; ++v)
            read[v][i] = LittleEndian::readFloat32(bytes + 4 * (3 * i + v));
    }
    if (!allFinite(read[0], read[1], read[2])) {
        logMessage("ERROR: the cell file " + fileName + " holds a value that is not a finite number\n",
                   KRV::Error);
        return false;
    }
    if (refuseFlatCell(read[0], read[1], read[2], "the cell file " + fileName + " holds vectors that"))
        return false;
    for (int i = 0; i < 3; ++i) {
        a[i] = read[0][i];
        b[i] = read[1][i];
        c[i] = read[2][i];
    }
    logMessage("eingelesene Cell-Vektoren: \n" + vectorsText(a, b, c), KRV::Normal);
    return true;
}

bool CellFileImportExport::loadCellFile_version_1(const std::string& fileName, UnitCell* cell)
{
    double a[3], b[3], c[3];
    if (!loadCellFile_version_1(fileName, a, b, c))
        return false;
    cell->setNewBase(a, b, c, false, true);
    return true;
}

bool CellFileImportExport::loadCellFile_version_2(const std::string& fileName, UnitCell* cell, double pixelSize,
                                                  bool* latticeNamed)
{
    if (latticeNamed)
        *latticeNamed = false;
    logMessage("cell file to load: " + fileName + "\n", KRV::Normal);
    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) {
        logMessage("Error while opening file " + fileName, KRV::Error);
        return false;
    }
    // Lines are checked in file order, so the first faulty line decides the refusal.
    double vectors[3][3];
    double lengths[3], angles[3], realLengths[3], realAngles[3];
    double* information[11] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               lengths, angles, nullptr, realLengths, realAngles};
    const auto refuse = [&fileName](int number, const std::string& why) {
        logMessage("ERROR: line " + std::to_string(number) + " of the cell file " + fileName + " " + why + "\n",
                   KRV::Error);
        return false;
    };
    TextLineReader lines(in);
    std::string line;
    Lattice lattice;
    for (int number = 1; number <= 11; ++number) {
        const TextLineReader::Status status = lines.next(line);
        if (status == TextLineReader::End)
            return refuse(number, "is missing: a cell file has 11 lines");
        if (status == TextLineReader::TooLong)
            return refuse(number, "is longer than " + std::to_string(TextLineReader::kMaxLineBytes) + " bytes");
        lines.dropByteOrderMark(line);
        if (number == 1 || number == 2 || number == 6 || number == 9) {
            if (line.empty() || line[0] != '#')
                return refuse(number, "does not begin with '#'");
            std::string refusal;
            if (number == 9 && !readLattice(line, lattice, refusal))
                return refuse(number, refusal);
        } else if (number >= 3 && number <= 5) {
            if (!TextNumber::readFields(line, vectors[number - 3], 3, true))
                return refuse(number, "does not hold three numbers");
        } else {
            readThree(line, information[number - 1]);
        }
    }
    if (refuseFlatCell(vectors[0], vectors[1], vectors[2], "lines 3 to 5 of the cell file " + fileName + " hold vectors that"))
        return false;

    cell->setNewBase(vectors[0], vectors[1], vectors[2], false, lattice.primitive);
    cell->setPixelsize(pixelSize);
    if (lattice.named) {
        // A reciprocal cell carries the type of the lattice it spans itself.
        cell->setBravaisType(UnitCell::reciprocalLatticeType(lattice.realType));
        cell->setCellCase(lattice.cellCase);
        cell->setQualityIndex(lattice.quality);
    }
    if (latticeNamed)
        *latticeNamed = lattice.named;

    const auto three = [](const char* n1, const char* n2, const char* n3, const double* v) {
        return std::string(n1) + numberToString(v[0]) + n2 + numberToString(v[1]) + n3 + numberToString(v[2]) +
               "\n";
    };
    logMessage("eingelesene Cell-Daten: \n" + vectorsText(vectors[0], vectors[1], vectors[2]) +
                   three("|a| = ", ", |b| = ", ", |c| = ", lengths) +
                   three("alpha = ", ", beta = ", ", gamma = ", angles) +
                   three("|a_real| = ", ", |b_real| = ", ", |c_real| = ", realLengths) +
                   three("alpha_real = ", ", beta_real = ", ", gamma_real = ", realAngles),
               KRV::Normal);
    return true;
}

bool CellFileImportExport::writeCellFile_version_1(const std::string& fileName, double* a, double* b, double* c)
{
    logMessage("cell file to save: " + fileName + "\n", KRV::Normal);
    unsigned char bytes[kVersion1Size];
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
        const double* vectors[3] = {a, b, c};
        for (int v = 0; v < 3; ++v) {
            const float value = static_cast<float>(vectors[v][i]);
            finite = finite && std::isfinite(value);
            LittleEndian::writeFloat32(bytes + 4 * (3 * i + v), value);
        }
    }
    // A value a float cannot hold, or vectors without volume, would make a file that no reader takes back.
    if (!finite) {
        logMessage("ERROR: a cell vector is not finite in single precision; " + fileName + " not written\n",
                   KRV::Error);
        return false;
    }
    if (refuseFlatCell(a, b, c, "the cell vectors of " + fileName + " are not written: they"))
        return false;
    TyxAtomicFile file(fileName);
    if (!file.isOpen()) {
        logMessage("ERROR: Error while opening file to write " + fileName + ": " + file.failureReason() + "\n", KRV::Error);
        return false;
    }
    logMessage("zu speicherende Cell-Vektoren: \n" + vectorsText(a, b, c), KRV::Normal);
    file.stream().write(reinterpret_cast<const char*>(bytes), kVersion1Size);
    return finishWriting(file, fileName);
}

bool CellFileImportExport::writeCellFile_version_1(const std::string& fileName, UnitCell* cell)
{
    double a[3], b[3], c[3];
    cell->getBase(a, b, c);
    return writeCellFile_version_1(fileName, a, b, c);
}

bool CellFileImportExport::writeCellFile_version_2(const std::string& fileName, UnitCell* cell)
{
    logMessage("cell file to save: " + fileName + "\n", KRV::Normal);
    std::unique_ptr<UnitCell> reciprocal(cell->isRealCell() ? cell->getReciprocalCell() : new UnitCell(cell));
    double a[3], b[3], c[3];
    reciprocal->getBase(a, b, c);
    if (!allFinite(a, b, c)) {
        logMessage("ERROR: a cell vector is not a finite number; " + fileName + " not written\n", KRV::Error);
        return false;
    }
    // A real cell without volume comes back from getReciprocalCell as a zero base, and a flat
    // reciprocal cell has no direct cell: neither describes a lattice worth a file.
    if (!spansACell(a, b, c)) {
        logMessage("ERROR: the cell has no volume; " + fileName + " not written\n", KRV::Error);
        return false;
    }
    TyxAtomicFile file(fileName);
    if (!file.isOpen()) {
        logMessage("ERROR: Error while opening file to write " + fileName + ": " + file.failureReason() + "\n", KRV::Error);
        return false;
    }
    std::ofstream& out = file.stream();
    logMessage("zu speicherende Cell-Vektoren: \n" + vectorsText(a, b, c), KRV::Normal);

    out << "#KRVCELLVERSION 2 (written by KRV3D " << KRV::kLibraryVersion << ")\n";
    out << "# reciprocal space cell vectors (pixels)\n";
    for (const double* v : {a, b, c})
        out << exactText(v[0]) << ' ' << exactText(v[1]) << ' ' << exactText(v[2]) << '\n';
    out << "# reciprocal space cell (pixels, deg)\n";
    out << numberToString(reciprocal->getLengthOfA()) << ' ' << numberToString(reciprocal->getLengthOfB()) << ' '
        << numberToString(reciprocal->getLengthOfC()) << '\n';
    out << numberToString(reciprocal->getAlpha()) << ' ' << numberToString(reciprocal->getBeta()) << ' '
        << numberToString(reciprocal->getGamma()) << " \n";

    const std::unique_ptr<UnitCell> direct(reciprocal->getReciprocalCell());
    out << kDirectHeading << latticeText(*reciprocal) << '\n';
    const double lengths[3] = {direct->getLengthOfA(), direct->getLengthOfB(), direct->getLengthOfC()};
    bool inRange = true;
    for (double length : lengths)
        inRange = inRange && length >= kShortestDirect && length <= kLongestDirect;
    if (inRange) {
        out << numberToString(lengths[0]) << ' ' << numberToString(lengths[1]) << ' ' << numberToString(lengths[2])
            << '\n';
        out << numberToString(direct->getAlpha()) << ' ' << numberToString(direct->getBeta()) << ' '
            << numberToString(direct->getGamma()) << " \n";
    } else {
        out << numberToString(0) << ' ' << numberToString(0) << ' ' << numberToString(0) << '\n';
        out << numberToString(0) << ' ' << numberToString(0) << ' ' << numberToString(0) << " \n";
    }
    return finishWriting(file, fileName);
}
