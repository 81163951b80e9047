/*
 * Runs a 2D peak search on one tilt series and shows the result. The controls write each change
 * straight into members, with a separate threshold for intensity and for gradient mode, so the
 * search reads members and not widgets. findAllReflex() looks the data set up by its handle,
 * searches the images, lifts the peaks to 3D, merges them, hands the reflections to the registry
 * and opens a view on them. When such a view is destroyed, the tool deletes itself.
 */
#include "analysis/findReflex2dGUI.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>
#include <new>
#include <vector>

#include "analysis/ViewerWidget.h"
#include "krvcore/data/FindReflections2D.h"
#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/Parameter.h"
#include "krvcore/data/ReflectionTransformation.h"
#include "krvcore/data/Reflex2d.h"
#include "krvcore/data/ReflexMerger2d.h"
#include "krvcore/data/ReflexVector.h"
#include "krvcore/data/TyxMRCData.h"
#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"
#include "shell/ShowOnTop.h"
#include "shell/UiInstanceHandler.h"

namespace {
// The search holds the GUI thread; the cursor says so.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each push needs exactly one restore; a copy would
    // restore twice, which is why copying is deleted.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
}  // namespace

findReflex2dGUI::findReflex2dGUI(int handle, MRCDataHandler* registry, KRVLogger* logger, UiInstanceHandler* hub)
    : QWidget(nullptr), m_handle(handle), m_registry(registry), m_logger(logger), m_hub(hub)
{
    createUI();
}

findReflex2dGUI::~findReflex2dGUI() = default;

void findReflex2dGUI::createUI()
{
    // A blank title leaves the window nameless in the task bar; it carries the tool's name.
    setWindowTitle(tr("Peak Search"));
    m_group = new QGroupBox(tr("Peak Search"), this);
    m_groupLayout = new QVBoxLayout(m_group);
    m_intensity = new QRadioButton(tr("Intensity"), m_group);
    m_gradient = new QRadioButton(tr("Gradient"), m_group);
    m_intensity->setChecked(true);
    m_groupLayout->addWidget(m_intensity);
    m_groupLayout->addWidget(m_gradient);

    m_thresholdLabel = new QLabel(tr("Threshold: "), this);
    m_distanceLabel = new QLabel(tr("Dist: "), this);
    m_threshold = new QSpinBox(this);
    // The range must be set before the value: a new QSpinBox ends at 99, so the default threshold
    // of 100 would be clamped to 99.
    m_threshold->setRange(0, 999999);
    m_threshold->setValue(m_intensityThreshold);
    // The box shows the distance the search will use.
    m_distance = new QSpinBox(this);
    m_distance->setRange(0, 999999);
    m_distance->setValue(m_mergeDistance);
    m_ok = new QPushButton(tr("OK"), this);

    m_layout = new QGridLayout(this);
    m_layout->addWidget(m_group, 0, 0, 1, -1);
    m_layout->addWidget(m_thresholdLabel, 1, 0);
    m_layout->addWidget(m_threshold, 1, 1);
    m_layout->addWidget(m_distanceLabel, 2, 0);
    m_layout->addWidget(m_distance, 2, 1);
    m_layout->addWidget(m_ok, 3, 0, 3, 2);

    // One connection covers both modes: the two buttons share a parent and exclude each other, so
    // choosing Gradient unchecks Intensity and calls setmode(false). Connecting after the initial
    // values are set keeps those from running the slots.
    connect(m_intensity, &QRadioButton::toggled, this, &findReflex2dGUI::setmode);
    connect(m_threshold, QOverload<int>::of(&QSpinBox::valueChanged), this,
            QOverload<int>::of(&findReflex2dGUI::setTreshold));
    connect(m_distance, QOverload<int>::of(&QSpinBox::valueChanged), this, &findReflex2dGUI::setDistTreshold);
    connect(m_ok, &QPushButton::clicked, this, &findReflex2dGUI::findAllReflex);
    // Slots run in the order they were connected, so the window closes after the search has
    // returned, also when the search ended early with a message.
    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);
}

void findReflex2dGUI::log(const std::string& text) const
{
    if (m_logger)
        m_logger->log(text, KRV::Normal, KRV::Information);
}

void findReflex2dGUI::setmode(bool mode)
{
    // The mode must change before the box does, because setValue() emits valueChanged and
    // setTreshold(int) stores the number under the current mode. With intensity at 250 and
    // gradient at 100, switching to gradient writes 100 back to the gradient threshold; in the
    // reverse order it would overwrite the 250.
    m_intensityMode = mode;
    m_threshold->setValue(mode ? m_intensityThreshold : m_gradientThreshold);
}

