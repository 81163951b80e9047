// The system's only bridge to OpenCV: image conversions, windows, image files and single-image processing.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tyxcore/TyxExport.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "tyxcore/datamodel/tyxarray/TyxArray.h"
#include "tyxcore/opencv/TyxHoughSlice.h"
#include "tyxcore/opencv/TyxImageWindows.h"

// A class of static functions; never instantiated.
//
// Buffer images are rows × columns values stored row after row (value of row r,
// column c at r·columns + c); size arguments always come as rows, then columns.
// Array images keep their width in dimension 0 and their height in dimension 1:
// pixel (row y, column x) is the array element (x, y). Matrices keep their rows in
// dimension 0.
//
// Errors that OpenCV raises stop at this class: they are written to standard error
// and the function returns null or false where it has a result, and otherwise
// leaves its output unchanged.
class TYX_EXPORT TyxOpenCV {
public:
    TyxOpenCV() = delete;

    // --- windows -------------------------------------------------------------
    // The process-wide switch for every window of this class, on by default. Off,
    // no window is opened, nothing is shown and no key is awaited; computations
    // go on as before. Tests and unattended runs turn it off.
    static void SetWindowsEnabled(bool enabled);
    static bool WindowsEnabled();
    // Installs the window system (not owned); null restores OpenCV's highgui.
    // Returns the one installed before (null when that was the default).
    static TyxImageWindows* SetImageWindows(TyxImageWindows* windows);

    static void CreateNamedWindow(std::string name);
    static void DestroyNamedWindow(std::string name);
    static void Display(const short* buffer, int rows, int columns, std::string window, int delay);
    static void Display(const TyxArray<unsigned char>& image, std::string window, int delay);
    static void Display(const TyxArray<short>& image, std::string window, int delay);
    static void Display(const TyxArray<bool>& image, std::string window, int delay);
    static void Display(const TyxArray<TyxPoint3D<unsigned char>>& image, std::string window, int delay);

    // --- image files ---------------------------------------------------------
    // OpenCV chooses the format from the extension. True when the file was written.
    static bool SaveImage(const int* buffer, int rows, int columns, std::string fileName);
    static bool SaveImage(const TyxArray<unsigned char>& image, std::string fileName);
    static bool SaveImage(const TyxArray<TyxPoint3D<unsigned char>>& image, std::string fileName);
    static bool SaveImageWithEqualizeHist(const int* buffer, int rows, int columns, std::string fileName);
    // Histogram equalisation in place; the values come back between 0 and 255.
    static void EqualizeHist(int* buffer, int rows, int columns);
    // Grey version of the picture (dimension 0 its width), owned by the caller; null when unreadable.
    static TyxArray<unsigned char>* LoadImageA(std::string fileName);

    // --- processing of buffer images -------------------------------------------
    // Positive angles turn counter-clockwise in the displayed image (origin top left).
    static void RotateImage(short* buffer, int rows, int columns, double angle, float centerX, float centerY);
    static void RotateImageAroundCenter(short* buffer, int rows, int columns, double angle);
    // Output holds rows/2 rows of columns/2 values (halves rounded down).
    static void DownsampleImage(const short* input, int rows, int columns, short* output);
    // Output holds (rows+1)/2 rows of (columns+1)/2 values (halves rounded up).
    static void DownsampleImage2(const short* input, int rows, int columns, short* output);
    // The image minus its morphological opening minus its minimum (the top-hat when the minimum is 0).
    static void MorphologicOpen(short* buffer, int rows, int columns, int elementSize);
    // In: the previous image's centre; out: this image's centre and the shift that
    // was applied to bring it to (columns/2, rows/2).
    static void FindImageCenterAndShift(short* buffer, int rows, int columns, int* centerX, int* centerY,
                                        int* shiftX, int* shiftY);
    // method 0: Gaussian size × size, 1: median.
    static void Smooth(short* buffer, int rows, int columns, int method, int size);

    // --- processing of array images ---------------------------------------------
    // method 0: Gaussian p1 × p2, 1: median of aperture p1, 2: repeated bilateral.
    static void Smooth(TyxArray<unsigned char>& image, int method, int p1, int p2);
    // Gaussian p1 × p2; method is not used.
    static void Smooth(TyxArray<float>& image, int method, int p1, int p2);
    // Least-squares solution of A·X = B; X must already have the shape (columns of A) × (columns of B).
    static void SolveSVD(TyxArray<float>& A, TyxArray<float>& B, TyxArray<float>& X);
    static void SolveSVD(TyxArray<double>& A, TyxArray<double>& B, TyxArray<double>& X);
    static void CornerHarris(const TyxArray<float>& image, TyxArray<float>& response, int blockSize,
                             int apertureSize, double k);
    static void StrongCorners(const TyxArray<float>& image, std::vector<TyxPoint2DFloat>& corners,
                              double qualityLevel, double minDistance, int blockSize, int useHarris, double k);
    // Edge image (255 on an edge), owned by the caller.
    static TyxArray<unsigned char>* Canny(const TyxArray<unsigned char>& image, double threshold1,
                                          double threshold2, int apertureSize);
    // Owned by the caller.
    static TyxHoughSlice* HoughLines(const TyxArray<unsigned char>& image, double rhoResolution,
                                     double thetaResolution, int threshold, unsigned int sliceNumber,
                                     int maxLineCount);

private:
    static cv::Mat ConvertToIplImage16U(const short* buffer, int rows, int columns);
    static cv::Mat ConvertToIplImage16S(const short* buffer, int rows, int columns);
    static cv::Mat ConvertToIplImage8U(const int* buffer, int rows, int columns);
    static cv::Mat ConvertToIplImage(const TyxArray<unsigned char>& image);
    static cv::Mat ConvertToIplImage(const TyxArray<short>& image);
    static cv::Mat ConvertToIplImage(const TyxArray<bool>& image);
    static cv::Mat ConvertToIplImage(const TyxArray<float>& image);
    static cv::Mat ConvertToIplImage(const TyxArray<TyxPoint3D<unsigned char>>& image);
    static cv::Mat ConvertToCvMat(const TyxArray<float>& matrix);
    static cv::Mat ConvertToCvMat(const TyxArray<double>& matrix);

    static void ShowAndWait(const cv::Mat& image, const std::string& window, int delay);
};
