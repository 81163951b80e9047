// Reading and writing MRC files: tilt series and volumes of 16-bit voxels, with progress and cancel.
#include "krvcore/data/TyxMRCFileHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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
using MRCHeaderCodec::HEADER_BYTES;
using MRCHeaderCodec::RECORD_BYTES;

TyxMRCFileHandler::TyxMRCFileHandler() : m_logger(KRVLogger::getInstance())
{
    log(">> constructor TyxMRCFileHandler", KRV::Debug, KRV::ObjectControl);
    log("<< constructor TyxMRCFileHandler", KRV::Debug, KRV::ObjectControl);
}

TyxMRCFileHandler::~TyxMRCFileHandler()
{
    log(">> destructor TyxMRCFileHandler", KRV::Debug, KRV::ObjectControl);
    log("<< destructor TyxMRCFileHandler", KRV::Debug, KRV::ObjectControl);
}

void TyxMRCFileHandler::log(const std::string& message, KRV::MessageType type, KRV::DebugMessageType debugType)
{
    m_logger->log(message, type, debugType);
}

float TyxMRCFileHandler::checkPixelSizeInImages(mrcH* header)
{
    const float first = header->pixelsize[0];
    const int slices = std::max(1, std::min(header->nz, MRC_SLICE_LIMIT));
    for (int i = 0; i < slices; ++i) {
        // A pixel size that is no number would reach every distance computed from it.
        if (!std::isfinite(header->pixelsize[i])) {
            log(joinText("WARNING: The pixel size of slice ", i,
                         " in the extended MRC header is not a finite number; the data set has no pixel size."),
                KRV::Warning);
            return 0.0f;
        }
        if (!(header->pixelsize[i] == first)) {
            log("ERROR: Pixelsize in the Extended MRC Header is not the same!!", KRV::Warning);
            return 0.0f;
        }
    }
    return first;
}

mrcH* TyxMRCFileHandler::readMRCHeader(std::ifstream* file, std::vector<unsigned char>* recordsBeyondLimit)
{
    const std::int64_t fileLength = lengthOf(*file);
    std::unique_ptr<mrcH> header(new mrcH());  // every byte zero
    header->type = mrcH::UNINITIALISED;
    log("----------------------", KRV::Debug);
    log(" Read MRC header ... ", KRV::Normal);

    unsigned char bytes[HEADER_BYTES];
    const std::int64_t got = readBytes(*file, reinterpret_cast<char*>(bytes), HEADER_BYTES);
    if (got < HEADER_BYTES) {
        log(joinText("ERROR: The file is too short for an MRC header: ", got, " of ", HEADER_BYTES, " bytes."),
            KRV::Error);
        return nullptr;
    }
    MRCHeaderCodec::decodeHeader(bytes, *header);
    log(joinText(" actual stream pos: ", positionOf(*file)), KRV::Debug);

    float lastTilt = 0.0f;  // a slice without record has the tilt angle 0
    const MRCHeaderCodec::FileLayout layout = MRCHeaderCodec::resolveLayout(*header, fileLength);
    if (header->next > 0) {
        log(joinText(" Read extended header ... \n   next value is  ", header->next), KRV::Debug);
        unsigned char record[RECORD_BYTES];
        for (std::int64_t i = 0; i < layout.recordCount; ++i) {
            // A record cut off by the end of the file keeps zeros for what is missing.
            std::memset(record, 0, sizeof record);
            const std::int64_t n = readBytes(*file, reinterpret_cast<char*>(record), RECORD_BYTES);
            const float tilt = MRCHeaderCodec::decodeSliceRecord(record, *header, i);
            if (i == std::int64_t(header->nz) - 1)
                lastTilt = tilt;
            // The records the header has no room for are kept as the file's bytes, to be written back.
            if (recordsBeyondLimit && i >= MRC_SLICE_LIMIT)
                recordsBeyondLimit->insert(recordsBeyondLimit->end(), record, record + RECORD_BYTES);
            log(joinText("   stream pos: ", positionOf(*file)), KRV::Debug, KRV::LoopControl);
            if (n < RECORD_BYTES)
                break;  // the file ends here; the records after it are all zero
        }
        const std::int64_t position = file->good() ? positionOf(*file) : fileLength;
        log(joinText("   emtyExHeader size is  ", layout.dataOffset - position), KRV::Debug);
        file->seekg(static_cast<std::streamoff>(layout.dataOffset), std::ios::beg);
        log(joinText("   seek to end of extended header: ", positionOf(*file)), KRV::Debug);
    }
    if (header->next > 0 && !layout.foreignRecords) {
        header->m_pixelsize = checkPixelSizeInImages(header.get());
    } else {
        // Without records of this system's layout the header's own sizes give the pixel size.
        header->m_pixelsize = header->xlen / float(header->nx);
        if (!std::isfinite(header->m_pixelsize)) {
            log(joinText("WARNING: The pixel size xlen / nx = ", header->xlen, " / ", header->nx,
                         " of the MRC header is not a finite number; the data set has no pixel size."),
                KRV::Warning);
            header->m_pixelsize = 0.0f;
        }
    }

    log(joinText("MRCHeader->m_pixelsize was set to ", header->m_pixelsize), KRV::Debug);
    log("... MRC header read into.", KRV::Normal);
    log(joinText(" actual stream pos: ", positionOf(*file)), KRV::Debug);

    const float firstTilt = header->a_tilt[0];
    if (header->nz <= 1)
        lastTilt = firstTilt;
    log(joinText(" tilting from ", firstTilt, " to  ", lastTilt), KRV::Normal);
    header->type = MRCHeaderCodec::kindOf(firstTilt, lastTilt);
    log(joinText("###### MRC file TYPE: ", int(header->type)), KRV::Debug);
    return header.release();
}

