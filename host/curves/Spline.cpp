/*
 * Turns a list of control points into a polyline with integer coordinates, appended to the
 * caller's list. CSegmentedSpline::Render cuts the list into runs of one kind, copies straight
 * runs as they are and gives each spline run to a CSpline. There Build computes the tangents and
 * Evaluate samples the curve from them, so Build has to succeed first. When it fails, Render falls
 * back to the run's own points.
 */
#include "host/curves/Spline.h"

#include <cmath>
#include <cstdint>

namespace {

// Truncates toward zero; values beyond the 32-bit integers stop at their ends (NaN gives 0).
int32_t truncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // This float is exactly 2^31, one above INT32_MAX, which a float cannot hold; hence >= here.
    // The lower end, -2^31, is a valid integer, so it is tested with <. Casting a value outside
    // the range would be undefined.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

CSpline::CSpline(const CSplinePointArray& points) : n_(static_cast<int>(points.size()))
{
    x_.resize(points.size());
    y_.resize(points.size());
    kinds_.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        x_[i] = static_cast<float>(points[i].x);
        y_[i] = static_cast<float>(points[i].y);
        kinds_[i] = points[i].kind == -1 ? 1 : points[i].kind;
    }
}

bool CSpline::Build()
{
    const int n = n_;
    // Emptied before the early returns, so after a failed Build the size differs from n_ and
    // Evaluate adds nothing.
    tx_.clear();
    ty_.clear();
    if (n < 2)
        return false;
    const auto segments = static_cast<size_t>(n - 1);
    dx_.assign(segments, 0.0f);
    dy_.assign(segments, 0.0f);
    k_.assign(segments, 1.0f);
    std::vector<float> length(segments);
    for (size_t i = 0; i < segments; ++i) {
        dx_[i] = x_[i + 1] - x_[i];
        dy_[i] = y_[i + 1] - y_[i];
        length[i] = std::sqrt(dx_[i] * dx_[i] + dy_[i] * dy_[i]);
        // Two knots at one place make a chord of length 0, which has no ratio to its neighbours
        // (a zero ratio would leave a row of the system without its diagonal): the run is drawn
        // straight instead.
        if (!(length[i] > 0.0f))
            return false;
    }
    // The ratio of each chord to the next converts tangents between their scales: chords of 10 and
    // 5 give 2. The last segment has no successor and uses 1.
    for (size_t i = 0; i + 1 < segments; ++i)
        k_[i] = length[i] / length[i + 1];
    k_[segments - 1] = 1.0f;

    const auto count = static_cast<size_t>(n);
    std::vector<float> sub(count, 0.0f), diag(count, 0.0f), super(count, 0.0f);
    std::vector<float> rx(count), ry(count);
    // The first and last rows make the second derivative zero at the ends, the natural end
    // condition: at the start, 2·T0 + k0·T1 = 3·d0.
    diag[0] = 2.0f;
    super[0] = k_[0];
    rx[0] = 3.0f * dx_[0];
    ry[0] = 3.0f * dy_[0];
    // Each inner row makes the second derivative agree where two segments meet, allowing for their
    // different chord lengths. With equal chords k is 1 and the row is the familiar 1, 4, 1 with
    // 3·(dx[j-1] + dx[j]) on the right.
    for (size_t j = 1; j + 1 < count; ++j) {
        const float k = k_[j - 1];
        sub[j] = 1.0f;
        diag[j] = 2.0f * k * (k + 1.0f);
        super[j] = k * k * k_[j];
        rx[j] = 3.0f * (k * k * dx_[j] + dx_[j - 1]);
        ry[j] = 3.0f * (k * k * dy_[j] + dy_[j - 1]);
    }
    sub[count - 1] = 1.0f;
    diag[count - 1] = 2.0f * k_[segments - 1];
    rx[count - 1] = 3.0f * dx_[segments - 1];
    ry[count - 1] = 3.0f * dy_[segments - 1];

    // Starts from the right side divided by the diagonal. Each sweep reads only the previous
    // vector, so the results go to a second one and the two are swapped. The sweep count is fixed,
    // so the tangents are approximate and the cost grows linearly with the points.
    auto solve = [&](const std::vector<float>& r, std::vector<float>& v) {
        v.resize(count);
        for (size_t i = 0; i < count; ++i)
            v[i] = r[i] / diag[i];
        std::vector<float> next(count);
        for (int sweep = 0; sweep < 10; ++sweep) {
            next[0] = (r[0] - super[0] * v[1]) / diag[0];
            for (size_t j = 1; j + 1 < count; ++j)
                next[j] = (r[j] - sub[j] * v[j - 1] - super[j] * v[j + 1]) / diag[j];
            next[count - 1] = (r[count - 1] - sub[count - 1] * v[count - 2]) / diag[count - 1];
            v.swap(next);
        }
    };
    solve(rx, tx_);
    solve(ry, ty_);
    ex_.resize(segments);
    ey_.resize(segments);
    for (size_t i = 0; i < segments; ++i) {
        // The tangent at a knot is scaled to the segment that starts there; multiplying by the
        // ratio fits it to the segment that ends there.
        ex_[i] = tx_[i + 1] * k_[i];
        ey_[i] = ty_[i + 1] * k_[i];
    }
    return true;
}

