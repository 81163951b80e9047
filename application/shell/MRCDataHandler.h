// The registry of loaded data sets by handle: data, file name, flags, options, results and two cells.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "krvcore/cell/Cluster.h"
#include "krvcore/cell/ClusterPoint.h"
#include "krvcore/cell/CubicGrid.h"
#include "krvcore/cell/Point.h"
#include "krvcore/cell/UnitCell.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"

class QFileInfo;
class MRCDataHandler;

// Deletes the registry at process exit, which releases every place still held.
class MRCDataHandlerDestroyer {
public:
    constexpr explicit MRCDataHandlerDestroyer(MRCDataHandler* handler = nullptr) : m_handler(handler) {}
    ~MRCDataHandlerDestroyer();
    void SetSingleton(MRCDataHandler* handler) { m_handler = handler; }

    MRCDataHandlerDestroyer(const MRCDataHandlerDestroyer&) = delete;
    MRCDataHandlerDestroyer& operator=(const MRCDataHandlerDestroyer&) = delete;

private:
    MRCDataHandler* m_handler;
};

// A handle is the index of a place in the registry. Places are appended at registration and
// emptied at release, never removed, so a handle is never given twice.
// Everything stored in a place belongs to the registry; a setter deletes what it replaces.
// A pointer read from the registry stays valid until its entry is replaced or released.
//
// Handles outside 0 <= handle < getNumberOfPlaces(), and the data set or cells of a released
// place, are answered with null, 0, false or "UNKOWN" and change nothing; an object handed to a
// setter for such a place is deleted, since it cannot be stored.
class MRCDataHandler {
public:
    using DiffVectorGrid = CubicGrid<ClusterPoint<double>>;
    using ClusterList = std::vector<Cluster<Point<double>>*>;
    using NoisePointList = std::vector<ClusterPoint<double>*>;

    static MRCDataHandler* getInstance();

    MRCDataHandler(const MRCDataHandler&) = delete;
    MRCDataHandler& operator=(const MRCDataHandler&) = delete;

    // The new handle, which becomes current; -1 for a null data set. The registry owns data.
    int AddVolume(TyxMRCData* data, QString fileName);
    void releaseVolume(unsigned int handle);
    int getNumberOfPlaces() const { return static_cast<int>(places.size()); }

    // The current data set: a registration makes its own data set current; any other choice goes
    // through the current data set's owner, which tells the screen.
    int getCurrentHandle() const { return currentHandle; }
    TyxMRCData* getCurrentVolume() const;
    // "handle:base name", e.g. "3:sample" for /data/sample.mrc: the title of the data set's
    // information window, which its viewer windows carry after their kind ("2D:3:sample"); empty
    // for a handle that is no place of the registry.
    QString getVolumeName(int handle) const;
    QString getCurrentVolumeName() const { return getVolumeName(currentHandle); }

    TyxMRCData* getVolumeByHandle(int handle) const;
    QString getFileName(int handle) const;
    // After the data set was saved under another name: it is that file's data set from now on.
    void setFileName(unsigned int handle, const QString& fileName);
    // The data set other than except whose file fileName names (the same file under any spelling of
    // its path), or -1: a save there would replace the file another open data set was read from.
    int handleOfFile(const QString& fileName, int except) const;
    int getType(unsigned int handle) const;
    std::string getTypeAsString(unsigned int handle) const;
    float getPixelSize(int handle) const;
    double getPixelSizeOfVolume(unsigned int handle) const;
    double convertPixelToAngstrom(int handle, double value) const;
    double convertAngstromToPixel(int handle, double value) const;
    void getDimensions(unsigned int handle, int* x, int* y, int* z) const;
    void getCellVectors(unsigned int handle, double* a, double* b, double* c) const;
    UnitCell* getCell(int handle) const;
    // Cell number 0, or cell number 1 for any other number.
    UnitCell* getCell(int handle, int cellNumber) const;
    ReflexVector* getReflections(unsigned int handle) const;
    DiffVectorGrid* getDiffVectors(unsigned int handle) const;
    ClusterList* getClusters(unsigned int handle) const;
    NoisePointList* getNoisePoints(unsigned int handle) const;
    Parameter* getParameter(unsigned int handle) const;
    bool isUnsaved(unsigned int handle) const;
    std::vector<int> getMarkedVolumes() const;