void TyxMRCFileHandler::report(const Voice& voice, const std::string& text, KRV::MessageType type, bool verbose)
{
    if (!voice.standardOutput) {
        log(text, type);
        return;
    }
    if (!verbose || voice.verbosity >= 1)
        std::cout << text << std::endl;
}

bool TyxMRCFileHandler::openMRCFile(const std::string& fileName, HeaderUse use, OpenedMRCFile& opened, Voice voice)
{
    std::ifstream& file = opened.file;
    if (!openForReading(file, fileName)) {
        report(voice, "ERROR: Error while opening file " + fileName, KRV::Error);
        if (voice.standardOutput)
            logMessage("Error while opening file", Tyx::Error);
        return false;
    }
    opened.length = lengthOf(file);
    report(voice, joinText(" file length: ", opened.length), KRV::Debug, true);
    report(voice, joinText(" actual stream pos: ", positionOf(file)), KRV::Debug, true);
    opened.header.reset(readMRCHeader(&file, &opened.recordsBeyondLimit));
    if (!opened.header)
        return false;
    const mrcH& header = *opened.header;
    if (use == ForVoxels)
        report(voice, voice.standardOutput ? " Read data ... " : "Read data ...", KRV::Normal, true);

    // Sizes, data mode and length are checked before anything is allocated: a negative size or a
    // product that overflows would otherwise become a huge or wrapped allocation, and a damaged
    // header an allocation far beyond what the file can fill. Sizes that describe no data set (a
    // size of 0, or a text file's bytes read as sizes: nx = 1819043176 and more) mark a damaged or
    // foreign file, not a machine short of memory; a header alone is refused for those only.
    opened.plan = MRCReadPlan::planReading(header, opened.length);
    const MRCReadPlan::Plan& plan = opened.plan;
    const bool refused = use == ForVoxels ? plan.verdict != MRCReadPlan::Read
                                          : plan.verdict == MRCReadPlan::SizesInvalid ||
                                                plan.verdict == MRCReadPlan::BigEndian;
    if (refused) {
        if (!voice.standardOutput) {
            log(MRCReadPlan::refusalText(plan, header, fileName), KRV::Error);
        } else if (plan.verdict == MRCReadPlan::SizesInvalid) {
            report(voice, joinText("ERROR: The header's sizes ", header.nx, " x ", header.ny, " x ", header.nz,
                                   " give no volume that can be held."),
                   KRV::Error);
            logMessage("ERROR: Could not creat data set. Maybe the mrc-file is corrupted!", Tyx::Error);
        } else {
            const std::string text = MRCReadPlan::refusalText(plan, header, fileName);
            report(voice, text, KRV::Error);
            logMessage(text.c_str(), Tyx::Error);
        }
        return false;
    }
    const std::string foreign = MRCReadPlan::foreignRecordsText(plan, header, fileName);
    if (!foreign.empty())
        report(voice, foreign, KRV::Warning);
    return true;
}

