/*
 * Proves that gnuplot can be started and leaves a readable picture, by having it draw one in a
 * fresh folder. gnuplotSelfTest makes the folder, a scoped guard enters it, runSelfTestHere does
 * the work there, and the folder is removed last. The script and the picture go by bare file
 * names, so each step depends on the working directory being that folder. The first step that
 * fails ends the test with false.
 */
#include "shell/GnuplotSelfTest.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdlib>
#include <iostream>
#include <string>

#include "krvcore/data/GnuplotRunner.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/TemporaryOutputFolder.h"

namespace {

// Makes a folder the working directory while it lives and returns to the previous one.
class WorkingDirectoryGuard {
public:
    // Members are initialised in the order of their declaration, so m_previous is read before
    // setCurrent changes the directory. Declared the other way round, the guard would return to
    // the folder it had entered.
    explicit WorkingDirectoryGuard(const QString& folder)
        : m_previous(QDir::currentPath()), m_entered(QDir::setCurrent(folder))
    {
    }
    ~WorkingDirectoryGuard()
    {
        // After a failed entry the directory never changed, so there is nothing to go back to.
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
    // write may only fill QFile's buffer, so a full disk can show as late as close. That is why
    // the error state is read after closing, besides the byte count.
    const bool written = script.write(lines) == lines.size();
    script.close();
    return written && script.error() == QFileDevice::NoError;
}

// The test itself, in the working directory.
bool runSelfTestHere()
{
    KRVLogger* logger = KRVLogger::getInstance();
    if (!writeTestScript()) {
        std::cout << "Error: writing to test.plt file!!!" << std::endl;
        return false;
    }

    logger->log("Checking if command line processor is available ...", KRV::Debug, KRV::Information);
    // With a null pointer std::system runs nothing and only answers whether a command processor
    // exists; 0 means none.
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

    // Loading decodes the image, so a run that reported success but left no picture, or a damaged
    // one, still fails the test.
    QImage picture;
    if (!picture.load(QStringLiteral("test.png"))) {
        logger->log("Error during loading the picture.", KRV::Debug, KRV::Information);
        return false;
    }
    return true;
}

}  // namespace

bool gnuplotSelfTest()
{
    const QString folder = makePrivateTemporaryFolder(QStringLiteral("KRV3D-gnuplot-test-"));
    if (folder.isEmpty()) {
        std::cout << "Error: writing to test.plt file!!!" << std::endl;
        std::cout << "  no folder can be made in the temporary folder \"" << QDir::tempPath().toStdString()
                  << "\" (TMPDIR)" << std::endl;
        return false;
    }
    // Declared outside the inner block, whose end destroys the guard: the working directory is
    // restored before the folder is removed, since some systems refuse to delete a directory in
    // use.
    bool passed = false;
    {
        const WorkingDirectoryGuard inFolder(folder);
        if (inFolder.entered())
            passed = runSelfTestHere();
        else
            std::cout << "Error: writing to test.plt file!!!" << std::endl;
    }
    QDir(folder).removeRecursively();
    return passed;
}
