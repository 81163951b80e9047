// The cell-determination wizard: its pages, its help, and the reflection search its parameter page starts.
#include "analysis/DetectCellWizard.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QRadioButton>
#include <QtTest/QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "AnalysisFixtures.h"
#include "OptionDialogFixtures.h"
#include "analysis/AnalysisServicesImpl.h"
#include "LastPrompt.h"
#include "gui_support/Screenshot.h"
#include "gui_support/ScriptedPrompts.h"
#include "gui_support/WorkspaceShellView.h"
#include "shell/AppInterface.h"
#include "shell/ShellView.h"
#include "shell/UiInstanceHandler.h"
#include "shell/ViewerServices.h"
#include "support/LogRecorder.h"

namespace {

// The main window as the facade and the wizard see it: what the progress dialog showed and how often
// it was hidden.
class ProgressRecordingWindow : public WorkspaceShellView {
    Q_OBJECT
public:
    // Keeps each label for later checks and notes that the dialog is up until hideProgressDialog
    // is called.
    void DisplayProgress(int, const QString& label, int, int) override
    {
        labels << label;
        progressShown = true;
    }
    void hideProgressDialog() override { progressShown = false; }

    QStringList labels;
    bool progressShown = false;

public slots:
    void ProgessSteps(int, const QString&) {}
    void ProgessUpdate(int) {}
signals:
    void cancelActiveProcess();
};

// Fake 3D window that counts reflection redraws, so a test can tell whether a finished search
// reached the window.
class ReflectionCountingWindow : public QWidget, public ViewerServices::AxisWindow {
public:
    explicit ReflectionCountingWindow(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    void setHandle(unsigned int) override {}
    void updateView(const TyxMRCData&) override {}
    void updateCell(int, double*, double*, double*) override {}
    void updateCutOff() override {}
    void updateReflections() override { ++redraws; }
    int redraws = 0;
};

class WizardAxisWindowsOnly : public ViewerServices {
public:
    AxisWindow* createAxisWindow(double, QWidget* parent, const QString&) override
    {
        // The new window belongs to its Qt parent; last merely lets the test read the counter.
        return last = new ReflectionCountingWindow(parent);
    }
    ImageViewer* createImageViewer(QWidget*, const QString&) override { return nullptr; }
    QWidget* createIndicateErrorPlotWidget(QWidget*) override { return nullptr; }
    SceneViewer* createSceneViewer(QWidget*, const char*, bool, int, int) override { return nullptr; }
    GrabViewer* createGrabViewer(QWidget*, const char*, bool, int, int) override { return nullptr; }
    SoNode* createSphereScene(ReflexVector*, int) override { return nullptr; }
    ReflectionCountingWindow* last = nullptr;
};

// A volume of 48 voxels a side with eight bright 3 x 3 x 3 blocks, registered with the registry's
// own default options for its size and released at the end of the test.
class BlobVolume {
public:
    // Builds the volume in memory: zeroed voxels, a matching header, then the blocks. Registration
    // comes last, so the registry sees a complete volume when it picks the default options.
    BlobVolume()
    {
        TyxMRCData* data = TyxMRCData::Create3D(48, 48, 48);
        for (unsigned int c = 0; c < data->GetChunkCount(); ++c)
            std::fill_n(data->GetChunkPointer(c), data->GetChunkSize(), short(0));
        // Value-initialised first, so header fields not set below are zero.
        data->header = mrcH{};
        data->header.type = mrcH::MRCVOLUME;
        data->header.nx = data->header.ny = data->header.nz = 48;
        // Mode 1 of the MRC format is signed 16-bit, which matches the short voxels written here.
        data->header.mode = 1;
        // A cell length equal to the voxel count gives a spacing of 1 along each axis.
        data->header.xlen = data->header.ylen = data->header.zlen = 48.0f;
        // The three low bits of corner choose the side on x, y and z. For corner 5, binary 101,
        // the centre is (34, 15, 32). The nearest centres are 16 voxels apart, so the blocks can't
        // touch and count as eight separate reflections.
        for (int corner = 0; corner < 8; ++corner) {
            const int cx = 24 + ((corner & 1) ? 10 : -10);
            const int cy = 24 + ((corner & 2) ? 9 : -9);
            const int cz = 24 + ((corner & 4) ? 8 : -8);
            for (int z = cz - 1; z <= cz + 1; ++z)
                for (int y = cy - 1; y <= cy + 1; ++y)
                    for (int x = cx - 1; x <= cx + 1; ++x)
                        data->GetChunkPointer(unsigned(z))[y * 48 + x] = 2000;
        }
        handle = MRCDataHandler::getInstance()->AddVolume(data, QStringLiteral("/data/blobs.mrc"));
    }
    ~BlobVolume() { release(); }
    // A copy would carry the same handle and release it a second time.
    BlobVolume(const BlobVolume&) = delete;
    BlobVolume& operator=(const BlobVolume&) = delete;

