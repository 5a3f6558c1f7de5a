// The pacing of an animation: a cubic Bézier curve from (0,0) to (1,1)
// mapping elapsed time to progress, with the usual named curves.
#pragma once

#include <string_view>

namespace platform {

class TimingFunction {
public:
    static TimingFunction linear() { return { 0, 0, 1, 1 }; }
    static TimingFunction easeIn() { return { 0.42, 0, 1, 1 }; }
    static TimingFunction easeOut() { return { 0, 0, 0.58, 1 }; }
    static TimingFunction easeInEaseOut() { return { 0.42, 0, 0.58, 1 }; }
    // "linear", "easeIn", "easeOut", "easeInEaseOut" (and "default", the
    // same as easeInEaseOut); anything else is linear.
    static TimingFunction named(std::string_view);

    TimingFunction(double x1, double y1, double x2, double y2)
        : m_x1(x1)
        , m_y1(y1)
        , m_x2(x2)
        , m_y2(y2)
    {
    }

    // Progress (0..1) at the given fraction (0..1) of the duration.
    double valueAt(double fraction) const;
    bool operator==(const TimingFunction&) const = default;

private:
    double m_x1, m_y1, m_x2, m_y2;
};

} // namespace platform
