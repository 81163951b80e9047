/*
 * Wraps a TyxHsvWidget2D in a window: calls go straight to the editor, its change signal is passed
 * on, and closing is announced by a signal.
 */
#include "viewers/TyxTransferDialog.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "viewers/TyxHsvWidget2D.h"

TyxTransferDialog::TyxTransferDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Transfer Function"));
    auto* layout = new QVBoxLayout(this);
    m_editor = new TyxHsvWidget2D(this);
    layout->addWidget(m_editor);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_editor, &TyxHsvWidget2D::transferFunctionChanged, this, &TyxTransferDialog::transferFunctionChanged);
}

float* TyxTransferDialog::getTransferFunction()
{
    // The dialog makes no copy; the pointer is the one the editor returns.
    return m_editor->getTransferFunction();
}

bool TyxTransferDialog::loadTransferFunction(const QString& fileName, QString* error)
{
    return m_editor->loadTransferFunction(fileName, error);
}

bool TyxTransferDialog::saveTransferFunction(const QString& fileName, QString* error)
{
    return m_editor->saveTransferFunction(fileName, error);
}

void TyxTransferDialog::paintHistogram(const int* counts)
{
    m_editor->paintHistogram(counts);
}

void TyxTransferDialog::closeEvent(QCloseEvent* event)
{
    // Emitted before the event is accepted, so directly connected slots run before the window is
    // hidden.
    emit closed();
    event->accept();
}
