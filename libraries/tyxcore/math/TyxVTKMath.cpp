/*
 * Small dense linear algebra, polynomial roots and 3x3 rotation maths on plain arrays; the only
 * state kept between calls is the static result arrays of the pointer-returning root solvers.
 * Systems of general size go through LUFactorLinearSystem and then LUSolveLinearSystem, and matrix
 * inversion and the least-squares fit build on that pair. The 3x3 routines have their own pair,
 * which stores the diagonal differently, so factors of one pair must not go to the other's solver.
 * JacobiN supplies the eigenvectors for the homogeneous fit, the quaternion conversion and the
 * diagonalisation, on which the singular value decomposition rests.
 */
#include "tyxcore/math/TyxVTKMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Pivots at or below this magnitude count as singular (absolute).
constexpr double kSingularPivot = 1e-12;
// Columns of Y whose values all lie at or below this magnitude are homogeneous (absolute).
constexpr double kHomogeneousColumn = 1e-12;
// The Jacobi sweeps stop after this many; each sweep at least halves the off-diagonal
// sum, so twenty sweeps only fail on input that float noise keeps from converging.
constexpr int kMaxJacobiSweeps = 20;

// Work storage on the stack for small sizes, on the heap above them.
template <typename T, int N>
class Scratch {
public:
    // Up to N elements live in the zeroed member array. The heap array is not initialised, so
    // users must write an element before reading it.
    explicit Scratch(int n)
    {
        if (n > N) {
            m_heap.reset(new T[n]);
            m_data = m_heap.get();
        }
    }
    T* get() { return m_data; }
    T& operator[](int i) { return m_data[i]; }

private:
    T m_local[N] = {};
    std::unique_ptr<T[]> m_heap;
    T* m_data = m_local;
};

// An n x m matrix of zeros behind n row pointers.
class RowMatrix {
public:
    // The row pointers point into m_values and stay valid because that vector is never resized
    // after construction.
    RowMatrix(int rows, int columns) : m_values(size_t(rows) * size_t(columns), 0.0), m_rows(size_t(rows))
    {
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_rows[i] = m_values.data() + i * size_t(columns);
    }
    double** rows() { return m_rows.data(); }
    double* operator[](int i) { return m_rows[size_t(i)]; }

private:
    std::vector<double> m_values;
    std::vector<double*> m_rows;
};

