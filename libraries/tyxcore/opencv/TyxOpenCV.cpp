// Conversions between buffer images and OpenCV images, the named windows and the image files of buffers.
#include "tyxcore/opencv/TyxOpenCV.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <vector>

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include "tyxcore/io/TyxAtomicFile.h"
#include "tyxcore/opencv/TyxOpenCVInternal.h"

using TyxOpenCVInternal::encodeImage;
using TyxOpenCVInternal::guarded;
using TyxOpenCVInternal::guardedVoid;
using TyxOpenCVInternal::validBufferImage;
using TyxOpenCVInternal::writeImage;

// The first virtual function that is neither pure nor inline; under the Itanium C++ ABI the
// class's vtable is emitted with this definition, and derived classes need it to link.
TyxImageWindows::~TyxImageWindows() = default;

namespace {

// Forwards each call unchanged to highgui. It holds no state, so one instance serves the whole
// process, and it catches nothing: exceptions from highgui reach the guards in the callers.
class HighGuiWindows final : public TyxImageWindows {
public:
    void namedWindow(const std::string& name, int flags) override { cv::namedWindow(name, flags); }
    void destroyWindow(const std::string& name) override { cv::destroyWindow(name); }
    void showImage(const std::string& name, const cv::Mat& image) override { cv::imshow(name, image); }
    int waitKey(int delayMs) override { return cv::waitKey(delayMs); }
};

std::atomic<bool> g_windowsEnabled{true};
// Null stands for the default highgui windows. The pointer is not owned, so whoever installs an
// object must keep it alive until it has been replaced and no call still uses it.
std::atomic<TyxImageWindows*> g_installedWindows{nullptr};


TyxImageWindows& windows() { return TyxOpenCVInternal::activeWindows(); }

}  // namespace

bool TyxOpenCVInternal::writeImage(const char* function, const std::string& fileName, const cv::Mat& image)
{
    // Encoded in memory first (the file name's extension chooses the format, as for imwrite), so that
    // a save that fails leaves a previous picture as it was.
    std::vector<unsigned char> bytes;
    if (encodeImage(function, std::filesystem::path(fileName).extension().string(), image, bytes)) {
        TyxAtomicFile file(fileName);
        file.stream().write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (file.commit())
            return true;
    }
    // Reached both when encoding fails and when the commit fails; in the first case no
    // TyxAtomicFile was created at all.
    std::cerr << "TyxOpenCV::" << function << " : could not write the image file " << fileName << std::endl;
    return false;
}

TyxImageWindows& TyxOpenCVInternal::activeWindows()
{
    // Built on the first call, which C++ makes thread-safe, and kept until the process exits, so
    // the returned reference stays valid.
    static HighGuiWindows highGui;
    TyxImageWindows* installed = g_installedWindows.load();
    return installed ? *installed : highGui;
}

void TyxOpenCV::SetWindowsEnabled(bool enabled) { g_windowsEnabled = enabled; }

bool TyxOpenCV::WindowsEnabled() { return g_windowsEnabled; }

// The exchange is one atomic step, and its result can be passed back later to restore the earlier
// state, null included.
TyxImageWindows* TyxOpenCV::SetImageWindows(TyxImageWindows* windows) { return g_installedWindows.exchange(windows); }

void TyxOpenCV::CreateNamedWindow(std::string name)
{
    if (!WindowsEnabled())
        return;
    guardedVoid("CreateNamedWindow", [&] { windows().namedWindow(name, 1); });
}

void TyxOpenCV::DestroyNamedWindow(std::string name)
{
    if (!WindowsEnabled())
        return;
    guardedVoid("DestroyNamedWindow", [&] { windows().destroyWindow(name); });
}

// Has no guard of its own; the Display functions call it inside guardedVoid. The wait must follow
// showImage, because highgui paints the window while it handles events in waitKey.
void TyxOpenCV::ShowAndWait(const cv::Mat& image, const std::string& window, int delay)
{
    if (!WindowsEnabled())
        return;
    windows().showImage(window, image);
    windows().waitKey(delay);
}

