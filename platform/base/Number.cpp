#include "platform/base/Number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace platform {

Ref<Number> Number::create(double value)
{
    return adoptRef(*new Number(0, nullptr, value, Storage::Double));
}

Ref<Number> Number::createOneByte(signed char value)
{
    return adoptRef(*new Number(0, nullptr, value, Storage::OneByte));
}

Number& Number::boolean(bool value)
{
    static Number* const falseNumber = new Number(Immortal, nullptr, 0, Storage::Boolean);
    static Number* const trueNumber = new Number(Immortal, nullptr, 1, Storage::Boolean);
    return value ? *trueNumber : *falseNumber;
}

Number* Number::createInArena(ValueArena& arena, double value)
{
    return new (arena.allocate(sizeof(Number))) Number(InArena, &arena, value, Storage::Double);
}

namespace {
template<typename Integer> Integer saturatingTruncation(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(std::numeric_limits<Integer>::min()))
        return std::numeric_limits<Integer>::min();
    if (value >= double(std::numeric_limits<Integer>::max()))
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}
} // namespace

int Number::intValue() const
{
    return saturatingTruncation<int>(m_value);
}

int64_t Number::longLongValue() const
{
    return saturatingTruncation<int64_t>(m_value);
}

std::string Number::stringValue() const
{
    std::string text;
    if (!appendNumberText(text, m_value))
        text = std::isnan(m_value) ? "nan" : (m_value < 0 ? "-inf" : "inf");
    return text;
}

bool appendNumberText(std::string& out, double value)
{
    if (!std::isfinite(value))
        return false;
    char buffer[32];
    char* end;
    // Integral values below 1e17 are written as plain integers, every digit
    // exact; larger and non-integral values with the fewest digits that read
    // back to the same double, in the style of printf's %g (0.0005, 1e+20).
    if (std::fabs(value) < 1e17 && value == std::trunc(value))
        end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
    else
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general).ptr;
    // An exponent is written without its plus sign ("1e300"), a form that
    // every JSON reader, this codec's included, reads back.
    for (char* p = buffer; p < end; ++p) {
        if (*p == '+') {
            out.append(buffer, p);
            out.append(p + 1, end);
            return true;
        }
    }
    out.append(buffer, end);
    return true;
}

} // namespace platform
