#include "analysis/RotateTiltAxisWidget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTimer>

#include <cmath>
#include <iostream>

#include "krvcore/cell/KRVTiltAxisRefinement.h"
#include "krvcore/data/GnuplotRunner.h"
#include "shell/Prompts.h"
#include "shell/ShowOnTop.h"
#include "shell/WindowPlacer.h"
#include "shell/TiltAxisCommands.h"
#include "tyxcore/datamodel/TyxPoint.h"
#include "viewers/PictureAsDrawn.h"

const char* const RotateTiltAxisWidget::kPlotScript = "plot_makePPM.plt";
const char* const RotateTiltAxisWidget::kPlotPicture = "plot1.ppm";

namespace {

// The marker value that the dialog has always taken for a failed search, besides the core's own.
constexpr float kLegacySearchFailed = 4711.4711f;
// No search turns the series by more than a full turn; anything beyond is a marker, not an angle.
constexpr double kLargestAngle = 360.0;
// The main window's result when memory ran out during a search.
constexpr float kMemoryExhausted = -1.0f;
// The decimals "Manual input" takes.
constexpr int kManualDecimals = 3;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// The fields are read with QString::toDouble, which knows only the C locale and no group
// separators; their validators must judge the same text the same way, whatever the user's locale.
// A decimal comma, typed out of habit, is taken as the decimal point: the C locale's validator alone
// drops the keystroke, and "0,5" became a step of 5 degrees without a word.
class DecimalCommaValidator : public QDoubleValidator {
public:
    DecimalCommaValidator(double bottom, double top, int decimals, QObject* parent)
        : QDoubleValidator(bottom, top, decimals, parent)
    {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
        setLocale(c);
    }
    State validate(QString& input, int& pos) const override
    {
        input.replace(QLatin1Char(','), QLatin1Char('.'));
        return QDoubleValidator::validate(input, pos);
    }
};

QDoubleValidator* numberValidator(double bottom, double top, int decimals, QObject* parent)
{
    return new DecimalCommaValidator(bottom, top, decimals, parent);
}

// The number as the validator judged it: a text put in past it (pasted by the program) may still
// hold the comma.
double fieldNumber(const QLineEdit* field)
{
    return QString(field->text()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

QLineEdit* numberField(double bottom, double top, int decimals, const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setValidator(numberValidator(bottom, top, decimals, field));
    return field;
}

QLabel* label(const QString& s, QWidget* parent)
{
    return new QLabel(s, parent);
}

const char* const kInvalidNumber =
    "Attention!!\n\nYour input is not a valid number,\nis ouside the range between %1 or\ncontains more than 3 "
    "decimals digits!\n\nPlease correct your input ...\n";

}  // namespace

RotateTiltAxisWidget::RotateTiltAxisWidget(TiltAxisCommands* mainWindow, int handle, float headerAngle,
                                           QWidget* parent)
    : QDialog(parent), m_mainWindow(mainWindow), m_handle(handle), m_headerAngle(headerAngle)
{
    setWindowTitle(tr("Search OR rotate to tilt axis"));
    m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    setLayout(m_layout);
    buildForm();
}

RotateTiltAxisWidget::~RotateTiltAxisWidget() = default;

void RotateTiltAxisWidget::buildForm()
{
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);

    m_layout->addWidget(label(" You have the choice:\n", this));

    // Rows start at 1: row 0 of both grids stays empty.
    auto* rotateBox = new QGroupBox(tr("rotate to known tilt axis"), this);
    auto* gridA = new QGridLayout(rotateBox);
    auto* fromHeader = new QRadioButton("from MRC-Header", rotateBox);
    m_modes->addButton(fromHeader, FromHeader);
    fromHeader->setChecked(true);
    gridA->addWidget(fromHeader, 1, 0, 1, 2);
    gridA->addWidget(label("      You can rotate to the angle given in the MRC-Header.", rotateBox), 2, 0, 1, 3);
    gridA->addWidget(label("      MRC-Header angle:", rotateBox), 3, 0, 1, 1);
    auto* headerField = new QLineEdit(text(numberToString<float>(m_headerAngle)), rotateBox);
    headerField->setObjectName("headerAngle");
    headerField->setEnabled(false);
    gridA->addWidget(headerField, 3, 1, 1, 1);
    auto* manualInput = new QRadioButton("Manual input", rotateBox);
    m_modes->addButton(manualInput, ManualInput);
    gridA->addWidget(manualInput, 4, 0, 1, 2);
    gridA->addWidget(
        label("      You can rotate to a free, known angle. Use this to apply your search results.", rotateBox), 5,
        0, 1, 3);
    gridA->addWidget(label(tr("      your choice:"), rotateBox), 6, 0, 1, 1);
    m_manualAngle = numberField(-360.0, 360.0, kManualDecimals, "manualAngle", rotateBox);
    // Inserted through the validator, before any connection: a header angle that the field does not
    // take leaves it empty rather than showing an angle the field would refuse.
    m_manualAngle->insert(text(numberToString<float>(m_headerAngle)));
    gridA->addWidget(m_manualAngle, 6, 1, 1, 1);
    gridA->addWidget(
        label("\nThen the dataset is rotated by pressing 'START' and a new rotated dataset appears.", rotateBox), 7,
        0, 1, 3);
    m_layout->addWidget(rotateBox);

    auto* searchBox = new QGroupBox(tr("search for unknown tilt axis"), this);
    auto* gridB = new QGridLayout(searchBox);
    auto* manualSearch = new QRadioButton("manual SEARCH for tilt axis", searchBox);
    m_modes->addButton(manualSearch, ManualSearch);
    gridB->addWidget(manualSearch, 1, 0, 1, 2);
    gridB->addWidget(label("     You can search manually for the correct rotation.\n     Here, after computing a while "
                           "the result appears and you can insert the correct value above\n     or start a new "
                           "search.\n     You can specify the search range as well as the step size to find the "
                           "best tilt axis.\n",
                           searchBox),
                     2, 0, 1, 3);
    gridB->addWidget(label("      Search Range:", searchBox), 3, 0, 1, 1);
    m_searchStart = numberField(-180.0, 180.0, 2, "searchStart", searchBox);
    m_searchStart->setText(text(numberToString<int>(-90)));
    gridB->addWidget(m_searchStart, 3, 1, 1, 1);
    m_searchEnd = numberField(-180.0, 180.0, 2, "searchEnd", searchBox);
    m_searchEnd->setText(text(numberToString<int>(90)));
    gridB->addWidget(m_searchEnd, 3, 2, 1, 1);
    gridB->addWidget(label("      Search Stepsize:", searchBox), 4, 0, 1, 1);
    m_searchStep = numberField(0.0001, 90.0, 4, "searchStep", searchBox);
    m_searchStep->setText(text(numberToString<int>(5)));
    gridB->addWidget(m_searchStep, 4, 1, 1, 1);
    auto* automaticSearch = new QRadioButton("automatic SEARCH for tilt axis", searchBox);
    m_modes->addButton(automaticSearch, AutomaticSearch);
    automaticSearch->setChecked(true);
    gridB->addWidget(automaticSearch, 5, 0, 1, 2);
    gridB->addWidget(
        label("     You can search automatically for the correct rotation.\n     Here, after computing a while the "
              "result appears and you can insert the correct value above\n     or start a new search.\n     You "
              "can specify the angular accuracy in degrees. The automatic search routine uses one or more\n     "
              "than one iteration to find the best tilt axis. After each iteration the search intervall is \n     "
              "reduced around the best value and the step size is adaped automatically.",
              searchBox),
        6, 0, 1, 3);
    gridB->addWidget(label("      final angular accuracy (in degree):", searchBox), 8, 0, 1, 1);
    m_accuracy = numberField(0.001, 10.0, 2, "accuracy", searchBox);
    m_accuracy->setText(text(numberToString<double>(0.1)));
    gridB->addWidget(m_accuracy, 8, 1, 1, 1);
    m_layout->addWidget(searchBox);

    m_layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    buttons->addButton("START", QDialogButtonBox::AcceptRole);
    buttons->addButton("CLOSE", QDialogButtonBox::RejectRole);
    m_layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &RotateTiltAxisWidget::RunAction);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Editing a field selects its mode.
    connect(m_manualAngle, &QLineEdit::textEdited, manualInput, &QRadioButton::click);
    for (QLineEdit* field : {m_searchStart, m_searchEnd, m_searchStep})
        connect(field, &QLineEdit::textEdited, manualSearch, &QRadioButton::click);
    connect(m_accuracy, &QLineEdit::textEdited, automaticSearch, &QRadioButton::click);
}