mrcH* TyxMRCFileHandler::readMRCFile_onlyHeader(const std::string& fileName)
{
    OpenedMRCFile opened;
    if (!openMRCFile(fileName, HeaderOnly, opened))
        return nullptr;
    updateStep(opened.header->nz);
    return opened.header.release();
}

TyxMRCData* TyxMRCFileHandler::readMRCFile(const std::string& fileName, MRCValueScaling* scaling)
{
    if (scaling)
        *scaling = MRCValueScaling();
    log(" --------------------  read MRC file --------------- \n ---- " + fileName +
            "----\n ---------------------------------------------------- ",
        KRV::Normal);
    const Clock::time_point start = Clock::now();

    OpenedMRCFile opened;
    if (!openMRCFile(fileName, ForVoxels, opened))
        return nullptr;
    std::ifstream& file = opened.file;
    const std::int64_t fileLength = opened.length;
    const mrcH* header = opened.header.get();
    const MRCReadPlan::Plan& plan = opened.plan;
    std::unique_ptr<TyxMRCData> data;
    if (plan.verdict == MRCReadPlan::Read) {
        try {
            data.reset(TyxMRCData::Create3D(static_cast<unsigned int>(header->nx),
                                            static_cast<unsigned int>(header->ny),
                                            static_cast<unsigned int>(header->nz)));
        } catch (const std::bad_alloc&) {
            logMessage("Could not allocate enough memory for new TyxMRCData", Tyx::Error);
            throw;
        } catch (...) {
            logMessage("ERROR: A unspecified exception occurred!", Tyx::Error);
            return nullptr;
        }
    }
    if (!data) {
        log("ERROR: Could not creat data set. Maybe the mrc-file is corrupted!", KRV::Error);
        throw std::bad_alloc();
    }
    data->header = *header;
    data->recordsBeyondLimit = std::move(opened.recordsBeyondLimit);
    const std::string missingSlices = MRCReadPlan::missingSlicesText(plan, *header, fileName);
    if (!missingSlices.empty())
        log(missingSlices, KRV::Error);

    const unsigned int nz = data->GetChunkCount();
    const std::int64_t sliceValues = data->GetChunkSize();
    log(joinText("\n### DEBUG TyxArray infos: ### \n   DataSize: ", data->GetDataSize(), "\n   Width: ", header->nx,
             "  Height: ", header->ny, "  Depth: ", header->nz, "\n   ChunkSize: ", data->GetChunkSize(),
             "  ChunkCount: ", nz, "\n\n\n### END ### "),
        KRV::Debug);
    data->print_MRCHeader();

    // Every voxel value is counted while its slice is still in the cache: the smallest and largest
    // voxel and the histogram then come from this table, without further passes over the data set
    // (but for a mode-6 file that must be divided). Mode-6 counts are counted by their bits.
    TyxValueTable<short> values;
    int dividedBy = 1;
    setSteps(int(nz), " ");
    for (unsigned int z = 0; z < nz; ++z) {
        if (canceled()) {
            log(" readMRCFile() canceled ...", KRV::Normal);
            return nullptr;
        }
        updateStep(int(z));
        std::int16_t* slice = data->GetChunkPointer(z);
        const std::int64_t got = readBytes(file, reinterpret_cast<char*>(slice), 2 * sliceValues);
        // What the file could not supply (a value cut in half included) becomes 0.
        const std::int64_t whole = got / 2;
        std::fill(slice + whole, slice + sliceValues, std::int16_t(0));
        LittleEndian::convertInt16Block(slice, static_cast<std::size_t>(whole));
        values.add(slice, static_cast<std::uint64_t>(sliceValues));
    }
    if (plan.unsignedValues) {
        // Counts above 32767 are the negative int16 of their bits: the largest count is the
        // highest of those, else the highest value.
        short lowest = 0, highest = 0;
        values.range(lowest, highest);
        std::uint16_t largest = std::uint16_t(std::max<short>(highest, 0));
        if (lowest < 0)
            values.forEachOccurring([&largest](short value, std::uint32_t) {
                if (value < 0)
                    largest = std::max(largest, std::uint16_t(value));
            });
        const int shift = MRCReadPlan::unsignedShift(largest);
        if (shift > 0) {
            values = TyxValueTable<short>();
            for (unsigned int z = 0; z < nz; ++z) {
                std::int16_t* slice = data->GetChunkPointer(z);
                MRCReadPlan::scaleUnsigned(slice, sliceValues, shift);
                values.add(slice, static_cast<std::uint64_t>(sliceValues));
            }
            dividedBy = 1 << shift;
            log(MRCReadPlan::unsignedScalingText(largest, dividedBy, fileName), KRV::Warning);
            if (scaling) {
                scaling->divisor = dividedBy;
                scaling->largestCount = largest;
            }
        }
    }

    // The file's statistics describe its counts, not the values held when they were divided or
    // slices read as zero; "Save MRC file" writes the header of the values held.
    if (dividedBy > 1 || plan.availableBytes < plan.voxelBytes)
        setHeaderStatistics(data->header, values);

    short lowest = 0, highest = 0;
    values.range(lowest, highest);
    log(joinText(" Volume: Min value: ", lowest, "  max value: ", highest), KRV::Debug);

    log(" Create histogram on data ... ", KRV::Debug);
    std::unique_ptr<TyxHistogram<short>> histogram;
    try {
        histogram.reset(new TyxHistogram<short>(data.get(), 256, std::vector<short>()));
    } catch (const std::bad_alloc&) {
        log("Could not allocate enough memory for new TyxHistogram<short>(mrcVolume)", KRV::Error);
        throw;
    }
    histogram->Update(values);
    log(" ... done.", KRV::Normal);
    log(" ... done.", KRV::Debug);

    // The stream stops at the file's end when the file is short; a complete file ends exactly
    // after the voxels of the layout its header describes.
    const MRCHeaderCodec::FileLayout& layout = plan.layout;
    const std::int64_t endPosition = file.good() ? positionOf(file) : fileLength;
    log(joinText(" stream end pos: ", endPosition, "\n file length   : ", fileLength), KRV::Debug);
    if (layout.expectedLength == fileLength)
        log(" Byte count correkt.", KRV::Debug);
    else
        log(" ERROR: Byte count incorrekt!!!", KRV::Error);

    file.close();
    data->m_vostHist = histogram.release();
    updateStep(int(nz));
    log(joinText("\nTyxMRCFileHandler:readMRCFile() Completed in ", wholeSecondsSince(start), " sec."), KRV::Normal);
    return data.release();
}