void copy3x3(const double A[3][3], double B[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            B[i][j] = A[i][j];
}

void swapRows3(double A[3][3], int i, int j)
{
    for (int k = 0; k < 3; ++k) {
        const double t = A[i][k];
        A[i][k] = A[j][k];
        A[j][k] = t;
    }
}

void negate3x3(double A[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A[i][j] = -A[i][j];
}

// One Jacobi rotation step on a pair of entries: x' = x - s (y + x tau), y' = y + s (x - y tau).
inline void rotate(double& x, double& y, double s, double tau)
{
    // Both old values are saved first, since each new value depends on both.
    const double g = x;
    const double h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

}  // namespace

int TyxVTKMath::Round(float f)
{
    // The widening is exact, and adding the half in double keeps 0.49999997f at 0; in float the
    // sum would already round up to 1.
    return Round(static_cast<double>(f));
}

// Halves go away from zero: 2.5 becomes 3.0 and then 3, -2.5 becomes -3.0 and then -3. A NaN takes
// the second branch and ends as 0 in Truncate.
int TyxVTKMath::Round(double f)
{
    return Truncate(f >= 0.0 ? f + 0.5 : f - 0.5);
}

// Saturates at the int limits and maps NaN to 0, because casting a double that int cannot hold is
// undefined behaviour.
int TyxVTKMath::Truncate(double f)
{
    if (std::isnan(f))
        return 0;
    if (f >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (f <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}

int TyxVTKMath::Floor(double x)
{
    // 1.5 * 2^51: the sum's unit in the last place is 0.5, so its low mantissa bits hold
    // 2x rounded to a whole number; the shift drops the half that rounding to even may add.
    const double shifted = (x - 0.25) + 3377699720527872.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    // The signed type matters: the right shift must carry the sign for negative x.
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xffffffffu));
    return low >> 1;
}

double TyxVTKMath::Dot(const double x[3], const double y[3])
{
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}

double TyxVTKMath::Dot2D(const double x[2], const double y[2])
{
    return x[0] * y[0] + x[1] * y[1];
}

double TyxVTKMath::Norm(const double x[3])
{
    return std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
}

double TyxVTKMath::Norm2D(const double x[2])
{
    return std::sqrt(x[0] * x[0] + x[1] * x[1]);
}

double TyxVTKMath::Norm(const double* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum);
}

// Returns the length from before the division. A zero vector is left as it is and gives 0, so
// callers can test the result.
double TyxVTKMath::Normalize(double v[3])
{
    const double den = Norm(v);
    if (den != 0.0)
        for (int i = 0; i < 3; ++i)
            v[i] /= den;
    return den;
}

double TyxVTKMath::Normalize2D(double v[2])
{
    const double den = Norm2D(v);
    if (den != 0.0)
        for (int i = 0; i < 2; ++i)
            v[i] /= den;
    return den;
}

// The result is stored only after all three components are known, so c may be the same array as a
// or b.
void TyxVTKMath::Cross(const double a[3], const double b[3], double c[3])
{
    const double cx = a[1] * b[2] - a[2] * b[1];
    const double cy = a[2] * b[0] - a[0] * b[2];
    const double cz = a[0] * b[1] - a[1] * b[0];
    c[0] = cx;
    c[1] = cy;
    c[2] = cz;
}

// The squared distance; no root is taken.
double TyxVTKMath::Distance2BetweenPoints(const double x[3], const double y[3])
{
    const double dx = x[0] - y[0];
    const double dy = x[1] - y[1];
    const double dz = x[2] - y[2];
    return dx * dx + dy * dy + dz * dz;
}

double TyxVTKMath::Determinant2x2(double a, double b, double c, double d)
{
    return a * d - b * c;
}

// Here c1 and c2 are the columns, whereas the four-number form takes the values row by row.
double TyxVTKMath::Determinant2x2(const double c1[2], const double c2[2])
{
    return c1[0] * c2[1] - c2[0] * c1[1];
}

// The vectors may be read as rows or as columns, since transposing does not change a determinant.
double TyxVTKMath::Determinant3x3(const double u[3], const double v[3], const double w[3])
{
    return Determinant3x3(u[0], u[1], u[2], v[0], v[1], v[2], w[0], w[1], w[2]);
}

double TyxVTKMath::Determinant3x3(double a1, double a2, double a3, double b1, double b2, double b3, double c1,
                                  double c2, double c3)
{
    return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
}

double TyxVTKMath::Determinant3x3(const double A[3][3])
{
    return A[0][0] * A[1][1] * A[2][2] + A[1][0] * A[2][1] * A[0][2] + A[2][0] * A[0][1] * A[1][2] -
           A[0][0] * A[2][1] * A[1][2] - A[1][0] * A[0][1] * A[2][2] - A[2][0] * A[1][1] * A[0][2];
}

// Builds two unit vectors y and z at right angles to x, with y cross z pointing along x; theta
// turns the pair about x. Either output may be null. x must not be the zero vector because its
// length is a divisor. For x = (0, 0, 2) and theta 0 the result is y = (0, -1, 0) and z = (1, 0,
// 0).
void TyxVTKMath::Perpendiculars(const double x[3], double y[3], double z[3], double theta)
{
    const double x2 = x[0] * x[0];
    const double y2 = x[1] * x[1];
    const double z2 = x[2] * x[2];
    const double r = std::sqrt(x2 + y2 + z2);

    // dx becomes the axis of the largest component. All three choices are cyclic orders of the
    // axes, which keeps the handedness of the result the same.
    int dx, dy, dz;
    if (x2 > y2 && x2 > z2) {
        dx = 0; dy = 1; dz = 2;
    } else if (y2 > z2) {
        dx = 1; dy = 2; dz = 0;
    } else {
        dx = 2; dy = 0; dz = 1;
    }

    const double a = x[dx] / r;
    const double b = x[dy] / r;
    const double c = x[dz] / r;
    // Since a belongs to the largest component, its magnitude is at least 1/sqrt(3), and tmp is
    // never near zero when it divides below.
    const double tmp = std::sqrt(a * a + c * c);

    if (theta != 0) {
        const double sintheta = std::sin(theta);
        const double costheta = std::cos(theta);
        if (y) {
            y[dx] = (c * costheta - a * b * sintheta) / tmp;
            y[dy] = sintheta * tmp;
            y[dz] = (-a * costheta - b * c * sintheta) / tmp;
        }
        if (z) {
            z[dx] = (-c * sintheta - a * b * costheta) / tmp;
            z[dy] = costheta * tmp;
            z[dz] = (a * sintheta - b * c * costheta) / tmp;
        }
    } else {
        if (y) {
            y[dx] = c / tmp;
            y[dy] = 0;
            y[dz] = -a / tmp;
        }
        if (z) {
            z[dx] = -a * b / tmp;
            z[dy] = tmp;
            z[dz] = -b * c / tmp;
        }
    }
}

// Supplies the scale storage itself; up to 9 rows need no heap allocation.
int TyxVTKMath::LUFactorLinearSystem(double** A, int* index, int size)
{
    Scratch<double, 9> scale(size);
    return LUFactorLinearSystem(A, index, size, scale.get());
}

// Crout factorisation in place with scaled partial pivoting. Afterwards A holds U on and above the
// diagonal and L below it, with L's diagonal of ones implied; index[j] is the row exchanged with
// row j. The rows (2, 1) and (4, 3) become (4, 3) and (0.5, -0.5) with index 1, 1. Returns 0 for a
// zero row or a tiny pivot, and in the latter case A is already partly overwritten.
int TyxVTKMath::LUFactorLinearSystem(double** A, int* index, int size, double* tmpSize)
{
    double* scale = tmpSize;

    for (int i = 0; i < size; ++i) {
        double largest = 0.0;
        for (int j = 0; j < size; ++j) {
            const double t = std::fabs(A[i][j]);
            if (t > largest)
                largest = t;
        }
        if (largest == 0.0)
            return 0;
        // Scaling by the row's largest entry keeps a row of large numbers from winning the pivot
        // choice by its units alone.
        scale[i] = 1.0 / largest;
    }

    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = A[i][j];
            for (int k = 0; k < i; ++k)
                sum -= A[i][k] * A[k][j];
            A[i][j] = sum;
        }

        double largest = 0.0;
        int maxI = j;
        for (int i = j; i < size; ++i) {
            double sum = A[i][j];
            for (int k = 0; k < j; ++k)
                sum -= A[i][k] * A[k][j];
            A[i][j] = sum;
            const double t = scale[i] * std::fabs(sum);
            // With >= the later row wins a tie: in the example above both rows score 1 in column
            // 0, so row 1 is taken.
            if (t >= largest) {
                largest = t;
                maxI = i;
            }
        }

        if (j != maxI) {
            for (int k = 0; k < size; ++k) {
                const double t = A[maxI][k];
                A[maxI][k] = A[j][k];
                A[j][k] = t;
            }
            // Row j's scale moves along with the row. The scale of the new pivot row is not needed
            // again, so it is not kept.
            scale[maxI] = scale[j];
        }
        index[j] = maxI;

        // The unscaled pivot is tested, so 1e-13 times the identity is refused although its rows
        // are independent.
        if (std::fabs(A[j][j]) <= kSingularPivot)
            return 0;

        if (j != size - 1) {
            const double inv = 1.0 / A[j][j];
            for (int i = j + 1; i < size; ++i)
                A[i][j] *= inv;
        }
    }
    return 1;
}