bool RotateTiltAxisWidget::isSearchFailure(double result, bool scriptWritten)
{
    if (!std::isfinite(result) || std::fabs(result) > kLargestAngle)
        return true;  // KRVTiltAxisRefinement::kSearchFailed and kLegacySearchFailed among them
    static_assert(KRVTiltAxisRefinement::kSearchFailed > kLargestAngle, "the core's marker must count as failed");
    static_assert(kLegacySearchFailed > kLargestAngle, "the old marker must count as failed");
    return result == double(kMemoryExhausted) && !scriptWritten;
}

void RotateTiltAxisWidget::refuseInput(const QString& range)
{
    prompt::information(this, "Invalid number", QString::fromLatin1(kInvalidNumber).arg(range), QMessageBox::Ok);
}

void RotateTiltAxisWidget::RunAction()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->makeCurrent(m_handle);
    switch (m_modes->checkedId()) {
    case FromHeader:
        // The rotation would turn every image by a NaN and register a blank series as its result.
        if (!std::isfinite(m_headerAngle)) {
            prompt::information(this, "Invalid number",
                                "Attention!!\n\nThe angle in the MRC-Header is not a valid number.\n\nPlease use "
                                "'Manual input' ...\n",
                                QMessageBox::Ok);
            return;
        }
        hideAfterRotation();
        m_mainWindow->rotateToTiltAxis(m_handle, double(m_headerAngle));
        return;
    case ManualInput: {
        if (!m_manualAngle->hasAcceptableInput()) {
            refuseInput("-360 and +360");
            return;
        }
        const double angle = fieldNumber(m_manualAngle);
        hideAfterRotation();
        m_mainWindow->rotateToTiltAxis(m_handle, angle);
        return;
    }
    case ManualSearch: {
        if (!m_searchStart->hasAcceptableInput() || !m_searchEnd->hasAcceptableInput() ||
            !m_searchStep->hasAcceptableInput()) {
            refuseInput("-180 and +180");
            return;
        }
        const double start = fieldNumber(m_searchStart);
        const double end = fieldNumber(m_searchEnd);
        const double step = fieldNumber(m_searchStep);
        if (end < start) {
            prompt::information(this, "manual search for tilt axis",
                                tr("The start angle must be smaller than the end angle."), QMessageBox::Ok);
            return;
        }
        // A script of an earlier search must not be drawn for this one.
        QFile::remove(kPlotScript);
        hideWhileSearching();
        const double result = double(m_mainWindow->searchTiltAxisManual(m_handle, start, end, step));
        showAgainAfterSearch(result, ManualSearch);
        return;
    }
    case AutomaticSearch: {
        if (!m_accuracy->hasAcceptableInput()) {
            refuseInput("0.01 and 10 degree");
            return;
        }
        const double accuracy = fieldNumber(m_accuracy);
        QFile::remove(kPlotScript);
        hideWhileSearching();
        const double result = double(m_mainWindow->searchTiltAxisAutomated(m_handle, accuracy, false));
        showAgainAfterSearch(result, AutomaticSearch);
        return;
    }
    default:
        return;
    }
}

