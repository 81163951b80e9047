/*
 * Holds the loaded MRC datasets in a list of places, together with what is derived from each:
 * parameters, two cells, reflections, difference vectors, clusters and noise points. A handle is
 * an index into that list; a release empties its place but does not remove it, so the other
 * handles stay valid and no handle is given out twice. AddVolume takes a dataset over and prepares
 * its parameters and cells, and the setters attach later results. The getters lend out pointers
 * that the place still owns, and answer an unusable handle with null, zero or an empty value.
 */
#include "shell/MRCDataHandler.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <iostream>
#include <locale>
#include <sstream>

#include "krvcore/cell/UnitConverter.h"
#include "krvcore/data/BasicMath.h"

// Null while no handler exists: getInstance sets it and the destructor clears it.
MRCDataHandler* MRCDataHandler::instance = nullptr;
MRCDataHandlerDestroyer MRCDataHandler::destroyer;

namespace {
// A row's key matches when it lies strictly closer than this to the camera length (mm).
constexpr double kCameraLengthWindow = 2.0;
// Base vectors shorter than this give no cell.
constexpr double kShortestBaseVector = 0.0001;
// Base vectors whose box volume is below this fraction of the product of their lengths are
// taken as coplanar (relative test).
constexpr double kCoplanarFraction = 1e-6;

// The classic locale writes a decimal point and no digit grouping, whatever the global locale is,
// so logged numbers look alike on each system.
std::ostringstream classicStream()
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// True for finite vectors that span a volume. The bound scales with the vectors: three of length
// 100 need a volume above 1e-6 * 1e6 = 1. The strict comparison also refuses a zero vector, for
// which both sides are 0.
bool usableBase(const double* a, const double* b, const double* c)
{
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(a[i]) || !std::isfinite(b[i]) || !std::isfinite(c[i]))
            return false;
    }
    const double volume = std::fabs(BasicMath::Determinant(a, b, c));
    const double lengths = BasicMath::Norm(a) * BasicMath::Norm(b) * BasicMath::Norm(c);
    return std::isfinite(lengths) && volume > kCoplanarFraction * lengths;
}
}  // namespace

// Runs during static destruction and ends the handler, whose own destructor releases the volumes.
MRCDataHandlerDestroyer::~MRCDataHandlerDestroyer()
{
    delete m_handler;
    m_handler = nullptr;
}

// Creates the handler on the first call and registers it with the destroyer, so callers borrow the
// pointer and must not delete it.
MRCDataHandler* MRCDataHandler::getInstance()
{
    if (!instance) {
        instance = new MRCDataHandler();
        destroyer.SetSingleton(instance);
    }
    return instance;
}

// The current handle -1 stands for no current volume until AddVolume sets one.
MRCDataHandler::MRCDataHandler()
    : logger(KRVLogger::getInstance()), fineCalibrationRows(0), currentHandle(-1), tmpFolderUnset(true)
{
    logger->log(">> constructor MRCDataHandler", KRV::Debug, KRV::ObjectControl);
    logger->log("<< constructor MRCDataHandler", KRV::Debug, KRV::ObjectControl);
}

MRCDataHandler::~MRCDataHandler()
{
    std::cout << ">> destructor MRCDataHandler" << std::endl;
    for (unsigned int handle = 0; handle < places.size(); ++handle)
        releaseVolume(handle);
    places.clear();
    fineCalibration.clear();
    fineCalibrationRows = 0;
    instance = nullptr;
    std::cout << "<< destructor MRCDataHandler" << std::endl;
}

