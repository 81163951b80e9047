// Test double for TyxOpenCV's window system: records what would be shown, never needs a display.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tyxcore/opencv/TyxImageWindows.h"
#include "tyxcore/opencv/TyxOpenCV.h"

class RecordingImageWindows : public TyxImageWindows {
public:
    void namedWindow(const std::string& name, int flags) override
    {
        calls.push_back("namedWindow " + name + " " + std::to_string(flags));
    }
    void destroyWindow(const std::string& name) override { calls.push_back("destroyWindow " + name); }
    void showImage(const std::string& name, const cv::Mat& image) override
    {
        calls.push_back("showImage " + name);
        shown.push_back(image.clone());
    }
    int waitKey(int delayMs) override
    {
        calls.push_back("waitKey " + std::to_string(delayMs));
        return -1;
    }

    std::vector<std::string> calls;
    std::vector<cv::Mat> shown;
};

// Installs a window system and sets the window switch for one scope, then restores both.
class ScopedImageWindows {
public:
    ScopedImageWindows(TyxImageWindows* windows, bool enabled)
        : m_previous(TyxOpenCV::SetImageWindows(windows)), m_wasEnabled(TyxOpenCV::WindowsEnabled())
    {
        TyxOpenCV::SetWindowsEnabled(enabled);
    }
    ~ScopedImageWindows()
    {
        TyxOpenCV::SetWindowsEnabled(m_wasEnabled);
        TyxOpenCV::SetImageWindows(m_previous);
    }
    ScopedImageWindows(const ScopedImageWindows&) = delete;
    ScopedImageWindows& operator=(const ScopedImageWindows&) = delete;

private:
    TyxImageWindows* m_previous;
    bool m_wasEnabled;
};
