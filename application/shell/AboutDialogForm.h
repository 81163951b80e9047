// The About box's form: its widgets at fixed places, as a generated form class would build them.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QWidget>

// Creates the widget tree of the About dialog and fills in its texts; the dialog that derives from
// it overwrites the value labels afterwards. setupUi must run once before a widget pointer is
// used, because the pointers hold nothing valid until then. It places the header widgets at fixed
// positions, stacks three group boxes in a container below them, and then hands over to
// retranslateUi, which needs the labels to exist. The widgets belong to their Qt parents and go
// with the dialog, so nothing is deleted here.
class Ui_AboutKRV3DDialog {
public:
    QDialogButtonBox* buttonBox;
    QLabel* label_4;
    QLabel* label_krv3d;
    QLabel* label_2;
    QLabel* label_3;
    QLabel* labell_website;
    QWidget* layoutWidget;
    QVBoxLayout* vboxLayout;
    QGroupBox* groupBox_3;
    QVBoxLayout* vboxLayout1;
    QLabel* label_5;
    QGroupBox* groupBox;
    QGridLayout* gridLayout;
    QLabel* label_12;
    QLabel* label_20;
    QLabel* label_23;
    QLabel* label_25;
    QLabel* label_18;
    QLabel* label_21;
    QLabel* label_24;
    QLabel* label_26;
    QLabel* label_19;
    QLabel* label_krv_build;
    QLabel* label_6;
    QLabel* label_build_rev;
    QGroupBox* groupBox_2;
    QGridLayout* gridLayout1;
    QLabel* label_7;
    QLabel* label_opencv;
    QLabel* label_11;
    QLabel* label_simvoleon;
    QLabel* label_8;
    QLabel* label_fftw;
    QLabel* label;
    QLabel* label_gnuplot;
    QLabel* label_9;
    QLabel* label_coin;
    QLabel* label_10;
    QLabel* label_soqt;