// Takes ownership of data and returns its handle; the new volume becomes the current one and
// counts as unsaved. On -1 nothing was taken over: data was null, or a place already owns it.
int MRCDataHandler::AddVolume(TyxMRCData* data, QString fileName)
{
    logger->log(">> MRCDataHandler::AddVolume()", KRV::Debug, KRV::MethodControl);
    if (!data) {
        logger->log("MRCDataHandler::addVolume() ERROR: Pointer to Volume is NULL!", KRV::Error, KRV::Information);
        return -1;
    }
    // A second place for the same object would free it twice at release.
    for (const Place& held : places) {
        if (held.data.get() == data) {
            logger->log("MRCDataHandler::addVolume() ERROR: Volume is already registered!", KRV::Error,
                        KRV::Information);
            return -1;
        }
    }
    logger->log("   push_back volume ...", KRV::Debug, KRV::Information);
    places.emplace_back();
    Place& place = places.back();
    place.data.reset(data);
    logger->log("   push_back fileName ...", KRV::Debug, KRV::Information);
    place.fileName = fileName;
    place.unsaved = true;
    // The new place is the last one: with two places held before, the handle is 2.
    const int handle = getNumberOfPlaces() - 1;
    logger->log("MRCDataHandler: MRC dataset with handle " + std::to_string(handle) + " successfully added.",
                KRV::Debug, KRV::Information);
    currentHandle = handle;

    const float oldPixelSize = getPixelSize(handle);
    const mrcH& header = data->header;
    // Scaled by 1000 to the unit of the calibration keys, so 1.5 in the header is looked up as
    // 1500.
    const double cameraLength = header.magnification[0] * 1000.0;
    place.parameter = std::make_unique<Parameter>();
    Parameter* parameter = place.parameter.get();
    // Only a tilt series is looked up in the calibration table. Without a matching row m and b are
    // 0, and recalculatePixelSize then returns 0.
    if (header.type == mrcH::TILT_SERIES) {
        double m = 0.0, b = 0.0;
        getFineCalibrationParameters(cameraLength, &m, &b);
        parameter->setM(m);
        parameter->setB(b);
    }

    // The parameter must be in place by now, as recalculatePixelSize reads it. The new pixel size
    // is only reported: the header keeps its value, which the cells below use. Lines that the
    // calculation logs itself come ahead of this report.
    std::ostringstream report = classicStream();
    report << "Alte Pixelsize: " << oldPixelSize << "\n"
           << "Kameralaenge: " << cameraLength << "\n"
           << "Difference Lens Value: " << header.diffLens[0] << "\n"
           << "Geradenparameter: m = " << parameter->getM() << ", b = " << parameter->getB() << "\n"
           << "Neue Pixelsize: " << recalculatePixelSize(handle) << "\n";
    logger->log(report.str(), KRV::Debug, KRV::Information);

    initParameter(handle);

    double a[3], b[3], c[3];
    getCellVectors(handle, a, b, c);
    const double pixelSize = getPixelSize(handle);
    std::unique_ptr<UnitCell> cell;
    // The header's vectors are tried first. If they are not finite, nearly coplanar or too short,
    // cell stays null and the unit vectors take their place, so each added volume has its cells.
    if (usableBase(a, b, c)) {
        cell = std::make_unique<UnitCell>(a, b, c, pixelSize, false, true, LATTICE::aP);
        if (std::sqrt(cell->getA()) < kShortestBaseVector || std::sqrt(cell->getB()) < kShortestBaseVector ||
            std::sqrt(cell->getC()) < kShortestBaseVector)
            cell.reset();
    }
    if (!cell) {
        const double unitA[3] = {1, 0, 0}, unitB[3] = {0, 1, 0}, unitC[3] = {0, 0, 1};
        // The arrays themselves are overwritten because the second cell is built from them as
        // well.
        for (int i = 0; i < 3; ++i) {
            a[i] = unitA[i];
            b[i] = unitB[i];
            c[i] = unitC[i];
        }
        cell = std::make_unique<UnitCell>(a, b, c, pixelSize, false, true, LATTICE::aP);
    }
    place.cell0 = std::move(cell);
    // A separate object with the same start values, so that either cell can be changed without the
    // other.
    place.cell1 = std::make_unique<UnitCell>(a, b, c, pixelSize, false, true, LATTICE::aP);
    return handle;
}

// Assigning an empty Place destroys all that the old one owned, so pointers obtained from the
// getters for this handle are dead afterwards. The place itself stays: with handles 0, 1 and 2,
// releasing 1 leaves 2 valid. currentHandle is not changed, even when it names the released
// volume.
void MRCDataHandler::releaseVolume(unsigned int handle)
{
    std::cout << "Release volume with handle " << handle << " ..." << std::endl;
    if (isPlace(handle)) {
        places[handle] = Place();
        places[handle].fileName = "should not happen!!!";
    }
    std::cout << " done." << std::endl;
}

// The list holds raw pointers, so its elements go before the list itself. A unique_ptr does not
// call its deleter for null, hence no test here.
void MRCDataHandler::ClusterListDeleter::operator()(ClusterList* clusterList) const
{
    for (Cluster<Point<double>>* cluster : *clusterList)
        delete cluster;
    delete clusterList;
}