void RotateTiltAxisWidget::afterSearch(double result, bool scriptWritten, Mode mode)
{
    if (isSearchFailure(result, scriptWritten)) {
        prompt::critical(this, "search tilt axis process failed",
                         "Sorry, internal error in the search tilt axis process.\n\nPlease report this error ...\n",
                         QMessageBox::Ok);
        return;
    }
    showResultPicture();
    putIntoManualInput(result);

    QString message = tr("Best tilt axis angle is: \n\n          ") + text(numberToString<double>(result));
    if (mode == ManualSearch)
        message += tr("\n\n...using the variance of the DiffVectorSpaceImages.\n\n Please check this result in the "
                      "plot!\n\nIf you want to apply the angle, you have to\n select it in 'Manual Input' and Press "
                      "'START'.");
    else
        message += tr("\n\n...using the variance of the DiffVectorSpaceImages.\n\n Please check this result in the "
                      "plot!\n\nIf you want to apply the angle, you have to\nselect it in 'Manual Input' and Press "
                      "'START'.");
    // "Please check this result in the plot!": the box comes over the dialog, and off the plot.
    const BoxesClearOf boxesClearOfPlot(this, m_resultWindow);
    prompt::information(this, "SearchTiltAxis Result", message, QMessageBox::Ok);
}

