// The window around the lattice-grid viewer: the list of candidate cells, the parts to show, saving and sending a cell.
#pragma once

#include <QWidget>

#include <vector>

class GridViewer;
class QAction;
class QComboBox;
class QFrame;
class QGridLayout;
class QLineEdit;
class QMenu;
class QMenuBar;
class ReflexVector;
class UiInstanceHandler;
class UnitCell;

// Its creator keeps the lists it hands over; the window sorts the cell list in place by ascending
// quality index and lists the cells in that order. The cells are in the frame the data set holds
// its cells in, and a sent or saved cell is in that frame too. Closing the window hides it; its
// creator deletes it.
class GridViewerWidget : public QWidget {
    Q_OBJECT
public:
    GridViewerWidget(UiInstanceHandler* hub, uint handle, ReflexVector* reflections, int* dimensions,
                     std::vector<UnitCell*>* cells, QWidget* parent = nullptr);
    ~GridViewerWidget() override;
    GridViewerWidget(const GridViewerWidget&) = delete;
    GridViewerWidget& operator=(const GridViewerWidget&) = delete;

    GridViewer* viewer() const { return m_viewer; }
    QComboBox* cellList() const { return m_comboBox; }
    QLineEdit* labelField() const { return m_labelField; }
    QMenuBar* menuBar() const { return m_menuBar; }

public slots:
    void showCell(bool on);
    void showReflections(bool on);
    void showGridOfCell(bool on);
    void showGoodReflections(bool on);
    void showWrongReflections(bool on);
    void showMissingReflections(bool on);
    void changeUnit(bool angstrom);
    void saveCell();
    void sendCell();
    void comboboxIndexChanged(int index);

private:
    void createActions();
    void createMenus();
    void createForm();

    GridViewer* m_viewer = nullptr;
    QFrame* m_viewerFrame = nullptr;
    UiInstanceHandler* m_hub = nullptr;
    unsigned int m_handle = 0;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_differencesMenu = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QComboBox* m_comboBox = nullptr;
    QLineEdit* m_labelField = nullptr;
    QAction* m_saveAct = nullptr;
    QAction* m_sendAct = nullptr;
    QAction* m_cellAct = nullptr;
    QAction* m_reflectionsAct = nullptr;
    QAction* m_gridAct = nullptr;
    QAction* m_goodAct = nullptr;
    QAction* m_wrongAct = nullptr;
    QAction* m_missingAct = nullptr;
    QAction* m_chooseAct = nullptr;
    QAction* m_unitAct = nullptr;
    QGridLayout* m_layout = nullptr;
};
