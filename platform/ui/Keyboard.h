// The on-screen keyboard as views see it. A view that takes text input
// brings it up when it becomes first responder and takes it down when it
// gives that up; the default notification centre tells of both, with the
// keyboard's bounds (a Rect) in the user info. A desktop window has no
// on-screen keyboard, so its height is 0 there; a screen without a display
// may set one so that layouts that make room for it can be checked.
#pragma once

#include "platform/graphics/Geometry.h"

namespace platform {

inline constexpr const char* keyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr const char* keyboardWillHideNotification = "KeyboardWillHideNotification";
// Under this key of the user info: the keyboard's bounds, a Rect.
inline constexpr const char* keyboardBoundsUserInfoKey = "KeyboardBoundsUserInfoKey";

double keyboardHeight();
void setKeyboardHeight(double);

// Posts the notification with the keyboard's bounds: as wide as the width
// given (the window's), keyboardHeight() tall.
void postKeyboardNotification(const char* name, double width);

} // namespace platform
