// Tests of a cell's metric against the primary, main, Buerger and Niggli conditions.
#pragma once

#include "tyxcore/TyxExport.h"

class UnitCell;

// The values under test live in storage shared by all instances (one set per process):
// a load followed by its test must not interleave with another load. A, B, C are the
// squared lengths; xi, eta, zeta the doubled dot products 2b.c, 2a.c, 2a.b.
class KRV_EXPORT UnitCellTest {
public:
    bool fulfillPrimaryConditions(UnitCell* cell);
    bool fulfillMainConditions(UnitCell* cell);
    bool isBurgerCell(UnitCell* cell);
    bool isNiggliCell(UnitCell* cell);
    // Logs a four-line report of the four tests.
    void testCell(UnitCell* cell);

    // Value forms: A, B, C, xi, eta, zeta (already doubled), then two unused values. They
    // keep the tolerance of the last loaded cell.
    bool fulfillPrimaryConditions(double A, double B, double C, double xi, double eta, double zeta, double,
                                  double);
    bool fulfillMainConditions(double A, double B, double C, double xi, double eta, double zeta, double,
                               double);
    bool isBurgerCell(double A, double B, double C, double xi, double eta, double zeta, double, double);
    bool isNiggliCell(double A, double B, double C, double xi, double eta, double zeta, double, double);

private:
    void init(UnitCell* cell);
    void setValues(double A, double B, double C, double xi, double eta, double zeta);
    bool eq(double x, double y);
    bool lt(double x, double y);
    bool gt(double x, double y);
    bool primaryTest();
    int getType();
    bool mainTest();
    bool burgerTest();
    bool niggliTest();
};