// Solves for one right-hand side, given in x and replaced by the solution. A and index must come
// unchanged from LUFactorLinearSystem; neither is modified, so one factorisation serves many
// calls. With the factors from the example there, x = (3, 7) becomes (7, -0.5) after the forward
// pass and (1, 1) after the backward pass.
void TyxVTKMath::LUSolveLinearSystem(double** A, int* index, double* x, int size)
{
    // First row with a nonzero value. Products with the zeros before it are skipped, which saves
    // work for the unit vectors that InvertMatrix passes.
    int ii = -1;
    for (int i = 0; i < size; ++i) {
        const int idx = index[i];
        // The recorded row exchanges are replayed one by one as the forward substitution advances,
        // in the order the factorisation made them.
        double sum = x[idx];
        x[idx] = x[i];
        if (ii >= 0) {
            for (int j = ii; j <= i - 1; ++j)
                sum -= A[i][j] * x[j];
        } else if (sum != 0.0) {
            ii = i;
        }
        x[i] = sum;
    }
    for (int i = size - 1; i >= 0; --i) {
        double sum = x[i];
        for (int j = i + 1; j < size; ++j)
            sum -= A[i][j] * x[j];
        x[i] = sum / A[i][i];
    }
}

// x enters as the right-hand side and leaves as the solution. Sizes 1 and 2 are solved directly,
// leave A intact and fail only on an exact zero; larger sizes overwrite A with its factors and use
// the pivot threshold.
int TyxVTKMath::SolveLinearSystem(double** A, double* x, int size)
{
    if (size == 2) {
        const double det = Determinant2x2(A[0][0], A[0][1], A[1][0], A[1][1]);
        if (det == 0.0)
            return 0;
        // Both unknowns are computed before either is stored, because each formula needs both old
        // values of x.
        const double y0 = (A[1][1] * x[0] - A[0][1] * x[1]) / det;
        const double y1 = (A[0][0] * x[1] - A[1][0] * x[0]) / det;
        x[0] = y0;
        x[1] = y1;
        return 1;
    }
    if (size == 1) {
        if (A[0][0] == 0.0)
            return 0;
        x[0] /= A[0][0];
        return 1;
    }

    Scratch<int, 9> index(size);
    if (LUFactorLinearSystem(A, index.get(), size) == 0)
        return 0;
    LUSolveLinearSystem(A, index.get(), x, size);
    return 1;
}

int TyxVTKMath::InvertMatrix(double** A, double** AI, int size)
{
    Scratch<int, 10> index(size);
    Scratch<double, 10> column(size);
    return InvertMatrix(A, AI, size, index.get(), column.get());
}

// A is destroyed, and AI must be separate storage because A's factors are read until the last
// column is done. Both scratch arrays need size elements.
int TyxVTKMath::InvertMatrix(double** A, double** AI, int size, int* tmp1Size, double* tmp2Size)
{
    // The column array serves as the scale scratch of the factorisation first.
    if (LUFactorLinearSystem(A, tmp1Size, size, tmp2Size) == 0)
        return 0;

    // Column j of the inverse is the solution for the j-th unit vector.
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i)
            tmp2Size[i] = 0.0;
        tmp2Size[j] = 1.0;
        LUSolveLinearSystem(A, tmp1Size, tmp2Size, size);
        for (int i = 0; i < size; ++i)
            AI[i][j] = tmp2Size[i];
    }
    return 1;
}