    // May be called early by a test and again by the destructor; the flag makes the second call do
    // nothing.
    void release()
    {
        if (!released)
            MRCDataHandler::getInstance()->releaseVolume(unsigned(handle));
        released = true;
    }
    Parameter* parameter() const { return MRCDataHandler::getInstance()->getParameter(unsigned(handle)); }
    std::size_t reflections() const
    {
        ReflexVector* list = MRCDataHandler::getInstance()->getReflections(unsigned(handle));
        // No list at all counts as 0, the same as an empty one.
        return list ? list->size() : 0;
    }

    int handle = -1;
    bool released = false;
};

// Counts searches by the message logged at their start, so the text here must match the logged one
// exactly, dots included.
int searches(const LogRecorder& log)
{
    int n = 0;
    for (const LogRecorder::Entry& e : log.entries)
        n += e.text == "Search of reflections started..." ? 1 : 0;
    return n;
}

class CellWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the 3D window is opened, otherwise the hub would ask the previous
        // services for it and last would stay null.
        previousViewers = ViewerServices::install(&viewers);
        main.hub = &hub;
        hub.Open3DViewer(unsigned(data.handle), "volume");
        ASSERT_TRUE(viewers.last);
        wizard = std::make_unique<DetectCellWizard>(data.handle, &facade, &main);
    }
    void TearDown() override
    {
        // The wizard goes while the facade, hub, view and data set it was built with are still
        // alive. It is also a Qt child of main; deleting it here removes it from its parent, so
        // main won't delete it again.
        wizard.reset();
        ViewerServices::install(previousViewers);
    }

