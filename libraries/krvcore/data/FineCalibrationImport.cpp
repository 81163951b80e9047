// Reader of the fine-calibration table: rows of camera length, slope and intercept.
#include "krvcore/data/FineCalibrationImport.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <vector>

#include "krvcore/data/KRVLogger.h"
#include "krvcore/data/TextNumber.h"

double** FineCalibrationImport::initFineCalibration(std::string fileName, int* count)
{
    // A folder opens like a file on Linux but reads as empty; it is no table either.
    std::error_code ignored;
    std::ifstream file;
    if (!std::filesystem::is_directory(fileName, ignored))
        file.open(fileName);
    if (!file.is_open()) {
        KRVLogger::getInstance()->log("Error while opening file. Fine calibration file does not exist.",
                                      KRV::Warning, KRV::Information);
        return nullptr;
    }

    std::vector<std::array<double, 3>> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        std::size_t pos = 0;
        std::array<double, 3> row{};
        for (double& value : row)
            value = TextNumber::readNumber(line, pos);
        rows.push_back(row);
    }
    if (rows.empty())
        return nullptr;

    double** table = new double*[rows.size()]();
    try {
        for (std::size_t i = 0; i < rows.size(); ++i)
            table[i] = new double[3]{rows[i][0], rows[i][1], rows[i][2]};
    } catch (...) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            delete[] table[i];
        delete[] table;
        throw;
    }
    *count = static_cast<int>(rows.size());
    return table;
}
