// MRC files read into and written from float volumes; diagnostics on standard output.
#include "krvcore/data/TyxMRCFileHandler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "krvcore/data/MRCFileStreams.h"
#include "krvcore/data/MRCHeaderCodec.h"
#include "krvcore/data/MRCReadPlan.h"
#include "krvcore/data/TyxHistogram.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/io/LittleEndian.h"
#include "tyxcore/io/TyxAtomicFile.h"

using namespace MRCFileStreams;

namespace {

void say(const std::string& line)
{
    std::cout << line << std::endl;
}

// The progress protocol counts in int; a larger count is reported as its largest value.
int progressCount(std::int64_t n)
{
    return int(std::min<std::int64_t>(n, INT_MAX));
}

// The file value of a voxel: divided by 2^shift and truncated toward zero. `shift` brings every
// finite voxel within the 16-bit range; what has no integer is given one: 0 for a voxel that is not
// a number, the bound of its sign for an infinite one.
std::int16_t fileValueOf(float v, int shift)
{
    if (std::isnan(v))
        return 0;
    if (std::isinf(v))
        return v > 0 ? INT16_MAX : INT16_MIN;
    return static_cast<std::int16_t>(std::trunc(std::ldexp(double(v), -shift)));
}

std::string scalingText(double lowest, double highest, int shift, const std::string& fileName)
{
    // Floats reach 2^128: a factor beyond 64-bit integers is named as its power.
    const std::string divisor = shift < 63 ? std::to_string(std::int64_t(1) << shift) : "2^" + std::to_string(shift);
    return joinText("WARNING: The volume written to ", fileName, " holds values from ", lowest, " to ", highest,
                    ", beyond -32768 to 32767, the range of the file's 16-bit values. Every value is written divided by ",
                    divisor, " (the smallest power of two that brings them within), so their proportions are kept: "
                    "the file's values are the volume's divided by ",
                    divisor, ".");
}

}  // namespace

TyxMRCVolume* TyxMRCFileHandler::createVolume(const mrcH& header, float scale, const float* vector, int verbosity)
{
    TyxMRCVolume* volume = nullptr;
    try {
        volume = new TyxMRCVolume(header.nx, header.ny, header.nz, &scale, vector);
    } catch (const std::bad_alloc&) {
        logMessage("Could not allocate enough memory for new TyxMRCVolume", Tyx::Error);
        throw;
    } catch (...) {
        logMessage("ERROR: A unspecified exception occurred!", Tyx::Error);
        return nullptr;
    }
    volume->header = header;
    if (verbosity >= 2)
        volume->print_MRCHeader();
    return volume;
}

