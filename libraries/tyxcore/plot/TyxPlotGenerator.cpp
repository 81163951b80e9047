/*
 * Turns each series into a text table and each plot into a gnuplot script that refers to its
 * tables by name, then writes driver scripts that load the plot scripts. genPlots sets logID once
 * before writing, and scripts and tables match only because their names use that same logID and
 * strip. Called alone, genPlot uses the logID it finds.
 */
#include "tyxcore/plot/TyxPlotGenerator.h"

#include <ctime>
#include <iostream>
#include <ostream>

#include "tyxcore/io/TyxAtomicFile.h"

namespace {

const char kQuote = '"';

void reportWriteFailure()
{
    std::cout << "Fehler beim Schreiben" << std::endl;
}

// Writes one file through `write(stream)`; a file that cannot be written whole is reported and
// leaves a previous file of that name as it was. The stream writes numbers in the C locale.
template <typename Write>
bool writeFile(const std::string& fileName, const Write& write)
{
    TyxAtomicFile file(fileName);
    if (file.isOpen())
        write(file.stream());
    // commit also follows a failed open, so both failures end in one report.
    if (!file.commit()) {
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
    // localtime_r fills the caller's struct; tm_year counts from 1900 and tm_mon from 0, hence the
    // additions. The finest unit is a second, so two runs within one second share their names.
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

// "Peak A|B^2" becomes "peak_a#b 2": there is one pass, so the space made from ^ stays a space.
// Names that differ only in ASCII case give the same file name.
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

// Tables come first, in order, and a failure stops there: earlier tables stay on disk and no
// script is written.
bool TyxPlotGenerator::genPlot(TyxPlot plot, std::string folder)
{
    for (const TyxPlotData& series : plot.data) {
        const std::size_t rows = series.columns.empty() ? 0 : series.columns[0].size();
        // The output below indexes each column without a check, so none may be shorter than the
        // first; longer ones are cut to its length.
        for (const std::vector<float>& column : series.columns) {
            if (column.size() < rows) {
                std::cout << "TyxPlotGenerator: a column of the series " << series.name
                          << " is shorter than the first" << std::endl;
                reportWriteFailure();
                return false;
            }
        }
        const bool written = writeFile(folder + logID + "_" + strip(series.name) + ".dat", [&](std::ostream& out) {
            out << "#" << series.name << "\n";
            for (std::size_t row = 0; row < rows; ++row) {
                for (const std::vector<float>& column : series.columns)
                    out << column[row] << " ";
                out << "\n";
            }
        });
        if (!written)
            return false;
    }
    // The script reads data[0], so a plot without series ends here, successfully and without a
    // script.
    if (plot.data.empty())
        return true;

    return writeFile(folder + logID + "_" + strip(plot.title) + ".plt", [&](std::ostream& out) {
        out << "set title " << kQuote << plot.title << kQuote << "\n";
        // The first series alone chooses splot or plot, since one command draws them all; the
        // style is chosen per series.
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
    });
}

bool TyxPlotGenerator::genPlots(std::string folder)
{
    setLogID();
    if (plots.empty())
        return true;

    // genPlot stands left of &&, so the remaining plots are still written after one has failed.
    bool allWritten = true;
    for (const TyxPlot& plot : plots)
        allWritten = genPlot(plot, folder) && allWritten;

    // Must build the same name as genPlot gives its script, or the load lines miss it.
    const auto stem = [this](const TyxPlot& plot) { return logID + "_" + strip(plot.title); };
    if (makeEps) {
        const bool written = writeFile(folder + logID + "_makeEps" + ".plt", [&](std::ostream& out) {
            out << "set terminal postscript eps enhanced color;\n";
            for (const TyxPlot& plot : plots) {
                out << "set output " << kQuote << stem(plot) << ".eps" << kQuote << ";\n";
                out << "load " << kQuote << stem(plot) << ".plt" << kQuote << ";\n\n";
            }
        });
        // Unlike a failed plot, a failed driver ends the call at once.
        if (!written)
            return false;
    }
    if (makePPM) {
        const bool written = writeFile(folder + "plot_makePPM" + ".plt", [&](std::ostream& out) {
            out << "set terminal pbm small color;\n";
            for (const TyxPlot& plot : plots) {
                out << "set output " << kQuote << "plot1.ppm" << kQuote << ";\n";
                out << "load " << kQuote << stem(plot) << ".plt" << kQuote << ";\n\n";
            }
        });
        if (!written)
            return false;
    }
    const bool written = writeFile(folder + logID + "_stat" + ".plt", [&](std::ostream& out) {
        for (const TyxPlot& plot : plots)
            out << "load " << kQuote << stem(plot) << ".plt" << kQuote << ";\n\n";
    });
    return written && allWritten;
}
