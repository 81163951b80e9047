/*
 * Puts a settings object that the dialog does not own behind a set of check boxes. The constructor
 * unpacks the debug-type mask into flags, builds the controls and fills them; OK writes all the
 * boxes back and packs the flags into a new mask. The settings are not watched in between, so a
 * change made elsewhere while the dialog is open is overwritten by OK.
 */
#include "shell/LoggingOptionsWidget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "krvcore/data/KRVLogger.h"
#include "shell/KRV3dSettings.h"

namespace {

// The debug types offered are the values 0 to 5. typeFlags and typeBoxes both have this length, so
// loops up to it stay inside either. A type added to KRV::DebugMessageType gets a box only when
// this count grows too.
constexpr int kDebugTypeCount = 6;

}  // namespace

LoggingOptionsWidget::LoggingOptionsWidget(QWidget* parent, KRV3dSettings* settings)
    : QDialog(parent), settings(settings), logger(KRVLogger::getInstance())
{
    logger->log(" >> constructor LoggingOptionsWidget", KRV::Debug, KRV::ObjectControl);
    // A null pointer is reported but does not stop the construction, so the steps that use
    // settings test it again.
    if (!settings)
        logger->log("LoggingOptionsWidget: KRV3dSettings Object is NULL", KRV::Error, KRV::Information);

    typeFlags = std::make_unique<bool[]>(kDebugTypeCount);
    for (int i = 0; i < kDebugTypeCount; ++i)
        typeFlags[i] = false;
    // Bit i goes to flag i: mask 5 sets flags 0 and 2. Without settings the flags stay false.
    if (settings)
        KRV3dSettings::maskToBoolArray(typeFlags.get(), kDebugTypeCount, settings->debugTypeMask);

    // loadValues uses the controls without testing them and reads typeFlags, so both must be ready
    // before it runs.
    buildControls();
    loadValues();
    setWindowTitle(QStringLiteral("KRV3D - Global Settings"));
    logger->log(" << constructor LoggingOptionsWidget", KRV::Debug, KRV::ObjectControl);
}

LoggingOptionsWidget::~LoggingOptionsWidget()
{
    logger->log(" >> destructor LoggingOptionsWidget", KRV::Debug, KRV::ObjectControl);
    typeFlags.reset();
    // Drops the pointers only; the boxes are children of the dialog's group boxes and are
    // destroyed with them.
    typeBoxes.clear();
    logger->log(" << destructor LoggingOptionsWidget", KRV::Debug, KRV::ObjectControl);
}

// The widgets are created with a parent inside this dialog, which deletes them, so the pointers
// kept as fields own nothing.
void LoggingOptionsWidget::buildControls()
{
    QGroupBox* userGroup = new QGroupBox(tr("User Logging"), this);
    QVBoxLayout* userLayout = new QVBoxLayout(userGroup);
    logWindowCheckBox = new QCheckBox(tr("log on Log Window."), userGroup);
    consoleCheckBox = new QCheckBox(tr("log into console."), userGroup);
    logFileCheckBox = new QCheckBox(tr("log into a log file."), userGroup);
    logFileNameLabel = new QLabel(tr("Filename is : "), userGroup);
    warningsCheckBox = new QCheckBox(tr("enable logging for Warnings."), userGroup);
    warningBoxCheckBox = new QCheckBox(tr("Show a message box on Warnings."), userGroup);
    userLayout->addWidget(logWindowCheckBox);
    userLayout->addWidget(consoleCheckBox);
    userLayout->addWidget(logFileCheckBox);
    userLayout->addWidget(logFileNameLabel);
    userLayout->addSpacing(3);
    userLayout->addWidget(warningsCheckBox);
    userLayout->addWidget(warningBoxCheckBox);

    QGroupBox* developmentGroup = new QGroupBox(tr("Development Logging"), this);
    QGridLayout* developmentLayout = new QGridLayout(developmentGroup);
    debugCheckBox = new QCheckBox(tr("enable logging for Debug."), developmentGroup);
    debugFileCheckBox = new QCheckBox(tr("log into a debug log file."), developmentGroup);
    debugFileNameLabel = new QLabel(tr("DEBUG filename is : "), developmentGroup);
    QGroupBox* typeGroup = new QGroupBox(tr("Enable/Disable Debug Types"), developmentGroup);
    QVBoxLayout* typeLayout = new QVBoxLayout(typeGroup);
    for (int type = 0; type < kDebugTypeCount; ++type) {
        // The boxes are added in the order of the type values, which makes the index in typeBoxes
        // the type. The temporary name lives until the end of this statement, long enough for tr
        // to build its QString.
        QCheckBox* box = new QCheckBox(tr(KRV3dSettings::debugTypeName(type).c_str()), typeGroup);
        typeLayout->addWidget(box);
        typeBoxes.push_back(box);
    }
    developmentLayout->addWidget(debugCheckBox, 0, 0);
    developmentLayout->addWidget(debugFileCheckBox, 1, 0);
    developmentLayout->addWidget(debugFileNameLabel, 2, 0);
    developmentLayout->addWidget(typeGroup, 3, 0);

    // The row has no parent until addLayout below hands it to the dialog's main layout.
    QHBoxLayout* buttonRow = new QHBoxLayout();
    QPushButton* deleteButton = new QPushButton(QStringLiteral("Delete all logfiles"), this);
    QPushButton* viewButton = new QPushButton(QStringLiteral("View logfiles"), this);
    m_testButton = new QPushButton(QStringLiteral("Test Logging"), this);
    deleteButton->setEnabled(false);
    viewButton->setEnabled(false);
    // The row's buttons must not take Return from OK.
    for (QPushButton* button : {deleteButton, viewButton, m_testButton})
        button->setAutoDefault(false);
    buttonRow->addWidget(deleteButton);
    buttonRow->addWidget(viewButton);
    buttonRow->addWidget(m_testButton);
    connect(deleteButton, &QPushButton::pressed, this, &LoggingOptionsWidget::DeleteLogfilesPressed);
    connect(viewButton, &QPushButton::pressed, this, &LoggingOptionsWidget::ViewLogFilesPressed);
    // The pressed signal fires as the mouse button goes down, not on its release as clicked would.
    connect(m_testButton, &QPushButton::pressed, this, &LoggingOptionsWidget::LogTestPressed);

    QDialogButtonBox* buttonBox =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_okButton = buttonBox->button(QDialogButtonBox::Ok);
    // Nothing to write back into: the dialog can only be left with Cancel.
    m_okButton->setEnabled(settings != nullptr);
    // OK leads to OkPressed and not straight to accept, so the values are stored before the dialog
    // closes.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &LoggingOptionsWidget::OkPressed);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addWidget(userGroup);
    layout->addWidget(developmentGroup);
    layout->addSpacing(8);
    layout->addStretch();
    layout->addLayout(buttonRow);
    layout->addSpacing(12);
    layout->addWidget(buttonBox);
}

