// The 2D viewer's gnuplot plots: rocking curve of the mark, surface plots of an image and of the box
// around the mark.
#include "viewers/TyxImageViewer.h"

#include <QSlider>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <locale>
#include <stdexcept>

#include "krvcore/data/KRVLogger.h"
#include "viewers/GnuplotWidget.h"
#include "shell/ShowOnTop.h"

namespace {

// The rocking curve covers the images up to this many before and after the one on show.
constexpr int kRockingHalfRange = 12;
// Box sizes of the rocking-curve files RPlot0.dat .. RPlot4.dat.
constexpr int kRockingBoxSizes[] = {5, 11, 21, 31, 41};
constexpr int kBoundingBoxSize = 25;
// gnuplot draws a surface of a few hundred points a side within seconds, but takes minutes and
// gigabytes over a whole detector image (2048 x 2048): a larger image is plotted as the means of
// square blocks, at most this many a side.
constexpr int kMostSurfacePoints = 256;

// The side of the square blocks an image of this size is plotted in; 1 plots every pixel.
int surfaceBlockSize(int width, int height)
{
    const int longest = std::max(width, height);
    return std::max(1, (longest + kMostSurfacePoints - 1) / kMostSurfacePoints);
}

// A text file in the classic locale, created or truncated; close() reports whether every line
// reached the file, and logs the failure.
class PlotFile {
public:
    explicit PlotFile(std::string name) : m_name(std::move(name)), m_out(m_name, std::ios::out | std::ios::trunc)
    {
        m_out.imbue(std::locale::classic());
    }
    std::ofstream& out() { return m_out; }
    bool close()
    {
        m_out.flush();
        const bool written = m_out.good();
        m_out.close();
        if (!written || m_out.fail()) {
            KRVLogger::getInstance()->log("ERROR: could not write the plot file " + m_name, KRV::Error,
                                          KRV::Information);
            return false;
        }
        return true;
    }

private:
    std::string m_name;
    std::ofstream m_out;
};

// The lines the surface plots of an image and of a box share. gnuplot 5 knows the data style as
// "set style data", and refuses the older spelling with the whole script.
void writeSurfaceBlock(std::ostream& out)
{
    out << "set xlabel \"pixel\" \n"
        << "set ylabel \"pixel\" \n"
        << "set zlabel rotate \"intensity\" \n"
        << "set view 40,50,1.0,1.5\n"
        << "set style data lines\n"
        << "set contour base\n"
        << "set surface\n"
        << "show contour\n"
        << "set pm3d\n"
        << "set palette\n";
}

// Offsets from -half to +half around position, cut back to the pixels 0..extent-1.
struct OffsetRange {
    std::int64_t low;
    std::int64_t high;
};
OffsetRange clippedOffsets(int position, int half, int extent)
{
    return {std::max<std::int64_t>(-half, -std::int64_t(position)),
            std::min<std::int64_t>(half, std::int64_t(extent) - 1 - position)};
}

// Checks the image number as the matrix writers do; the message says what is missing.
bool plottableImage(const TyxImageListStorageSliced<short>* images, int n)
{
    if (!images) {
        std::cout << "[SDV] ERROR: pointer to data m_imageData == 0\n";
        return false;
    }
    if (n < 0 || n >= images->getImageCount()) {
        std::cout << "[SDV] ERROR: imageNr > m_imageData->getImageCount() \n";
        return false;
    }
    try {
        if (images->getImage(n))
            return true;
    } catch (const std::out_of_range&) {
    }
    std::cout << "[SDV] ERROR: image " << n << " has no data\n";
    return false;
}

}  // namespace

void TyxImageViewer::showPlot(const std::string& script, const std::string& picture, const std::string& title)
{
    auto* window = new GnuplotWidget(script, picture, title, nullptr);
    if (m_plotAdopter)
        m_plotAdopter(window);
    // Beside the viewer, clear of the plots shown before; a viewer not shown has no side.
    showBeside(window, isVisible() ? this : nullptr);
}