TyxMRCVolume* TyxMRCFileHandler::readMRCFile_asVolumeData(const std::string& fileName, int verbosity)
{
    OpenedMRCFile opened;
    if (!openMRCFile(fileName, ForVoxels, opened, Voice{true, verbosity}))
        return nullptr;
    std::ifstream& file = opened.file;
    const std::int64_t fileLength = opened.length;
    const std::unique_ptr<mrcH>& header = opened.header;
    const MRCReadPlan::Plan& plan = opened.plan;
    const std::string missingSlices = MRCReadPlan::missingSlicesText(plan, *header, fileName);
    if (!missingSlices.empty())
        say(missingSlices);
    const int nx = header->nx, ny = header->ny, nz = header->nz;
    const float scale = float(2.0 / std::max({nx, ny, nz}));
    const float vector[3] = {-float(nx / 2) * scale, -float(ny / 2) * scale, -float(nz / 2) * scale};
    std::unique_ptr<TyxMRCVolume> volume(createVolume(*header, scale, vector, verbosity));
    if (!volume)
        return nullptr;

    const std::size_t sliceValues = std::size_t(nx) * std::size_t(ny);
    std::vector<std::int16_t> slice(sliceValues);
    float minimum = 100000.0f;
    float maximum = 0.0f;
    float* voxels = volume->getData();
    setSteps(nz, " ");
    for (int z = 0; z < nz; ++z) {
        updateStep(z);
        const std::int64_t got = readBytes(file, reinterpret_cast<char*>(slice.data()), std::int64_t(2 * sliceValues));
        // What the file could not supply (a value cut in half included) becomes 0.
        const std::size_t whole = std::size_t(got / 2);
        std::fill(slice.begin() + std::ptrdiff_t(whole), slice.end(), std::int16_t(0));
        LittleEndian::convertInt16Block(slice.data(), whole);
        float* to = voxels + std::size_t(z) * sliceValues;
        // A float holds every unsigned 16-bit value (mode 6) exactly: nothing is divided here.
        for (std::size_t i = 0; i < sliceValues; ++i) {
            const float v = plan.unsignedValues ? float(std::uint16_t(slice[i])) : float(slice[i]);
            to[i] = v;
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    }
    if (verbosity >= 1)
        say(joinText(" Volume: Min value: ", minimum, "  max value: ", maximum));
    volume->setMinimum(minimum);
    volume->setMaximum(maximum);
    volume->computeHistogram();
    if (verbosity >= 1)
        std::cout << "\n ... done.\n" << std::flush;

    const MRCHeaderCodec::FileLayout& layout = plan.layout;
    if (verbosity >= 2) {
        say(joinText(" stream end pos: ", file.good() ? positionOf(file) : fileLength));
        say(joinText(" file length   : ", fileLength));
    }
    say(layout.expectedLength == fileLength ? " Byte count correkt." : " ERROR: Byte count incorrekt!!!");
    file.close();
    updateStep(nz);
    return volume.release();
}

bool TyxMRCFileHandler::writeMRCFile(TyxMRCVolume* volume, const std::string& fileName, int verbosity)
{
    const Clock::time_point start = Clock::now();
    if (verbosity >= 1) {
        say(" --------------------  write MRC file --------------- ");
        say(" ---- " + fileName + "----");
        say(" ---------------------------------------------------- ");
    }
    if (!volume) {
        say("TyxMRCFileHandler::writeMRCFile() There is no volume to write.");
        logMessage("There is no volume to write", Tyx::Error);
        return false;
    }
    // A header whose sizes differ from the voxels would make a file that no reader can read right.
    const mrcH& h = volume->header;
    if (h.nx != volume->getWidth() || h.ny != volume->getHeight() || h.nz != volume->getDepth()) {
        say(joinText("TyxMRCFileHandler::writeMRCFile() The header's sizes ", h.nx, " x ", h.ny, " x ", h.nz,
                     " are not the volume's ", volume->getWidth(), " x ", volume->getHeight(), " x ",
                     volume->getDepth(), "."));
        logMessage("The header does not describe the volume", Tyx::Error);
        return false;
    }

    // Written beside the target and put in its place only when complete: a failed save leaves a
    // previous file as it was.
    TyxAtomicFile save(fileName);
    std::ofstream& file = save.stream();
    if (!save.isOpen()) {
        say("TyxMRCFileHandler::saveMRCFile()  Error while opening file to write in ... " + fileName + ": " +
            save.failureReason());
        logMessage(("Error while opening file: " + save.failureReason()).c_str(), Tyx::Error);
        return false;
    }

    // Values beyond the 16-bit range are divided as the data-set reader divides mode-6 counts,
    // instead of wrapping around (40000 would become -25536): the proportions are kept.
    const std::int64_t count = volume->getSize();
    const float* voxels = volume->getData();
    double lowest = 0.0, highest = 0.0;
    for (std::int64_t i = 0; i < count; ++i) {
        if (std::isfinite(voxels[i])) {
            lowest = std::min(lowest, double(voxels[i]));
            highest = std::max(highest, double(voxels[i]));
        }
    }
    const int shift = MRCReadPlan::int16Shift(lowest, highest);
    if (shift > 0) {
        const std::string text = scalingText(lowest, highest, shift, fileName);
        say(text);
        logMessage(text.c_str(), Tyx::Warning);
    }
    // The density fields are those of the values written, whatever the volume's header carries
    // (the file's it was read from, or none): other readers check them against the data.
    constexpr std::int64_t kBlock = 1 << 16;
    std::vector<std::int16_t> values(std::size_t(std::min(count, kBlock)));
    const auto convertBlock = [&](std::int64_t first, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            values[std::size_t(i)] = fileValueOf(voxels[first + i], shift);
    };
    mrcH header = volume->header;
    TyxValueTable<short> occurrences;
    for (std::int64_t first = 0; first < count; first += kBlock) {
        const std::int64_t n = std::min(kBlock, count - first);
        convertBlock(first, n);
        occurrences.add(values.data(), std::uint64_t(n));
    }
    setHeaderStatistics(header, occurrences);

    setSteps(progressCount(count), " ");
    bool written = writeMRCHeader(&header, &file);
    if (verbosity >= 1)
        say(" write data ... ");

    std::vector<unsigned char> bytes(2 * values.size());
    for (std::int64_t first = 0; first < count && written; first += kBlock) {
        const std::int64_t n = std::min(kBlock, count - first);
        for (std::int64_t step = (first + 99) / 100 * 100; step < first + n; step += 100)
            updateStep(progressCount(step));
        convertBlock(first, n);
        LittleEndian::encodeInt16Block(values.data(), std::size_t(n), bytes.data());
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(2 * n));
        written = bool(file);
    }
    if (verbosity >= 1)
        std::cout << "\n ... done.\n" << std::flush;

    if (!written || !save.commit()) {
        save.discard();
        say("TyxMRCFileHandler::writeMRCFile()  Error while writing the file " + fileName + ": " + save.failureReason() +
            ". It is not saved; a previous file of that name is unchanged.");
        logMessage(("Error while writing the file: " + save.failureReason()).c_str(), Tyx::Error);
        return false;
    }
    updateStep(progressCount(count));
    if (verbosity >= 1)
        std::cout << "\nTyxMRCFileHandler:writeMRCFile() Completed in " << joinText(wholeSecondsSince(start))
                  << " sec.\n"
                  << std::flush;
    return true;
}
