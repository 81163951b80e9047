// The small "Peak Search" tool: a 2D peak search over every tilt image, lifted to 3D, merged and stored with the data set.
#pragma once

#include <QWidget>

#include <string>

class KRVLogger;
class MRCDataHandler;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class UiInstanceHandler;

// The window hub, when given, adopts each result view for the data set: named after it and closed
// with it, as the tool itself is by its creator.
class findReflex2dGUI : public QWidget {
    Q_OBJECT
public:
    findReflex2dGUI(int handle, MRCDataHandler* registry, KRVLogger* logger, UiInstanceHandler* hub = nullptr);
    ~findReflex2dGUI() override;

    bool intensityMode() const { return m_intensityMode; }
    int intensityThreshold() const { return m_intensityThreshold; }
    int gradientThreshold() const { return m_gradientThreshold; }
    int mergeDistance() const { return m_mergeDistance; }

public slots:
    void setmode(bool mode);
    void findAllReflex();
    void setTreshold(int bound);
    void setTreshold(bool mode, int bound);
    void setDistTreshold(int bound);
    void open2DViewer();
    void delClass();

private:
    void createUI();
    void log(const std::string& text) const;

    int m_handle;
    MRCDataHandler* m_registry;
    KRVLogger* m_logger;
    UiInstanceHandler* m_hub;
    bool m_intensityMode = true;
    int m_intensityThreshold = 100;
    int m_gradientThreshold = 100;
    int m_mergeDistance = 0;
    QGroupBox* m_group = nullptr;
    QRadioButton* m_intensity = nullptr;
    QRadioButton* m_gradient = nullptr;
    QLabel* m_thresholdLabel = nullptr;
    QLabel* m_distanceLabel = nullptr;
    QSpinBox* m_threshold = nullptr;
    QSpinBox* m_distance = nullptr;
    QPushButton* m_ok = nullptr;
    QVBoxLayout* m_groupLayout = nullptr;
    QGridLayout* m_layout = nullptr;
};
