// Test double for the gnuplot command that draws, as far as the windows need it, every picture a
// script names in "set output": a white one, small unless asked for larger, without starting
// gnuplot.
#pragma once

#include <QImage>
#include <QString>

#include <fstream>
#include <string>

#include "krvcore/data/GnuplotRunner.h"

class PicturesGnuplot : public GnuplotRunner {
public:
    explicit PicturesGnuplot(int width = 64, int height = 48) : m_width(width), m_height(height) {}

    int execute(const std::string& scriptName) override
    {
        std::ifstream script(scriptName);
        std::string line;
        while (std::getline(script, line)) {
            const std::size_t at = line.find("set output");
            if (at == std::string::npos)
                continue;
            const std::size_t open = line.find_first_of("\"'", at);
            const std::size_t close = open == std::string::npos ? open : line.find(line[open], open + 1);
            if (close == std::string::npos)
                continue;
            const QString name = QString::fromStdString(line.substr(open + 1, close - open - 1));
            QImage picture(m_width, m_height, QImage::Format_RGB32);
            picture.fill(Qt::white);
            picture.save(name, name.endsWith(".ppm") ? "PPM" : "PNG");
        }
        return 0;
    }

private:
    int m_width;
    int m_height;
};