void findReflex2dGUI::setTreshold(int bound)
{
    (m_intensityMode ? m_intensityThreshold : m_gradientThreshold) = bound;
}

// Sets the threshold of either mode without touching the spin box, which shows the new number only
// after the next switch to that mode.
void findReflex2dGUI::setTreshold(bool mode, int bound)
{
    (mode ? m_intensityThreshold : m_gradientThreshold) = bound;
}

void findReflex2dGUI::setDistTreshold(int bound)
{
    m_mergeDistance = bound;
}

// Declared for a 2D view of the result that no control asks for.
void findReflex2dGUI::open2DViewer() {}

void findReflex2dGUI::delClass()
{
    // Deferred to the event loop, because this slot runs while the view is still emitting its
    // destroyed signal.
    deleteLater();
}

void findReflex2dGUI::findAllReflex()
{
    // The tool keeps only the handle and resolves it at each search, since the data set can be
    // unloaded while the window is open.
    TyxMRCData* data = m_registry ? m_registry->getVolumeByHandle(m_handle) : nullptr;
    if (!data) {
        prompt::critical(this, QStringLiteral("ERROR"), tr("The data set of this peak search is no longer loaded."));
        return;
    }
    // The lift to 3D places each image by its tilt angle; a volume's slices have none, and its
    // reflections would be replaced by meaningless ones.
    if (data->header.type != mrcH::TILT_SERIES) {
        prompt::critical(this, QStringLiteral("ERROR"), tr("The 2D peak search needs a tilt series."));
        return;
    }
    const int threshold = m_intensityMode ? m_intensityThreshold : m_gradientThreshold;
    ReflexVector* stored = nullptr;
    // A plain pointer, because showReflexes() takes the list over at the end; the exits before
    // that delete it themselves.
    auto* indices = new std::vector<int>;
    try {
        // Declared inside the try block, so the normal cursor is back before the catch handler
        // opens its message box.
        BusyCursor busy;
        std::unique_ptr<Reflex2dVector> peaks(
            FindReflections2D::findReflection2DPositions(data, m_intensityMode, threshold));
        std::unique_ptr<ReflexVector> reflections;
        if (peaks)
            reflections.reset(ReflectionTransformation::transformTo3DPositions(peaks.get(), data));
        // A null result of the search skips the lift, so a failure of either step ends up here,
        // before anything in the registry has changed.
        if (!reflections) {
            delete indices;
            prompt::critical(this, QStringLiteral("ERROR"),
                             tr("The 2D peak search failed; the log tells why. The reflections of the data set "
                                "are unchanged."));
            return;
        }
        // The lift was the last user of the 2D peaks; they are freed before merging to keep memory
        // use down.
        peaks.reset();
        log("  Number of reflections found: " + std::to_string(reflections->size()) + "\n");
        ReflexMerger2d::mergeReflexes(reflections.get(), indices, m_mergeDistance);

        Parameter* parameter = m_registry->getParameter(unsigned(m_handle));
        if (parameter)
            parameter->setLoadedReflections(false);
        // Ownership passes to the data set here; the raw pointer is kept only for the counts and
        // the view below.
        stored = reflections.release();
        m_registry->setReflections(unsigned(m_handle), stored);
        if (parameter)
            parameter->setReflexOptionsChanged(false);
    } catch (const std::bad_alloc& exception) {
        delete indices;
        log(std::string("ERROR: Exception catched: ") + exception.what() + "\n");
        prompt::information(this, QStringLiteral("Error allocating memory"),
                            tr("Not enough memory for the 2D peak search."), QMessageBox::Ok);
        return;
    }
    // Both counts are logged before showReflexes() is called, as that call deletes the index list.
    log("  merged: " + std::to_string(indices->size()) + "\n");
    log("  Number of reflections found: " + std::to_string(stored->size()) + "\n");

    auto* view = new ViewerWidget(0, nullptr);
    // Nothing else would ever free the view; its end takes the tool along.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->showReflexes(stored, indices);
    view->setViewerTitle("Reflex Viewer");
    // It shows the data set's reflections, which go with the data set.
    if (m_hub)
        m_hub->adoptWindow(unsigned(m_handle), view);
    // Beside the main window, whose menus and data sets it would hide; a further search's view
    // beside the last one.
    showBeside(view, shownMainWindow());
    // With the tool as receiver, Qt drops the connection by itself if the tool is deleted before
    // the view.
    connect(view, &QObject::destroyed, this, &findReflex2dGUI::delClass);
}
