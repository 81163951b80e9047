#include "tyxcore/plot/TyxPlotGenerator.h"

#include <ctime>
#include <fstream>
#include <iostream>
#include <locale>

namespace {

const char kQuote = '"';

void reportWriteFailure()
{
    std::cout << "Fehler beim Schreiben" << std::endl;
}

// A text file whose numbers are written the same under any global locale.
bool openText(std::ofstream& out, const std::string& fileName)
{
    out.open(fileName, std::ios::out | std::ios::trunc);
    if (!out) {
        reportWriteFailure();
        return false;
    }
    out.imbue(std::locale::classic());
    return true;
}

bool closeChecked(std::ofstream& out)
{
    out.close();
    if (out.fail()) {
        reportWriteFailure();
        return false;
    }
    return true;
}

}  // namespace

void TyxPlotGenerator::setLogID()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    logID = std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
            std::to_string(local.tm_mday) + "_" + std::to_string(local.tm_hour) + "-" +
            std::to_string(local.tm_min) + "-" + std::to_string(local.tm_sec);
}

// The C library's tolower follows the global locale; plot names are lowered in ASCII only.
std::string TyxPlotGenerator::lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string TyxPlotGenerator::strip(std::string text)
{
    for (char& c : text) {
        if (c == ' ')
            c = '_';
        else if (c == '|')
            c = '#';
        else if (c == '^')
            c = ' ';
    }
    return lowerCase(text);
}

bool TyxPlotGenerator::genPlot(TyxPlot plot, std::string folder)
{
    for (const TyxPlotData& series : plot.data) {
        const std::size_t rows = series.columns.empty() ? 0 : series.columns[0].size();
        for (const std::vector<float>& column : series.columns) {
            if (column.size() < rows) {
                std::cout << "TyxPlotGenerator: a column of the series " << series.name
                          << " is shorter than the first" << std::endl;
                reportWriteFailure();
                return false;
            }
        }
        std::ofstream out;
        if (!openText(out, folder + logID + "_" + strip(series.name) + ".dat"))
            return false;
        out << "#" << series.name << "\n";
        for (std::size_t row = 0; row < rows; ++row) {
            for (const std::vector<float>& column : series.columns)
                out << column[row] << " ";
            out << "\n";
        }
        if (!closeChecked(out))
            return false;
    }
    if (plot.data.empty())
        return true;

    std::ofstream out;
    if (!openText(out, folder + logID + "_" + strip(plot.title) + ".plt"))
        return false;
    out << "set title " << kQuote << plot.title << kQuote << "\n";
    const bool threeD = plot.data[0].columnCount > 2;
    if (threeD)
        out << "set size ratio -1\n";
    out << (threeD ? "splot" : "plot");
    for (std::size_t i = 0; i < plot.data.size(); ++i) {
        const TyxPlotData& series = plot.data[i];
        const char* style = series.columnCount > 2 ? "with dots" : "with lines";
        out << (i == 0 ? " " : ",") << kQuote << logID << "_" << strip(series.name) << ".dat" << kQuote
            << (i == 0 ? "title " : " title ") << kQuote << series.name << kQuote << " " << style;
    }
    out << ";\n";
    return closeChecked(out);
}

bool TyxPlotGenerator::genPlots(std::string folder)
{
    setLogID();
    if (plots.empty())
        return true;

    bool allWritten = true;
    for (const TyxPlot& plot : plots)
        allWritten = genPlot(plot, folder) && allWritten;

    const auto stem = [this](const TyxPlot& plot) { return logID + "_" + strip(plot.title); };
    if (makeEps) {
        std::ofstream out;
        if (!openText(out, folder + logID + "_makeEps" + ".plt"))
            return false;
        out << "set terminal postscript eps enhanced color;\n";
        for (const TyxPlot& plot : plots) {
            out << "set output " << kQuote << stem(plot) << ".eps" << kQuote << ";\n";
            out << "load " << kQuote << stem(plot) << ".plt" << kQuote << ";\n\n";
        }
        if (!closeChecked(out))
            return false;
    }
    if (makePPM) {
        std::ofstream out;
        if (!openText(out, folder + "plot_makePPM" + ".plt"))
            return false;
        out << "set terminal pbm small color;\n";
        for (const TyxPlot& plot : plots) {
            out << "set output " << kQuote << "plot1.ppm" << kQuote << ";\n";
            out << "load " << kQuote << stem(plot) << ".plt" << kQuote << ";\n\n";
        }
        if (!closeChecked(out))
            return false;
    }
    std::ofstream out;
    if (!openText(out, folder + logID + "_stat" + ".plt"))
        return false;
    for (const TyxPlot& plot : plots)
        out << "load " << kQuote << stem(plot) << ".plt" << kQuote << ";\n\n";
    return closeChecked(out) && allWritten;
}
