// The 44 reduced-cell types (lattice characters), their Bravais lattices and the ranking of a cell.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "krvcore/cell/Lattice.h"
#include "tyxcore/TyxExport.h"

class UnitCell;

// No state: one object, or a temporary, serves any number of calls.
class KRV_EXPORT LatticeSymmetry {
public:
    // For each of the 44 types, the candidate primitive cell of the same lattice that fits
    // the type best, with its quality index (0: perfect fit); entry n-1 is type n. When
    // conventional is given it receives the conventional cell of each of them. A candidate with
    // a right angle measured slightly off 90 degrees is also measured in the other sign form (two
    // of its vectors turned round); the form that fits better is the one reported. Every cell
    // reported is right-handed (UnitCell::isRightHanded, so the given cell is one held in the cell
    // frame). Normalises the given cell. Every pair and cell put into the lists belongs to the caller.
    void determineBravaisLattice(UnitCell* cell, std::vector<std::pair<double, UnitCell*>*>* results,
                                 std::vector<UnitCell*>* conventional);
    // Exact classification within the cell's tolerance, 1 to 44, or 0; may normalise the cell.
    int determineReducedCellType(UnitCell* cell);
    LATTICE::BravaisTypes getBravaisType(UnitCell* cell);
    // The lattice of reduced-cell type n (1 to 44); NoBravaisType for type 43 (monoclinic I).
    LATTICE::BravaisTypes getBravaisType(int n);
    // Row r of T expresses conventional vector r in the reduced vectors.
    void getTransformationMatrix(int n, int T[3][3]);

    static std::string toStr(LATTICE::BravaisTypes type);
    static std::string toStr(LATTICE::CenteringType type);
    static std::string toStr(LATTICE::LatticeSymmetry type);
    static LATTICE::BravaisTypes toBravaisType(std::string s);

    void printAllForTesting();
    // Never implemented by design: always null.
    LATTICE::LatticeSymmetry* getAllPossibleLatticeSymmetries(UnitCell*, int) { return nullptr; }

private:
    bool checkCell(UnitCell* cell);
    LATTICE::LatticeSymmetry getLatticeSymmetry(int n);
    LATTICE::CenteringType getCentering(int n);
    double getQualityIndex(UnitCell* cell, int n);
    double getQualityIndex(double A, double B, double C, double D, double E, double F, int n);
    double getNormalizedQualityIndex(double A, double B, double C);
    double getReduzedQualityIndex(double A, double B, double D, double E, double F);
    double getQualityIndexCondition1(double A, double B, double C);
    double getQualityIndexCondition2(double A, double B, double C);
    double getQualityIndexCondition3(double A, double B, double C);
    double getQualityIndexCondition4(double A, double B, double C);
    double getQualityIndexTypeI(double D, double E, double F);
    double getQualityIndexTypeII(double D, double E, double F);
    double getQualityIndexEqualCondition(double x, double y);
    bool isNear(double x, double y, double percent);
};
