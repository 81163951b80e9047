// The modal dialog "KRV3D - Global Settings": switches the outputs of the log routing for the rest of the run.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class KRV3dSettings;
class KRVLogger;
class QCheckBox;
class QLabel;
class QPushButton;

// Edits the given settings only when OK is pressed; Cancel leaves them untouched. Without settings
// the dialog shows every box unchecked and cannot be accepted.
class LoggingOptionsWidget : public QDialog {
    Q_OBJECT
public:
    // settings is not owned.
    LoggingOptionsWidget(QWidget* parent, KRV3dSettings* settings);
    ~LoggingOptionsWidget() override;
    LoggingOptionsWidget(const LoggingOptionsWidget&) = delete;
    LoggingOptionsWidget& operator=(const LoggingOptionsWidget&) = delete;

    // For the tests: the controls as the user sees them.
    QCheckBox* logWindowBox() const { return logWindowCheckBox; }
    QCheckBox* consoleBox() const { return consoleCheckBox; }
    QCheckBox* logFileBox() const { return logFileCheckBox; }
    QLabel* logFileLabel() const { return logFileNameLabel; }
    QCheckBox* warningsBox() const { return warningsCheckBox; }
    QCheckBox* warningBoxBox() const { return warningBoxCheckBox; }
    QCheckBox* debugBox() const { return debugCheckBox; }
    QCheckBox* debugFileBox() const { return debugFileCheckBox; }
    QLabel* debugFileLabel() const { return debugFileNameLabel; }
    const std::vector<QCheckBox*>& debugTypeBoxes() const { return typeBoxes; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* testButton() const { return m_testButton; }

public slots:
    void OkPressed();
    void DeleteLogfilesPressed();
    void ViewLogFilesPressed();
    void LogTestPressed();

private:
    void buildControls();
    void loadValues();

    KRV3dSettings* settings;
    KRVLogger* logger;
    QCheckBox* logWindowCheckBox = nullptr;
    QCheckBox* consoleCheckBox = nullptr;
    QCheckBox* logFileCheckBox = nullptr;
    QLabel* logFileNameLabel = nullptr;
    QCheckBox* warningsCheckBox = nullptr;
    QCheckBox* warningBoxCheckBox = nullptr;
    QCheckBox* debugCheckBox = nullptr;
    QCheckBox* debugFileCheckBox = nullptr;
    QLabel* debugFileNameLabel = nullptr;
    // Index = KRV::DebugMessageType value.
    std::vector<QCheckBox*> typeBoxes;
    // The working copy of the debug-type mask, one flag per type.
    std::unique_ptr<bool[]> typeFlags;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_testButton = nullptr;
};