// One delete is made for each entry, so the list must own its points and contain none twice.
void MRCDataHandler::NoisePointListDeleter::operator()(NoisePointList* points) const
{
    for (ClusterPoint<double>* point : *points)
        delete point;
    delete points;
}

// An unknown handle is ignored and the previous choice stays.
void MRCDataHandler::setCurrentHandle(int handle)
{
    if (isPlace(handle))
        currentHandle = handle;
}

TyxMRCData* MRCDataHandler::getCurrentVolume() const
{
    return dataOf(currentHandle);
}

// Handle 2 with the file "scan.01.mrc" gives "2:scan.01", as completeBaseName cuts off the last
// suffix only.
QString MRCDataHandler::getVolumeName(int handle) const
{
    if (!isPlace(handle))
        return QString();
    return QString::number(handle) + ":" + QFileInfo(places[handle].fileName).completeBaseName();
}

TyxMRCData* MRCDataHandler::getVolumeByHandle(int handle) const
{
    return dataOf(handle);
}

QString MRCDataHandler::getFileName(int handle) const
{
    return isPlace(handle) ? places[handle].fileName : QString();
}

// Needs a place that still holds data, so the name of a released one cannot be changed.
void MRCDataHandler::setFileName(unsigned int handle, const QString& fileName)
{
    if (dataOf(int(handle)))
        places[handle].fileName = fileName;
}

namespace {
// One file under both names: the real path where the file exists (links, "..", a second folder
// name), else the cleaned absolute path that it would have.
QString filePathKey(const QString& fileName)
{
    const QFileInfo file(fileName);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical;
}
}  // namespace

// Returns the lowest handle whose file is the same, or -1 for none or an empty name. The handle in
// except is passed over; a negative value there excludes nothing.
int MRCDataHandler::handleOfFile(const QString& fileName, int except) const
{
    if (fileName.isEmpty())
        return -1;
    const QString key = filePathKey(fileName);
    // A released place still carries a placeholder name, so the test for data is what keeps it out
    // of the comparison.
    for (int handle = 0; handle < getNumberOfPlaces(); ++handle)
        if (handle != except && dataOf(handle) && !places[handle].fileName.isEmpty() &&
            filePathKey(places[handle].fileName) == key)
            return handle;
    return -1;
}

int MRCDataHandler::getType(unsigned int handle) const
{
    const TyxMRCData* data = dataOf(handle);
    return data ? static_cast<int>(data->header.type) : static_cast<int>(mrcH::UNKOWN);
}

std::string MRCDataHandler::getTypeAsString(unsigned int handle) const
{
    switch (getType(handle)) {
    case mrcH::TILT_SERIES:
        return "TILT_SERIES";
    case mrcH::MRCVOLUME:
        return "MRCVOLUME";
    default:
        return "UNKOWN";
    }
}

// A tilt series stores its pixel size directly, while a volume's is derived from its length and
// width. A result of 0 means that the size is unknown.
float MRCDataHandler::getPixelSize(int handle) const
{
    const TyxMRCData* data = dataOf(handle);
    if (!data)
        return 0.0f;
    if (data->header.type == mrcH::TILT_SERIES)
        return data->header.m_pixelsize;
    if (data->header.type == mrcH::MRCVOLUME)
        return static_cast<float>(getPixelSizeOfVolume(handle));
    return 0.0f;
}

double MRCDataHandler::getPixelSizeOfVolume(unsigned int handle) const
{
    const TyxMRCData* data = dataOf(handle);
    // A foreign header without a width has no voxel size.
    if (!data || data->header.nx <= 0)
        return 0.0;
    // A width of 256 with xlen 512 gives 2.0 per voxel.
    return static_cast<double>(data->header.xlen) / data->header.nx;
}

double MRCDataHandler::convertPixelToAngstrom(int handle, double value) const
{
    return UnitConverter::convertPixelToAngstrom(getPixelSize(handle), value);
}

double MRCDataHandler::convertAngstromToPixel(int handle, double value) const
{
    return UnitConverter::convertAngstromToPixel(getPixelSize(handle), value);
}

