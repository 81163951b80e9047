// The program's About box: version, build and the versions of the libraries it runs with.
#pragma once

#include <QDialog>

#include <string>

#include "shell/AboutDialogForm.h"

class KRVLogger;

// Builds itself completely and queries the libraries at construction; run it with exec.
class AboutDialog : public QDialog, public Ui::AboutKRV3DDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent);
    ~AboutDialog() override;
    AboutDialog(const AboutDialog&) = delete;
    AboutDialog& operator=(const AboutDialog&) = delete;

    void showKRVInformation();
    void checkLinkedLibraries();

    // The processor the program was built for and on (the same machine here).
    static QString buildProcessor();
    // The compiler's name and version.
    static QString compilerName();

private:
    KRVLogger* logger;
};

std::string getSoQtVersionString();
std::string getCoin3DVersionString();