// Cyclic Jacobi rotations for a real symmetric matrix (Press et al., Numerical Recipes,
// routine jacobi), with a descending sort and a sign convention for the eigenvectors.
int TyxVTKMath::JacobiN(double** a, int n, double* w, double** v)
{
    // Only the diagonal and upper triangle of a are read, and the upper triangle is overwritten.
    // On success w holds the eigenvalues in descending order and column j of v the unit
    // eigenvector of w[j]. Four local elements cover the 3x3 and 4x4 callers.
    Scratch<double, 4> b(n);
    Scratch<double, 4> z(n);

    for (int ip = 0; ip < n; ++ip) {
        for (int iq = 0; iq < n; ++iq)
            v[ip][iq] = 0.0;
        v[ip][ip] = 1.0;
    }
    // w is the running diagonal, b its value at the start of the sweep and z the sum of the
    // changes made during the sweep.
    for (int ip = 0; ip < n; ++ip) {
        b[ip] = w[ip] = a[ip][ip];
        z[ip] = 0.0;
    }

    int sweep;
    for (sweep = 0; sweep < kMaxJacobiSweeps; ++sweep) {
        double sm = 0.0;
        for (int ip = 0; ip < n - 1; ++ip)
            for (int iq = ip + 1; iq < n; ++iq)
                sm += std::fabs(a[ip][iq]);
        // The exact test can be met because rotated and dropped elements are set to 0.0 outright.
        // A diagonal matrix stops here in the first sweep.
        if (sm == 0.0)
            break;

        // The first three sweeps skip small elements and spend their rotations on the large ones:
        // with n = 3 and a sum of 0.9 the limit is 0.02.
        const double tresh = sweep < 3 ? 0.2 * sm / (n * n) : 0.0;

        for (int ip = 0; ip < n - 1; ++ip) {
            for (int iq = ip + 1; iq < n; ++iq) {
                const double g = 100.0 * std::fabs(a[ip][iq]);

                // After four sweeps an off-diagonal element that no longer changes the
                // diagonal in double precision is dropped.
                if (sweep > 3 && (std::fabs(w[ip]) + g) == std::fabs(w[ip]) &&
                    (std::fabs(w[iq]) + g) == std::fabs(w[iq])) {
                    a[ip][iq] = 0.0;
                } else if (std::fabs(a[ip][iq]) > tresh) {
                    double h = w[iq] - w[ip];
                    double t;
                    // When the diagonal difference dwarfs the element, a / h is accurate enough
                    // and avoids squaring a huge theta.
                    if ((std::fabs(h) + g) == std::fabs(h)) {
                        t = a[ip][iq] / h;
                    } else {
                        const double theta = 0.5 * h / a[ip][iq];
                        // The smaller root of t^2 + 2 theta t - 1 = 0, so the rotation is at most
                        // 45 degrees. For the rows (2, 1) and (1, 2), theta is 0 and t is 1, and
                        // the diagonal goes from 2, 2 to 1, 3.
                        t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
                        if (theta < 0.0)
                            t = -t;
                    }
                    const double c = 1.0 / std::sqrt(1 + t * t);
                    const double s = t * c;
                    const double tau = s / (1.0 + c);
                    h = t * a[ip][iq];
                    z[ip] -= h;
                    z[iq] += h;
                    w[ip] -= h;
                    w[iq] += h;
                    a[ip][iq] = 0.0;

                    // The three loops walk the parts of rows and columns ip and iq that lie in the
                    // upper triangle: above ip, between ip and iq, and right of iq. The
                    // eigenvector columns are rotated over their full length.
                    for (int j = 0; j <= ip - 1; ++j)
                        rotate(a[j][ip], a[j][iq], s, tau);
                    for (int j = ip + 1; j <= iq - 1; ++j)
                        rotate(a[ip][j], a[j][iq], s, tau);
                    for (int j = iq + 1; j < n; ++j)
                        rotate(a[ip][j], a[iq][j], s, tau);
                    for (int j = 0; j < n; ++j)
                        rotate(v[j][ip], v[j][iq], s, tau);
                }
            }
        }

        // Rebuilding w from the sweep's start value plus the summed changes keeps rounding errors
        // of the single updates from piling up.
        for (int ip = 0; ip < n; ++ip) {
            b[ip] += z[ip];
            w[ip] = b[ip];
            z[ip] = 0.0;
        }
    }

    // Leaves before the sort and the sign rule, so w and v are then in no particular order.
    if (sweep >= kMaxJacobiSweeps)
        return 0;

    // Selection sort into decreasing order; of equal values the later index comes first.
    for (int j = 0; j < n - 1; ++j) {
        int k = j;
        double largest = w[k];
        for (int i = j + 1; i < n; ++i) {
            if (w[i] >= largest) {
                k = i;
                largest = w[k];
            }
        }
        // The eigenvector columns are exchanged together with the values so that w[j] and column j
        // stay a pair.
        if (k != j) {
            w[k] = w[j];
            w[j] = largest;
            for (int i = 0; i < n; ++i) {
                const double t = v[i][j];
                v[i][j] = v[i][k];
                v[i][k] = t;
            }
        }
    }

    // A column is negated when fewer than half of its components (rounded up) are >= 0.
    const int ceilHalfN = (n >> 1) + (n & 1);
    // For n = 3 two components must be >= 0: (0.6, -0.8, 0) stays and (-0.6, -0.8, 0) is negated.
    // Either sign is an eigenvector; the rule makes the choice repeatable.
    for (int j = 0; j < n; ++j) {
        int numPos = 0;
        for (int i = 0; i < n; ++i)
            if (v[i][j] >= 0.0)
                ++numPos;
        if (numPos < ceilHalfN)
            for (int i = 0; i < n; ++i)
                v[i][j] *= -1.0;
    }
    return 1;
}

int TyxVTKMath::Jacobi(double** a, double* w, double** v)
{
    return JacobiN(a, 3, w, v);
}

// Finds the unit vector m for which the products xt[k] . m are smallest in the least-squares
// sense; the unit length rules out the trivial m = 0. Each row of xt is a sample and mt receives
// one column. Fewer samples than unknowns give 0 and leave mt untouched.
int TyxVTKMath::SolveHomogeneousLeastSquares(int numberOfSamples, double** xt, int xOrder, double** mt)
{
    if (numberOfSamples < xOrder)
        return 0;

    RowMatrix XXt(xOrder, xOrder);
    RowMatrix eigenvecs(xOrder, xOrder);
    std::vector<double> eigenvals(size_t(xOrder), 0.0);

    for (int k = 0; k < numberOfSamples; ++k)
        for (int i = 0; i < xOrder; ++i)
            for (int j = i; j < xOrder; ++j)
                XXt[i][j] += xt[k][i] * xt[k][j];
    for (int i = 0; i < xOrder; ++i)
        for (int j = 0; j < i; ++j)
            XXt[i][j] = XXt[j][i];

    // The smallest eigenvalue's vector minimises |X m| over unit m; convergence is not
    // consulted: the last sweep's vectors are the best estimate there is.
    JacobiN(XXt.rows(), xOrder, eigenvals.data(), eigenvecs.rows());
    // JacobiN sorts in descending order, so the last column belongs to the smallest eigenvalue.
    for (int i = 0; i < xOrder; ++i)
        mt[i][0] = eigenvecs[i][xOrder - 1];
    return 1;
}