// With windows off this returns before the buffer is checked, so an invalid image is then not
// reported. The conversion runs inside the guard because allocating the matrix can raise a
// cv::Exception too.
void TyxOpenCV::Display(const short* buffer, int rows, int columns, std::string window, int delay)
{
    if (!WindowsEnabled() || !validBufferImage("Display", buffer, rows, columns))
        return;
    guardedVoid("Display", [&] { ShowAndWait(ConvertToIplImage16S(buffer, rows, columns), window, delay); });
}

// --- conversions of buffer images ------------------------------------------------

cv::Mat TyxOpenCV::ConvertToIplImage16U(const short* buffer, int rows, int columns)
{
    // Unsigned pixels cannot hold negative values, so these become 0; a plain cast would turn -1
    // into 65535.
    cv::Mat image(rows, columns, CV_16UC1);
    for (int r = 0; r < rows; ++r) {
        // The offset is computed in 64 bits: row 40000 of an image with 60000 columns starts at
        // 2,400,000,000, beyond a 32-bit int.
        const short* in = buffer + std::int64_t(r) * columns;
        auto* out = image.ptr<std::uint16_t>(r);
        for (int c = 0; c < columns; ++c)
            out[c] = in[c] < 0 ? 0 : std::uint16_t(in[c]);
    }
    return image;
}

cv::Mat TyxOpenCV::ConvertToIplImage16S(const short* buffer, int rows, int columns)
{
    cv::Mat image(rows, columns, CV_16SC1);
    for (int r = 0; r < rows; ++r) {
        const short* in = buffer + std::int64_t(r) * columns;
        std::copy(in, in + columns, image.ptr<short>(r));
    }
    return image;
}

cv::Mat TyxOpenCV::ConvertToIplImage8U(const int* buffer, int rows, int columns)
{
    cv::Mat image(rows, columns, CV_8UC1);
    for (int r = 0; r < rows; ++r) {
        const int* in = buffer + std::int64_t(r) * columns;
        auto* out = image.ptr<std::uint8_t>(r);
        // No scaling: above 255 saturates, a negative value keeps its low eight bits.
        for (int c = 0; c < columns; ++c)
            out[c] = in[c] > 255 ? 255 : std::uint8_t(in[c] & 0xFF);
    }
    return image;
}

// --- image files and histogram equalisation of buffers ------------------------------

bool TyxOpenCV::SaveImage(const int* buffer, int rows, int columns, std::string fileName)
{
    if (!validBufferImage("SaveImage", buffer, rows, columns))
        return false;
    return guarded("SaveImage", false,
                   [&] { return writeImage("SaveImage", fileName, ConvertToIplImage8U(buffer, rows, columns)); });
}

bool TyxOpenCV::SaveImageWithEqualizeHist(const int* buffer, int rows, int columns, std::string fileName)
{
    if (!validBufferImage("SaveImageWithEqualizeHist", buffer, rows, columns))
        return false;
    return guarded("SaveImageWithEqualizeHist", false, [&] {
        cv::Mat equalized;
        cv::equalizeHist(ConvertToIplImage8U(buffer, rows, columns), equalized);
        return writeImage("SaveImageWithEqualizeHist", fileName, equalized);
    });
}

// cv::equalizeHist takes only 8-bit single-channel images, so the values are narrowed first: 300
// counts as 255, and so does -1, whose low eight bits are all set. The result goes to a separate
// matrix and is copied back last, so an OpenCV error leaves the buffer as it was.
void TyxOpenCV::EqualizeHist(int* buffer, int rows, int columns)
{
    if (!validBufferImage("EqualizeHist", buffer, rows, columns))
        return;
    guardedVoid("EqualizeHist", [&] {
        cv::Mat equalized;
        cv::equalizeHist(ConvertToIplImage8U(buffer, rows, columns), equalized);
        for (int r = 0; r < rows; ++r) {
            const auto* in = equalized.ptr<std::uint8_t>(r);
            std::copy(in, in + columns, buffer + std::int64_t(r) * columns);
        }
    });
}