bool TyxMRCFileHandler::writeMRCHeader(mrcH* header, std::ofstream* file,
                                       const std::vector<unsigned char>& recordsBeyondLimit)
{
    log(joinText("----------------------\n write MRC-Header ... \n type found: ", int(header->type),
             " (MRCType: 0 UNKOWN, 1 TILT_SERIES, 2 MRCVOLUME, 3 UNINITIALISED)"),
        KRV::Normal);

    // An extended header too small for its records is written with room for them, so that every
    // reader finds the voxels where the header says.
    const std::int64_t next = MRCHeaderCodec::extendedBytesToWrite(*header);
    if (next < 0) {
        log(joinText("ERROR: The extended header of ", header->nz, " slices does not fit into an MRC file."),
            KRV::Error);
        return false;
    }
    mrcH written = *header;
    written.next = static_cast<std::int32_t>(next);
    // The voxels written are signed 16-bit integers whatever the data set's header says (a data
    // set made in memory has mode 0, one read from a mode-6 file holds its counts as signed values):
    // the file says so, and its readers, this one included, take it for what it holds.
    written.mode = 1;
    // The map word and the machine stamp say what this writer writes, not what the source file
    // said: its values are little-endian always, and readers that check the stamp (or want the
    // word "MAP ") would otherwise refuse the file or swap its bytes.
    std::memcpy(written.cmap, "MAP ", 4);
    const unsigned char littleEndianStamp[4] = {0x44, 0x44, 0x00, 0x00};
    std::memcpy(written.stamp, littleEndianStamp, 4);

    unsigned char bytes[HEADER_BYTES];
    MRCHeaderCodec::encodeHeader(written, bytes);
    // A word of another program's layout (carried from the file the data set was read from) would
    // make readers take the records written here for records of that layout.
    MRCHeaderCodec::clearForeignExtendedHeaderType(bytes);
    file->write(reinterpret_cast<const char*>(bytes), HEADER_BYTES);
    log(joinText(" actual stream pos: ", positionOf(*file)), KRV::Debug);

    if (!MRCHeaderCodec::isConsistent(written))
        log(joinText("ERROR !!!! inconsistence in the MRCHeader to write: ", " next = ", header->next,
                 "  AND type = ", int(header->type)),
            KRV::Warning);

    if (next > 0) {
        log(" ----------------------", KRV::Debug);
        log(" write EXTENDED MRC-Header ... ", KRV::Normal);
        const std::int64_t slices = header->nz;
        // The records of slices the header has no room for are written back as they were read; a
        // data set that does not carry them (made by an operation that changes per-slice values)
        // writes zero records, and the user is told which slices lose their values.
        const std::int64_t beyond = std::max<std::int64_t>(0, slices - MRC_SLICE_LIMIT);
        const bool carried = std::int64_t(recordsBeyondLimit.size()) == beyond * RECORD_BYTES;
        if (beyond > 0 && !carried)
            log(joinText("WARNING: The per-slice values (tilt angle, pixel size, ...) of slices ", MRC_SLICE_LIMIT,
                         " to ", slices - 1, " are not known to this data set, which holds them for slices 0 to ",
                         MRC_SLICE_LIMIT - 1, " only: their extended-header records are written as zeros."),
                KRV::Warning);
        constexpr std::int64_t kBatch = 256;  // records encoded per write
        std::vector<unsigned char> records(static_cast<std::size_t>(kBatch * RECORD_BYTES));
        for (std::int64_t first = 0; first < slices && *file; first += kBatch) {
            const std::int64_t count = std::min(kBatch, slices - first);
            for (std::int64_t k = 0; k < count; ++k) {
                const std::int64_t slice = first + k;
                unsigned char* record = records.data() + k * RECORD_BYTES;
                if (slice >= MRC_SLICE_LIMIT && carried)
                    std::memcpy(record, recordsBeyondLimit.data() + (slice - MRC_SLICE_LIMIT) * RECORD_BYTES,
                                static_cast<std::size_t>(RECORD_BYTES));
                else
                    MRCHeaderCodec::encodeSliceRecord(*header, slice, record);
            }
            file->write(reinterpret_cast<const char*>(records.data()),
                        static_cast<std::streamsize>(count * RECORD_BYTES));
        }
        const std::int64_t rest = next - RECORD_BYTES * slices;
        log(joinText("   next value is  ", next, "\n   emtyExHeader size is  ", rest, " (check: ",
                 HEADER_BYTES + next - positionOf(*file), ")"),
            KRV::Debug);
        writeZeros(*file, rest);
        log(joinText("   seek to end of extended header: ", positionOf(*file)), KRV::Debug);
    }
    log(joinText("   actual stream pos: ", positionOf(*file)), KRV::Debug);
    log("... MRC header written.", KRV::Normal);
    return bool(*file);
}