    // Works from parents to children: a group box exists before its layout, and the layout before
    // its labels. Texts and connections come last because they use the finished widgets.
    void setupUi(QDialog* AboutKRV3DDialog)
    {
        // A name the caller has already given the dialog is kept.
        if (AboutKRV3DDialog->objectName().isEmpty())
            AboutKRV3DDialog->setObjectName(QStringLiteral("AboutKRV3DDialog"));
        // The size is matched to the fixed rectangles below: the container ends at y = 140 + 401 =
        // 541 and x = 10 + 379 = 389, which leaves margins of 6 and 11 pixels. A taller container
        // needs a taller dialog.
        AboutKRV3DDialog->resize(400, 547);

        buttonBox = new QDialogButtonBox(AboutKRV3DDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setGeometry(QRect(300, 10, 81, 31));
        buttonBox->setOrientation(Qt::Vertical);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok);

        label_4 = new QLabel(AboutKRV3DDialog);
        label_4->setObjectName(QStringLiteral("label_4"));
        label_4->setGeometry(QRect(20, 21, 100, 100));
        label_4->setPixmap(QPixmap(QStringLiteral(":/img/gui/images/Logo_KRV3D_100x100.png")));
        // Scales the picture to the label's 100 x 100 rectangle, so an image of another size does
        // not upset the header.
        label_4->setScaledContents(true);

        label_krv3d = valueLabel(AboutKRV3DDialog, "label_krv3d");
        // No layout manages the header labels, so they do not grow with their text; a longer value
        // needs a wider rectangle here.
        label_krv3d->setGeometry(QRect(150, 25, 46, 14));
        label_2 = new QLabel(AboutKRV3DDialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setGeometry(QRect(150, 50, 241, 56));
        label_2->setWordWrap(true);
        label_3 = new QLabel(AboutKRV3DDialog);
        label_3->setObjectName(QStringLiteral("label_3"));
        label_3->setGeometry(QRect(150, 110, 58, 14));
        labell_website = new QLabel(AboutKRV3DDialog);
        labell_website->setObjectName(QStringLiteral("labell_website"));
        labell_website->setGeometry(QRect(210, 110, 178, 16));
        // Qt opens a clicked link itself instead of emitting linkActivated. This takes effect only
        // once the label's text contains a link, as retranslateUi leaves it empty.
        labell_website->setOpenExternalLinks(true);
        labell_website->setTextInteractionFlags(Qt::LinksAccessibleByMouse);

        // The dialog itself has no layout. This plain widget carries one for the group boxes, so
        // they share its fixed rectangle and do not follow a resized dialog.
        layoutWidget = new QWidget(AboutKRV3DDialog);
        layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
        layoutWidget->setGeometry(QRect(10, 140, 379, 401));
        vboxLayout = new QVBoxLayout(layoutWidget);
        vboxLayout->setSpacing(10);
        vboxLayout->setContentsMargins(0, 0, 0, 0);

        groupBox_3 = new QGroupBox(layoutWidget);
        groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
        vboxLayout1 = new QVBoxLayout(groupBox_3);
        vboxLayout1->setSpacing(6);
        vboxLayout1->setContentsMargins(9, 9, 9, 9);
        label_5 = new QLabel(groupBox_3);
        label_5->setObjectName(QStringLiteral("label_5"));
        label_5->setTextFormat(Qt::RichText);
        label_5->setWordWrap(true);
        vboxLayout1->addWidget(label_5);
        vboxLayout->addWidget(groupBox_3);

        groupBox = new QGroupBox(layoutWidget);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        gridLayout = new QGridLayout(groupBox);
        gridLayout->setSpacing(6);
        gridLayout->setContentsMargins(9, 9, 9, 9);
        // Captions go into the even columns and their values into the odd ones: label_19 at (2, 0)
        // describes label_krv_build at (2, 1). Rows 2 and 3 use only the first pair.
        label_12 = place(gridLayout, groupBox, "label_12", 0, 0);
        label_20 = place(gridLayout, groupBox, "label_20", 0, 1);
        label_23 = place(gridLayout, groupBox, "label_23", 0, 2);
        label_25 = place(gridLayout, groupBox, "label_25", 0, 3);
        label_18 = place(gridLayout, groupBox, "label_18", 1, 0);
        label_21 = place(gridLayout, groupBox, "label_21", 1, 1);
        label_24 = place(gridLayout, groupBox, "label_24", 1, 2);
        label_26 = place(gridLayout, groupBox, "label_26", 1, 3);
        label_19 = place(gridLayout, groupBox, "label_19", 2, 0);
        label_krv_build = place(gridLayout, groupBox, "label_krv_build", 2, 1);
        label_6 = place(gridLayout, groupBox, "label_6", 3, 0);
        label_build_rev = place(gridLayout, groupBox, "label_build_rev", 3, 1);
        vboxLayout->addWidget(groupBox);

        groupBox_2 = new QGroupBox(layoutWidget);
        groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
        // Ignored makes the layout disregard the width the contents ask for, so long version
        // strings cannot widen the column; the minimum size set next is the lower limit.
        groupBox_2->setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred));
        groupBox_2->setMinimumSize(QSize(300, 100));
        gridLayout1 = new QGridLayout(groupBox_2);
        gridLayout1->setSpacing(6);
        gridLayout1->setContentsMargins(9, 9, 9, 9);
        label_7 = place(gridLayout1, groupBox_2, "label_7", 0, 0);
        label_opencv = place(gridLayout1, groupBox_2, "label_opencv", 0, 1);
        label_11 = place(gridLayout1, groupBox_2, "label_11", 0, 2);
        label_simvoleon = place(gridLayout1, groupBox_2, "label_simvoleon", 0, 3);
        label_8 = place(gridLayout1, groupBox_2, "label_8", 1, 0);
        label_fftw = place(gridLayout1, groupBox_2, "label_fftw", 1, 1);
        label = place(gridLayout1, groupBox_2, "label", 1, 2);
        label_gnuplot = place(gridLayout1, groupBox_2, "label_gnuplot", 1, 3);
        label_9 = place(gridLayout1, groupBox_2, "label_9", 2, 0);
        label_coin = place(gridLayout1, groupBox_2, "label_coin", 2, 1);
        label_10 = place(gridLayout1, groupBox_2, "label_10", 3, 0);
        label_soqt = place(gridLayout1, groupBox_2, "label_soqt", 3, 1);
        vboxLayout->addWidget(groupBox_2);

