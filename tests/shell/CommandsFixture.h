// A main window with data sets registered in the registry and the hub, and the lines of its log file,
// for the tests of the file, analysis and test commands.
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DataSetFiles.h"
#include "FolderContents.h"
#include "MainWindowFixture.h"
#include "krvcore/cell/UnitCell.h"
#include "shell/CurrentDataSetOwner.h"
#include "shell/UiInstanceHandler.h"

class CommandsWindow : public MainWindowWithData {
protected:
    void TearDown() override
    {
        for (int handle : handles) {
            window->windowHub()->releaseVolume(unsigned(handle));
            registry->releaseVolume(unsigned(handle));
        }
        window->currentDataSet().clear();
        MainWindowWithData::TearDown();
    }

    // Registers a volume of the given size under the file name; it becomes current.
    int addVolume(const QString& fileName, int nx = 16, int ny = 16, int nz = 8)
    {
        const int handle = registry->AddVolume(makeVolumeFile(nx, ny, nz, float(nx)).release(), fileName);
        handles.push_back(handle);
        window->updateActionStatus(3);
        return handle;
    }

    void setCell(int handle, int cellNumber, const double* a, const double* b, const double* c)
    {
        UnitCell cell(a, b, c, 1.0, false, true, LATTICE::aP);
        window->windowHub()->SetCell(unsigned(handle), cellNumber, &cell);
    }

    // The lines of the run's log file (every message but Debug, with its type prefix).
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& name : folderEntries(start.file("log"))) {
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0)
                continue;
            std::ifstream in(start.file("log/" + name));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
        }
        return lines;
    }
    int countLines(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : logLines())
            n += l == line ? 1 : 0;
        return n;
    }
    bool logged(const std::string& line) const { return countLines(line) > 0; }
    // The lines logged from the given index on, for what one command wrote.
    std::vector<std::string> linesFrom(std::size_t first) const
    {
        std::vector<std::string> lines = logLines();
        return std::vector<std::string>(lines.begin() + std::min(first, lines.size()), lines.end());
    }

    std::vector<int> handles;
};
