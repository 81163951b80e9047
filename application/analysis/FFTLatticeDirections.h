// Lattice directions from the Fourier spectrum of the reflection centres projected on trial directions.
#pragma once

#include <string>
#include <utility>
#include <vector>

template <typename T>
class Point;
class ReflexVector;
class UnitCell;

// Along a direction in which the reflections lie on equally spaced planes, the histogram of their
// projection lengths is periodic and its spectrum has a strong peak. Directions are in the
// coordinates of the reflection centres (pixels); a direction by angles is
// (cos phi sin theta, sin phi sin theta, cos theta). The resolution r gives trunc(2 r) histogram bins
// per pixel of projection length; it must be at least 0.5. Null reflections and reflections whose
// centre is not finite are left out. Plot files are written under the names given, relative ones
// into the working directory; the cell search writes its files into the folder it is given (the
// callers give the data set's, since the working directory is removed at exit). The functions that
// take a plots flag or name one plot show it in a gnuplot window, the cell search shows none.

// The largest value, 0.0 and index 0 when no value is positive; the first of equal maxima wins.
double maximumOfArray(const double* values, int count, int* index);

// The peak of the spectrum along d(theta, phi); plots named "fft" and "fft2".
double fftMaximumAtAngles(ReflexVector* reflections, double theta, double phi, double resolution, int centreMode,
                          bool plots);

// The peak of the spectrum along the direction, the projections multiplied by scale; 0.0 when no
// histogram can be built (no reflection, all projections equal, a zero direction). The peak index
// and the number of histogram bins go to the outputs that are not null.
double fftMaximumAlongDirection(ReflexVector* reflections, const double* direction, double resolution, int centreMode,
                                bool plots, std::string name, double scale, int* peakIndex, int* binCount);

// Gives the direction the length of the real lattice vector normal to the planes its spectral peak
// shows, keeping its orientation: k periods across the histogram's n bins (n / trunc(2 r) pixels)
// are planes E / k apart, and the vector is k trunc(2 r) / n long, in the reciprocal of the
// reflections' pixels. A direction without a spectral peak (or of length zero) is left as it is,
// with a warning.
void fftLatticeVectorLength(ReflexVector* reflections, Point<double>* direction, double resolution, int centreMode);

// Samples theta and phi from range/2 below to range/2 above the start angles in steps of 0.001 and
// returns the best peak; its angles and direction go to the outputs.
double fftRefineMaximum(ReflexVector* reflections, double theta0, double phi0, double range, double resolution,
                        double* direction, double* theta, double* phi, int centreMode);

// From refined directions sorted by ascending peak value picks three that are not coplanar, gives
// them their lattice lengths and sets them, in Angstrom by the cell's pixel size, as the base of a
// real, primitive cell; their spectra and histograms are written as plot files named fft_found_a,
// _b, _c (no window) into the folder (empty: the working directory), which the log names. Leaves
// the cell unchanged, with a warning, when fewer than three directions are given, no cell can be
// completed or the cell has no pixel size.
void fftChooseCellDirections(ReflexVector* reflections, std::vector<std::pair<double, double*>>* directions,
                             UnitCell* cell, double resolution, int centreMode, const std::string& folder = {});

// Scans a hemisphere of directions, refines the 30 strongest and sets the cell from three of them;
// writes "fftMaxData.dat", "fftRefinedMaxData.dat" and "fftRefinedMaxData2.dat", and the plot files
// "fft" and "fft2" of the strongest scan entry whose peak lies inside (2150, 3100), into the folder
// (empty: the working directory). Opens no window; the files go to the log with their folder.
void fftFindCell(ReflexVector* reflections, UnitCell* cell, double resolution, int centreMode,
                 const std::string& folder = {});

// The spectrum as <name>.dat with its script <name>.plt, shown in a window.
void fftPlot(const double* spectrum, int count, int yMaximum, std::string name);
// The histogram as <name>2.dat with its script <name>2.plt, shown in a window.
void frequenzPlot(const double* histogram, int count, int reflectionCount, std::string name);

// The projection length of every reflection taken into the search, in list order: the length of the
// foot of the perpendicular from its centre onto the line through the origin along the direction,
// times scale. Exposed for the differential test against the line geometry of the core.
std::vector<double> fftProjectionLengths(const ReflexVector* reflections, const double* direction, double scale,
                                         int centreMode);