// Without settings the first block is skipped: the output boxes keep the unchecked state of a new
// QCheckBox and the labels show no name.
void LoggingOptionsWidget::loadValues()
{
    if (settings) {
        logWindowCheckBox->setChecked(settings->logToWindow);
        consoleCheckBox->setChecked(settings->logToConsole);
        logFileCheckBox->setChecked(settings->logToFile);
        warningsCheckBox->setChecked(settings->logWarnings);
        warningBoxCheckBox->setChecked(settings->warningAsMessageBox);
        debugCheckBox->setChecked(settings->logDebug);
        debugFileCheckBox->setChecked(settings->logToDebugFile);
        // The text is set as a whole, since setText replaces the caption given at creation. The
        // names are for display; the dialog has no control to edit them.
        logFileNameLabel->setText(tr("Filename is : ") + QString::fromStdString(settings->getLogFileName()));
        debugFileNameLabel->setText(tr("DEBUG filename is : ") +
                                    QString::fromStdString(settings->getDebugLogFileName()));
    }
    for (int type = 0; type < kDebugTypeCount; ++type)
        typeBoxes[type]->setChecked(typeFlags[type]);
}

void LoggingOptionsWidget::OkPressed()
{
    // The slot is public and can be called directly, so the disabled OK button alone does not rule
    // out null settings.
    if (!settings)
        return;
    settings->logToWindow = logWindowCheckBox->isChecked();
    settings->logToConsole = consoleCheckBox->isChecked();
    settings->logToFile = logFileCheckBox->isChecked();
    settings->logWarnings = warningsCheckBox->isChecked();
    settings->warningAsMessageBox = warningBoxCheckBox->isChecked();
    settings->logDebug = debugCheckBox->isChecked();
    settings->logToDebugFile = debugFileCheckBox->isChecked();
    for (int type = 0; type < kDebugTypeCount; ++type)
        typeFlags[type] = typeBoxes[type]->isChecked();
    // Flags 0 and 2 give 1 + 4 = 5. The mask is built anew from the six flags, so a higher bit
    // that it held before is lost.
    settings->debugTypeMask = KRV3dSettings::boolArrayToMask(typeFlags.get(), kDebugTypeCount);
    // Closing comes last, so that code waiting for the dialog's result finds the settings already
    // updated.
    accept();
}

void LoggingOptionsWidget::DeleteLogfilesPressed() {}

void LoggingOptionsWidget::ViewLogFilesPressed() {}

// The boxes have not been written back at this point, so the test does not reflect choices that
// were ticked but not yet confirmed with OK.
void LoggingOptionsWidget::LogTestPressed()
{
    KRVLogger::getInstance()->testAllLogMessage();
}