void CSpline::Evaluate(CSplinePointArray& out, int steps) const
{
    if (steps <= 0)
        steps = 1;
    if (n_ < 2 || tx_.size() != static_cast<size_t>(n_))
        return;
    const float step = 1.0f / static_cast<float>(steps);
    out.reserve(out.size() + static_cast<size_t>(n_ - 1) * static_cast<size_t>(steps + 1));
    for (size_t i = 0; i + 1 < static_cast<size_t>(n_); ++i) {
        out.push_back(CSplinePoint{truncateToInt(x_[i]), truncateToInt(y_[i]), 0});
        for (int j = 1; j <= steps; ++j) {
            const float t = static_cast<float>(j) * step;
            // Cubic Hermite weights: h blends from knot to knot, a and b add the start and end
            // tangents. At t = 0.5 they are 0.5, 0.125 and -0.125. At t = 1 they are 1, 0 and 0,
            // so a segment ends on its next knot, which the following segment then adds again.
            const float h = (3.0f - 2.0f * t) * t * t;
            const float a = t * (t - 1.0f) * (t - 1.0f);
            const float b = t * t * (t - 1.0f);
            const float x = x_[i] + h * dx_[i] + a * tx_[i] + b * ex_[i];
            const float y = y_[i] + h * dy_[i] + a * ty_[i] + b * ey_[i];
            out.push_back(CSplinePoint{truncateToInt(x), truncateToInt(y), 0});
        }
    }
}

void CSegmentedSpline::Render(CSplinePointArray& out, int width, int height, bool xFree, bool yFree,
                              int steps) const
{
    const CSplinePointArray& p = points_;
    if (p.empty())
        return;
    // A single point has no segment and becomes a straight line across the area, horizontal or
    // vertical depending on the free axes; with both free nothing is drawn. A width of 100 with 4
    // steps ends the line at x = 399.
    if (p.size() == 1) {
        if (yFree && !xFree) {
            out.push_back(CSplinePoint{0, p[0].y, 0});
            out.push_back(CSplinePoint{width * steps - 1, p[0].y, 0});
        } else if (!yFree) {
            out.push_back(CSplinePoint{p[0].x, 0, 0});
            out.push_back(CSplinePoint{p[0].x, height * steps - 1, 0});
        }
        return;
    }
    auto kindOf = [](const CSplinePoint& point) { return point.kind == -1 ? 1 : point.kind; };
    // Takes both ends inclusively, and the kind of the first point decides for the whole run, even
    // though its last point may be of another kind.
    auto finish = [&](size_t first, size_t last) {
        CSplinePointArray run(p.begin() + static_cast<std::ptrdiff_t>(first),
                              p.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        if (kindOf(p[first]) == 0) {
            out.insert(out.end(), run.begin(), run.end());
            return;
        }
        // Happens when the last point of the list alone opens a spline run; it was already the end
        // of the run before.
        if (run.size() < 2)
            return;
        CSpline spline(run);
        if (spline.Build())
            spline.Evaluate(out, steps);
        else
            out.insert(out.end(), run.begin(), run.end());
    };
    // For kinds 0, 0, 1, 1 the runs are points 0 to 2 and 2 to 3: the shared point keeps the line
    // connected.
    size_t start = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        if (kindOf(p[i]) != kindOf(p[start])) {
            finish(start, i);
            start = i;
        }
    }
    finish(start, p.size() - 1);
}
