// Lattice enumerations: Bravais types, crystal families and centring types.
#pragma once

namespace LATTICE {
// Unscoped on purpose: callers write LATTICE::cP and stored cells keep the numbers.
enum BravaisTypes {
    NoBravaisType = 0,
    cP = 1,
    cI = 2,
    cF = 3,
    tP = 4,
    tI = 5,
    hP = 6,
    hR = 7,
    oP = 8,
    oI = 9,
    oC = 10,
    oF = 11,
    mP = 12,
    mC = 13,
    aP = 14
};

enum LatticeSymmetry {
    NoLatticeSymmetry = 0,
    Cubic = 1,
    Rhombohedral = 2,
    Tetragonal = 3,
    Orthorhombic = 4,
    Monoclinic = 5,
    Hexagonal = 6,
    Triclinic = 7
};

enum CenteringType { NoCenteringType = 0, P = 1, I = 2, F = 3, R = 4, C = 5 };
}  // namespace LATTICE
