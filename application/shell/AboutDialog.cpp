/*
 * Fills the about dialog with the program's version, its build data and the versions of the
 * libraries it uses, and writes the versions to the log as well. The constructor first lets the
 * form create its labels and then replaces their texts. The sources differ: SoQt and Coin are
 * asked at run time, while OpenCV, Gnuplot, processor and compiler come from constants fixed when
 * the program was compiled.
 */
#include "shell/AboutDialog.h"

#include <QDate>

#include <Inventor/Qt/SoQt.h>
#include <Inventor/SoDB.h>
#include <opencv2/core/version.hpp>

#include <algorithm>
#include <sstream>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/KRVVersion.h"
#include "shell/GnuplotVersion.h"

namespace {

constexpr int kBuildRevision = 2433;
const QDate kBuildDate(2011, 5, 31);

}  // namespace

std::string getSoQtVersionString()
{
    const char* text = SoQt::getVersionString();
    // Constructing a std::string from a null pointer is undefined, so a missing version becomes an
    // empty text.
    return text ? std::string(text) : std::string();
}

std::string getCoin3DVersionString()
{
    const char* text = SoDB::getVersion();
    return text ? std::string(text) : std::string();
}

// The preprocessor picks the branch, so the result names the processor the program was built for:
// an i386 build still reports i386 on a 64-bit system.
QString AboutDialog::buildProcessor()
{
#if defined(__x86_64__) || defined(_M_X64)
    return QStringLiteral("x86_64");
#elif defined(__aarch64__) || defined(_M_ARM64)
    return QStringLiteral("aarch64");
#elif defined(__i386__) || defined(_M_IX86)
    return QStringLiteral("i386");
#elif defined(__arm__)
    return QStringLiteral("arm");
#elif defined(__powerpc64__)
    return QStringLiteral("ppc64");
#else
    return QStringLiteral("unkown");
#endif
}

// clang is tested first because it defines __GNUC__ too and would otherwise be reported as GCC.
QString AboutDialog::compilerName()
{
#if defined(__clang__)
    return QStringLiteral("clang ") + QStringLiteral(__clang_version__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC ") + QStringLiteral(__VERSION__);
#else
    return QStringLiteral("unkown");
#endif
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), logger(KRVLogger::getInstance())
{
    logger->log(" >> constructor AboutDialog", KRV::Debug, KRV::ObjectControl);
    // Creates the label objects, so it must run before any of the setText() calls here and in the
    // two methods called below.
    setupUi(this);
    // The form's fixed "i586" and "x86_32" would be false on this machine.
    label_20->setText(buildProcessor());
    label_21->setText(buildProcessor());
    label_25->setText(compilerName());
    // The form's places were drawn for smaller fonts: a fixed label keeps its place but grows to
    // its text, so that nothing is cut off.
    for (QLabel* fixed : {label_krv3d, label_3}) {
        const QSize needed = fixed->sizeHint();
        // Each side takes the larger of the two values, so a label never shrinks: one of 60 by 20
        // whose text needs 85 by 17 becomes 85 by 20.
        fixed->resize(std::max(fixed->width(), needed.width()), std::max(fixed->height(), needed.height()));
    }
    showKRVInformation();
    checkLinkedLibraries();
    logger->log(" << constructor AboutDialog", KRV::Debug, KRV::ObjectControl);
}

AboutDialog::~AboutDialog()
{
    logger->log(" >> << destructor AboutDialog", KRV::Debug, KRV::ObjectControl);
}

void AboutDialog::showKRVInformation()
{
    logger->log("  >> AboutDialog showKRVInformation", KRV::Debug, KRV::MethodControl);
    const QString version = QString::fromLatin1(KRV::kLibraryVersion);
    label_krv3d->setText(version);
    logger->log("KRV3D Version:", KRV::Normal, KRV::Information);
    logger->log(version.toStdString(), KRV::Normal, KRV::Information);
    label_krv_build->setText(kBuildDate.toString(QStringLiteral("yyyy-MM-dd")));
    label_build_rev->setText(QString::number(kBuildRevision));
}

void AboutDialog::checkLinkedLibraries()
{
    logger->log("  >> AboutDialog checkLinkedLibraries", KRV::Debug, KRV::MethodControl);

    std::ostringstream opencv;
    // These macros come from the OpenCV headers, so the line reports the version compiled against,
    // which can differ from a shared library loaded at run time.
    opencv << "OpenCV version " << CV_VERSION << " (" << CV_VERSION_MAJOR << "." << CV_VERSION_MINOR << "."
           << CV_VERSION_REVISION << ")";
    logger->log(opencv.str(), KRV::Normal, KRV::Information);
    label_opencv->setText(QStringLiteral(CV_VERSION));

    int major = 0, minor = 0, micro = 0;
    // Fills the three numbers through the pointers; they go only into the log line, while the
    // label shows the version text.
    SoQt::getVersionInfo(&major, &minor, &micro);
    const std::string soqt = getSoQtVersionString();
    std::ostringstream soqtLine;
    soqtLine << "SoQt Version: " << soqt << "  (" << major << "." << minor << "." << micro << ")";
    logger->log(soqtLine.str(), KRV::Normal, KRV::Information);
    label_soqt->setText(QString::fromStdString(soqt));

    const std::string coin = getCoin3DVersionString();
    logger->log("Coin3D Version: " + coin, KRV::Normal, KRV::Information);
    label_coin->setText(QString::fromStdString(coin));

    logger->log(std::string("Gnuplot Version: ") + kGnuplotVersionText, KRV::Normal, KRV::Information);
    label_gnuplot->setText(QString::fromLatin1(kGnuplotVersionText));
}
