// The information window of a loaded data set, its visible handle: the data set lives exactly as long as this window.
#pragma once

#include <QFileInfo>
#include <QString>
#include <QWidget>

#include <string>

class KRVLogger;
class MRCDataHandler;
class MRCFileSaver;
class QGridLayout;
class QLabel;
class QVBoxLayout;
class ShellView;

// Shows the data set's type, file and size; choosing the window makes the data set current; closing
// asks to save unsaved changes; destruction releases the data set in the registry and the hub.
class VolumeInfoWidget : public QWidget {
    Q_OBJECT
public:
    VolumeInfoWidget(ShellView* mainWindow, unsigned int handle, MRCFileSaver* appInterface, QString fileName);
    ~VolumeInfoWidget() override;

    // The close check: true when the window may close (saved, discarded, or nothing to save).
    bool maybeSave();

public slots:
    // Closes the window, so the close check runs.
    void hide();
    void MarkVolume(bool checked);
    void ButtonPressed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Adds a row of label and value to the information grid.
    QLabel* addRow(int row, const QString& label, const QString& value);
    void addSpacer(int row);
    // The window is chosen when its frame in the data inspector becomes the active one: a click or
    // Ctrl+Tab there. The data set becomes current, and the actions, the details and the cell editor
    // (built for a volume, removed for a tilt series) follow it. A focus that Qt moves by itself
    // chooses nothing unless it activates the frame, and Tab from outside the data inspector enters
    // it at the current data set's window, whichever window is first in the focus chain.
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    // The frame's activations and releases go to the current data set's owner, which decides whether
    // they choose the data set: a click on the close button of a window that is not current closes
    // it and leaves the current data set as it was.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab or Backtab into this window or its frame from outside the data inspector: the focus goes
    // on to the current data set's window.
    void handOnToCurrent(Qt::FocusReason reason);
    // The window hub titles the window after the data set's name; the "File name:" row follows it
    // to the file the registry now names (a save under another name).
    void changeEvent(QEvent* event) override;
    void showFileName(const QString& fileName);
    // Red window text on a grey background of the given level.
    void useRedOnGrey(int grey);
    void frameStateChanged(Qt::WindowStates before, Qt::WindowStates now);

    KRVLogger* logger;
    unsigned int handle;
    ShellView* mainWindow;
    MRCDataHandler* dataHandler;
    MRCFileSaver* appInterface;
    QVBoxLayout* layout;
    QGridLayout* infoGrid;
    QGridLayout* emptyGrid;
    QFileInfo fileInfo;
    QLabel* nameLabel = nullptr;
    QMetaObject::Connection frameActivation;
};

// A volume: its voxel counts, red on grey.
class VolumeInfoWidget3d : public VolumeInfoWidget {
    Q_OBJECT
public:
    VolumeInfoWidget3d(ShellView* mainWindow, unsigned int handle, MRCFileSaver* appInterface, QString fileName);
    ~VolumeInfoWidget3d() override;
};

// A tilt series: image size, image count and tilt range, red on a lighter grey.
class VolumeInfoWidgetTilted : public VolumeInfoWidget {
    Q_OBJECT
public:
    VolumeInfoWidgetTilted(ShellView* mainWindow, unsigned int handle, MRCFileSaver* appInterface,
                           QString fileName);
    ~VolumeInfoWidgetTilted() override;
};

struct mrcH;
// The tilt range as the window shows it: the first and the last slice's tilt angle, each rounded
// to the nearest whole degree (halves upward), two blanks between. Per-slice angles are held for
// the first 300 slices only, so a longer series ends at slice 300; no slices give an empty text.
std::string tiltRangeText(const mrcH& header);