// Fits xt * mt = yt through the normal equations, with one sample per row: mt = (sum of x x^T)^-1
// * (sum of x y^T). For samples x = 1, 2 with y = 2, 4 the sums are 5 and 10, and mt is 2. With
// checkHomogeneous set, columns of yt that are practically zero get the homogeneous solution,
// since the normal equations would return zero for them.
int TyxVTKMath::SolveLeastSquares(int numberOfSamples, double** xt, int xOrder, double** yt, int yOrder,
                                  double** mt, int checkHomogeneous)
{
    if (numberOfSamples < xOrder || numberOfSamples < yOrder)
        return 0;

    std::vector<char> homogeneous(size_t(yOrder > 0 ? yOrder : 0), 0);
    bool someHomogeneous = false;
    if (checkHomogeneous) {
        bool allHomogeneous = true;
        for (int j = 0; j < yOrder; ++j) {
            homogeneous[size_t(j)] = 1;
            for (int k = 0; k < numberOfSamples; ++k) {
                if (std::fabs(yt[k][j]) > kHomogeneousColumn) {
                    homogeneous[size_t(j)] = 0;
                    allHomogeneous = false;
                    break;
                }
            }
            if (homogeneous[size_t(j)])
                someHomogeneous = true;
        }
        // A single zero column needs no normal equations at all.
        if (allHomogeneous && yOrder == 1)
            return SolveHomogeneousLeastSquares(numberOfSamples, xt, xOrder, mt);
    }

    RowMatrix hmt(xOrder, 1);
    int homogeneousResult = 0;
    // The homogeneous solution depends on xt alone, so one solution serves all the zero columns.
    if (someHomogeneous)
        homogeneousResult = SolveHomogeneousLeastSquares(numberOfSamples, xt, xOrder, hmt.rows());

    RowMatrix XXt(xOrder, xOrder);
    RowMatrix XXtI(xOrder, xOrder);
    RowMatrix XYt(xOrder, yOrder);
    // Only the upper triangle of the symmetric sum is accumulated; the loop after this one mirrors
    // it.
    for (int k = 0; k < numberOfSamples; ++k) {
        for (int i = 0; i < xOrder; ++i) {
            for (int j = i; j < xOrder; ++j)
                XXt[i][j] += xt[k][i] * xt[k][j];
            for (int j = 0; j < yOrder; ++j)
                XYt[i][j] += xt[k][i] * yt[k][j];
        }
    }
    for (int i = 0; i < xOrder; ++i)
        for (int j = 0; j < i; ++j)
            XXt[i][j] = XXt[j][i];

    // A singular sum, for instance from linearly dependent sample columns, ends the fit before mt
    // is written.
    if (InvertMatrix(XXt.rows(), XXtI.rows(), xOrder) == 0)
        return 0;

    for (int i = 0; i < xOrder; ++i) {
        for (int j = 0; j < yOrder; ++j) {
            double sum = 0.0;
            for (int k = 0; k < xOrder; ++k)
                sum += XXtI[i][k] * XYt[k][j];
            mt[i][j] = sum;
        }
    }

    if (!someHomogeneous)
        return 1;
    // Replaces the normal-equation result in just the zero columns; the others keep theirs.
    for (int j = 0; j < yOrder; ++j)
        if (homogeneous[size_t(j)])
            for (int i = 0; i < xOrder; ++i)
                mt[i][j] = hmt[i][0];
    return homogeneousResult;
}

// Root of c0 x + c1. Returns 1 for one root, 0 for none and -1 when both coefficients are zero and
// any x is a solution; r1 is written only in the first case.
int TyxVTKMath::SolveLinear(double c0, double c1, double* r1, int* num_roots)
{
    if (c0 == 0.0) {
        *num_roots = 0;
        return c1 == 0.0 ? -1 : 0;
    }
    *r1 = -c1 / c0;
    *num_roots = 1;
    return 1;
}

int TyxVTKMath::SolveQuadratic(double c0, double c1, double c2, double* r1, double* r2, int* num_roots)
{
    // With a zero leading coefficient the linear solver takes over, its codes are passed on and r2
    // is not written.
    if (c0 == 0.0)
        return SolveLinear(c1, c2, r1, num_roots);

    // For x^2 - 3x + 2 this is 1, so q is 2 and the roots are 2 / 1 = 2 and 2 / 2 = 1.
    const double determinant = c1 * c1 - 4 * c0 * c2;
    // The negated test also sends a NaN discriminant here; -2 means that there are no real roots.
    if (!(determinant >= 0.0)) {
        *num_roots = 0;
        return -2;
    }

    // The form that avoids cancellation between c1 and the root of the discriminant.
    const double q = -0.5 * (c1 + (c1 >= 0.0 ? std::sqrt(determinant) : -std::sqrt(determinant)));
    *r1 = q / c0;
    *r2 = q == 0.0 ? 0.0 : c2 / q;
    *num_roots = *r1 == *r2 ? 1 : 2;
    return *num_roots;
}

int TyxVTKMath::SolveCubic(double c0, double c1, double c2, double c3, double* r1, double* r2, double* r3,
                           int* num_roots)
{
    if (c0 == 0.0)
        return SolveQuadratic(c1, c2, c3, r1, r2, num_roots);

    const double a = c1 / c0;
    const double b = c2 / c0;
    const double c = c3 / c0;
    const double Q = (a * a - 3 * b) / 9.0;
    const double R = (2 * a * a * a - 9 * a * b + 27 * c) / 54.0;
    const double R_squared = R * R;
    const double Q_cubed = Q * Q * Q;

    // Three real roots, possibly coinciding. For x^3 - 6x^2 + 11x - 6, Q is 1/3 and R is 0, theta
    // is a quarter turn, and r1, r2, r3 come out close to 1, 3 and 2.
    if (R_squared <= Q_cubed) {
        // R is zero as well here, so the three roots coincide at -a/3; this also avoids dividing
        // by sqrt(Q_cubed) below.
        if (Q_cubed == 0.0) {
            *r1 = -a / 3.0;
            *r2 = *r1;
            *r3 = *r1;
            *num_roots = 1;
            return 1;
        }
        // Trigonometric solution of three real roots; the constant is the historical
        // value of 2 pi, which shifts r2 and r3 in the thirteenth significant digit.
        const double theta = std::acos(R / std::sqrt(Q_cubed));
        *r1 = -2.0 * std::sqrt(Q) * std::cos(theta / 3.0) - a / 3.0;
        *r2 = -2.0 * std::sqrt(Q) * std::cos((theta + 6.283185307178) / 3.0) - a / 3.0;
        *r3 = -2.0 * std::sqrt(Q) * std::cos((theta - 6.283185307178) / 3.0) - a / 3.0;

        *num_roots = 3;
        // Equal roots are merged so that the first num_roots outputs are the distinct ones; when
        // r1 equals r2, r3 moves up into r2.
        if (*r1 == *r2) {
            *num_roots = 2;
            *r2 = *r3;
        } else if (*r1 == *r3) {
            *num_roots = 2;
        }
        if (*r2 == *r3 && *num_roots == 3)
            *num_roots = 2;
        if (*r1 == *r2)
            *num_roots = 1;
        return *num_roots;
    }

    // One real root and a complex pair: r1 is the real root, r2 the real part and r3 the imaginary
    // part of the pair, marked by the code -3. For x^3 - 1, R is -0.5, A is 1 and B is 0, which
    // gives 1, -0.5 and about 0.866.
    double A = std::pow(std::fabs(R) + std::sqrt(R_squared - Q_cubed), 0.33333333);
    if (!(R < 0.0))
        A = -A;
    const double B = A == 0.0 ? 0.0 : Q / A;
    *r1 = (A + B) - a / 3.0;
    *r2 = -0.5 * (A + B) - a / 3.0;
    *r3 = std::sqrt(3.0) / 2.0 * (A - B);
    *num_roots = 1;
    return -3;
}

