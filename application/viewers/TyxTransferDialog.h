// The dialog "Transfer Function" around the transfer-function editor.
#pragma once

#include <QDialog>
#include <QString>

class TyxHsvWidget2D;

class TyxTransferDialog : public QDialog {
    Q_OBJECT
public:
    explicit TyxTransferDialog(QWidget* parent = nullptr);

    // Forwarded to the editor; see TyxHsvWidget2D.
    float* getTransferFunction();
    bool loadTransferFunction(const QString& fileName, QString* error = nullptr);
    bool saveTransferFunction(const QString& fileName, QString* error = nullptr);
    TyxHsvWidget2D* editor() const { return m_editor; }

public slots:
    void paintHistogram(const int* counts);

signals:
    void transferFunctionChanged();
    // Emitted from closeEvent; hide() alone sends no close event and so does not emit it.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Created in the constructor as a child of the dialog, which deletes it; pointers from
    // editor() end with the dialog.
    TyxHsvWidget2D* m_editor;
};