void MRCDataHandler::getDimensions(unsigned int handle, int* x, int* y, int* z) const
{
    const TyxMRCData* data = dataOf(handle);
    // Data with fewer than three dimensions reports 0 for all three sizes, not just for the absent
    // one.
    const bool known = data && data->GetDimCount() >= 3;
    *x = known ? static_cast<int>(data->GetDimSize(0)) : 0;
    *y = known ? static_cast<int>(data->GetDimSize(1)) : 0;
    *z = known ? static_cast<int>(data->GetDimSize(2)) : 0;
}

// The header keeps the vectors in one array of nine: a at 0 to 2, b at 3 to 5, c at 6 to 8.
// setCellVectors writes the same layout.
void MRCDataHandler::getCellVectors(unsigned int handle, double* a, double* b, double* c) const
{
    const TyxMRCData* data = dataOf(handle);
    for (int i = 0; i < 3; ++i) {
        a[i] = data ? data->header.cellBaseVectors[i] : 0.0;
        b[i] = data ? data->header.cellBaseVectors[3 + i] : 0.0;
        c[i] = data ? data->header.cellBaseVectors[6 + i] : 0.0;
    }
}

UnitCell* MRCDataHandler::getCell(int handle) const
{
    return getCell(handle, 0);
}

// Any number other than 0 selects the second cell. A released place has neither and gives null.
UnitCell* MRCDataHandler::getCell(int handle, int cellNumber) const
{
    if (!isPlace(handle))
        return nullptr;
    return cellNumber == 0 ? places[handle].cell0.get() : places[handle].cell1.get();
}

// The place keeps ownership. The pointer is good until other reflections are stored or the volume
// is released; the same holds for the three getters that follow, each for its own data.
ReflexVector* MRCDataHandler::getReflections(unsigned int handle) const
{
    return isPlace(handle) ? places[handle].reflections.get() : nullptr;
}

MRCDataHandler::DiffVectorGrid* MRCDataHandler::getDiffVectors(unsigned int handle) const
{
    return isPlace(handle) ? places[handle].diffVectors.get() : nullptr;
}

MRCDataHandler::ClusterList* MRCDataHandler::getClusters(unsigned int handle) const
{
    return isPlace(handle) ? places[handle].clusters.get() : nullptr;
}

MRCDataHandler::NoisePointList* MRCDataHandler::getNoisePoints(unsigned int handle) const
{
    return isPlace(handle) ? places[handle].noisePoints.get() : nullptr;
}

Parameter* MRCDataHandler::getParameter(unsigned int handle) const
{
    return isPlace(handle) ? places[handle].parameter.get() : nullptr;
}

bool MRCDataHandler::isUnsaved(unsigned int handle) const
{
    return isPlace(handle) && places[handle].unsaved;
}

std::vector<int> MRCDataHandler::getMarkedVolumes() const
{
    std::vector<int> handles;
    for (int handle = 0; handle < getNumberOfPlaces(); ++handle) {
        if (places[handle].marked)
            handles.push_back(handle);
    }
    return handles;
}

// Common path of the four setters below; slot names the member of Place that receives the value.
// The value is taken over in each case, even when the handle is refused, so the caller must not
// delete it. Passing null empties the slot.
template <class Owner>
void MRCDataHandler::store(Owner Place::*slot, unsigned int handle, typename Owner::pointer value)
{
    if (!dataOf(handle)) {
        // This temporary owner frees the value with the slot's own deleter on return, so a refused
        // handle leaks nothing.
        Owner refused(value);
        return;
    }
    // Storing what is already stored keeps it.
    Owner& stored = places[handle].*slot;
    // reset with the pointer it already holds would delete the object and keep its address.
    if (stored.get() != value)
        stored.reset(value);
}

void MRCDataHandler::setReflections(unsigned int handle, ReflexVector* reflexes)
{
    store(&Place::reflections, handle, reflexes);
}

void MRCDataHandler::setDiffVectors(unsigned int handle, DiffVectorGrid* grid)
{
    store(&Place::diffVectors, handle, grid);
}

void MRCDataHandler::setClusters(unsigned int handle, ClusterList* clusterList)
{
    store(&Place::clusters, handle, clusterList);
}

void MRCDataHandler::setNoisePoints(unsigned int handle, NoisePointList* points)
{
    store(&Place::noisePoints, handle, points);
}

