// The HKL comparison window on a million reflections in each list: opening both HKL files and a
// cell file through its menu, "Show Difference" and one drawn frame, against reading the two files'
// bytes alone. Prints the fastest and the median of several turns of each, in processor time (all
// threads: the software OpenGL draws in a pool of its own) and in wall-clock time, and the ratio.
// Needs a display: run it under Xvfb.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGLWidget>
#include <QImage>
#include <QMenu>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BestSeconds.h"
#include "analysis/Factory.h"
#include "analysis/ViewerWidget.h"
#include "krvcore/cell/CellFileImportExport.h"
#include "shell/Prompts.h"
#include "viewers/SoQtForTests.h"

namespace {

constexpr int kSide = 100;  // h and k from -50 to 49, l from 0 to 99: a million reflections
constexpr int kTurns = 3;

// Answers every box with its default and every open dialog with the file set before.
class AnsweringPrompts : public Prompts {
public:
    QString next;

    QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget*, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // The window's only expected boxes are the model's warnings "beenden?".
        if (icon != QMessageBox::Warning) {
            std::fprintf(stderr, "unexpected box %s: %s\n", qPrintable(title), qPrintable(text));
            std::exit(1);
        }
        return QMessageBox::Ok;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return next; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(QWidget*, const QString&, const QString&) override { return {}; }
    int exec(QDialog&) override { return 0; }
};

// HKLF 4 records of a million reflections. The measured intensities scatter around the calculated
// ones, so the reflections spread over the colour classes; a few are missing from each list.
void writeLists(const std::string& exp, const std::string& theo)
{
    std::ofstream e(exp, std::ios::binary), t(theo, std::ios::binary);
    char line[64];
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return double((state >> 8) & 0xffff) / 65536.0;
    };
    for (int h = -kSide / 2; h < kSide / 2; ++h)
        for (int k = -kSide / 2; k < kSide / 2; ++k)
            for (int l = 0; l < kSide; ++l) {
                const double calculated = 10.0 + 9000.0 * next() * next();
                const double measured = calculated * (0.3 + 1.4 * next());
                const bool onlyOne = next() < 0.02;
                if (!onlyOne || next() < 0.5) {
                    std::snprintf(line, sizeof line, "%4d%4d%4d%8.2f%8.2f\n", h, k, l, calculated, 1.0);
                    t << line;
                }
                if (!onlyOne || next() < 0.5) {
                    std::snprintf(line, sizeof line, "%4d%4d%4d%8.2f%8.2f\n", h, k, l, measured, 1.0);
                    e << line;
                }
            }
}

QAction* action(ViewerWidget& window, const char* utf8)
{
    for (QAction* a : window.findChildren<QMenu*>().value(0)->actions())
        if (a->text() == QString::fromUtf8(utf8))
            return a;
    std::fprintf(stderr, "no menu entry %s\n", utf8);
    std::exit(1);
}

// A comparison window on screen, settled: exposed, and its view at its final size (read back
// before that, the frame has the rows of another width).
void showSettled(ViewerWidget& window)
{
    window.show();
    for (int i = 0; i < 100 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// The user's road: open both lists and the cell, "Show Difference", one frame drawn and read back.
long long openShowAndDraw(ViewerWidget& window, AnsweringPrompts& prompts, const QString& exp, const QString& theo,
                          const QString& cell)
{
    prompts.next = exp;
    action(window, "experimentelle Daten \xC3\xB6""ffnen")->trigger();
    prompts.next = theo;
    action(window, "theoretische Daten \xC3\xB6""ffnen")->trigger();
    prompts.next = cell;
    action(window, "Cell-File \xC3\xB6""ffnen")->trigger();
    window.showDifferenceAction()->trigger();
    const Factory* model = window.model();
    if (!model->root() || !model->experimentalList() || model->experimentalList()->size() < kSide * kSide * kSide * 98 / 100 ||
        !model->theoreticalList() || model->theoreticalList()->size() < kSide * kSide * kSide * 98 / 100) {
        std::fprintf(stderr, "the lists were not loaded whole\n");
        std::exit(1);
    }
    window.viewer()->viewAll();
    window.viewer()->render();
    auto* gl = qobject_cast<QGLWidget*>(window.viewer()->getGLWidget());
    const QImage frame = gl ? gl->grabFrameBuffer() : QImage();
    long long lit = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            lit += (frame.pixel(x, y) & 0xffffff) ? 1 : 0;
    return lit;
}

long long readBytes(const std::string& exp, const std::string& theo)
{
    long long sum = 0;
    for (const std::string& name : {exp, theo}) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        sum += static_cast<long long>(text.size()) + text[text.size() / 2];
    }
    return sum;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    initSoQtForTests();
    AnsweringPrompts prompts;
    Prompts* previous = Prompts::install(&prompts);

    const QString folder = QDir::temp().filePath(QStringLiteral("hkl_comparison_bench_%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    const std::string exp = (folder + "/exp.hkl").toStdString(), theo = (folder + "/theo.hkl").toStdString();
    const std::string cell = (folder + "/cell.cell").toStdString();
    writeLists(exp, theo);
    double a[3] = {0.02, 0, 0}, b[3] = {0, 0.02, 0}, c[3] = {0, 0.002, 0.02};
    if (!CellFileImportExport::writeCellFile_version_1(cell, a, b, c)) {
        std::fprintf(stderr, "cannot write %s\n", cell.c_str());
        return 1;
    }

    std::vector<double> shown, read, shownWall;
    long long lit = 0, bytes = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        ViewerWidget window(1);
        showSettled(window);
        const double start = wallSeconds();
        shown.push_back(bestSecondsOf(
            [&] {
                return openShowAndDraw(window, prompts, QString::fromStdString(exp), QString::fromStdString(theo),
                                       QString::fromStdString(cell));
            },
            1, lit));
        shownWall.push_back(wallSeconds() - start);
        read.push_back(bestSecondsOf([&] { return readBytes(exp, theo); }, 1, bytes));
    }
    Prompts::install(previous);
    QDir(folder).removeRecursively();
    if (lit == 0) {
        std::fprintf(stderr, "the frame stayed black: nothing was drawn\n");
        return 1;
    }
    const double fastest = *std::min_element(shown.begin(), shown.end());
    const double fastestRead = *std::min_element(read.begin(), read.end());
    std::printf("HKL comparison of 2 x %d reflections, open + Show Difference + one frame: processor fastest %.2f s, "
                "median %.2f s; wall clock fastest %.2f s, median %.2f s\n",
                kSide * kSide * kSide, fastest, medianOf(shown), *std::min_element(shownWall.begin(), shownWall.end()),
                medianOf(shownWall));
    std::printf("reading the two files alone (%lld bytes): fastest %.3f s, median %.3f s\n", bytes, fastestRead,
                medianOf(read));
    std::printf("ratio fastest %.1f, median %.1f (goal: the whole within 10 s)\n",
                ratioTo(fastest, fastestRead, "reading the files"),
                ratioTo(medianOf(shown), medianOf(read), "reading the files"));
    benchmark::Shutdown();
    return 0;
}
