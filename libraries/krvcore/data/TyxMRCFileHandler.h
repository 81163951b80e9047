// Reading and writing MRC files: tilt series and volumes of 16-bit voxels, with progress and cancel.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/MRCReadPlan.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/TyxMRCVolume.h"
#include "krvcore/data/mrcH.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

// How readMRCFile changed the values of a file to hold them: a mode-6 file with counts above 32767
// is read with every count divided by a power of two.
struct MRCValueScaling {
    int divisor = 1;                 // 1: the values are the file's
    std::uint16_t largestCount = 0;  // the file's largest count, when divided
};

// Keeps no state between calls: each call opens its file, reads or writes it whole and closes it.
class KRV_EXPORT TyxMRCFileHandler : public TyxProgressObservable {
public:
    TyxMRCFileHandler();
    ~TyxMRCFileHandler();
    TyxMRCFileHandler(const TyxMRCFileHandler&) = default;
    TyxMRCFileHandler& operator=(const TyxMRCFileHandler&) = default;

    // A new data set with header, voxels and a 256-bin histogram, owned by the caller; null when the
    // file cannot be opened, its header is incomplete, the read is cancelled, or the file is refused
    // by the rules of MRCReadPlan (another data mode, less than half of the announced voxels). A
    // header with sizes that cannot be held (0, negative, or too large together) raises
    // std::bad_alloc after its log line. A file shorter than its header announces by whole slices,
    // at most half of them, is returned with an Error naming the slices read as 0, and the header's
    // density fields those of the values held. A mode-6 file
    // with counts above 32767 is read divided by the smallest power of two that brings them within
    // (MRCReadPlan::unsignedShift), with a Warning that names the factor, which `scaling` (when
    // given) also receives; the header's density fields are then those of the values held.
    TyxMRCData* readMRCFile(const std::string& fileName, MRCValueScaling* scaling = nullptr);
    // The header alone (kind and pixel size derived), owned by the caller; null when the file cannot
    // be opened, its header is incomplete or its sizes describe no data set.
    mrcH* readMRCFile_onlyHeader(const std::string& fileName);
    // True when the whole file was written; false when the header's sizes are not the data set's,
    // the file could not be created, a write failed (a full disk), or the write was cancelled. A
    // save that returns false leaves a previous file of that name as it was.
    bool writeMRCFile(TyxMRCData* data, const std::string& fileName);

    // The file's voxels as floats at (z * ny + y) * nx + x, with scale 2 / max(nx, ny, nz) and the
    // centring vector, minimum, maximum and histogram; owned by the caller. Null when the file cannot
    // be opened, its header is incomplete, its sizes cannot be held or MRCReadPlan refuses it.
    // Diagnostics go to standard output as verbosity asks; a file shorter than its header announces
    // gives zeros for the missing voxels and an error line. Mode 6 values keep their unsigned value.
    TyxMRCVolume* readMRCFile_asVolumeData(const std::string& fileName, int verbosity);
    // Each voxel truncated toward zero and written as a 16-bit integer. A volume with finite values
    // beyond -32768 to 32767 is written divided by the smallest power of two that brings them within
    // (MRCReadPlan::int16Shift, the rule of the mode-6 reading), with a Warning that names the factor
    // on standard output and through logMessage. A voxel that is not a number is written as 0, an
    // infinite one as the bound of its sign. The header is the volume's with the density fields of
    // the values written. False when the file cannot be created or written, or the header does not
    // describe the volume's sizes; a previous file of that name is then left as it was.
    bool writeMRCFile(TyxMRCVolume* volume, const std::string& fileName, int verbosity);

    // A synthetic 64 x 64 x 21 tilt series: a centre point, a fixed point, a point in odd slices
    // and one that moves up a row per slice; with its histogram, owned by the caller.
    TyxMRCData* createTestDummyMRCFile();
    // The same pattern as a float volume, owned by the caller.
    TyxMRCVolume* createTestDummyMRCFile_asVolumeData(int verbosity);

private:
    // The header of the test series, owned by the caller.
    mrcH* createDummyMRCTiltHeader();
    // A float volume of the header's sizes carrying a copy of it; an allocation failure is reported
    // and passed on, any other failure reported and answered with null.
    TyxMRCVolume* createVolume(const mrcH& header, float scale, const float* vector, int verbosity);
    // Reads header and extended header from byte 0 and leaves the stream at the first voxel byte;
    // null when the file is shorter than the 1024 header bytes. The records of slices from
    // MRC_SLICE_LIMIT on are appended to `recordsBeyondLimit` as the file holds them, when given.
    mrcH* readMRCHeader(std::ifstream* file, std::vector<unsigned char>* recordsBeyondLimit = nullptr);
    // What a caller reads after the header: the voxels must be readable by every rule of MRCReadPlan;
    // a header alone only needs sizes that describe a data set.
    enum HeaderUse { ForVoxels, HeaderOnly };
    struct OpenedMRCFile {
        std::ifstream file;            // at the first voxel byte
        std::int64_t length = 0;       // of the whole file
        std::unique_ptr<mrcH> header;  // kind and pixel size derived
        std::vector<unsigned char> recordsBeyondLimit;
        MRCReadPlan::Plan plan;
    };
    // Where the opening reports: the data-set readers through the logger; the float-volume reader
    // on standard output as its verbosity asks, its failures also through logMessage.
    struct Voice {
        bool standardOutput;
        int verbosity;
    };
    // Opens the file, reads its header and plans the reading; reports the refusal and returns false
    // when the file cannot be opened, its header is incomplete or `use` cannot be served. Warns of
    // an extended header of another kind.
    bool openMRCFile(const std::string& fileName, HeaderUse use, OpenedMRCFile& opened, Voice voice = {false, 0});
    // One line of the opening, in the voice asked for; `verbose` lines are written to standard
    // output only at verbosity 1 and above.
    void report(const Voice& voice, const std::string& text, KRV::MessageType type, bool verbose = false);
    // Writes header and extended header from byte 0; false when the stream failed. The records of
    // slices from MRC_SLICE_LIMIT on are `recordsBeyondLimit` when it holds exactly those records;
    // otherwise they are zero records, and a Warning names the slices whose values are not written.
    bool writeMRCHeader(mrcH* header, std::ofstream* file,
                        const std::vector<unsigned char>& recordsBeyondLimit = std::vector<unsigned char>());
    float checkPixelSizeInImages(mrcH* header);

    void log(const std::string& text, KRV::MessageType type, KRV::DebugMessageType debugType = KRV::Information);

    KRVLogger* m_logger;
};