        // Must follow the creation of the last label, since it dereferences the label pointers
        // without checking them.
        retranslateUi(AboutKRV3DDialog);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, AboutKRV3DDialog, &QDialog::accept);
        // Matches slots of the dialog named on_objectName_signalName to its child widgets, so it
        // works only after the object names are set.
        QMetaObject::connectSlotsByName(AboutKRV3DDialog);
    }

    // Also resets the value labels to their placeholders. After a later call, for instance on a
    // language change, the real values have to be filled in again.
    void retranslateUi(QDialog* AboutKRV3DDialog)
    {
        AboutKRV3DDialog->setWindowTitle(tr("About KRV3D"));
        label_krv3d->setText(tr("unkown"));
        label_2->setText(tr("Written by the KRV3D developers."));
        label_3->setText(tr("Homepage: "));
        labell_website->setText(QString());
        groupBox_3->setTitle(tr("general information"));
        // The two adjacent literals join into one string, which is looked up as a whole; changing
        // any part of it needs a new translation entry.
        label_5->setText(
            tr("<p>KRV3D finds the reciprocal lattice of a crystal in a 3D electron diffraction tilt "
               "series. Thanks to the crystallographers whose data shaped it.</p>"));
        groupBox->setTitle(tr("version information"));
        label_12->setText(tr("compiled for:"));
        label_20->setText(tr("i586"));
        label_23->setText(tr("compiled with:"));
        label_25->setText(QString());
        label_18->setText(tr("compiled on:"));
        label_21->setText(tr("x86_32"));
        label_24->setText(tr("compiler flags:"));
        label_26->setText(QString());
        label_19->setText(tr("build date:"));
        label_krv_build->setText(tr("unkown"));
        label_6->setText(tr("build revision:"));
        label_build_rev->setText(tr("unkown"));
        groupBox_2->setTitle(tr("linked against"));
        label_7->setText(tr("OpenCV"));
        label_11->setText(tr("SIMVoleon"));
        label_8->setText(tr("FFTW"));
        label->setText(tr("Gnuplot (not linked)"));
        label_9->setText(tr("Coin3D"));
        label_10->setText(tr("SoQT"));
        // Placeholders for the library values, which stay visible wherever no real value is set.
        for (QLabel* value : {label_opencv, label_simvoleon, label_fftw, label_gnuplot, label_coin, label_soqt})
            value->setText(tr("unkown"));
    }

private:
    // This class is no QObject, so it supplies its own tr with a fixed context. Translations must
    // be filed under that context, and without one the source text is returned.
    static QString tr(const char* text) { return QCoreApplication::translate("AboutKRV3DDialog", text); }
    // Sets neither text nor position; the caller provides both.
    static QLabel* valueLabel(QWidget* parent, const char* name)
    {
        QLabel* result = new QLabel(parent);
        result->setObjectName(QString::fromLatin1(name));
        return result;
    }
    // The parent passed must be the widget that owns the grid, as a layout manages only children
    // of its own widget.
    static QLabel* place(QGridLayout* grid, QWidget* parent, const char* name, int row, int column)
    {
        QLabel* result = valueLabel(parent, name);
        grid->addWidget(result, row, column);
        return result;
    }
};

namespace Ui {
class AboutKRV3DDialog : public Ui_AboutKRV3DDialog {};
}  // namespace Ui
