/*
 * Leads the user from an introduction through a choice of method to the search parameters, and
 * starts the reflection search from the last page. Each page names its successor in nextId. On the
 * parameter page that call also does the work: it stores changed values in the data set's record,
 * then runs the search through the application facade. The record is looked up by handle each
 * time, since the data set may be released while the wizard is open. validatePage and nextId share
 * readFields, so both judge the input alike.
 */
#include "analysis/DetectCellWizard.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iostream>

#include "krvcore/data/Parameter.h"
#include "shell/AppInterface.h"
#include "shell/MRCDataHandler.h"
#include "shell/MemoryGuard.h"
#include "shell/Prompts.h"
#include "shell/ShellView.h"

namespace {

// The id the parameter page leads to; the wizard has no page for it.
constexpr int kNoFurtherPage = 3;

const QString kMemoryText = QStringLiteral("Sorry, your system could not allocate enough memory.\n");

}  // namespace

// setPage makes the wizard the owner of each page, so the pages are created without a parent. The
// handle and the facade are passed on to the parameter page, the one that uses them.
DetectCellWizard::DetectCellWizard(int handle, AppInterface* app, QWidget* parent) : QWizard(parent)
{
    setWindowTitle(tr("Detect Cell Wizard"));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::HaveHelpButton);
    setPage(Intro, new IntroPage());
    setPage(Method, new FindReflexMethodPage());
    setPage(Parameters, new FindReflexParameterPage(handle, app));
    setStartId(Intro);
    connect(this, &QWizard::helpRequested, this, &DetectCellWizard::showHelp);
}

DetectCellWizard::~DetectCellWizard() = default;

void DetectCellWizard::showHelp()
{
    QString message;
    switch (currentId()) {
    case Intro:
        message = tr("On this page you don't need any help! ");
        break;
    case Method:
        message = tr("Please select one of the Methods and go on! ");
        break;
    case Parameters:
        message = tr("Please insert the parameter for the choosen method! ");
        break;
    default:
        message = tr("This help is likely not to be of any help.");
        break;
    }
    prompt::information(this, tr("Detect Cell Wizard Help"), message, QMessageBox::Ok);
}

IntroPage::IntroPage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(tr("Introduction"));
    setSubTitle(tr("blablabla"));
    m_label = new QLabel(tr("This wizard will help you to find the correct unit cell of the data set. The rest of "
                            "this page is under construction!"),
                         this);
    m_label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    setLayout(layout);
}

int IntroPage::nextId() const
{
    return DetectCellWizard::Method;
}

FindReflexMethodPage::FindReflexMethodPage(QWidget* parent) : QWizardPage(parent)
{
    setTitle(tr("Find Reflections (Step 1 of 3)"));
    setSubTitle(tr("Please choose the method you want to use for detecting the reflexes."));

    m_label = new QLabel(tr("Please choose one of the following methods. The 2D Methods works only on the original "
                            "pictures of the tilte series. Whereas the 3D Methods use the complete Volume."),
                         this);
    m_label->setWordWrap(true);

    // The radio buttons of one box are siblings, exclusive among themselves; an unchecked box
    // disables its own.
    m_methods2D = new QGroupBox(tr("Use a 2D method:"), this);
    m_methods2D->setCheckable(true);
    // Both boxes get their starting state, 2D off and 3D on, before the toggled signals are
    // connected below, so setting them up calls no slot.
    m_methods2D->setChecked(false);
    m_gradient2D = new QRadioButton(tr("Gradient based method"), m_methods2D);
    m_threshold2D = new QRadioButton(tr("Threshold based method with a breadth first search"), m_methods2D);
    m_threshold2D->setChecked(true);
    auto* layout2D = new QBoxLayout(QBoxLayout::TopToBottom, m_methods2D);
    layout2D->addWidget(m_gradient2D);
    layout2D->addWidget(m_threshold2D);

    m_methods3D = new QGroupBox(tr("Use a 3D method:"), this);
    m_methods3D->setCheckable(true);
    m_methods3D->setChecked(true);
    m_gradient3D = new QRadioButton(tr("Gradient based method"), m_methods3D);
    m_threshold3D = new QRadioButton(tr("Threshold based method with a breadth first search"), m_methods3D);
    m_threshold3D->setChecked(true);
    auto* layout3D = new QBoxLayout(QBoxLayout::TopToBottom, m_methods3D);
    layout3D->addWidget(m_gradient3D);
    layout3D->addWidget(m_threshold3D);

    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout->addWidget(m_label);
    layout->addWidget(m_methods2D);
    layout->addWidget(m_methods3D);
    setLayout(layout);

    connect(m_methods2D, &QGroupBox::toggled, this, &FindReflexMethodPage::reflexSearchIn2DToggled);
    connect(m_methods3D, &QGroupBox::toggled, this, &FindReflexMethodPage::reflexSearchIn3DToggled);
}

int FindReflexMethodPage::nextId() const
{
    return m_threshold3D->isChecked() ? DetectCellWizard::Parameters : DetectCellWizard::Method;
}

// Exactly one of the two boxes is checked: each toggle sets the other box to its negation, and the
// echo of that setting changes nothing further.
void FindReflexMethodPage::reflexSearchIn2DToggled(bool flag)
{
    m_methods2D->setChecked(flag);
    // Switching the 2D box on clears the 3D box. Its toggled(false) calls reflexSearchIn3DToggled,
    // which sets both boxes to the states they already have, and QGroupBox emits nothing without a
    // change. Switching a box off turns the other on, so the user cannot clear both.
    m_methods3D->setChecked(!flag);
}

