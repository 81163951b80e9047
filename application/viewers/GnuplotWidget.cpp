#include "viewers/GnuplotWidget.h"

#include <QAction>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <new>

#include "krvcore/data/GnuplotRunner.h"
#include "krvcore/data/KRVLogger.h"
#include "shell/GnuplotVersion.h"
#include "shell/MRCDataHandler.h"
#include "shell/Prompts.h"
#include "tyxcore/io/TyxAtomicFile.h"
#include "viewers/PictureAsDrawn.h"

GnuplotWidget::GnuplotWidget(std::string script, std::string picture, std::string title, QWidget* parent,
                             Drawing drawing)
    : QWidget(parent), m_pictureName(std::move(picture))
{
    setMinimumSize(680, 530);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title == " " ? tr("Gnuplot Widget") : QString::fromStdString(title));

    m_layout = new QGridLayout(this);
    setLayout(m_layout);
    m_layout->setRowStretch(1, 100);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);

    try {
        m_menuBar = new QMenuBar(this);
    } catch (const std::bad_alloc&) {
        KRVLogger::getInstance()->log("Could not allocate enough memory.", KRV::Error, KRV::Information);
        throw;
    }
    m_fileMenu = m_menuBar->addMenu(tr("&File"));
    // 20 px, unless the style needs more: a lower bar would hide "&File" behind its extension arrow.
    m_menuBar->setFixedHeight(std::max(20, m_menuBar->sizeHint().height()));
    QAction* save = new QAction(tr("save picture"), this);
    connect(save, &QAction::triggered, this, &GnuplotWidget::savePicture);
    m_fileMenu->addAction(save);
    m_layout->addWidget(m_menuBar, 0, 0);

    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setBackgroundRole(QPalette::Base);
    m_pictureLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_pictureLabel->setScaledContents(true);

    if (drawing == Drawing::Wait)
        runGnuplotAndLoad(script);
    else
        startGnuplot(script);
}

GnuplotWidget::~GnuplotWidget() = default;

void GnuplotWidget::prepareRun(const std::string& script)
{
    // A picture of an earlier run under the same name must not pass for this run's picture when
    // gnuplot fails to draw it.
    QFile::remove(QFile::decodeName(m_pictureName.c_str()));
    std::cout << "command to execute is: " << GnuplotRunner::commandLine(script) << std::endl;
}

void GnuplotWidget::runGnuplotAndLoad(const std::string& script)
{
    prepareRun(script);
    loadPicture(GnuplotRunner::runForStatus(script));
}

void GnuplotWidget::startGnuplot(const std::string& script)
{
    prepareRun(script);
    m_script = script;
    m_run = GnuplotRunner::startRun(script);
    int status = 0;
    if (m_run->finished(&status)) {
        drawingEnded(status);
        return;
    }
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    m_pictureLabel->setText(tr("gnuplot is drawing this plot..."));
    m_layout->addWidget(m_pictureLabel, 1, 0);
    // gnuplot's fits can take half a minute; a glance ten times a second costs nothing meanwhile.
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, &GnuplotWidget::pollGnuplot);
    m_poll->start(100);
}

void GnuplotWidget::pollGnuplot()
{
    int status = 0;
    if (!m_run || !m_run->finished(&status))
        return;
    m_poll->stop();
    drawingEnded(status);
}

void GnuplotWidget::drawingEnded(int status)
{
    m_run.reset();
    GnuplotRunner::reportStatus(m_script, status);
    m_pictureLabel->clear();
    loadPicture(status);
}

void GnuplotWidget::loadPicture(int status)
{
    const QString pictureFile = QFile::decodeName(m_pictureName.c_str());
    std::cout << "The value returned was: " << status << std::endl;

    bool shown = false;
    if (status < 0) {
        std::cout << "No gnuplot available. Please install gnuplot." << std::endl;
    } else {
        auto loaded = std::make_unique<QPixmap>();
        if (!loadPictureAsDrawn(*loaded, pictureFile)) {
            std::cout << "Error during loading the picture." << std::endl;
        } else {
            m_picture = std::move(loaded);
            m_pictureLabel->setPixmap(*m_picture);
            m_pictureLabel->setMinimumSize(640, 480);
            m_layout->addWidget(m_pictureLabel, 1, 0);
            shown = true;
        }
    }
    // A label outside the layout would sit over the menu bar and take its clicks.
    if (!shown)
        m_pictureLabel->hide();
}

std::string GnuplotWidget::getGnuplotVersion()
{
    return kGnuplotVersionText;
}

QString GnuplotWidget::proposedSaveName(const QString& dataSetFileName, const std::string& pictureName)
{
    // The working directory is the run's temporary folder, removed at exit: a picture saved
    // there under a name without a folder would be lost, so the home folder stands in.
    QString proposal = QDir::homePath() + "/filename";
    const int separator = std::max(dataSetFileName.lastIndexOf('/'), dataSetFileName.lastIndexOf('\\'));
    if (separator >= 0)
        proposal = dataSetFileName.left(separator + 1);
    // The picture's own name with its extension: the save takes its format from the extension, so
    // a proposal without one would fail when the user accepts it.
    proposal += QFile::decodeName(pictureName.c_str());
    if (pictureName.find('.') == std::string::npos)
        proposal += QStringLiteral(".png");
    return proposal;
}

void GnuplotWidget::savePicture()
{
    MRCDataHandler* registry = MRCDataHandler::getInstance();
    const QString proposal = proposedSaveName(registry->getFileName(registry->getCurrentHandle()), m_pictureName);
    // The format is told by the suffix: a name typed without one takes the chosen filter's.
    const QString name = prompt::getSuffixedSaveFileName(
        this, tr("Save image"), proposal,
        tr("Portable Network Graphics (*.png);;Joint Photographic Experts Group (*.jpg);;Windows Bitmap (*.bmp)"));
    if (name.isEmpty())
        return;
    if (!m_picture || !writePicture(*m_picture, name))
        KRVLogger::getInstance()->log("File could not be saved.", KRV::Error, KRV::Information);
}

bool GnuplotWidget::writePicture(const QPixmap& picture, const QString& fileName)
{
    // Encoded whole in memory first: a format Qt cannot write, or a failed encoding, leaves the
    // file untouched.
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    if (format.isEmpty())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, format.constData()))
        return false;
    buffer.close();
    // Replaced whole or not at all: on a full disk the previous picture stays.
    TyxAtomicFile file(QFile::encodeName(fileName).toStdString());
    if (!file.isOpen())
        return false;
    file.stream().write(bytes.constData(), std::streamsize(bytes.size()));
    return file.commit();
}
