#pragma once
// Design of filters and kernels as a weighted minimax fit with exact linear constraints.
//
// The response to fit is a linear combination of basis responses sampled on a frequency grid:
// H(f_r) = sum_j response(r, j) * a_j. The design minimises max_r |H(f_r) - target_r| / tolerance_r
// subject to constraints * a = constraintValues exactly. The constraints are eliminated through
// an orthogonal basis of their null space; the minimax fit is reached by Lawson's iteratively
// reweighted least squares, each step solved by Householder QR.
#include <vector>

class DenseMatrix
{
public:
    DenseMatrix() = default;
    DenseMatrix(int rows, int cols) : rows_(rows), cols_(cols), values_(std::size_t(rows) * cols, 0.0) {}
    double& operator()(int r, int c) { return values_[std::size_t(r) * cols_ + c]; }
    double operator()(int r, int c) const { return values_[std::size_t(r) * cols_ + c]; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<double> values_;
};

struct MinimaxProblem
{
    DenseMatrix response;                  // grid points x basis functions
    std::vector<double> target;            // one per grid point
    std::vector<double> tolerance;         // one per grid point, > 0
    DenseMatrix constraints;               // constraint rows x basis functions (fewer rows than columns)
    std::vector<double> constraintValues;  // one per constraint row
    int iterations = 150;
};

struct MinimaxSolution
{
    std::vector<double> coefficients;
    double worstNormalisedError = 0.0;  // max |H - target| / tolerance on the grid
};

MinimaxSolution solveMinimax(const MinimaxProblem& problem);

// Least-squares solution of A x = b (A with at least as many rows as columns, full column rank).
std::vector<double> solveLeastSquares(DenseMatrix a, std::vector<double> b);
