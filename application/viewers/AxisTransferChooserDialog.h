// The window "Slice Transfer Function": one of seven predefined colour maps or the user's own
// transfer function for the oblique slice.
#pragma once

#include <QDialog>

class QButtonGroup;
class QPushButton;
class QRadioButton;

class AxisTransferChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit AxisTransferChooserDialog(QWidget* parent);

    // 0 Grey, 1 Temperature, 2 Physics, 3 Standard, 4 Glow, 5 Blue/Red, 6 Seismic, 7 Custom.
    int chosenId() const { return m_chosen; }
    // The text of the chosen button.
    QString chosenName() const;
    QButtonGroup* buttonGroup() const { return m_group; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void accept() override;

private:
    QButtonGroup* m_group;
    QRadioButton* m_buttons[8];
    QPushButton* m_ok;
    QPushButton* m_cancel;
    int m_chosen = 4;
};
