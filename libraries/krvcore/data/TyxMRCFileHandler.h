// Reading and writing MRC files: tilt series and volumes of 16-bit voxels, with progress and cancel.
#pragma once

#include <fstream>
#include <string>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TyxMRCData.h"
#include "krvcore/data/mrcH.h"
#include "tyxcore/TyxExport.h"
#include "tyxcore/progress/TyxProgress.h"

// Keeps no state between calls: each call opens its file, reads or writes it whole and closes it.
class KRV_EXPORT TyxMRCFileHandler : public TyxProgressObservable {
public:
    TyxMRCFileHandler();
    ~TyxMRCFileHandler();
    TyxMRCFileHandler(const TyxMRCFileHandler&) = default;
    TyxMRCFileHandler& operator=(const TyxMRCFileHandler&) = default;

    // A new data set with header, voxels and a 256-bin histogram, owned by the caller; null when the
    // file cannot be opened, its header is incomplete, or the read is cancelled. A header with sizes
    // that cannot be held (0, negative, or too large together) raises std::bad_alloc after its log
    // line. A file shorter than its header announces is returned with an error line; the voxels the
    // file does not supply are 0.
    TyxMRCData* readMRCFile(const std::string& fileName);
    // The header alone (kind and pixel size derived), owned by the caller; null when the file cannot
    // be opened or its header is incomplete.
    mrcH* readMRCFile_onlyHeader(const std::string& fileName);
    // True when the whole file was written; false when it could not be created, a write failed (a
    // full disk), or the write was cancelled (the incomplete file is left behind).
    bool writeMRCFile(TyxMRCData* data, const std::string& fileName);

private:
    // Reads header and extended header from byte 0 and leaves the stream at the first voxel byte;
    // null when the file is shorter than the 1024 header bytes.
    mrcH* readMRCHeader(std::ifstream* file);
    // Writes header and extended header from byte 0; false when the stream failed.
    bool writeMRCHeader(mrcH* header, std::ofstream* file);
    float checkPixelSizeInImages(mrcH* header);

    void log(const std::string& text, KRV::MessageType type, KRV::DebugMessageType debugType = KRV::Information);

    KRVLogger* m_logger;
};
