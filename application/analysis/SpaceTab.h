// The form of a cell editor page: cell parameter in pixels or Angstrom, reciprocal base vectors, scaling.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ChangeCellTabWidget;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class UnitCell;

// The cell editor's rule for a base that spans a cell: false when the three vectors lie in one
// plane as far as the shown digits can tell. Other windows that make a cell from three vectors
// refuse by the same rule.
bool spansAnEditableCell(const UnitCell& cell);

// "Cell parameter" shows and edits the reciprocal cell in pixels or the real cell in Angstrom
// (the shown cell); "Base vectors" always the reciprocal cell. An edit changes the page's cell and
// is sent at once. Only what the user typed is taken: a field that holds the number it showed,
// left as it was or typed again in another spelling ("5.95350" for "5.9535"), changes nothing (that
// number is a six-digit rounding of the cell, and taking it would rescale the cell and lose its
// fit); text that is no finite number, or an edit that would flatten the cell, is refused with a
// box and leaves the cell as it was.
class SpaceTab : public QWidget {
    Q_OBJECT
public:
    explicit SpaceTab(ChangeCellTabWidget* page);

    void showDimensions(double a, double b, double c);
    void showAngles(double alpha, double beta, double gamma);
    void showBaseVectorA(double x, double y, double z);
    void showBaseVectorB(double x, double y, double z);
    void showBaseVectorC(double x, double y, double z);
    void showVolumeValue(double volume);
    void showRealCellParameters();
    void showReciprocalCellParameters();

    bool usesPixel() const { return usePixel; }
    // The height from the form's top through the cell's lengths and angles: what the docked editor
    // keeps in view on a laptop screen.
    int heightThroughAngles() const;

public slots:
    void usePixelToggled(bool checked);
    void useAngstromToggled(bool checked);
    void setCellDimensions1Slot();
    void setCellDimensions2Slot();
    void setCellDimensions3Slot();
    void changeBaseVectorA_X();
    void changeBaseVectorA_Y();
    void changeBaseVectorA_Z();
    void changeBaseVectorB_X();
    void changeBaseVectorB_Y();
    void changeBaseVectorB_Z();
    void changeBaseVectorC_X();
    void changeBaseVectorC_Y();
    void changeBaseVectorC_Z();
    void ScalePressed();
    void NormalizePressed();

private:
    enum class Target { Shown, Reciprocal, Real };

    void setupUi();
    void showCellParameters(const UnitCell& cell);
    void writeField(QLineEdit* field, QString* shownText, double value);
    // The typed number of the field; false when the field holds the number shown (in any
    // spelling), or (after the "Invalid number" box) no finite number.
    bool typedNumber(QLineEdit* field, const QString& shownText, const QString& fieldName, double* value);
    void setLength(int vector);
    void setComponent(int vector, int component);
    // Changes the target cell through a trial copy and takes it when the result is a cell.
    void edit(Target target, const std::function<void(UnitCell&)>& change);
    UnitCell* cellOf(Target target) const;

    ChangeCellTabWidget* page;
    QLineEdit* volumeField = nullptr;
    QRadioButton* pixelButton = nullptr;
    QRadioButton* angstromButton = nullptr;
    QGridLayout* layout = nullptr;
    QPushButton* scaleButton = nullptr;
    QGroupBox* scaleGroup = nullptr;
    QGroupBox* parameterGroup = nullptr;
    QGridLayout* parameterLayout = nullptr;
    QDoubleSpinBox* scaleFactor = nullptr;
    QLineEdit* lengthFields[3] = {};
    QLineEdit* angleFields[3] = {};
    QLineEdit* vectorFields[9] = {};
    bool usePixel = false;
    // The texts last written into the editable fields.
    QString lengthTexts[3];
    QString vectorTexts[9];
};
