/*
 * Holds the one process-wide flex ad maker, which registerFlexAdMaker replaces and flexAdMaker
 * reads.
 */
#include "adcore/ZapriFlexAdSeam.h"

namespace zapri {

namespace {

ZapriFlexAdMaker& maker()
{
    static ZapriFlexAdMaker* const registered = new ZapriFlexAdMaker;
    return *registered;
}

} // namespace

void registerFlexAdMaker(ZapriFlexAdMaker newMaker)
{
    maker() = std::move(newMaker);
}

const ZapriFlexAdMaker& flexAdMaker()
{
    return maker();
}

} // namespace zapri
