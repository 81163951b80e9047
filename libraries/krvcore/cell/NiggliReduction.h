// Niggli reduction of a unit cell by the algorithm of Krivy & Gruber (1976), with a trace.
#pragma once

#include "tyxcore/TyxExport.h"

class UnitCell;

// The reduction state lives in storage shared by all instances (one set per process), so
// one reduction runs at a time; it stays after a run until the next one starts. Every run
// writes its trace to standard output.
class KRV_EXPORT NiggliReduction {
public:
    // Reduces the cell in place (its fit is reset). A limit below 2 means 1000 actions.
    // False when the limit stopped the reduction before it settled; the transformation
    // reached so far is applied all the same. A flat cell (no volume) has no Niggli cell:
    // it is refused with an error in the log and left unchanged, result false.
    bool niggliReduction(UnitCell* cell, int maxIterations);

private:
    void init(UnitCell* cell, int maxIterations);
    // False, with nothing changed, when the product would leave the int range.
    bool update(int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32, int m33);
    bool eq(double x, double y);
    bool lt(double x, double y);
    bool gt(double x, double y);
    bool a1_action();
    bool a2_action();
    bool a3_action();
    bool a4_action();
    bool a5_action();
    bool a6_action();
    bool a7_action();
    bool a8_action();
    bool multTest();
    // Steps 1 to 4 (A1 to A4); true when the pass ends there: after A2, or after A1 when endAfterA1.
    bool orderLengthsAndSigns(bool endAfterA1);
    bool normalizeStep();
    bool step();
    bool normalize();
};
