// A window that runs gnuplot on a script just written and shows the PNG picture it draws.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

class GnuplotRun;
class QGridLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QPixmap;
class QTimer;

// The creator writes the script and its data into the working directory, constructs the window
// and shows it; the window deletes itself when closed. Waiting, the constructor blocks until
// gnuplot has ended; in the background, the window says that gnuplot is drawing and shows the
// picture when gnuplot has ended, while the program goes on (closing it first ends gnuplot).
// Whether a picture is shown is decided only by loading it: gnuplot's own exit status is printed,
// not judged, except that a runner that could not start gnuplot at all leaves the window empty.
class GnuplotWidget : public QWidget {
    Q_OBJECT
public:
    enum class Drawing { Wait, InTheBackground };
    // A title of exactly one blank gives the default title "Gnuplot Widget".
    GnuplotWidget(std::string script, std::string picture, std::string title, QWidget* parent = nullptr,
                  Drawing drawing = Drawing::Wait);
    ~GnuplotWidget() override;
    GnuplotWidget(const GnuplotWidget&) = delete;
    GnuplotWidget& operator=(const GnuplotWidget&) = delete;

    // Shown by the About dialog.
    static std::string getGnuplotVersion();

    // The name the save dialog proposes: the current data set's folder (else the home folder and
    // "filename"), followed by the picture name up to its first dot.
    static QString proposedSaveName(const QString& dataSetFileName, const std::string& pictureName);

    // Writes the picture in the format its name's suffix names, replacing a previous file whole or
    // not at all; false when the format is unknown or the file could not be written.
    static bool writePicture(const QPixmap& picture, const QString& fileName);

    // Whether a picture was loaded and is shown.
    bool hasPicture() const { return m_picture != nullptr; }
    // Whether gnuplot is still drawing the picture (in the background).
    bool isDrawing() const { return m_run != nullptr; }

public slots:
    void savePicture();

private:
    // Removes the picture of an earlier run and names the command on the console.
    void prepareRun(const std::string& script);
    void runGnuplotAndLoad(const std::string& script);
    void startGnuplot(const std::string& script);
    void pollGnuplot();
    // The started run has ended: its status is reported and its picture shown.
    void drawingEnded(int status);
    void loadPicture(int status);

    QGridLayout* m_layout = nullptr;
    QLabel* m_pictureLabel = nullptr;
    std::unique_ptr<QPixmap> m_picture;
    std::string m_pictureName;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    std::string m_script;
    std::unique_ptr<GnuplotRun> m_run;
    QTimer* m_poll = nullptr;
};
