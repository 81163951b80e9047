// The data set: a tilt series or volume of 16-bit voxels with its MRC header and value histogram.
#include "krvcore/data/TyxMRCData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

#include "krvcore/data/KRVLogger.h"

namespace {

// A text field of the header: its bytes up to the first zero, at most `size` of them (a full field
// has no terminator). Bytes are taken as they stand.
std::string fieldText(const char* field, std::size_t size)
{
    // Without a zero in the field, the search ends at field + size, so the copy never reads past
    // the field.
    const char* end = std::find(field, field + size, '\0');
    return std::string(field, end);
}

// The classic locale fixes the decimal point and leaves out digit grouping, so 1024 is printed as
// 1024 whatever global locale the program has set.
std::ostringstream classicStream()
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

// Exact sums of the voxel values and of their squares. With |v| <= 32768 and at most 2^32 - 1 voxels
// the sum stays below 2^47 and the sum of squares below 2^62, so the statistics do not depend on the
// order in which the voxels are taken.
struct ValueMoments {
    // A count of 0 also marks minimum and maximum as not yet set: their initial 0 is no voxel
    // value and must not enter a comparison.
    std::uint64_t count = 0;
    std::int64_t sum = 0;
    std::uint64_t sumOfSquares = 0;
    int minimum = 0;
    int maximum = 0;
};

// Both setHeaderStatistics overloads end here, so equal moments give equal fields whichever way
// they were gathered. Only the four density fields are written.
void storeMoments(mrcH& header, const ValueMoments& m)
{
    // Without voxels the divisions by n below would give NaN, so all four fields become 0.
    if (m.count == 0) {
        header.amin = header.amax = header.amean = header.rms = 0.0f;
        return;
    }
    const double n = double(m.count);
    header.amin = float(m.minimum);
    header.amax = float(m.maximum);
    header.amean = float(double(m.sum) / n);
    // n * sum of squares - sum^2 is n^2 times the variance, exact in 128 bits (it cannot be negative).
    const unsigned __int128 spread = static_cast<unsigned __int128>(m.count) * m.sumOfSquares -
                                     static_cast<unsigned __int128>(static_cast<__int128>(m.sum) * m.sum);
    // The root is taken first and then divided by n, because spread carries the factor n^2. Voxels
    // 1, 2, 3, 4 give sum 10 and squares 30, so spread = 4 * 30 - 100 = 20 and rms = sqrt(20) / 4,
    // about 1.118.
    header.rms = float(std::sqrt(double(spread)) / n);
}

}  // namespace

TyxMRCData::TyxMRCData() : m_vostHist(nullptr), header{} {}

// The histogram's own pointer back to this array is not followed when it is deleted. Only the
// histogram held at the end is freed here, so code that replaces m_vostHist must delete the
// earlier one itself.
TyxMRCData::~TyxMRCData()
{
    delete m_vostHist;
    m_vostHist = nullptr;
}

TyxMRCData* TyxMRCData::Create3D(unsigned int nx, unsigned int ny, unsigned int nz)
{
    KRVLogger* logger = KRVLogger::getInstance();
    logger->log(">> TyxMRCData* Create3D", KRV::Debug, KRV::ObjectControl);
    if (nx == 0 || ny == 0 || nz == 0)
        return nullptr;
    // The sizes go to the array only; header.nx, ny and nz stay 0. The caller has to fill in the
    // header, since TyxMRCFileHandler::writeMRCFile refuses a data set whose header sizes differ
    // from its voxels.
    TyxMRCData* data = new TyxMRCData();
    if (!data->Init({nx, ny, nz}, AutoStorage)) {
        delete data;
        data = nullptr;
    }
    logger->log("<< TyxMRCData* Create3D", KRV::Debug, KRV::ObjectControl);
    return data;
}

std::string mrcHeaderLines(const mrcH& h)
{
    std::ostringstream out = classicStream();
    out << " --------------------  printMRCHeader --------------- \n"
        << " ---------------------------------------------------- \n"
        << "Number of columns/rows/sections (nx,ny,nz): " << h.nx << ' ' << h.ny << ' ' << h.nz << '\n'
        << "Mode: " << h.mode << '\n'
        << "First column/row/section in map(default 0): " << h.nxstart << ' ' << h.nystart << ' ' << h.nzstart
        << '\n'
        << "Number of intervals along X,Y,Z: " << h.mx << ' ' << h.my << ' ' << h.mz << '\n'
        << "Cell dimensions (Angstroms): " << h.xlen << ' ' << h.ylen << ' ' << h.zlen << '\n'
        << "Cell angles (Degrees): " << h.alpha << ' ' << h.beta << ' ' << h.gamma << '\n'
        << "Which axis corresponds to columns/rows/sections: " << h.mapc << ' ' << h.mapr << ' ' << h.maps << '\n'
        << "Minimum density value: " << h.amin << '\n'
        << "Maximum density value: " << h.amax << '\n'
        << "Mean density value: " << h.amean << '\n'
        << "ispg: " << h.ispg << '\n'
        << "nsymbt: " << h.nsymbt << '\n'
        << "next: " << h.next << '\n'
        << "creatid: " << h.creatid << '\n'
        << "unused1[MRC_UNUSED_BLOCK1]: " << fieldText(h.unused1, MRC_UNUSED_BLOCK1) << '\n'
        << "nint: " << h.nint << '\n'
        << "nreal: " << h.nreal << '\n'
        << "unused2[MRC_UNUSED_BLOCK2]: " << fieldText(h.unused2, MRC_UNUSED_BLOCK2) << '\n'
        << "idtype: " << h.idtype << '\n'
        << "lens: " << h.lens << '\n'
        << "nd1: " << h.nd1 << '\n'
        << "nd2: " << h.nd2 << '\n'
        << "vd1: " << h.vd1 << '\n'
        << "vd2: " << h.vd2 << '\n'
        << "tilt angles: \n";
    for (int i = 0; i < 6; ++i)
        out << i << " : " << h.tiltangles[i] << '\n';
    out << "xorgin: " << h.xorgin << '\n'
        << "yorgin: " << h.yorgin << '\n'
        << "zorgin: " << h.zorgin << '\n'
        << "cmap[4]: " << fieldText(h.cmap, sizeof h.cmap) << '\n'
        << "stamp[4]: " << fieldText(h.stamp, sizeof h.stamp) << '\n'
        << "rms: " << h.rms << '\n'
        << "nlabl: " << h.nlabl << '\n'
        << "labl[800]: " << fieldText(h.labl, sizeof h.labl) << '\n';
    return out.str();
}

