/*
 * Holds the keyboard height in one function-local static, which every caller reads and writes.
 * Posts keyboard notifications whose bounds sit at the origin with that height.
 */
#include "platform/ui/Keyboard.h"

#include "platform/system/NotificationCenter.h"

namespace platform {

namespace {
double& storedKeyboardHeight()
{
    static double height = 0;
    return height;
}
} // namespace

double keyboardHeight()
{
    return storedKeyboardHeight();
}

void setKeyboardHeight(double height)
{
    storedKeyboardHeight() = height;
}

void postKeyboardNotification(const char* name, double width)
{
    NotificationCenter::defaultCenter().postNotification(name, { { keyboardBoundsUserInfoKey, Rect { 0, 0, width, keyboardHeight() } } });
}

} // namespace platform
