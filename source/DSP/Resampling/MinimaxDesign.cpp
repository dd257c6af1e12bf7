/*
 * Approaches the coefficients with the smallest worst error, scaled by tolerance, over a set of
 * response rows while meeting linear constraints. solveMinimax factors the transposed constraints
 * with HouseholderQR, which splits the unknowns into a part the constraints fix and directions
 * left free. It then repeats solveLeastSquares over the free directions, raising the weight of
 * rows with large errors. The responses of both parts are computed before the loop, since only the
 * weights change between passes.
 */
#include "source/DSP/Resampling/MinimaxDesign.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// Householder QR of a (m x n, m >= n) in place: R in the upper triangle, the reflectors' vectors
// below the diagonal with their leading elements in diag and their norms folded into beta.
struct HouseholderQR
{
    explicit HouseholderQR(DenseMatrix matrix) : a(std::move(matrix)), beta(a.cols()), head(a.cols())
    {
        const int m = a.rows(), n = a.cols();
        for (int k = 0; k < n; ++k) {
            double norm = 0.0;
            for (int i = k; i < m; ++i)
                norm += a(i, k) * a(i, k);
            norm = std::sqrt(norm);
            // The sign opposite to a(k, k) makes v0 a sum of magnitudes, which avoids
            // cancellation. A column (3, 4) has norm 5, so alpha is -5, v0 is 8, vnorm2 is 80 and
            // beta is 0.025.
            double alpha = a(k, k) > 0 ? -norm : norm;
            double v0 = a(k, k) - alpha;
            double vnorm2 = v0 * v0;
            for (int i = k + 1; i < m; ++i)
                vnorm2 += a(i, k) * a(i, k);
            head[k] = v0;
            // A column that is already zero gets beta 0, which turns its reflection into the
            // identity.
            beta[k] = vnorm2 > 0.0 ? 2.0 / vnorm2 : 0.0;
            for (int j = k + 1; j < n; ++j) {
                double s = v0 * a(k, j);
                for (int i = k + 1; i < m; ++i)
                    s += a(i, k) * a(i, j);
                s *= beta[k];
                a(k, j) -= s * v0;
                for (int i = k + 1; i < m; ++i)
                    a(i, j) -= s * a(i, k);
            }
            a(k, k) = alpha;
        }
    }

    // x := Q^T x
    void applyTransposed(std::vector<double>& x) const
    {
        const int m = a.rows(), n = a.cols();
        for (int k = 0; k < n; ++k) {
            double s = head[k] * x[k];
            for (int i = k + 1; i < m; ++i)
                s += a(i, k) * x[i];
            s *= beta[k];
            x[k] -= s * head[k];
            for (int i = k + 1; i < m; ++i)
                x[i] -= s * a(i, k);
        }
    }

    // x := Q x
    void apply(std::vector<double>& x) const
    {
        // Q is the product of the reflections in order, so they run last to first here and first
        // to last in applyTransposed.
        const int m = a.rows(), n = a.cols();
        for (int k = n - 1; k >= 0; --k) {
            double s = head[k] * x[k];
            for (int i = k + 1; i < m; ++i)
                s += a(i, k) * x[i];
            s *= beta[k];
            x[k] -= s * head[k];
            for (int i = k + 1; i < m; ++i)
                x[i] -= s * a(i, k);
        }
    }

    // Must stay declared before beta and head, whose initialisers read a.cols().
    DenseMatrix a;
    std::vector<double> beta;
    std::vector<double> head;
};

}  // namespace

std::vector<double> solveLeastSquares(DenseMatrix a, std::vector<double> b)
{
    const int n = a.cols();
    assert(a.rows() >= n && int(b.size()) == a.rows());
    HouseholderQR qr(std::move(a));
    qr.applyTransposed(b);
    std::vector<double> x(n);
    // Back substitution on the first n entries of Q^T b; it divides by R's diagonal, so the
    // columns of a must be linearly independent.
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j)
            s -= qr.a(i, j) * x[j];
        x[i] = s / qr.a(i, i);
    }
    return x;
}

MinimaxSolution solveMinimax(const MinimaxProblem& problem)
{
    const DenseMatrix& g = problem.response;
    const DenseMatrix& c = problem.constraints;
    const int rows = g.rows(), n = g.cols(), m = c.rows(), free = n - m;
    assert(c.cols() == n && m < n);

    // C^T = Q [R; 0]. Every a = Q1 y + Q2 z meets C a = v when R^T y = v.
    DenseMatrix ct(n, m);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            ct(j, i) = c(i, j);
    HouseholderQR qr(std::move(ct));
    // Forward substitution fills the first m entries; the rest stay 0, which leaves the free
    // directions to z.
    std::vector<double> y(n, 0.0);
    for (int i = 0; i < m; ++i) {
        double s = problem.constraintValues[i];
        for (int j = 0; j < i; ++j)
            s -= qr.a(j, i) * y[j];
        y[i] = s / qr.a(i, i);
    }
    std::vector<double> particular = y;
    qr.apply(particular);
    DenseMatrix nullBasis(n, free);
    for (int k = 0; k < free; ++k) {
        std::vector<double> e(n, 0.0);
        // The last free columns of Q are orthogonal to the constraint rows, so no choice of z
        // disturbs the constraints.
        e[m + k] = 1.0;
        qr.apply(e);
        for (int j = 0; j < n; ++j)
            nullBasis(j, k) = e[j];
    }

    // Grid responses of the particular solution and of the null-space directions.
    std::vector<double> fixedPart(rows, 0.0);
    DenseMatrix freePart(rows, free);
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < n; ++j)
            fixedPart[r] += g(r, j) * particular[j];
        for (int k = 0; k < free; ++k) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s += g(r, j) * nullBasis(j, k);
            freePart(r, k) = s;
        }
    }

    std::vector<double> weight(rows, 1.0 / rows);
    std::vector<double> z(free, 0.0);
    std::vector<double> error(rows, 0.0);
    MinimaxSolution solution;
    for (int iteration = 0; iteration < problem.iterations; ++iteration) {
        DenseMatrix a(rows, free);
        std::vector<double> b(rows);
        for (int r = 0; r < rows; ++r) {
            // The square root is needed because least squares squares each row, which then counts
            // as weight times squared scaled error.
            double s = std::sqrt(weight[r]) / problem.tolerance[r];
            for (int k = 0; k < free; ++k)
                a(r, k) = freePart(r, k) * s;
            b[r] = (problem.target[r] - fixedPart[r]) * s;
        }
        z = solveLeastSquares(std::move(a), std::move(b));
        double sum = 0.0, worst = 0.0;
        for (int r = 0; r < rows; ++r) {
            double h = fixedPart[r];
            for (int k = 0; k < free; ++k)
                h += freePart(r, k) * z[k];
            error[r] = std::abs(h - problem.target[r]) / problem.tolerance[r];
            worst = std::max(worst, error[r]);
            // Two rows of weight 0.5 with errors 3 and 1 become 1.5 and 0.5, then 0.75 and 0.25
            // after the division by sum.
            weight[r] *= error[r];
            sum += weight[r];
        }
        solution.worstNormalisedError = worst;
        // Stops on a zero or NaN sum, before the division would spoil the weights.
        if (!(sum > 0.0))
            break;
        for (double& w : weight)
            w /= sum;
    }

    // Uses z from the last pass, the one worstNormalisedError was measured on, even if an earlier
    // pass had a smaller error.
    solution.coefficients = particular;
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < free; ++k)
            solution.coefficients[j] += nullBasis(j, k) * z[k];
    return solution;
}