// The stored cell object is kept and changed through setNewCell, so pointers from getCell stay
// valid. A wrong cell number is logged as an Error; a null cell or a handle without data is passed
// over silently.
void MRCDataHandler::setCellPRIVATE_DONT_USE(int handle, int cellNumber, UnitCell* cell)
{
    logger->log("MRCDataHandler::setCellPRIVATE_DONT_USE()", KRV::Debug, KRV::Information);
    if (cellNumber != 0 && cellNumber != 1) {
        logger->log("ERROR: MRCDataHandler::setCell(" + std::to_string(handle) + " , " + std::to_string(cellNumber) +
                        " , UnitCell * s) - cell number not valid",
                    KRV::Error, KRV::Information);
    } else if (cell && dataOf(handle)) {
        UnitCell* stored = getCell(handle, cellNumber);
        // AddVolume gives a place both cells, so stored is not null while the place holds data.
        if (stored != cell)
            stored->setNewCell(cell);
    }
    logger->log("MRCDataHandler::setCellPRIVATE_DONT_USE() END", KRV::Debug, KRV::Information);
}

// Changes the header only, with the values narrowed to float; the two UnitCell objects of the
// place are not touched.
void MRCDataHandler::setCellVectors(unsigned int handle, const double* a, const double* b, const double* c)
{
    TyxMRCData* data = dataOf(handle);
    if (!data)
        return;
    for (int i = 0; i < 3; ++i) {
        data->header.cellBaseVectors[i] = static_cast<float>(a[i]);
        data->header.cellBaseVectors[3 + i] = static_cast<float>(b[i]);
        data->header.cellBaseVectors[6 + i] = static_cast<float>(c[i]);
    }
}

void MRCDataHandler::setMarked(unsigned int handle, bool value)
{
    if (dataOf(handle))
        places[handle].marked = value;
}

void MRCDataHandler::setUnsaved(unsigned int handle, bool value)
{
    if (dataOf(handle))
        places[handle].unsaved = value;
}

// Sets both sources that getPixelSize may read, so the two stay in step: with nx 256 and a size of
// 2.0, xlen becomes 512, and 512 / 256 gives 2.0 back.
void MRCDataHandler::setPixelSize(int handle, double pixelSize)
{
    TyxMRCData* data = dataOf(handle);
    if (!data)
        return;
    data->header.m_pixelsize = static_cast<float>(pixelSize);
    data->header.xlen = static_cast<float>(data->header.nx * pixelSize);
}

// The caller owns the returned object and has to delete it; without a current place the result is
// null.
QFileInfo* MRCDataHandler::getCurrentFileInfo() const
{
    if (!isPlace(currentHandle))
        return nullptr;
    return new QFileInfo(places[currentHandle].fileName);
}

// The first call decides; later ones are ignored for the lifetime of the handler.
void MRCDataHandler::setTmpFolder(QString path)
{
    if (!tmpFolderUnset)
        return;
    tmpFolder = path;
    tmpFolderUnset = false;
}

// Copies the table into one flat array in which row r starts at index 3 * r, so the caller keeps
// its rows. Each row pointer must lead to at least three values: key, m and b. The old table goes
// first, so a null pointer or a count below 1 leaves none. Volumes added earlier keep the m and b
// they were given.
void MRCDataHandler::setFineCalibration(double** rows, int count)
{
    fineCalibration.clear();
    fineCalibrationRows = 0;
    if (count <= 0 || !rows)
        return;
    fineCalibration.reserve(static_cast<std::size_t>(count) * 3);
    for (int row = 0; row < count; ++row) {
        for (int i = 0; i < 3; ++i)
            fineCalibration.push_back(rows[row][i]);
    }
    fineCalibrationRows = count;
}

// The first row within the window wins, even if a later one is nearer: with keys 1000 and 1001.5,
// a key of 1001.4 takes the row of 1000, as 1.4 is below 2. Without a match both results are 0.
void MRCDataHandler::getFineCalibrationParameters(double key, double* m, double* b) const
{
    *m = 0.0;
    *b = 0.0;
    for (int row = 0; row < fineCalibrationRows; ++row) {
        const double* values = &fineCalibration[static_cast<std::size_t>(row) * 3];
        if (std::fabs(key - values[0]) < kCameraLengthWindow) {
            *m = values[1];
            *b = values[2];
            return;
        }
    }
}

