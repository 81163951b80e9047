// The dialog "Search OR rotate to tilt axis": rotate a tilt series to a known axis, or search for it.
#pragma once

#include <QDialog>
#include <QPointer>

class QBoxLayout;
class QButtonGroup;
class QLineEdit;
class TiltAxisCommands;

// The dialog computes nothing: it checks the input, calls the main window's tilt-axis commands and,
// after a search, shows the search's statistics plot and the best angle, which it also puts into
// "Manual input" so that a following START rotates the series to it. It is not modal, so the user
// may make another data set current meanwhile: START makes the data set it was opened for current
// again, and every command it calls acts on that one. The window hub closes it with its data set.
class RotateTiltAxisWidget : public QDialog {
    Q_OBJECT
public:
    // The ids of the four modes in the button group.
    enum Mode { FromHeader = 0, ManualInput = 1, ManualSearch = 2, AutomaticSearch = 3 };

    // handle: the data set the dialog acts on; headerAngle: the tilt-axis angle of its MRC header,
    // in degrees.
    RotateTiltAxisWidget(TiltAxisCommands* mainWindow, int handle, float headerAngle, QWidget* parent = nullptr);
    ~RotateTiltAxisWidget() override;
    RotateTiltAxisWidget(const RotateTiltAxisWidget&) = delete;
    RotateTiltAxisWidget& operator=(const RotateTiltAxisWidget&) = delete;

    // The script the searches leave in the working directory, and the picture it draws there.
    static const char* const kPlotScript;
    static const char* const kPlotPicture;

    // Whether a search's result reports that the search did not run to its end. scriptWritten:
    // whether the search left its plot script (the only way to tell the main window's -1 for
    // memory exhaustion from a found angle of -1).
    static bool isSearchFailure(double result, bool scriptWritten);

private slots:
    void RunAction();

private:
    void buildForm();
    void afterSearch(double result, bool scriptWritten, Mode mode);
    void hideWhileSearching();
    void hideAfterRotation();
    void showAgainAfterSearch(double result, Mode mode);
    // The window of the search plot, made when first asked for.
    QWidget* resultWindow();
    void showResultPicture();
    void putIntoManualInput(double angle);
    void refuseInput(const QString& range);

    QButtonGroup* m_modes = nullptr;
    QLineEdit* m_manualAngle = nullptr;
    QLineEdit* m_searchStart = nullptr;
    QLineEdit* m_searchEnd = nullptr;
    QLineEdit* m_searchStep = nullptr;
    QLineEdit* m_accuracy = nullptr;
    TiltAxisCommands* m_mainWindow;
    int m_handle;
    float m_headerAngle;
    QBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_resultWindow;
};