    void setReflections(unsigned int handle, ReflexVector* reflexes);
    void setDiffVectors(unsigned int handle, DiffVectorGrid* grid);
    void setClusters(unsigned int handle, ClusterList* clusterList);
    void setNoisePoints(unsigned int handle, NoisePointList* points);
    // Copies cell into the place's cell 0 or 1; the caller keeps cell. Only the window hub calls it.
    void setCellPRIVATE_DONT_USE(int handle, int cellNumber, UnitCell* cell);
    void setCellVectors(unsigned int handle, const double* a, const double* b, const double* c);
    void setMarked(unsigned int handle, bool marked);
    void setUnsaved(unsigned int handle, bool unsaved);

    // Header pixel size and cell length along x (nx times the pixel size).
    void setPixelSize(int handle, double pixelSize);
    // A new QFileInfo on the current data set's file name, owned by the caller; null without one.
    QFileInfo* getCurrentFileInfo() const;
    // The first call stores the path; later calls change nothing.
    void setTmpFolder(QString path);
    QString getTmpFolder() const { return tmpFolder; }

    // Copies count rows of (camera length in mm, slope m, intercept b); the caller keeps rows.
    void setFineCalibration(double** rows, int count);
    // A table read whole that holds no rows, as it ships: the headers' pixel sizes are used, which
    // was said once when the table was read and is no fault to warn of at each reconstruction.
    void setFineCalibrationEmpty(bool empty) { fineCalibrationEmpty = empty; }
    bool isFineCalibrationEmpty() const { return fineCalibrationEmpty; }
    // m and b of the first row whose key lies within 2.0 of key; 0 and 0 when none does.
    void getFineCalibrationParameters(double key, double* m, double* b) const;
    // The calibrated pixel size of a tilt series, 0.0 when no calibration applies.
    double recalculatePixelSize(unsigned int handle) const;
    // The option defaults of a data set, derived from its size and maximum density.
    void initParameter(unsigned int handle);

private:
    friend class MRCDataHandlerDestroyer;
    friend class CurrentDataSetOwner;
    // The registry's own test, which checks the setter's refusals (a released place included).
    friend struct RegistryCurrentHandle;
    MRCDataHandler();
    ~MRCDataHandler();

    // Makes handle current when it is a place of the registry, a released one included; otherwise
    // nothing changes.
    void setCurrentHandle(int handle);
    void clearCurrentHandle() { currentHandle = -1; }

    // Frees a list and every element it holds.
    struct ClusterListDeleter {
        void operator()(ClusterList* clusterList) const;
    };
    // A point frees its own coordinates.
    struct NoisePointListDeleter {
        void operator()(NoisePointList* points) const;
    };
    // Everything the registry keeps of one data set, owned; a released place is a default one
    // that keeps only its file name's stand-in.
    struct Place {
        std::unique_ptr<TyxMRCData> data;
        QString fileName;
        bool marked = false;
        bool unsaved = false;
        std::unique_ptr<UnitCell> cell0;
        std::unique_ptr<UnitCell> cell1;
        std::unique_ptr<ReflexVector> reflections;
        std::unique_ptr<DiffVectorGrid> diffVectors;
        std::unique_ptr<ClusterList, ClusterListDeleter> clusters;
        std::unique_ptr<NoisePointList, NoisePointListDeleter> noisePoints;
        std::unique_ptr<Parameter> parameter;
    };

    bool isPlace(long long handle) const { return handle >= 0 && handle < getNumberOfPlaces(); }
    // The data set of a place, null for an invalid handle or a released place.
    TyxMRCData* dataOf(long long handle) const { return isPlace(handle) ? places[handle].data.get() : nullptr; }
    // Stores value in the slot of handle's place, freeing what it replaces; frees value when the
    // place cannot take it.
    template <class Owner>
    void store(Owner Place::*slot, unsigned int handle, typename Owner::pointer value);

    KRVLogger* logger;
    std::vector<Place> places;
    std::vector<double> fineCalibration;  // three values a row: key, m, b
    int fineCalibrationRows;
    bool fineCalibrationEmpty = false;
    int currentHandle;
    QString tmpFolder;
    bool tmpFolderUnset;

    static MRCDataHandler* instance;
    static MRCDataHandlerDestroyer destroyer;
};