bool TyxMRCFileHandler::writeMRCFile(TyxMRCData* data, const std::string& fileName)
{
    log(" --------------------  write MRC file --------------- \n ---- " + fileName +
            "----\n ---------------------------------------------------- ",
        KRV::Normal);
    const Clock::time_point start = Clock::now();
    if (!data) {
        log("TyxMRCFileHandler::writeMRCFile() There is no data set to write.", KRV::Error);
        return false;
    }

    // A header whose sizes differ from the voxels would make a file that no reader reads right.
    const mrcH& h = data->header;
    const bool sizesAgree = data->GetDimCount() == 3 && std::int64_t(h.nx) == data->GetWidth() &&
                            std::int64_t(h.ny) == data->GetHeight() && std::int64_t(h.nz) == data->GetDepth() &&
                            data->GetChunkCount() == data->GetDepth() &&
                            std::uint64_t(data->GetChunkSize()) == std::uint64_t(data->GetWidth()) * data->GetHeight();
    if (!sizesAgree) {
        log(joinText("TyxMRCFileHandler::writeMRCFile() The header's sizes ", h.nx, " x ", h.ny, " x ", h.nz,
                     " do not describe the data set's voxels; ", fileName, " is not written."),
            KRV::Error);
        return false;
    }

    // Written beside the target and put in its place only when complete: a failed or cancelled
    // save leaves a previous file as it was.
    TyxAtomicFile save(fileName);
    if (!save.isOpen()) {
        log("TyxMRCFileHandler::saveMRCFile()  Error while opening file to write in ... " + fileName + ": " +
                save.failureReason(),
            KRV::Error);
        return false;
    }
    std::ofstream& file = save.stream();

    const unsigned int chunks = data->GetChunkCount();
    const std::size_t chunkValues = data->GetChunkSize();
    // The density fields are those of the values written, whatever the data set's header carries
    // (a damaged file's, or those of values changed since): other readers check them against the data.
    mrcH header = data->header;
    TyxValueTable<short> values;
    for (unsigned int i = 0; i < chunks; ++i)
        values.add(data->GetChunkPointer(i), static_cast<std::uint64_t>(chunkValues));
    setHeaderStatistics(header, values);
    setSteps(int(chunks), " ");
    bool written = writeMRCHeader(&header, &file, data->recordsBeyondLimit);
    log(" write data ... ", KRV::Debug);

    std::vector<unsigned char> buffer(LittleEndian::hostIsLittleEndian ? 0 : 2 * chunkValues);
    for (unsigned int i = 0; i < chunks && written; ++i) {
        if (canceled()) {
            log(" writeMRCFile() canceled ...", KRV::Debug);
            save.discard();
            return false;
        }
        updateStep(int(i));
        const std::int16_t* slice = data->GetChunkPointer(i);
        const char* bytes = reinterpret_cast<const char*>(slice);
        if (!LittleEndian::hostIsLittleEndian) {
            LittleEndian::encodeInt16Block(slice, chunkValues, buffer.data());
            bytes = reinterpret_cast<const char*>(buffer.data());
        }
        file.write(bytes, static_cast<std::streamsize>(2 * chunkValues));
        written = bool(file);
    }

    if (!written || !save.commit()) {
        save.discard();
        log("TyxMRCFileHandler::writeMRCFile()  Error while writing the file " + fileName + ": " + save.failureReason() +
                ". It is not saved; a previous file of that name is unchanged.",
            KRV::Error);
        return false;
    }
    updateStep(int(chunks));
    log(joinText("TyxMRCFileHandler:writeMRCFile() Completed in ", wholeSecondsSince(start), " sec."), KRV::Normal);
    return true;
}
