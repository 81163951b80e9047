// Straight lines found by the Hough transform in one image of a stack.
#pragma once

#include <cstdint>
#include <vector>

#include "tyxcore/TyxExport.h"

// One line in the normal form x·cos(theta) + y·sin(theta) = rho.
class TYX_EXPORT TyxHoughLine {
public:
    TyxHoughLine(float rho, float theta, unsigned int sliceNumber)
        : m_rho(rho), m_theta(theta), m_reserved(0), m_sliceNumber(sliceNumber)
    {
    }
    ~TyxHoughLine() {}

    float getRho() const { return m_rho; }
    float getTheta() const { return m_theta; }
    std::int32_t getReserved() const { return m_reserved; }
    unsigned int getSliceNumber() const { return m_sliceNumber; }

private:
    float m_rho;        // distance from the image origin in pixels
    float m_theta;      // angle of the line's normal in radians
    std::int32_t m_reserved;  // always 0; kept for the record layout
    unsigned int m_sliceNumber;
};

// The lines of one image, with the image's size and its number in the stack.
class TYX_EXPORT TyxHoughSlice {
public:
    TyxHoughSlice(int width, int height, unsigned int sliceNumber)
        : m_width(width), m_height(height), m_sliceNumber(sliceNumber)
    {
    }

    std::vector<TyxHoughLine>& getLines() { return m_lines; }
    const std::vector<TyxHoughLine>& getLines() const { return m_lines; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    unsigned int getSliceNumber() const { return m_sliceNumber; }

private:
    std::vector<TyxHoughLine> m_lines;
    int m_width;
    int m_height;
    unsigned int m_sliceNumber;
};
