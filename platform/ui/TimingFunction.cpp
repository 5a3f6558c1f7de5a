/*
 * Maps a fraction of an animation's duration to progress along a cubic Bézier curve, solving the
 * curve's x for the time parameter and returning its y.
 */
#include "platform/ui/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace platform {

TimingFunction TimingFunction::named(std::string_view name)
{
    if (name == "easeIn")
        return easeIn();
    if (name == "easeOut")
        return easeOut();
    if (name == "easeInEaseOut" || name == "default")
        return easeInEaseOut();
    // Anything unmatched, including "linear", is linear.
    return linear();
}

double TimingFunction::valueAt(double fraction) const
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Control points on the diagonal make y equal x, so linear returns the fraction unchanged.
    if (m_x1 == m_y1 && m_x2 == m_y2)
        return fraction; // a straight line
    auto bezier = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    auto slope = [](double p1, double p2, double t) {
        double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    // Solve x(t) = fraction: Newton steps, then bisection if they stall.
    double t = fraction;
    // Up to eight Newton steps start from t = fraction; a near-flat slope abandons them.
    for (int i = 0; i < 8; ++i) {
        double error = bezier(m_x1, m_x2, t) - fraction;
        if (std::fabs(error) < 1e-7)
            return bezier(m_y1, m_y2, t);
        double d = slope(m_x1, m_x2, t);
        if (std::fabs(d) < 1e-6)
            break;
        t -= error / d;
    }
    double low = 0, high = 1;
    t = fraction;
    // Bisection restarts at t = fraction and moves whichever end the current x lies on.
    for (int i = 0; i < 50; ++i) {
        double x = bezier(m_x1, m_x2, t);
        if (std::fabs(x - fraction) < 1e-7)
            break;
        (x < fraction ? low : high) = t;
        t = (low + high) / 2;
    }
    return bezier(m_y1, m_y2, t);
}

} // namespace platform
