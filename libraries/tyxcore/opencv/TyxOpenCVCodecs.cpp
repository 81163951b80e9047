// OpenCV's image codecs, bound on first use (TyxOpenCVInternal.h says why).
#include <dlfcn.h>

#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tyxcore/opencv/TyxOpenCVInternal.h"

namespace {

using ReadFunction = cv::Mat (*)(const cv::String&, int);
using EncodeFunction = bool (*)(const cv::String&, cv::InputArray, std::vector<uchar>&, const std::vector<int>&);

struct ImageCodecs {
    ReadFunction read = nullptr;
    EncodeFunction encode = nullptr;
    std::string failure;
};

// The two entries by their symbol names in the library, which are those of the declarations in
// opencv2/imgcodecs.hpp under GCC's C++ ABI: a library whose functions had other parameters would
// not offer these names, and binding fails with the name that is missing rather than calling it.
constexpr const char* readSymbol = "_ZN2cv6imreadERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEi";
constexpr const char* encodeSymbol =
    "_ZN2cv8imencodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERSt6vectorIhSaIhEERKSB_"
    "IiSaIiEE";

ImageCodecs bindImageCodecs()
{
    ImageCodecs codecs;
    // Never closed: the codecs stay for the rest of the process, as a linked library would.
    void* library = dlopen(TyxOpenCVInternal::imageCodecsLibrary(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        codecs.failure = why ? why : "the dynamic loader gave no reason";
        return codecs;
    }
    void* read = dlsym(library, readSymbol);
    void* encode = dlsym(library, encodeSymbol);
    if (!read || !encode) {
        codecs.failure = std::string(TyxOpenCVInternal::imageCodecsLibrary()) + " has no " +
                         (read ? "cv::imencode" : "cv::imread") + " of the expected parameters";
        return codecs;
    }
    codecs.read = reinterpret_cast<ReadFunction>(read);
    codecs.encode = reinterpret_cast<EncodeFunction>(encode);
    return codecs;
}

// Bound once per process; the first caller of any thread does it, the others wait for it.
const ImageCodecs& imageCodecs(const char* function)
{
    static const ImageCodecs codecs = bindImageCodecs();
    if (!codecs.failure.empty())
        std::cerr << "TyxOpenCV::" << function << " : OpenCV's image codecs could not be loaded: " << codecs.failure
                  << std::endl;
    return codecs;
}

}  // namespace

const char* TyxOpenCVInternal::imageCodecsLibrary() { return TYX_OPENCV_IMGCODECS_LIBRARY; }

bool TyxOpenCVInternal::encodeImage(const char* function, const std::string& extension, const cv::Mat& image,
                                    std::vector<unsigned char>& bytes)
{
    const ImageCodecs& codecs = imageCodecs(function);
    return codecs.encode && codecs.encode(extension, image, bytes, std::vector<int>());
}

cv::Mat TyxOpenCVInternal::readImage(const char* function, const std::string& fileName, int flags)
{
    const ImageCodecs& codecs = imageCodecs(function);
    return codecs.read ? codecs.read(fileName, flags) : cv::Mat();
}