void RotateTiltAxisWidget::hideWhileSearching()
{
    hide();
    // The plot of the last search goes with the dialog and comes back with the new one: shown
    // again after the dialog, it is the dialog's window again for the window manager, which lets
    // go of a window's windows while the window is hidden.
    if (m_resultWindow)
        m_resultWindow->hide();
}

void RotateTiltAxisWidget::hideAfterRotation()
{
    hide();
    // A rotation ends the dialog's visible life; the plot of its last search stays open as a
    // window of its own that goes with the main window: kept above the main window, it would hide
    // its menus, and minimising it would take the whole program down with it.
    auto* mainWindow = dynamic_cast<QWidget*>(m_mainWindow);
    if (!m_resultWindow || !m_resultWindow->isVisible() || !mainWindow)
        return;
    handOverInPlace(m_resultWindow, mainWindow);
    m_mainWindow->keepWithDataSet(m_handle, m_resultWindow);
    m_resultWindow->show();
    m_resultWindow = nullptr;
}

void RotateTiltAxisWidget::showAgainAfterSearch(double result, Mode mode)
{
    const bool scriptWritten = QFile::exists(kPlotScript);
    // Room for the plot beside the dialog is made while the dialog is hidden: moved once shown,
    // it would move before the window manager has framed it again, and land off by its frame.
    if (!isSearchFailure(result, scriptWritten))
        makeRoomBeside(this, resultWindow());
    show();
    afterSearch(result, scriptWritten, mode);
}

QWidget* RotateTiltAxisWidget::resultWindow()
{
    if (!m_resultWindow) {
        // A window of this dialog, which the window manager keeps above it: the result box, a box
        // of this dialog too, brings the dialog up with it, over a window of the main window. It
        // goes when it is closed. One per dialog: each search shows its plot in it.
        m_resultWindow = new QWidget(this, Qt::Dialog);
        m_resultWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_resultWindow->setLayout(new QBoxLayout(QBoxLayout::TopToBottom));
        m_resultWindow->setWindowTitle(tr("tilt axis search results - gnuplot image"));
        auto* pictureLabel = new QLabel(m_resultWindow);
        pictureLabel->setBackgroundRole(QPalette::Base);
        pictureLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        pictureLabel->setScaledContents(true);
        m_resultWindow->setMinimumSize(640, 480);
        m_resultWindow->layout()->addWidget(pictureLabel);
    }
    return m_resultWindow;
}

void RotateTiltAxisWidget::showResultPicture()
{
    // A picture of an earlier search must not pass for this one's when gnuplot draws none.
    QFile::remove(kPlotPicture);
    if (GnuplotRunner::runForStatus(kPlotScript) < 0)
        std::cout << " No gnuplot available. Please install gnuplot." << std::endl;

    QPixmap picture;
    if (!loadPictureAsDrawn(picture, kPlotPicture)) {
        if (m_resultWindow)
            m_resultWindow->close();
        prompt::critical(this, "Gnuplot error",
                         "An error occured calling the system command\n' " +
                             text(GnuplotRunner::commandLine(kPlotScript)) +
                             " ' !!\nThe image file 'plot1.ppm' with the plot inside\nwas not found.\n\npossible "
                             "causes:\nEither gnuplot is not installed or its install folder\nis not listed in the "
                             "PATH variable.",
                         QMessageBox::Ok);
        return;
    }
    std::cout << " load QPixmap: " << std::endl;
    resultWindow()->findChild<QLabel*>()->setPixmap(picture);
    // Beside the dialog, where the result box, which comes over the dialog, leaves the plot seen.
    placeBeside(m_resultWindow, this);
    showOnTop(m_resultWindow);
}

void RotateTiltAxisWidget::putIntoManualInput(double angle)
{
    // The insertion counts as an edit, so "Manual input" becomes the selected mode.
    const QString full = text(numberToString<double>(angle));
    m_manualAngle->selectAll();
    m_manualAngle->insert(full);
    if (m_manualAngle->text() == full)
        return;
    // The field refused the angle's decimals and kept the angle before, which a following START
    // would rotate to; the found angle, rounded to the decimals the field takes, goes in instead.
    const double scale = std::pow(10.0, kManualDecimals);
    double rounded = std::round(angle * scale) / scale;
    if (rounded == 0.0)
        rounded = 0.0;  // no "-0" for a small negative angle
    m_manualAngle->selectAll();
    m_manualAngle->insert(text(numberToString<double>(rounded)));
}
