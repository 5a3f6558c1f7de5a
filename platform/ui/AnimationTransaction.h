// An explicit animation transaction: the animations that layers are given
// between begin() and commit() start together, at the time the outermost
// transaction began, however long the work in between takes. Transactions
// nest; only the outermost one sets the time. Main thread only.
//
//     AnimationTransaction::begin();
//     for (auto& view : views)
//         view->layer().addAnimation(animationFor(view), {});
//     AnimationTransaction::commit();
#pragma once

namespace platform {

class AnimationTransaction {
public:
    static void begin();
    static void commit();

    // The start that an animation added now is given: the open
    // transaction's time, or else the clock's.
    static double currentTime();
};

} // namespace platform
