// The window system behind TyxOpenCV's named windows: the one place where an image is shown or a key awaited.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "tyxcore/TyxExport.h"

// TyxOpenCV reaches OpenCV's windows only through the instance installed with
// TyxOpenCV::SetImageWindows; the default one is OpenCV's highgui. Tests install
// a recording one to see what would have been shown without a display.
class TYX_EXPORT TyxImageWindows {
public:
    TyxImageWindows() = default;
    TyxImageWindows(const TyxImageWindows&) = delete;
    TyxImageWindows& operator=(const TyxImageWindows&) = delete;
    virtual ~TyxImageWindows();

    // flags as cv::namedWindow takes them (1: the window takes the size of its image).
    virtual void namedWindow(const std::string& name, int flags) = 0;
    virtual void destroyWindow(const std::string& name) = 0;
    virtual void showImage(const std::string& name, const cv::Mat& image) = 0;
    // Milliseconds; 0 waits until a key is pressed. Returns the key, or -1.
    virtual int waitKey(int delayMs) = 0;
};