void TyxMRCData::print_MRCHeader()
{
    KRVLogger::getInstance()->log(mrcHeaderLines(header), KRV::Normal, KRV::Information);
}

void TyxMRCData::print_Extended_MRCHeader()
{
    const mrcH& h = header;
    std::ostringstream out = classicStream();
    out << "----------------Extended Header -  Slice info -------------------: \n"
        << "Slice NR:  a_tilt |  b_tilt | x_stage | y_stage | z_stage | defocus "
        << " | exp_time | mean_int | tiltaxis | pixelsize | magnification | microscope type "
        << " | gun type | lens type | D number of the microscope | high tension (kV) "
        << " | diffraction lens value \n"
        << "---------------------------------------------------------: \n";
    // The header's per-slice arrays end at MRC_SLICE_LIMIT, so later slices are not listed. An nz
    // of 0 or less logs the heading alone.
    const int slices = std::min(h.nz, MRC_SLICE_LIMIT);
    for (int i = 0; i < slices; ++i) {
        // The order must match the column titles above. Brace initialisation rejects narrowing, so
        // a field changed to int or double would no longer compile here.
        const float values[] = {h.a_tilt[i],       h.b_tilt[i],      h.x_stage[i],    h.y_stage[i],
                                h.z_stage[i],      h.defocus[i],     h.exp_time[i],   h.mean_int[i],
                                h.tiltaxis[i],     h.pixelsize[i],   h.magnification[i],
                                h.microscopeType[i], h.gunType[i],   h.lensType[i],   h.dNumber[i],
                                h.highTension[i],  h.diffLens[i]};
        out << "Slice " << i << ": ";
        for (std::size_t k = 0; k < std::size(values); ++k)
            out << (k ? " | " : "") << values[k];
        out << '\n';
    }
    KRVLogger::getInstance()->log(out.str(), KRV::Normal, KRV::Information);
}

void setHeaderStatistics(TyxMRCData& data)
{
    ValueMoments m;
    data.forEachRun([&m](const short* run, std::uint64_t length) {
        // An empty run has no run[0] to start low and high from.
        if (length == 0)
            return;
        // Plain loops over one run, so that the compiler can keep the sums in vector registers.
        std::int64_t sum = 0;
        std::uint64_t squares = 0;
        int low = run[0], high = run[0];
        for (std::uint64_t i = 0; i < length; ++i) {
            const int v = run[i];
            sum += v;
            // The square is at most 32768 * 32768 = 2^30, which fits an int; it is widened before
            // it is added.
            squares += std::uint64_t(std::uint32_t(v * v));
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // The first run with voxels sets the extremes outright: for values 5 to 9, comparing with
        // the initial 0 would leave a minimum of 0. Both lines must therefore come before count is
        // raised.
        m.minimum = m.count == 0 ? low : std::min(m.minimum, low);
        m.maximum = m.count == 0 ? high : std::max(m.maximum, high);
        m.count += length;
        m.sum += sum;
        m.sumOfSquares += squares;
    });
    storeMoments(data.header, m);
}

// Each distinct value is weighted by its occurrences. Voxels 5, -2, 5 arrive as (-2, 1) and (5,
// 2): count 3, sum 8, squares 4 + 50 = 54, the same moments a pass over the voxels gives.
void setHeaderStatistics(mrcH& header, const TyxValueTable<short>& occurrences)
{
    ValueMoments m;
    occurrences.forEachOccurring([&m](short value, std::uint32_t n) {
        const int v = value;
        m.minimum = m.count == 0 ? v : m.minimum;  // the values come from the lowest up
        m.maximum = v;
        m.count += n;
        // Widening v first keeps its sign; a plain v * n would convert a negative v to unsigned.
        m.sum += std::int64_t(v) * n;
        // The product needs 64 bits: four voxels of -32768 already reach 2^32.
        m.sumOfSquares += std::uint64_t(std::uint32_t(v * v)) * n;
    });
    storeMoments(header, m);
}