// Computes the pixel size from the lens value and the calibration line as (d * m + b) * 1e7, then
// compares it with the header's value to account for binning. Returns 0 when there is no basis for
// it: not a tilt series, m or b equal to 0, or a lens value not above 1. The header is only read.
double MRCDataHandler::recalculatePixelSize(unsigned int handle) const
{
    const TyxMRCData* data = dataOf(handle);
    const Parameter* parameter = getParameter(handle);
    if (!data || data->header.type != mrcH::TILT_SERIES || !parameter)
        return 0.0;
    const double header = data->header.m_pixelsize;
    const double M = parameter->getM();
    const double B = parameter->getB();
    if (M == 0.0 || B == 0.0)
        return 0.0;
    const double d = data->header.diffLens[0];
    // Written as a negation so that NaN is refused too.
    if (!(d > 1.0))
        return 0.0;
    const double calibrated = (d * M + B) * 1e7;
    if (header == 0.0)
        return calibrated;
    // Keeps a zero out of the division by calibrated below.
    if (calibrated == 0.0)
        return 0.0;
    if (header > calibrated) {
        // The images were binned: the smallest power of two, at least 2, that reaches the ratio.
        const double quotient = header / calibrated;
        // The fraction is cut off before the search: 3.9 becomes 3 and gives power 4, 4.7 becomes
        // 4 and also gives 4, and 1.2 becomes 1 and gives the minimum of 2. The cap avoids
        // converting a quotient too large for long long, which would be undefined, and the
        // doubling from 2 still ends within range.
        const long long ratio = quotient < 1e18 ? static_cast<long long>(quotient) : 1000000000000000000LL;
        long long power = 2;
        while (power < ratio)
            power *= 2;
        const double result = calibrated * static_cast<double>(power);
        std::ostringstream text = classicStream();
        text << "-----\n"
             << "Old: " << header << "\n"
             << "New: " << calibrated << "\n"
             << "Bin: " << ratio << "\n"
             << "Potenz: " << power << "\n"
             << "Bin: " << power << "\n"
             << "New: " << result << "\n";
        logger->log(text.str(), KRV::Debug, KRV::Information);
        return result;
    }
    const double quotient = calibrated / header;
    long long r = quotient < 1e18 ? static_cast<long long>(quotient) : 1000000000000000000LL;
    // A negative header value can bring the quotient below 1, and r is a divisor below, so it must
    // not be 0.
    if (r < 1)
        r = 1;
    const double result = calibrated * static_cast<double>(1 / r);
    std::ostringstream text = classicStream();
    text << "New: " << result << "\n";
    logger->log(text.str(), KRV::Debug, KRV::Information);
    return result;
}

// Derives default parameters from the data's size and the header's maximum. A cube of side 256
// gives a minimum distance of 13 (from 12.8), a resolution limit of 222 (half of the root of
// 196608, about 221.7) and a maximum length of 26 (from 25.6). A maximum of 10000 gives the
// threshold 40; one of 1 or less falls back to 25.
void MRCDataHandler::initParameter(unsigned int handle)
{
    const TyxMRCData* data = dataOf(handle);
    Parameter* parameter = getParameter(handle);
    // Data with fewer than three dimensions gets no defaults, as the sizes below are read from all
    // three.
    if (!data || !parameter || data->GetDimCount() < 3)
        return;
    const unsigned int nx = data->GetDimSize(0);
    const unsigned int ny = data->GetDimSize(1);
    const unsigned int nz = data->GetDimSize(2);
    const double amax = data->header.amax;
    // x + 0.5 truncated; every value here is at least 0, and floor cannot overflow.
    auto rounded = [](double x) { return std::floor(x + 0.5); };
    // The sum of squares is formed in 32-bit unsigned arithmetic, as the stored defaults always were.
    const unsigned int squares = nx * nx + ny * ny + nz * nz;
    const double minDistToZeroBeam = rounded(0.05 * nx);
    const double limitOfResolution = rounded(0.5 * std::sqrt(static_cast<double>(squares)));
    const double maxLength = rounded(0.1 * nx);
    // A foreign header's infinite maximum says nothing either.
    const double threshold = std::isfinite(amax) && amax > 1.0 ? rounded(0.004 * amax) : 25.0;
    parameter->initDefaultValues(minDistToZeroBeam, limitOfResolution, 5, 100000, threshold, 2.0, maxLength, 3.0,
                                 20.0);
    parameter->setDefaultFindPeaksValues();
    parameter->setDefaultDetermineCellValues();
}