bool TyxImageViewer::writeRockingPlotFile()
{
    const int count = imageCount();
    const int current = m_slider->value();
    const int firstImage = std::max(0, current - kRockingHalfRange);
    const int lastImage = std::min(count - 1, current + kRockingHalfRange);
    for (int s = firstImage; s <= lastImage; ++s)
        if (!plottableImage(m_images, s))
            return false;
    const int width = count > 0 ? m_images->getImageWidth() : 0;
    const int height = count > 0 ? m_images->getImageHeight() : 0;

    for (int k = 0; k < 5; ++k) {
        const int half = kRockingBoxSizes[k] / 2;
        const OffsetRange dx = clippedOffsets(m_markX, half, width);
        const OffsetRange dy = clippedOffsets(m_markY, half, height);
        PlotFile file("RPlot" + std::to_string(k) + ".dat");
        std::ostream& out = file.out();
        out << "# sliceNr maxValue sumValue \n";
        for (int s = firstImage; s <= lastImage; ++s) {
            const short* values = m_images->getImage(s);
            // Summed exactly: a float sum of up to 1681 values of 16 bits could round on the way.
            std::int64_t sum = 0;
            int maximum = 0;
            for (std::int64_t oy = dy.low; oy <= dy.high; ++oy) {
                const short* row = values + (m_markY + oy) * std::int64_t(width);
                for (std::int64_t ox = dx.low; ox <= dx.high; ++ox) {
                    const int value = row[m_markX + ox];
                    sum += value;
                    maximum = std::max(maximum, value);
                }
            }
            out << s + 1 << "  " << float(maximum) << "  " << float(sum) << "\n";
        }
        out << "\n";
        if (!file.close())
            return false;
    }

    PlotFile script("RPlot.plt");
    std::ostream& out = script.out();
    out << "set output \"RPlot.png\"\n"
        << "set terminal png\n"
        << "set title \"Rocking Plot  Position " << m_markX << "," << m_markY << "\"\n"
        << "set xrange [" << firstImage << ":" << lastImage + 2 << "]\n"
        << "set xlabel 'Slice'\n"
        << "set ylabel 'Intensity'\n";
    for (int k = 0; k < 5; ++k) {
        const int size = kRockingBoxSizes[k];
        out << (k == 0 ? "plot " : "") << "'RPlot" << k << ".dat' using 1:3 title \"" << size << "x" << size
            << "\"    with linespoints " << (k < 4 ? ", \\" : "") << "\n";
    }
    if (!script.close())
        return false;
    showPlot("RPlot.plt", "RPlot.png", "Rocking Plot");
    return true;
}

void TyxImageViewer::open3DPlot()
{
    write3DPlot(m_currentImage);
}

void TyxImageViewer::open3DPlotBoundingBox()
{
    write3DPlotBoundingBox(m_currentImage, m_markX, m_markY, kBoundingBoxSize);
}

void TyxImageViewer::writeSliceMatrix(int n)
{
    writeSliceMatrixFile(n);
}

bool TyxImageViewer::writeSliceMatrixFile(int n)
{
    // A bad image number writes nothing; the plot then finds no data, which its window shows.
    if (!plottableImage(m_images, n))
        return true;
    const int width = m_images->getImageWidth();
    const int height = m_images->getImageHeight();
    const short* values = m_images->getImage(n);
    const int block = surfaceBlockSize(width, height);
    PlotFile file("Slice" + std::to_string(n) + ".dat");
    std::ostream& out = file.out();
    if (block == 1) {
        for (int y = 0; y < height; ++y) {
            const short* row = values + y * std::int64_t(width);
            for (int x = 0; x < width; ++x) {
                if (x > 0)
                    out << ' ';
                out << std::clamp(int(row[x]), 0, 255);
            }
            out << "\n";
        }
    } else {
        // The mean of the clamped values of each block; the blocks at the right and lower edges
        // average the pixels they have.
        for (int top = 0; top < height; top += block) {
            const int bottom = std::min(height, top + block);
            for (int left = 0; left < width; left += block) {
                const int right = std::min(width, left + block);
                std::int64_t sum = 0;
                for (int y = top; y < bottom; ++y) {
                    const short* row = values + y * std::int64_t(width);
                    for (int x = left; x < right; ++x)
                        sum += std::clamp(int(row[x]), 0, 255);
                }
                if (left > 0)
                    out << ' ';
                out << double(sum) / double(std::int64_t(bottom - top) * (right - left));
            }
            out << "\n";
        }
    }
    out << "\n";
    return file.close();
}