void FindReflexMethodPage::reflexSearchIn3DToggled(bool flag)
{
    m_methods3D->setChecked(flag);
    m_methods2D->setChecked(!flag);
}

FindReflexParameterPage::FindReflexParameterPage(int handle, AppInterface* app, QWidget* parent)
    : QWizardPage(parent), m_handle(handle), m_app(app)
{
    setTitle(tr("Find Reflections (Step 1 of 3)"));
    setSubTitle(tr("Please insert the parameter for the choosen method."));

    m_merge = new QCheckBox(tr("merge reflections"), this);
    m_minCount = new QLineEdit(this);
    m_minCount->setObjectName("minCountOfVoxel");
    m_threshold = new QLineEdit(this);
    m_threshold->setObjectName("threshold");
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_merge, 0, 0, 1, 2);
    layout->addWidget(new QLabel(tr("min count of Voxel:"), this), 1, 0, 1, 1);
    layout->addWidget(m_minCount, 1, 1, 1, 1);
    layout->addWidget(new QLabel(tr("threshold:"), this), 2, 0, 1, 1);
    layout->addWidget(m_threshold, 2, 1, 1, 1);
    setLayout(layout);

    m_thresholdShown = optionfields::ShownNumber(m_threshold);
    // The test keeps a negative handle from the cast, which would turn -1 into a huge number.
    // Without a record both fields stay empty, and validatePage lets the page pass.
    const Parameter* record = handle >= 0 ? MRCDataHandler::getInstance()->getParameter(unsigned(handle)) : nullptr;
    std::cout << "Test" << std::endl;
    if (record) {
        std::cout << "Test" << std::endl;
        // Kept so that readFields can tell an edited count from the loaded one by comparing texts.
        m_minCountShown = optionfields::showInt(record->getMinCountOfVoxel());
        m_minCount->setText(m_minCountShown);
        std::cout << "Test" << std::endl;
        m_thresholdShown.show(record->getThreshold(), record->getThreshold());
        std::cout << "Test" << std::endl;
    }
}

// Starts from the record's values and overwrites them with what the user edited. Returns the field
// that cannot be read, or null when both values are good; after a refusal the outputs are not to
// be used. With a stored threshold of 12.3456789 shown as 12.3457, an untouched field yields
// 12.3456789, so nextId sees no change.
QLineEdit* FindReflexParameterPage::readFields(const Parameter& record, int* minCount, double* threshold) const
{
    *minCount = record.getMinCountOfVoxel();
    *threshold = record.getThreshold();
    if (m_minCount->text() != m_minCountShown && !optionfields::readInt(m_minCount, minCount))
        return m_minCount;
    // Untouched, the field's six-digit rounding would pass for a changed threshold and search anew.
    if (m_thresholdShown.edited() && !optionfields::readDouble(m_threshold, threshold))
        return m_threshold;
    return nullptr;
}

// Runs when the user presses Next, before the wizard moves on. It reports the first refused field,
// the count before the threshold, and stores nothing: that is left to nextId.
bool FindReflexParameterPage::validatePage()
{
    const Parameter* record = m_handle >= 0 ? MRCDataHandler::getInstance()->getParameter(unsigned(m_handle)) : nullptr;
    if (!record)
        return true;
    int minCount = 0;
    double threshold = 0.0;
    if (QLineEdit* refused = readFields(*record, &minCount, &threshold)) {
        optionfields::refuse(this, refused == m_minCount ? tr("min count of Voxel") : tr("threshold"));
        return false;
    }
    return true;
}

// Every path returns the same id; what differs is how much is done on the way. QWizard also asks
// for the next id at times other than Next, so each step must bear repeating: a second call with
// the same texts finds the values already in the record and sets nothing.
int FindReflexParameterPage::nextId() const
{
    // A call that comes in while the search runs ends here, so no second search starts inside the
    // first.
    if (m_searching)
        return kNoFurtherPage;
    // A released data set has no record, and the facade would find no data to search.
    Parameter* record = m_handle >= 0 ? MRCDataHandler::getInstance()->getParameter(unsigned(m_handle)) : nullptr;
    if (!record)
        return kNoFurtherPage;
    int minCount = 0;
    double threshold = 0.0;
    // Refused on "Next" by validatePage; here, while the wizard only sets up its buttons, nothing
    // is stored and nothing searched.
    if (readFields(*record, &minCount, &threshold))
        return kNoFurtherPage;
    // Each setter marks the reflection options and every later stage changed.
    if (minCount != record->getMinCountOfVoxel())
        record->setMinCountOfVoxel(minCount);
    // Stored before the search below, which is given the handle and not the numbers.
    if (threshold != record->getThreshold())
        record->setThreshold(threshold);
    // Without a facade the values are stored and no search runs.
    if (m_app) {
        // The guard object clears the flag when the block is left, by an exception too; a flag
        // left set would make later calls end at the first test.
        struct Searching {
            bool& flag;
            explicit Searching(bool& f) : flag(f) { flag = true; }
            ~Searching() { flag = false; }
        } searching(m_searching);
        // The main window's progress dialog closes however the search ends, and memory exhaustion
        // is reported as the main window's own reflection search reports it.
        QWidget* owner = wizard() ? wizard()->parentWidget() : nullptr;
        // The cast gives null when the parent is no ShellView. The second argument falls back to
        // the wizard itself when it has no parent.
        runWithMemoryGuard(dynamic_cast<ShellView*>(owner), owner ? owner : wizard(), kMemoryText,
                           [&] { m_app->SearchReflexes(m_handle, true); });
    }
    return kNoFurtherPage;
}
