#include "moffat_fit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <cminpack.h>

namespace {

// Gauss-Legendre rules of 1 to 6 points on a pixel (-0.5 to 0.5), their
// weights summing to 1: a pixel's integral is the sum over n x n points.
struct quadrature_rule {
    double node[6];
    double weight[6];
};
const quadrature_rule rules[7] = {
    {{}, {}},
    {{0}, {1}},
    {{-0.28867513459481287, 0.28867513459481287}, {0.5, 0.5}},
    {{-0.38729833462074170, 0, 0.38729833462074170},
     {0.27777777777777778, 0.44444444444444444, 0.27777777777777778}},
    {{-0.43056815579702629, -0.16999052179242813, 0.16999052179242813,
      0.43056815579702629},
     {0.17392742256872693, 0.32607257743127307, 0.32607257743127307,
      0.17392742256872693}},
    {{-0.45308992296933199, -0.26923465505284155, 0,
      0.26923465505284155, 0.45308992296933199},
     {0.11846344252809454, 0.23931433524968324, 0.28444444444444444,
      0.23931433524968324, 0.11846344252809454}},
    {{-0.46623475710157601, -0.33060469323313224, -0.11930959304159845,
      0.11930959304159845, 0.33060469323313224, 0.46623475710157601},
     {0.085662246189585178, 0.18038078652406930, 0.23395696728634552,
      0.23395696728634552, 0.18038078652406930, 0.085662246189585178}},
};

// The parameters as the fit sees them: the amplitude in units of the
// stamp's peak, the centre, the ellipse as the Cholesky factor of its
// quadratic form in units of the FWHM (logs of the diagonal, so it stays
// positive and a round star has no degenerate angle; beta then moves the
// wings alone, not the core, and the fit does not crawl along the valley
// where alpha grows with beta), beta through a logistic curve onto 1.5 to
// 100 (a sine, which reaches the bounds, has no slope there, and lmder's
// steps then fly off along it), and the constant background. A Gaussian
// star fitted with beta at most 20 reads 1.5-3% narrow, the core shrunk to
// match its wings: beta runs on to 100, and is shown as 20 at most.
enum { amplitude, centre_x, centre_y, log_l1, l2, log_l3, beta_t, level,
       parameters };
constexpr double least_beta = 1.5, beta_span = 98.5, most_shown_beta = 20;
// Where beta starts: 3, a seeing-limited star's.
const double beta0_t =
    std::log((3 - least_beta) / (least_beta + beta_span - 3));

double beta_of(const double *p)
{
    return least_beta + beta_span / (1 + std::exp(-p[beta_t]));
}

// The surface at p: 1 + (l1 dx + l2 dy)^2 + (l3 dy)^2 to the power -beta.
struct surface {
    double beta, dbeta_dt;
    double fwhm_scale;  // 2 sqrt(2^(1/beta) - 1): l per the FWHM's l
    double dlog_q_dbeta;
    double l1, l2, l3;
};

surface surface_at(const double *p)
{
    surface s;
    s.beta = beta_of(p);
    const double share = 1 / (1 + std::exp(-p[beta_t]));
    s.dbeta_dt = beta_span * share * (1 - share);
    const double power = std::pow(2.0, 1 / s.beta);
    s.fwhm_scale = 2 * std::sqrt(power - 1);
    s.dlog_q_dbeta = -std::log(2.0) * power / (s.beta * s.beta) / (power - 1);
    s.l1 = s.fwhm_scale * std::exp(p[log_l1]);
    s.l2 = s.fwhm_scale * p[l2];
    s.l3 = s.fwhm_scale * std::exp(p[log_l3]);
    return s;
}

struct fitted_pixel {
    double x, y;    // its centre
    double value;   // over the stamp's peak
    int points;     // per side of its rule
};

struct problem {
    std::vector<fitted_pixel> pixels;
    std::vector<double> jacobian;  // from the last values, column by column
    double jacobian_at[parameters];
    bool jacobian_ready = false;
    bool collapsed = false;  // stopped narrower than any star
    double edge_level = 0;   // the level guessed first, over the peak
};

// One pixel's model with the sums its derivatives need, by the pixel's
// rule.
struct pixel_sums {
    double profile = 0, profile_log = 0, slope = 0, u = 0, v = 0, u_dx = 0,
           u_dy = 0, v_dy = 0;
};

// One point's share of them, its weight w, at (dx, dy) from the centre.
inline void add_point(pixel_sums &sums, const surface &s, double w, double dx,
                      double dy)
{
    const double u = s.l1 * dx + s.l2 * dy;
    const double v = s.l3 * dy;
    const double d = 1 + u * u + v * v;
    const double log_d = std::log(d);
    const double profile = w * std::exp(-s.beta * log_d);
    const double slope = profile / d;
    sums.profile += profile;
    sums.profile_log += profile * log_d;
    sums.slope += slope;
    sums.u += slope * u;
    sums.v += slope * v;
    sums.u_dx += slope * u * dx;
    sums.u_dy += slope * u * dy;
    sums.v_dy += slope * v * dy;
}

pixel_sums integrate(const fitted_pixel &pixel, const double *p,
                     const surface &s)
{
    pixel_sums sums;
    const double dx0 = pixel.x - p[centre_x], dy0 = pixel.y - p[centre_y];
    if (pixel.points == 1) {
        add_point(sums, s, 1, dx0, dy0);
        return sums;
    }
    const quadrature_rule &rule = rules[pixel.points];
    for (int j = 0; j < pixel.points; ++j)
        for (int i = 0; i < pixel.points; ++i)
            add_point(sums, s, rule.weight[i] * rule.weight[j],
                      dx0 + rule.node[i], dy0 + rule.node[j]);
    return sums;
}

// The residuals at p and, into the problem's cache, their derivatives.
// False where a value is not finite.
bool evaluate(problem &pr, const double *p, double *residuals)
{
    const surface s = surface_at(p);
    const double a = p[amplitude];
    // d model / d q, the quadratic form, is -a beta profile / d.
    const double slope_factor = 2 * a * s.beta;
    const std::size_t m = pr.pixels.size();
    pr.jacobian.resize(m * parameters);
    double *jac = pr.jacobian.data();
    for (std::size_t k = 0; k < m; ++k) {
        const pixel_sums sums = integrate(pr.pixels[k], p, s);
        residuals[k] = a * sums.profile + p[level] - pr.pixels[k].value;
        if (!std::isfinite(residuals[k]))
            return false;
        // q's sum over the rule, weighted by profile / d, is that of
        // (d - 1) profile / d.
        const double q_sum = sums.profile - sums.slope;
        jac[amplitude * m + k] = sums.profile;
        jac[centre_x * m + k] = slope_factor * s.l1 * sums.u;
        jac[centre_y * m + k] = slope_factor * (s.l2 * sums.u + s.l3 * sums.v);
        jac[log_l1 * m + k] = -slope_factor * s.l1 * sums.u_dx;
        jac[l2 * m + k] = -slope_factor * s.fwhm_scale * sums.u_dy;
        jac[log_l3 * m + k] = -slope_factor * s.l3 * sums.v_dy;
        jac[beta_t * m + k] =
            -s.dbeta_dt * (a * sums.profile_log +
                           0.5 * slope_factor * s.dlog_q_dbeta * q_sum);
        jac[level * m + k] = 1;
    }
    std::memcpy(pr.jacobian_at, p, sizeof pr.jacobian_at);
    pr.jacobian_ready = true;
    return true;
}

// The FWHM of the surface at p.
double fwhm_of(const double *p)
{
    return std::exp(-0.5 * (p[log_l1] + p[log_l3]));
}

// Narrower than this, in pixels, the fit has collapsed.
constexpr double collapsed_fwhm = 0.5;

// lmder's callback: the values, and the derivatives mostly from the values
// just made at the same place (lmder asks for them where it has just
// accepted a step).
int callback(void *data, int m, int n, const double *p, double *residuals,
             double *jac, int ldjac, int iflag)
{
    problem &pr = *static_cast<problem *>(data);
    if (iflag == 0)
        return 0;
    if (iflag == 1)
        return evaluate(pr, p, residuals) ? 0 : -1;
    // A cosmic ray's fit narrows on and on towards a point between the
    // rule's points: stopped there, where the caller sees it by its
    // peak share.
    if (fwhm_of(p) < collapsed_fwhm) {
        pr.collapsed = true;
        return -1;
    }
    if (!pr.jacobian_ready ||
        std::memcmp(pr.jacobian_at, p, sizeof pr.jacobian_at) != 0) {
        std::vector<double> scratch(static_cast<std::size_t>(m));
        if (!evaluate(pr, p, scratch.data()))
            return -1;
    }
    for (int column = 0; column < n; ++column)
        std::memcpy(jac + static_cast<std::size_t>(column) * ldjac,
                    pr.jacobian.data() + static_cast<std::size_t>(column) * m,
                    static_cast<std::size_t>(m) * sizeof(double));
    return 0;
}

// How far from the star its pixels are fitted, in FWHM, beyond a pixel and
// a half: far enough for beta, near enough to leave most of a neighbour out
// of a square stamp's corners.
constexpr double window_fwhm = 1.5;
// The rule's points per side: in the core, where a narrow star bends
// within a pixel, enough for a FWHM of 1.2 pixels; one in the wings.
constexpr double core_fwhm = 1;
int points_at(double distance_pixels, double fwhm_pixels)
{
    if (distance_pixels > core_fwhm * fwhm_pixels + 1)
        return 1;
    return std::clamp(static_cast<int>(std::ceil(5 / fwhm_pixels)), 2, 6);
}

// The stamp's pixels that have values, near (x, y), each with its rule.
std::vector<fitted_pixel> pixels_near(const float *stamp, long width,
                                      long height, double x, double y,
                                      double fwhm_pixels, double scale)
{
    std::vector<fitted_pixel> pixels;
    const double reach = window_fwhm * fwhm_pixels + 1.5;
    for (long row = 0; row < height; ++row)
        for (long column = 0; column < width; ++column) {
            const float value = stamp[row * width + column];
            const double distance = std::hypot(column - x, row - y);
            if (!std::isfinite(value) || distance > reach)
                continue;
            pixels.push_back({static_cast<double>(column),
                              static_cast<double>(row), value / scale,
                              points_at(distance, fwhm_pixels)});
        }
    return pixels;
}

// lmder from p on the pixels; false where it does not converge.
bool least_squares(problem &pr, double *p)
{
    const int m = static_cast<int>(pr.pixels.size());
    if (m < 2 * parameters)
        return false;
    std::vector<double> residuals(static_cast<std::size_t>(m));
    std::vector<double> jac(static_cast<std::size_t>(m) * parameters);
    std::vector<double> work(static_cast<std::size_t>(m) + 5 * parameters);
    double *diag = work.data(), *qtf = diag + parameters;
    double *wa1 = qtf + parameters, *wa2 = wa1 + parameters;
    double *wa3 = wa2 + parameters, *wa4 = wa3 + parameters;
    int ipvt[parameters];
    int nfev = 0, njev = 0;
    pr.jacobian_ready = false;
    pr.collapsed = false;
    // Steps of a ten-thousandth are far below the noise of any star's
    // measure; 60 values are ten times what a star needs.
    const int info = lmder(callback, &pr, m, parameters, p, residuals.data(),
                           jac.data(), m, 1e-5, 1e-4, 0, 60, diag, 1, 100,
                           0, &nfev, &njev, ipvt, qtf, wa1, wa2, wa3, wa4);
    // 1 to 4 converged; 6 to 8, no better place within the tolerances.
    return (info >= 1 && info <= 8 && info != 5) || pr.collapsed;
}

// The brightest pixel's share of the light above the edge's level in the
// fit's pixels, from their values: a fit collapsed on a cosmic ray puts
// its light between the rule's points, and neither the surface nor the
// level it ends with would show the single pixel lit.
double peak_share(const problem &pr)
{
    double peak = 0, sum = 0;
    for (const fitted_pixel &pixel : pr.pixels) {
        peak = std::max(peak, pixel.value - pr.edge_level);
        sum += pixel.value - pr.edge_level;
    }
    return sum > 0 ? std::min(1.0, peak / sum) : NAN;
}

// The results from p in the stamp's units; false where they are not a
// star inside the stamp.
bool finish(const problem &pr, const double *p, double scale, long width,
            long height, moffat_fit &fit)
{
    for (int k = 0; k < parameters; ++k)
        if (!std::isfinite(p[k]))
            return false;
    if (!(p[amplitude] > 0) || p[centre_x] < -0.5 ||
        p[centre_x] > width - 0.5 || p[centre_y] < -0.5 ||
        p[centre_y] > height - 0.5)
        return false;
    const surface s = surface_at(p);
    // The quadratic form's eigenvalues are 1 / alpha^2 along the axes.
    const double qxx = s.l1 * s.l1, qxy = s.l1 * s.l2;
    const double qyy = s.l2 * s.l2 + s.l3 * s.l3;
    const double most = 0.5 * (qxx + qyy) + std::hypot(0.5 * (qxx - qyy), qxy);
    const double least = qxx * s.l3 * s.l3 / most;
    const double alpha_a = 1 / std::sqrt(least), alpha_b = 1 / std::sqrt(most);
    fit.beta = std::fmin(s.beta, most_shown_beta);
    fit.fwhm_pixels = 2 * std::sqrt(alpha_a * alpha_b) *
                      std::sqrt(std::pow(2.0, 1 / s.beta) - 1);
    fit.elongation = alpha_a / alpha_b;
    // The long axis is across the steepest direction.
    double theta = 0.5 * std::atan2(2 * qxy, qxx - qyy) + M_PI / 2;
    if (theta > M_PI / 2)
        theta -= M_PI;
    fit.theta_rad = theta;
    fit.x = p[centre_x];
    fit.y = p[centre_y];
    fit.flux = scale * p[amplitude] * M_PI * alpha_a * alpha_b / (s.beta - 1);
    fit.peak_share = peak_share(pr);
    // Wider than the stamp, it is no star this stamp can measure; nor is
    // what has no light above the edge's level.
    return fit.fwhm_pixels <= static_cast<double>(std::max(width, height)) &&
           std::isfinite(fit.peak_share);
}

// The level the stamp's edge sits at: the median of its border's values
// (NaN where it has none).
double edge_level(const float *stamp, long width, long height)
{
    std::vector<double> edge;
    for (long row = 0; row < height; ++row)
        for (long column = 0; column < width; ++column) {
            const bool border = row == 0 || column == 0 ||
                                row == height - 1 || column == width - 1;
            const float value = stamp[row * width + column];
            if (border && std::isfinite(value))
                edge.push_back(value);
        }
    if (edge.empty())
        return NAN;
    std::nth_element(edge.begin(), edge.begin() + edge.size() / 2, edge.end());
    return edge[edge.size() / 2];
}

// The first guess of p from the caller's and the stamp's values: the
// amplitude 1 over scale, the peak above the edge's level near (x0, y0).
// False where nothing stands above that level.
bool first_guess(const float *stamp, long width, long height, double x0,
                 double y0, double fwhm0_pixels, double *p, double &scale)
{
    const double level0 = edge_level(stamp, width, height);
    double peak = -INFINITY;
    for (long row = 0; row < height; ++row)
        for (long column = 0; column < width; ++column) {
            const float value = stamp[row * width + column];
            if (std::isfinite(value) &&
                std::hypot(column - x0, row - y0) <= fwhm0_pixels + 1)
                peak = std::max(peak, static_cast<double>(value));
        }
    scale = peak - level0;
    if (!(scale > 0) || !std::isfinite(scale))
        return false;
    p[amplitude] = 1;
    p[centre_x] = x0;
    p[centre_y] = y0;
    p[log_l1] = p[log_l3] = -std::log(fwhm0_pixels);
    p[l2] = 0;
    p[beta_t] = beta0_t;
    p[level] = level0 / scale;
    return true;
}

} // namespace

