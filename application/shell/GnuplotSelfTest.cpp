#include "shell/GnuplotSelfTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <iostream>
#include <string>

#include "krvcore/data/GnuplotRunner.h"
#include "krvcore/data/KRVLogger.h"

namespace {

// Makes a folder the working directory while it lives and returns to the previous one.
class WorkingDirectoryGuard {
public:
    explicit WorkingDirectoryGuard(const QString& folder)
        : m_previous(QDir::currentPath()), m_entered(QDir::setCurrent(folder))
    {
    }
    ~WorkingDirectoryGuard()
    {
        if (m_entered)
            QDir::setCurrent(m_previous);
    }
    WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
    WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

    bool entered() const { return m_entered; }

private:
    QString m_previous;
    bool m_entered;
};

bool writeTestScript()
{
    QFile script(QStringLiteral("test.plt"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray lines = "set output \"test.png\"\n"
                             "set terminal png\n"
                             "test \n";
    const bool written = script.write(lines) == lines.size();
    script.close();
    return written && script.error() == QFileDevice::NoError;
}

}  // namespace

bool gnuplotSelfTest()
{
    KRVLogger* logger = KRVLogger::getInstance();

    // The folder goes with everything gnuplot left in it when this function returns.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/KRV3D-gnuplot-test-XXXXXX"));
    const WorkingDirectoryGuard inFolder(folder.isValid() ? folder.path() : QString());
    if (!folder.isValid() || !inFolder.entered()) {
        std::cout << "Error: writing to test.plt file!!!" << std::endl;
        std::cout << "  no folder can be made under " << QDir::tempPath().toStdString() << std::endl;
        return false;
    }
    if (!writeTestScript()) {
        std::cout << "Error: writing to test.plt file!!!" << std::endl;
        return false;
    }

    logger->log("Checking if command line processor is available ...", KRV::Debug, KRV::Information);
    if (std::system(nullptr) == 0) {
        logger->log("command line processor is NOT available!", KRV::Error, KRV::Information);
        return false;
    }
    logger->log(" OK ", KRV::Debug, KRV::Information);

    const std::string script = "test.plt";
    logger->log("command to execute is: \n" + GnuplotRunner::commandLine(script) + "\n", KRV::Debug,
                KRV::Information);
    if (!GnuplotRunner::run(script)) {
        logger->log("No gnuplot available. Please install gnuplot.", KRV::Warning, KRV::Information);
        return false;
    }

    QImage picture;
    if (!picture.load(QStringLiteral("test.png"))) {
        logger->log("Error during loading the picture.", KRV::Debug, KRV::Information);
        return false;
    }
    return true;
}