double* TyxVTKMath::SolveLinear(double c0, double c1)
{
    // Holds the root count, the root and the return code. The array is shared by all callers and
    // overwritten by the next call, so copy the values before calling again, and do not free it.
    static double result[3];
    double r1 = 0.0;
    int num = 0;
    const int code = SolveLinear(c0, c1, &r1, &num);
    result[0] = num;
    result[1] = r1;
    result[2] = code;
    return result;
}

double* TyxVTKMath::SolveQuadratic(double c0, double c1, double c2)
{
    // Count, two roots, code. Roots that were not found read as 0, so the count must be looked at
    // first.
    static double result[4];
    double r1 = 0.0, r2 = 0.0;
    int num = 0;
    const int code = SolveQuadratic(c0, c1, c2, &r1, &r2, &num);
    result[0] = num;
    result[1] = r1;
    result[2] = r2;
    result[3] = code;
    return result;
}

double* TyxVTKMath::SolveCubic(double c0, double c1, double c2, double c3)
{
    // Count, three roots, code. With code -3 the count is 1, and the second and third root slots
    // hold the complex pair's real and imaginary parts.
    static double result[5];
    double r1 = 0.0, r2 = 0.0, r3 = 0.0;
    int num = 0;
    const int code = SolveCubic(c0, c1, c2, c3, &r1, &r2, &r3, &num);
    result[0] = num;
    result[1] = r1;
    result[2] = r2;
    result[3] = r3;
    result[4] = code;
    return result;
}

