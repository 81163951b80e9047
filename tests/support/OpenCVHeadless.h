// Included by every test program that may reach an OpenCV window: turns the window switch off before main.
#pragma once

#include "tyxcore/opencv/TyxOpenCV.h"

// No test may open a window or wait for a key; a test that wants to see what would
// be shown installs a RecordingImageWindows for its own scope.
inline const bool krvOpenCVWindowsOffForTests = [] {
    TyxOpenCV::SetWindowsEnabled(false);
    return true;
}();
