// The wizard "Detect Cell Wizard" and its pages: the guided start of a data set's reflection search.
#pragma once

#include <QWizard>
#include <QWizardPage>

#include "analysis/OptionFields.h"

class AppInterface;
class Parameter;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Of the three steps its page titles announce, only the first exists: the wizard never finishes and
// ends by "Cancel" or by closing it. Its one effect is that of the parameter page.
class DetectCellWizard : public QWizard {
    Q_OBJECT
public:
    enum PageId { Intro = 0, Method = 1, Parameters = 2 };

    // handle: the data set whose reflections are searched; app: the facade that searches (not owned).
    DetectCellWizard(int handle, AppInterface* app, QWidget* parent = nullptr);
    ~DetectCellWizard() override;

private slots:
    void showHelp();
};

class IntroPage : public QWizardPage {
    Q_OBJECT
public:
    explicit IntroPage(QWidget* parent = nullptr);
    int nextId() const override;

private:
    QLabel* m_label;
};

// A choice between 2D and 3D methods of which only the 3D threshold method leads on.
class FindReflexMethodPage : public QWizardPage {
    Q_OBJECT
public:
    explicit FindReflexMethodPage(QWidget* parent = nullptr);
    // The parameter page with the 3D threshold method checked, whichever group box is checked; this
    // page's own id otherwise, which the wizard does not move to.
    int nextId() const override;

private slots:
    void reflexSearchIn2DToggled(bool flag);
    void reflexSearchIn3DToggled(bool flag);

private:
    QLabel* m_label;
    QGroupBox* m_methods2D;
    QGroupBox* m_methods3D;
    QRadioButton* m_gradient2D;
    QRadioButton* m_threshold2D;
    QRadioButton* m_gradient3D;
    QRadioButton* m_threshold3D;
};

// The minimum voxel count and threshold of the data set's record. The wizard asks a page for its next
// id whenever it sets up its buttons, so the values are stored and the search run there, as soon as
// the page is shown and again on every "Next"; the facade searches only while the record asks for it.
class FindReflexParameterPage : public QWizardPage {
    Q_OBJECT
public:
    FindReflexParameterPage(int handle, AppInterface* app, QWidget* parent = nullptr);
    // Stores the edited values, runs the search and returns an id the wizard has no page for.
    int nextId() const override;
    // A field that holds no number is refused with a box on "Next"; nothing is stored or searched.
    bool validatePage() override;

private:
    // The two values to store: an edited field's number, else the record's own value. Returns the
    // first edited field that holds no number, or null.
    QLineEdit* readFields(const Parameter& record, int* minCount, double* threshold) const;

    int m_handle;
    AppInterface* m_app;
    QCheckBox* m_merge;
    QLineEdit* m_minCount;
    QLineEdit* m_threshold;
    // What the fields showed when the page was built: an untouched field gives back nothing.
    QString m_minCountShown;
    optionfields::ShownNumber m_thresholdShown;
    // Set while the search runs: a wizard that asks for the next id meanwhile starts no second one.
    mutable bool m_searching = false;
};