void TyxVTKMath::Identity3x3(double A[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A[i][j] = i == j ? 1.0 : 0.0;
}

void TyxVTKMath::Transpose3x3(const double A[3][3], double AT[3][3])
{
    // The temporary lets AT be the same matrix as A, which Diagonalize3x3 relies on.
    double T[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            T[j][i] = A[i][j];
    copy3x3(T, AT);
}

void TyxVTKMath::Multiply3x3(const double A[3][3], const double in[3], double out[3])
{
    const double x = A[0][0] * in[0] + A[0][1] * in[1] + A[0][2] * in[2];
    const double y = A[1][0] * in[0] + A[1][1] * in[1] + A[1][2] * in[2];
    const double z = A[2][0] * in[0] + A[2][1] * in[1] + A[2][2] * in[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void TyxVTKMath::Multiply3x3(const double A[3][3], const double B[3][3], double C[3][3])
{
    // The product is completed before it is copied out, so C may be A or B; the singular value
    // decomposition multiplies U in place this way.
    double D[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            D[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
    copy3x3(D, C);
}

// Factors in place like the general routine, but stores the reciprocals of the pivots on the
// diagonal. It returns no code and tests nothing, so A must be regular: a zero row or pivot would
// put infinities into the factors.
void TyxVTKMath::LUFactor3x3(double A[3][3], int index[3])
{
    double scale[3];
    for (int i = 0; i < 3; ++i) {
        double largest = std::fabs(A[i][0]);
        for (int j = 1; j < 3; ++j)
            if (std::fabs(A[i][j]) > largest)
                largest = std::fabs(A[i][j]);
        scale[i] = 1.0 / largest;
    }

    // Column 0: the row with the largest scaled magnitude; later rows win ties.
    double largest = scale[0] * std::fabs(A[0][0]);
    int maxI = 0;
    double tmp = scale[1] * std::fabs(A[1][0]);
    if (tmp >= largest) {
        largest = tmp;
        maxI = 1;
    }
    tmp = scale[2] * std::fabs(A[2][0]);
    if (tmp >= largest)
        maxI = 2;
    if (maxI != 0) {
        swapRows3(A, maxI, 0);
        scale[maxI] = scale[0];
    }
    index[0] = maxI;

    A[0][0] = 1.0 / A[0][0];
    A[1][0] *= A[0][0];
    A[2][0] *= A[0][0];

    // Column 1.
    A[1][1] -= A[1][0] * A[0][1];
    A[2][1] -= A[2][0] * A[0][1];
    if (scale[2] * std::fabs(A[2][1]) >= scale[1] * std::fabs(A[1][1])) {
        // Whole rows are exchanged, so the multipliers already stored in column 0 stay with their
        // rows.
        swapRows3(A, 1, 2);
        scale[2] = scale[1];
        index[1] = 2;
    } else {
        index[1] = 1;
    }
    A[1][1] = 1.0 / A[1][1];
    A[2][1] *= A[1][1];

    // Column 2.
    A[1][2] -= A[1][0] * A[0][2];
    A[2][2] -= A[2][0] * A[0][2] + A[2][1] * A[1][2];
    index[2] = 2;
    A[2][2] = 1.0 / A[2][2];
}

// Needs the factors and index from LUFactor3x3. The forward pass applies the row exchanges as it
// goes, and the backward pass multiplies by the diagonal because that holds reciprocals.
void TyxVTKMath::LUSolve3x3(const double A[3][3], const int index[3], double x[3])
{
    double sum = x[index[0]];
    x[index[0]] = x[0];
    x[0] = sum;

    sum = x[index[1]];
    x[index[1]] = x[1];
    x[1] = sum - A[1][0] * x[0];

    sum = x[index[2]];
    x[index[2]] = x[2];
    x[2] = sum - A[2][0] * x[0] - A[2][1] * x[1];

    x[2] = x[2] * A[2][2];
    x[1] = (x[1] - A[1][2] * x[2]) * A[1][1];
    x[0] = (x[0] - A[0][1] * x[1] - A[0][2] * x[2]) * A[0][0];
}

void TyxVTKMath::LinearSolve3x3(const double A[3][3], const double x[3], double y[3])
{
    // Factoring a copy leaves the caller's matrix unchanged.
    double B[3][3];
    copy3x3(A, B);
    int index[3];
    LUFactor3x3(B, index);
    for (int i = 0; i < 3; ++i)
        y[i] = x[i];
    LUSolve3x3(B, index, y);
}

void TyxVTKMath::Invert3x3(const double A[3][3], double AI[3][3])
{
    double B[3][3];
    copy3x3(A, B);
    int index[3];
    LUFactor3x3(B, index);

    // The columns are collected apart and copied out last, so AI may be the same matrix as A.
    double columns[3][3];
    for (int j = 0; j < 3; ++j) {
        double e[3] = {0.0, 0.0, 0.0};
        e[j] = 1.0;
        LUSolve3x3(B, index, e);
        for (int i = 0; i < 3; ++i)
            columns[i][j] = e[i];
    }
    copy3x3(columns, AI);
}

// quat[0] is the scalar part. A quarter turn about z, (0.7071, 0, 0, 0.7071), gives g = 2 and s =
// 0, hence A[1][0] = 1, A[0][1] = -1 and A[2][2] = 1. The quaternion must not be zero, because its
// length is a divisor.
void TyxVTKMath::QuaternionToMatrix3x3(const double quat[4], double A[3][3])
{
    const double ww = quat[0] * quat[0];
    const double wx = quat[0] * quat[1];
    const double wy = quat[0] * quat[2];
    const double wz = quat[0] * quat[3];

    const double xx = quat[1] * quat[1];
    const double yy = quat[2] * quat[2];
    const double zz = quat[3] * quat[3];

    const double xy = quat[1] * quat[2];
    const double xz = quat[1] * quat[3];
    const double yz = quat[2] * quat[3];

    const double rr = xx + yy + zz;
    // A quaternion that is not of unit length scales the rotation by its length.
    const double g = 2 / std::sqrt(ww + rr);
    const double s = (ww - rr) / std::sqrt(ww + rr);

    A[0][0] = xx * g + s;
    A[1][0] = (xy + wz) * g;
    A[2][0] = (xz - wy) * g;

    A[0][1] = (xy - wz) * g;
    A[1][1] = yy * g + s;
    A[2][1] = (yz + wx) * g;

    A[0][2] = (xz + wy) * g;
    A[1][2] = (yz - wx) * g;
    A[2][2] = zz * g + s;
}

// Horn's method: the unit quaternion of the rotation nearest to A is the eigenvector of
// the largest eigenvalue of a symmetric 4x4 matrix (Horn, JOSA A 4, 629 (1987)).
void TyxVTKMath::Matrix3x3ToQuaternion(const double A[3][3], double quat[4])
{
    // For the identity matrix N is diagonal with 3, -1, -1, -1, and the eigenvector of 3 is the
    // quaternion (1, 0, 0, 0).
    double N[4][4];
    N[0][0] = A[0][0] + A[1][1] + A[2][2];
    N[1][1] = A[0][0] - A[1][1] - A[2][2];
    N[2][2] = -A[0][0] + A[1][1] - A[2][2];
    N[3][3] = -A[0][0] - A[1][1] + A[2][2];

    N[0][1] = N[1][0] = A[2][1] - A[1][2];
    N[0][2] = N[2][0] = A[0][2] - A[2][0];
    N[0][3] = N[3][0] = A[1][0] - A[0][1];

    N[1][2] = N[2][1] = A[1][0] + A[0][1];
    N[1][3] = N[3][1] = A[0][2] + A[2][0];
    N[2][3] = N[3][2] = A[2][1] + A[1][2];

    double eigenvectors[4][4];
    double eigenvalues[4];
    double* NTemp[4] = {N[0], N[1], N[2], N[3]};
    double* eigenvectorsTemp[4] = {eigenvectors[0], eigenvectors[1], eigenvectors[2], eigenvectors[3]};
    JacobiN(NTemp, 4, eigenvalues, eigenvectorsTemp);

    // Column 0 belongs to the largest eigenvalue after JacobiN's sort, and it has unit length.
    for (int i = 0; i < 4; ++i)
        quat[i] = eigenvectors[i][0];
}

// Gives the orthogonal matrix nearest to A. The way there is a quaternion, which forces
// orthogonality; the row exchanges and the sign change made beforehand are undone afterwards. A is
// copied, so B may be the same matrix.
void TyxVTKMath::Orthogonalize3x3(const double A[3][3], double B[3][3])
{
    double C[3][3];
    copy3x3(A, C);

    double scale[3];
    for (int i = 0; i < 3; ++i) {
        double largest = std::fabs(C[i][0]);
        for (int j = 1; j < 3; ++j)
            if (std::fabs(C[i][j]) > largest)
                largest = std::fabs(C[i][j]);
        // A zero row gets the scale 1 instead of a division by zero, so singular input can pass
        // through the pivoting.
        scale[i] = largest != 0.0 ? 1.0 / largest : 1.0;
    }

    // Pivot the rows as the LU factorisation would, so that the quaternion conversion
    // meets a well-conditioned diagonal.
    int index[3];
    double largest = scale[0] * std::fabs(C[0][0]);
    index[0] = 0;
    double tmp = scale[1] * std::fabs(C[1][0]);
    if (tmp >= largest) {
        largest = tmp;
        index[0] = 1;
    }
    tmp = scale[2] * std::fabs(C[2][0]);
    if (tmp >= largest)
        index[0] = 2;
    if (index[0] != 0) {
        swapRows3(C, index[0], 0);
        scale[index[0]] = scale[0];
    }

    index[1] = 1;
    // Unlike in LUFactor3x3 no elimination has taken place; the entries are compared as they
    // stand.
    if (scale[2] * std::fabs(C[2][1]) >= scale[1] * std::fabs(C[1][1])) {
        index[1] = 2;
        swapRows3(C, 2, 1);
    }
    index[2] = 2;

    // A quaternion describes a rotation only: a reflection is taken out first and put back.
    const bool flip = Determinant3x3(C) < 0;
    // Negation turns the sign of a 3x3 determinant. For minus the identity, the rotation found is
    // the identity and the second negation restores the minus.
    if (flip)
        negate3x3(C);

    double quat[4];
    Matrix3x3ToQuaternion(C, quat);
    QuaternionToMatrix3x3(quat, C);

    if (flip)
        negate3x3(C);

    // The exchanges are undone in reverse order; swapping them would put the rows in the wrong
    // places.
    if (index[1] != 1)
        swapRows3(C, index[1], 1);
    if (index[0] != 0)
        swapRows3(C, index[0], 0);

    copy3x3(C, B);
}

// Eigen-decomposition of a symmetric matrix with the vectors in the columns of V, arranged to lie
// close to the coordinate axes instead of by size. For a diagonal 1, 2, 3 JacobiN returns 3, 2, 1,
// and the reordering brings back w = (1, 2, 3) with V the identity. A is copied first, so V may be
// the same matrix.
void TyxVTKMath::Diagonalize3x3(const double A[3][3], double w[3], double V[3][3])
{
    double C[3][3];
    copy3x3(A, C);
    double* ATemp[3] = {C[0], C[1], C[2]};
    double* VTemp[3] = {V[0], V[1], V[2]};

    JacobiN(ATemp, 3, w, VTemp);

    // With three equal eigenvalues any basis will do, so the axes themselves are taken.
    if (w[0] == w[1] && w[0] == w[2]) {
        Identity3x3(V);
        return;
    }

    // Work on the eigenvectors as rows.
    Transpose3x3(V, V);

    for (int i = 0; i < 3; ++i) {
        // True when the other two eigenvalues are equal, which makes vector i the single one.
        if (w[(i + 1) % 3] == w[(i + 2) % 3]) {
            // Two equal eigenvalues: the single vector goes to the axis of its largest
            // component, the plane of the pair is spanned by axis-aligned vectors.
            double maxVal = std::fabs(V[i][0]);
            int maxI = 0;
            for (int j = 1; j < 3; ++j) {
                const double t = std::fabs(V[i][j]);
                if (maxVal < t) {
                    maxVal = t;
                    maxI = j;
                }
            }
            // w moves with its vector, so the two equal values end up at the other two indices.
            if (maxI != i) {
                const double t = w[maxI];
                w[maxI] = w[i];
                w[i] = t;
                swapRows3(V, i, maxI);
            }
            if (V[maxI][maxI] < 0) {
                V[maxI][0] = -V[maxI][0];
                V[maxI][1] = -V[maxI][1];
                V[maxI][2] = -V[maxI][2];
            }

            // Axis j cannot be parallel to the single vector, whose largest component lies on
            // maxI. The cyclic order of maxI, j and k makes the system right-handed, and the
            // second cross product makes V[j] exactly perpendicular.
            const int j = (maxI + 1) % 3;
            const int k = (maxI + 2) % 3;
            V[j][0] = 0.0;
            V[j][1] = 0.0;
            V[j][2] = 0.0;
            V[j][j] = 1.0;
            Cross(V[maxI], V[j], V[k]);
            Normalize(V[k]);
            Cross(V[k], V[maxI], V[j]);

            Transpose3x3(V, V);
            return;
        }
    }

    // Three distinct eigenvalues: the vector with the largest x component first.
    double maxVal = std::fabs(V[0][0]);
    int maxI = 0;
    for (int i = 1; i < 3; ++i) {
        const double t = std::fabs(V[i][0]);
        if (maxVal < t) {
            maxVal = t;
            maxI = i;
        }
    }
    // Eigenvalue and row change places together, as in the exchanges below.
    if (maxI != 0) {
        const double t = w[maxI];
        w[maxI] = w[0];
        w[0] = t;
        swapRows3(V, maxI, 0);
    }
    // Then the one with the larger y component second.
    if (std::fabs(V[1][1]) < std::fabs(V[2][1])) {
        const double t = w[2];
        w[2] = w[1];
        w[1] = t;
        swapRows3(V, 2, 1);
    }
    // Just the first two signs are free to choose; the third follows from the handedness test.
    for (int i = 0; i < 2; ++i) {
        if (V[i][i] < 0) {
            V[i][0] = -V[i][0];
            V[i][1] = -V[i][1];
            V[i][2] = -V[i][2];
        }
    }
    // A right-handed system.
    if (Determinant3x3(V) < 0) {
        V[2][0] = -V[2][0];
        V[2][1] = -V[2][1];
        V[2][2] = -V[2][2];
    }

    Transpose3x3(V, V);
}

// Splits A into U * diag(w) * VT. w is not sorted, and its values are negated when A has a
// negative determinant: the diagonal -2, -3, -4 gives U and VT as the identity and w = (-2, -3,
// -4).
void TyxVTKMath::SingularValueDecomposition3x3(const double A[3][3], double U[3][3], double w[3],
                                               double VT[3][3])
{
    double B[3][3];
    copy3x3(A, B);

    // Work on a matrix of positive determinant; the sign goes back into w at the end.
    const bool negative = Determinant3x3(B) < 0;
    if (negative)
        negate3x3(B);

    // B = U S with U orthogonal and S symmetric; S = V W V^T gives B = (U V) W V^T.
    Orthogonalize3x3(B, U);
    // B transposed times U is the symmetric factor S. VT serves as storage, holding first S and
    // then its eigenvectors V.
    Transpose3x3(B, B);
    Multiply3x3(B, U, VT);
    Diagonalize3x3(VT, w, VT);
    // This must come before the transposition: VT still holds V here, and U needs the product with
    // V itself.
    Multiply3x3(U, VT, U);
    Transpose3x3(VT, VT);

    if (negative)
        for (int i = 0; i < 3; ++i)
            w[i] = -w[i];
}