bool fit_moffat(const float *stamp, long width, long height, double x0,
                double y0, double fwhm0_pixels, moffat_fit &fit)
{
    fit = moffat_fit{};
    double p[parameters], scale = 0;
    if (!stamp || width < 1 || height < 1 || !std::isfinite(x0) ||
        !std::isfinite(y0) || !(fwhm0_pixels > 0) ||
        !std::isfinite(fwhm0_pixels) ||
        !first_guess(stamp, width, height, x0, y0, fwhm0_pixels, p, scale))
        return false;
    problem pr;
    pr.edge_level = p[level];
    pr.pixels = pixels_near(stamp, width, height, x0, y0, fwhm0_pixels, scale);
    if (!least_squares(pr, p))
        return false;
    // A first guess far too wide or off the centre gave the core too few
    // points: once more from where the fit ended, the pixels and their
    // rules chosen there (as for a pixel's width where it collapsed), and
    // beta from its start again, lest it stay at a bound it strayed to.
    const double fwhm1_pixels = fwhm_of(p);
    if (fwhm1_pixels < 0.75 * fwhm0_pixels ||
        std::hypot(p[centre_x] - x0, p[centre_y] - y0) > 1) {
        pr.pixels = pixels_near(stamp, width, height, p[centre_x],
                                p[centre_y], std::max(fwhm1_pixels, 1.0),
                                scale);
        p[beta_t] = beta0_t;
        if (!least_squares(pr, p))
            return false;
    }
    if (finish(pr, p, scale, width, height, fit))
        return true;
    fit = moffat_fit{};
    return false;
}
