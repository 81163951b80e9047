/*
 * Writes cluster results as text and turns centres into reflections. The write function goes
 * through noise, clusters and centres in turn and leaves the stream's state to tell of failure.
 * The other two functions stand alone: one derives a file name purely from a string, the other
 * builds a new list of shifted reflections.
 */
#include "analysis/DiffVectorClusterFile.h"

#include <locale>
#include <memory>

#include "krvcore/data/Reflex.h"
#include "krvcore/data/ReflexVector.h"

namespace DiffVectorClusterFile {

namespace {

void writePoint(std::ostream& out, const Point<double>& p)
{
    out << p.getData(0) << ' ' << p.getData(1) << ' ' << p.getData(2);
}

}  // namespace

bool write(std::ostream& out, const std::vector<ClusterPoint<double>*>* noise,
           const std::vector<Cluster<Point<double>>*>* clusters, const std::vector<ClusterPoint<double>*>& centres)
{
    // Both settings stay on the caller's stream after the return.
    out.imbue(std::locale::classic());
    out.precision(6);
    if (noise && !noise->empty()) {
        for (const ClusterPoint<double>* p : *noise) {
            if (!p)
                continue;
            writePoint(out, *p);
            out << '\n';
        }
        // The closing mark is written only after a noise section that has entries.
        out << "\xB4\n";
    }
    if (clusters) {
        for (const Cluster<Point<double>>* cluster : *clusters) {
            if (!cluster)
                continue;
            out << cluster->getClusterID();
            // A cluster of fewer than three dimensions is padded with zeros, so three coordinates
            // follow the id.
            for (int k = 0; k < 3; ++k)
                out << ' ' << (k < cluster->getDimension() ? cluster->getCenterOfGrafity(k) : 0.0);
            out << '\n';
            for (int i = 0; i < cluster->getNumberOfPoints(); ++i) {
                writePoint(out, *cluster->getPointAt(i));
                out << '\n';
            }
            out << " \n";
        }
    }
    for (std::size_t i = 0; i < centres.size(); ++i) {
        if (centres[i]->getClusterID() >= 0)
            continue;
        // Skipped centres still count: with ids 1, 2, -1 the one line written starts with 3.
        out << (i + 1) << ' ';
        writePoint(out, *centres[i]);
        out << "\n \n";
    }
    // Flushing first lets a failure of buffered output show in the returned state.
    out.flush();
    return bool(out);
}

std::string defaultPeakFileName(const std::string& dataSetFileName)
{
    // Only a dot of the file's own name counts, not one of its folders; the folder is kept.
    const std::size_t slash = dataSetFileName.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = dataSetFileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return dataSetFileName.substr(0, nameStart) + "clusterFile.peaks";
    return dataSetFileName.substr(0, dot) + "_cluster.peaks";
}

ReflexVector* centresAsReflexes(const std::vector<ClusterPoint<double>*>& centres, const int* shift)
{
    auto list = std::make_unique<ReflexVector>();
    list->reserve(centres.size());
    for (const ClusterPoint<double>* c : centres)
        list->push_back(new Reflex(c->getData(0) + shift[0], c->getData(1) + shift[1], c->getData(2) + shift[2]));
    return list.release();
}

}  // namespace DiffVectorClusterFile