    void next() { wizard->button(QWizard::NextButton)->click(); }
    // The wizard shown on its parameter page.
    void openParameterPage()
    {
        // Showing the wizard starts it; until then there is no current page and currentId is -1.
        wizard->show();
        QApplication::processEvents();  // the first page as a user sees it
        // Two steps lead from the introduction through the method page to the parameters. The
        // second one works because the 3D threshold method is chosen by default.
        next();
        next();
        ASSERT_EQ(wizard->currentId(), DetectCellWizard::Parameters);
    }
    // Found by object name, so renaming the field in the page makes this return null.
    QLineEdit* minCount() { return wizard->page(DetectCellWizard::Parameters)->findChild<QLineEdit*>("minCountOfVoxel"); }
    QLineEdit* threshold() { return wizard->page(DetectCellWizard::Parameters)->findChild<QLineEdit*>("threshold"); }
    QWizardPage* methodPage() { return wizard->page(DetectCellWizard::Method); }
    QGroupBox* box(const QString& title)
    {
        for (QGroupBox* b : methodPage()->findChildren<QGroupBox*>())
            if (b->title() == title)
                return b;
        // A wrong title is reported as a test failure with its text, which says more than the null
        // pointer that is returned.
        ADD_FAILURE() << "no box " << title.toStdString();
        return nullptr;
    }
    QRadioButton* method(const QString& boxTitle, const QString& text)
    {
        // Both boxes offer methods with the same texts, so the search has to stay inside the named
        // box.
        for (QRadioButton* b : box(boxTitle)->findChildren<QRadioButton*>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no method " << text.toStdString();
        return nullptr;
    }
    void shoot(const char* name)
    {
        if (Screenshot::wanted()) {
            // Pending events are handled first so that the picture shows the finished layout.
            QApplication::processEvents();
            Screenshot::saveWidget(*wizard, name);
        }
    }

    LogRecorder log;
    ScriptedPrompts prompts;
    WizardAxisWindowsOnly viewers;
    ViewerServices* previousViewers = nullptr;
    ProgressRecordingWindow main;
    // Hub and facade take the addresses of members above them, so the order of these declarations
    // matters.
    UiInstanceHandler hub{&main};
    AppInterface facade{&main, &hub};
    BlobVolume data;
    // Declared last and therefore destroyed first, should a test end without the reset in
    // TearDown.
    std::unique_ptr<DetectCellWizard> wizard;
};

TEST_F(CellWizard, OpensOnTheIntroductionAsAModernWizardWithHelp)
{
    EXPECT_EQ(wizard->windowTitle(), "Detect Cell Wizard");
    EXPECT_EQ(wizard->wizardStyle(), QWizard::ModernStyle);
    EXPECT_TRUE(wizard->testOption(QWizard::HaveHelpButton));
    EXPECT_EQ(wizard->parentWidget(), &main);
    // The ids run from 0 in page order, and the help test relies on the same numbers.
    EXPECT_EQ(wizard->pageIds(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(wizard->startId(), 0);
    wizard->show();
    EXPECT_EQ(wizard->currentId(), DetectCellWizard::Intro);
    EXPECT_EQ(wizard->currentPage()->title(), "Introduction");
    EXPECT_EQ(wizard->currentPage()->subTitle(), "blablabla");
    const QLabel* text = wizard->currentPage()->findChild<QLabel*>();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->wordWrap());
    EXPECT_TRUE(text->text().startsWith("This wizard will help you to find the correct unit cell"));
    shoot("DetectCellWizardIntro");
}

TEST_F(CellWizard, HelpSaysWhatTheCurrentPageNeeds)
{
    struct Case {
        int page;
        const char* text;
    };
    // The order of the cases matters: each one moves a single step on from the page before it,
    // starting with a wizard that hasn't been shown.
    const Case cases[] = {
        {-1, "This help is likely not to be of any help."},  // before the wizard starts
        {0, "On this page you don't need any help! "},
        {1, "Please select one of the Methods and go on! "},
        {2, "Please insert the parameter for the choosen method! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        if (c.page == 0)
            wizard->show();
        else if (c.page > 0)
            next();
        ASSERT_EQ(wizard->currentId(), c.page);
        // The help box must be expected before the click, since it opens and is answered within
        // it.
        prompts.expectMessage(QMessageBox::Information, "Detect Cell Wizard Help");
        wizard->button(QWizard::HelpButton)->click();
        EXPECT_EQ(lastPrompt(prompts).text, c.text);
        // The box must hang on the wizard and not on the main window.
        EXPECT_EQ(lastPrompt(prompts).parent, wizard.get());
    }
}

TEST_F(CellWizard, OnlyThe3DThresholdMethodLeadsToTheParameters)
{
    wizard->show();
    next();
    ASSERT_EQ(wizard->currentId(), DetectCellWizard::Method);
    EXPECT_EQ(methodPage()->title(), "Find Reflections (Step 1 of 3)");
    EXPECT_EQ(methodPage()->subTitle(), "Please choose the method you want to use for detecting the reflexes.");
    const QString threshold = "Threshold based method with a breadth first search";
    const QString gradient = "Gradient based method";
    QGroupBox* in2D = box("Use a 2D method:");
    QGroupBox* in3D = box("Use a 3D method:");
    EXPECT_TRUE(in2D->isCheckable());
    // The 3D box is the default choice, so going on without touching anything reaches the
    // parameter page.
    EXPECT_FALSE(in2D->isChecked());
    EXPECT_TRUE(in3D->isChecked());
    EXPECT_TRUE(method("Use a 2D method:", threshold)->isChecked());
    EXPECT_TRUE(method("Use a 3D method:", threshold)->isChecked());
    EXPECT_FALSE(method("Use a 2D method:", gradient)->isEnabled()) << "an unchecked box disables its methods";
    shoot("DetectCellWizardMethods");

    // Exactly one box is checked at a time.
    in2D->setChecked(true);
    EXPECT_TRUE(in2D->isChecked());
    EXPECT_FALSE(in3D->isChecked());
    in3D->setChecked(true);
    EXPECT_FALSE(in2D->isChecked());
    EXPECT_TRUE(in3D->isChecked());

    // Radio buttons exclude each other only within their own box, so this click must leave the 2D
    // choice as it was.
    method("Use a 3D method:", gradient)->click();
    EXPECT_FALSE(method("Use a 2D method:", gradient)->isChecked()) << "each box has its own choice";
    next();
    // Next was pressed, yet the page stays the same, because this choice has no following page.
    EXPECT_EQ(wizard->currentId(), DetectCellWizard::Method) << "the 3D gradient method leads nowhere";

    // The 3D threshold method leads on even while the 2D box is the checked one.
    method("Use a 3D method:", threshold)->click();
    in2D->setChecked(true);
    next();
    EXPECT_EQ(wizard->currentId(), DetectCellWizard::Parameters);
}

TEST_F(CellWizard, TheParameterPageShowsTheRecordOfTheWizardsOwnDataSet)
{
    BlobVolume other;  // now the current data set
    ASSERT_EQ(MRCDataHandler::getInstance()->getCurrentHandle(), other.handle);
    // Clearly different values: a page that read the current data set instead of its own handle
    // would show 99 and 7.
    other.parameter()->setMinCountOfVoxel(99);
    other.parameter()->setThreshold(7.0);
    data.parameter()->setMinCountOfVoxel(4);
    data.parameter()->setThreshold(123.456789);
    // The wizard is made anew because the fields take their values during construction; it isn't
    // even shown here before they are read.
    wizard = std::make_unique<DetectCellWizard>(data.handle, &facade, &main);
    EXPECT_EQ(minCount()->text(), "4");
    // Six significant digits of 123.456789.
    EXPECT_EQ(threshold()->text(), "123.457");
    QWizardPage* page = wizard->page(DetectCellWizard::Parameters);
    EXPECT_EQ(page->title(), "Find Reflections (Step 1 of 3)");
    EXPECT_EQ(page->subTitle(), "Please insert the parameter for the choosen method.");
    const QCheckBox* merge = page->findChild<QCheckBox*>();
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->text(), "merge reflections");
    EXPECT_FALSE(merge->isChecked());
}

TEST_F(CellWizard, EnteringTheParameterPageSearchesAndNextSearchesAgainOnlyAfterAnEdit)
{
    Parameter& record = *data.parameter();
    // The search on entering the page depends on this flag, which the finished search then clears.
    ASSERT_TRUE(record.getReflexOptionsChanged()) << "a new data set asks for a search";
    openParameterPage();

    EXPECT_EQ(searches(log), 1) << "as soon as the page is shown";
    // One reflection for each bright block.
    EXPECT_EQ(data.reflections(), 8u);
    EXPECT_FALSE(record.getReflexOptionsChanged());
    // A new list makes the results built on the old one out of date, so the next stage is marked.
    EXPECT_TRUE(record.getDiffVectorOptionsChanged());
    EXPECT_EQ(viewers.last->redraws, 1) << "the 3D window shows the reflections found";
    EXPECT_TRUE(main.labels.contains("Search of reflections..."));
    EXPECT_FALSE(main.progressShown) << "the progress dialog goes when the search ends";
    shoot("DetectCellWizardParameters");

    next();
    EXPECT_EQ(searches(log), 1) << "unchanged fields, current reflections: no new search";
    EXPECT_EQ(wizard->currentId(), DetectCellWizard::Parameters) << "there is no page after this one";
    EXPECT_FALSE(wizard->button(QWizard::FinishButton)->isVisible());

    // 1000 lies between the background of 0 and the blocks' 2000, so the edit forces a new search
    // that finds the same eight.
    typeInto(threshold(), "1000");
    next();
    EXPECT_EQ(record.getThreshold(), 1000.0);
    EXPECT_EQ(searches(log), 2);
    EXPECT_EQ(data.reflections(), 8u);
    EXPECT_FALSE(record.getReflexOptionsChanged());

    // A block has 3 * 3 * 3 = 27 voxels, so a minimum of 28 rules out all eight.
    typeInto(minCount(), "28");  // more voxels than a block has
    next();
    EXPECT_EQ(record.getMinCountOfVoxel(), 28);
    EXPECT_EQ(searches(log), 3);
    EXPECT_TRUE(log.contains("No reflections found.", KRV::Error));
    EXPECT_EQ(data.reflections(), 8u) << "an empty search keeps the list it had";
    EXPECT_EQ(wizard->currentId(), DetectCellWizard::Parameters);
    // A search without a result is reported in the log and not in a message box.
    EXPECT_EQ(prompts.records().size(), 0u) << "the wizard itself shows nothing";
}

TEST_F(CellWizard, UntouchedFieldsStoreNothingEvenWhenTheyShowARoundedValue)
{
    Parameter& record = *data.parameter();
    record.setThreshold(123.456789);
    record.setMinCountOfVoxel(3);
    // Takes away the search request of a new data set, so that entering the page has no reason to
    // start one.
    data.parameter()->setReflexOptionsChanged(false);
    clearStageFlags(record);
    // An empty list still counts as a result, so the page regards the reflections as present.
    MRCDataHandler::getInstance()->setReflections(unsigned(data.handle), new ReflexVector());
    // Built after the record was prepared, so the fields load these values.
    wizard = std::make_unique<DetectCellWizard>(data.handle, &facade, &main);
    openParameterPage();
    next();
    // The field shows 123.457; writing that back would change the record and look like an edit
    // that calls for a search.
    EXPECT_EQ(record.getThreshold(), 123.456789);
    EXPECT_EQ(record.getMinCountOfVoxel(), 3);
    EXPECT_EQ(stageFlags(record), (StageFlags{false, false, false, false}));
    EXPECT_EQ(searches(log), 0);
}

TEST_F(CellWizard, AFieldThatHoldsNoNumberIsRefusedAndNothingIsStoredOrSearched)
{
    struct Case {
        const char* field;
        const char* text;
        const char* name;
    };
    // The name is the label quoted in the message, which for the count differs from the field's
    // object name. A decimal comma is refused, and so is a fraction in the count.
    const Case cases[] = {
        {"threshold", "abc", "threshold"}, {"threshold", "nan", "threshold"}, {"threshold", "", "threshold"},
        {"threshold", "1,5", "threshold"}, {"minCountOfVoxel", "12x", "min count of Voxel"},
        {"minCountOfVoxel", "", "min count of Voxel"}, {"minCountOfVoxel", "2.5", "min count of Voxel"},
    };
    openParameterPage();
    Parameter& record = *data.parameter();
    // Read after the page was entered, so the search that runs on entry is not part of the
    // comparison.
    const int countBefore = record.getMinCountOfVoxel();
    const double thresholdBefore = record.getThreshold();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
        // The search on entry left flags set; without clearing them a refused value that marked a
        // stage would go unnoticed.
        clearStageFlags(record);
        const int searchesBefore = searches(log);
        QLineEdit* field = wizard->page(DetectCellWizard::Parameters)->findChild<QLineEdit*>(c.field);
        const QString shown = field->text();
        typeInto(field, c.text);
        prompts.expectMessage(QMessageBox::Information, "Invalid number");

        next();

        // The message must name the field at fault in quotes, because the page has more than one.
        EXPECT_TRUE(lastPrompt(prompts).text.contains(QString("\"") + c.name + "\""));
        EXPECT_EQ(record.getMinCountOfVoxel(), countBefore);
        EXPECT_EQ(record.getThreshold(), thresholdBefore);
        EXPECT_EQ(stageFlags(record), (StageFlags{false, false, false, false}));
        EXPECT_EQ(searches(log), searchesBefore);
        EXPECT_EQ(wizard->currentId(), DetectCellWizard::Parameters);
        // Puts the valid text back, so the next case fails on its own field and not on this one.
        typeInto(field, shown);
    }
}

TEST_F(CellWizard, AReleasedDataSetIsLeftAlone)
{
    // The wizard keeps its handle, but no data set stands behind it any more.
    data.release();
    wizard->show();
    next();
    next();
    EXPECT_EQ(wizard->currentId(), DetectCellWizard::Parameters);
    // This step would normally store the fields and search; with the data set gone it must do
    // neither and log no error.
    next();
    EXPECT_EQ(searches(log), 0);
    EXPECT_EQ(log.count(KRV::Error), 0);
}

TEST(CellWizardFactory, TheWizardBelongsToTheGivenParentAndIsNotShown)
{
    AnalysisServicesImpl services;
    QWidget main;
    RegisteredDataSet data(new ReflexVector());
    // The second argument is the facade, null here. The parent owns the wizard, so the test
    // doesn't delete it.
    QWidget* made = services.createDetectCellWizard(data.handle, nullptr, &main);
    // The factory returns a plain QWidget, so the cast also proves which class was made.
    auto* wizard = qobject_cast<DetectCellWizard*>(made);
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->parentWidget(), &main);
    EXPECT_FALSE(wizard->isVisible());
    // Without a facade the page stores what was typed and searches nothing.
    wizard->show();
    wizard->next();
    wizard->next();
    ASSERT_EQ(wizard->currentId(), DetectCellWizard::Parameters);
    auto* threshold = wizard->page(DetectCellWizard::Parameters)->findChild<QLineEdit*>("threshold");
    typeInto(threshold, "42.5");
    wizard->next();
    // Storing the value doesn't depend on a facade; only the search does.
    EXPECT_EQ(data.parameter()->getThreshold(), 42.5);
}

}  // namespace

#include "DetectCellWizardTest.moc"