void TyxImageViewer::writeSliceBoxMatrix(int n, int x, int y, int size)
{
    writeSliceBoxMatrixFile(n, x, y, size);
}

bool TyxImageViewer::writeSliceBoxMatrixFile(int n, int x, int y, int size)
{
    if (!plottableImage(m_images, n))
        return true;
    const int width = m_images->getImageWidth();
    const int height = m_images->getImageHeight();
    const short* values = m_images->getImage(n);
    const int half = size / 2;
    const OffsetRange dx = clippedOffsets(x, half, width);
    const OffsetRange dy = clippedOffsets(y, half, height);
    PlotFile file("Slice" + std::to_string(n) + ".dat");
    std::ostream& out = file.out();
    // One line per image column, running down it: the raw values, unclamped.
    for (std::int64_t ox = dx.low; ox <= dx.high; ++ox) {
        for (std::int64_t oy = dy.low; oy <= dy.high; ++oy)
            out << values[(y + oy) * std::int64_t(width) + x + ox] << ' ';
        out << "\n";
    }
    out << "\n";
    return file.close();
}

// Counted from 1, as the viewer's status bar and the plot's own title count the image on show.
static std::string plotWindowTitle(int n)
{
    return "Slice " + std::to_string(n + 1) + " - 3D plot";
}

void TyxImageViewer::write3DPlot(int n)
{
    if (!writeSliceMatrixFile(n))
        return;
    const std::string number = std::to_string(n);
    const std::string scriptName = "Slice_" + number + "_plot.plt";
    const int width = m_images ? m_images->getImageWidth() : 0;
    const int block = m_images ? surfaceBlockSize(width, m_images->getImageHeight()) : 1;
    PlotFile script(scriptName);
    std::ostream& out = script.out();
    out << "set output \"Slice_" << number << ".png\"\n"
        << "set terminal png\n"
        << "set title \" Slice " << n + 1;
    if (block > 1)
        out << " (means of " << block << " x " << block << " pixel blocks)";
    out << "\"\n"
        << "unset key\n"
        // A size of 8,8 would draw the surface eight times the picture's size, all of it outside.
        << "set size 1,1\n"
        << "set isosamples " << width << "\n"
        << "set xrange [0:" << width << "]\n"
        << "set yrange [0:" << width << "]\n"
        << "set zrange [0:255]\n"
        << "set xtics 100\n"
        << "set ytics 100\n"
        << "set ytics 50\n";
    writeSurfaceBlock(out);
    out << "splot \"Slice" << number << ".dat\" matrix";
    // A block's mean stands at the block's centre, in pixels.
    if (block > 1)
        out << " using ($1*" << block << "+" << (block - 1) / 2.0 << "):($2*" << block << "+" << (block - 1) / 2.0
            << "):3";
    out << "\n";
    if (!script.close())
        return;
    showPlot(scriptName, "Slice_" + number + ".png", plotWindowTitle(n));
}

void TyxImageViewer::write3DPlotBoundingBox(int n, int x, int y, int size)
{
    if (!writeSliceBoxMatrixFile(n, x, y, size))
        return;
    const std::string number = std::to_string(n);
    const std::string scriptName = "Slice_" + number + "_boundingBox_plot.plt";
    PlotFile script(scriptName);
    std::ostream& out = script.out();
    out << "set output \"Slice_" << number << ".png\"\n"
        << "set terminal png\n"
        << "set title \"Bounding box of Slice " << n + 1 << " Position " << x << "," << y << "\"\n"
        << "unset key\n"
        << "set isosamples " << size << "\n"
        << "set xrange [0:" << size << "]\n"
        << "set yrange [0:" << size << "]\n"
        << "set xtics 5\n"
        << "set ytics 5\n";
    writeSurfaceBlock(out);
    out << "splot \"Slice" << number << ".dat\" matrix\n";
    if (!script.close())
        return;
    showPlot(scriptName, "Slice_" + number + ".png", plotWindowTitle(n));
}
