// The HKL comparison window: experimental against theoretical reflections in 3D (mode 1), or the result view of the 2D peak search (mode 0).
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include <Inventor/Qt/viewers/SoQtExaminerViewer.h>

#include "shell/AnalysisServices.h"

class Factory;
class KRVLogger;
class QAction;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLineEdit;
class QMenu;
class QMenuBar;
class QRadioButton;
class ReflexVector;
class SoBoxHighlightRenderAction;
class SoNode;
class ReflectionPointSet;
class SoBaseColor;
class SoPath;
class SoPickedPoint;
class SoSelection;
class SoSeparator;
class SoSwitch;
class SoTranslation;
class ViewerWidget;

namespace viewer_detail {
// Holds the viewer's render action so that it outlives the SoQt viewer that renders with it.
struct RenderActionHolder {
    std::unique_ptr<SoBoxHighlightRenderAction> action;
    RenderActionHolder();
    ~RenderActionHolder();
};
}  // namespace viewer_detail

// The examiner viewer of a comparison window. It owns the model and shows one scene below its
// selection node; selected spheres are drawn with a box around them.
class Viewer : private viewer_detail::RenderActionHolder, public SoQtExaminerViewer {
public:
    Viewer(ViewerWidget* window, Factory* model, QWidget* parent, const char* name, SbBool embed,
           SoQtFullViewer::BuildFlag flag, SoQtViewer::Type type);
    ~Viewer() override;

    // Loads the experimental (true) or theoretical list; false, with the reason in `error`, when
    // the file cannot be read (the list held before stays).
    bool loadData(bool experimental, std::string fileName, std::string* error = nullptr);
    // Shows the comparison scene; false, with the old scene graph kept (its selection emptied),
    // while a list or the cell is missing.
    bool showDifference();
    void showNode(SoNode* node);
    // Adds a further set of cell lines to the viewer's cell node and shows it; false without a cell.
    bool showCell();
    void toggleCell();
    bool cellShown() const { return m_cellShown; }

    Factory* model() const { return m_model; }
    SoSeparator* root() const { return m_root; }
    SoSelection* selection() const { return m_selection; }
    SoSeparator* cellNode() const { return m_cellNode; }

    // userData is the viewer whose selection changed.
    static void selectionCallback(void* userData, SoPath* path);
    // The path the selection takes for a pick (userData: the viewer). A pick on a point of a
    // reflection becomes the path to a sphere of that reflection, which the viewer puts in its
    // place, so the box is drawn around that one reflection and the selection callback names it;
    // other picks pass unchanged.
    static SoPath* pickFilter(void* userData, const SoPickedPoint* pick);
    // The switch of the sphere that stands in for a picked point (shown while it is selected).
    SoSwitch* pickedSphere() const { return m_markerSwitch; }

private:
    SoPath* markReflection(const SoPath& picked, const ReflectionPointSet& set, int index);
    static void deselectionCallback(void* userData, SoPath* path);

    ViewerWidget* m_window;
    Factory* m_model;
    SoSeparator* m_root;
    SoSwitch* m_markerSwitch;
    SoSeparator* m_marker;
    SoBaseColor* m_markerColour;
    SoTranslation* m_markerPlace;
    SoSelection* m_selection;
    SoSeparator* m_cellNode;
    bool m_cellShown = false;
};

class ViewerWidget : public QWidget, public AnalysisServices::ComparisonViewer {
    Q_OBJECT
public:
    // Mode 1: the comparison with its menu, controls and information line; mode 0: the bare view.
    explicit ViewerWidget(int mode, QWidget* parent = nullptr);
    ~ViewerWidget() override;
    // The smallest 3D view the window keeps, however small the screen.
    static constexpr QSize kSmallestView{320, 240};

    QWidget* widget() override { return this; }
    void setLogger(KRVLogger* logger) override;

    // Mode 0: shows the reflections as spheres; takes over and deletes the index list, the
    // reflections stay their owner's.
    void showReflexes(ReflexVector* reflections, std::vector<int>* indices);
    void setViewerTitle(std::string title);
    void showPickedReflection(short h, short k, short l, float exp, float theo, float distance);
    // The warning box "beenden?" with the label followed by the value.
    static void showDebugBox(QString label, int value);

    int mode() const { return m_mode; }
    Viewer* viewer() const { return m_viewer; }
    Factory* model() const { return m_model; }
    QLineEdit* informationLine() const { return m_information; }
    QAction* showDifferenceAction() const { return m_showDifferenceAction; }

public slots:
    void openhkle();
    void openhklt();
    void openCellFile();
    void showDifference();
    void findFriedel();
    void setGitterconstwid();
    void setGitter();
    void seth(QString h);
    void setk(QString k);
    void setl(QString l);
    void setalpha(QString alpha);
    void setbeta(QString beta);
    void setgamma(QString gamma);
    void scaleData();
    void setDiffVisibility();

private:
    // Hands the edited lattice constants to the model; false, with a box, when one is refused.
    bool applyLatticeConstants();
    void createMenu();
    void openHKL(bool experimental);
    void enableShowDifference();
    // The comparison's title names the two HKL files it compares, as far as they are opened.
    void showComparedFiles();
    // The folder file dialogs start in.
    static QString startFolder();

    int m_mode;
    Factory* m_model = nullptr;
    Viewer* m_viewer = nullptr;
    QFrame* m_viewerFrame = nullptr;
    QGridLayout* m_layout = nullptr;
    QLineEdit* m_information = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_openExpAction = nullptr;
    QAction* m_openTheoAction = nullptr;
    QAction* m_openCellAction = nullptr;
    QAction* m_scaleAction = nullptr;
    QAction* m_showDifferenceAction = nullptr;
    QAction* m_removeAction = nullptr;
    QAction* m_friedelAction = nullptr;
    QCheckBox* m_showCell = nullptr;
    QCheckBox* m_showTheo = nullptr;
    QCheckBox* m_showExp = nullptr;
    QRadioButton* m_showDiff = nullptr;
    QRadioButton* m_showExpOnly = nullptr;
    QRadioButton* m_showTheoOnly = nullptr;
    float m_a = 14.2088f, m_b = 57.2368f, m_c = 19.994f;
    float m_alpha = 90.0f, m_beta = 90.0f, m_gamma = 90.0f;
    bool m_expOpened = false;
    bool m_theoOpened = false;
    QString m_expFile;
    QString m_theoFile;
    bool m_cellOpened = false;
};
