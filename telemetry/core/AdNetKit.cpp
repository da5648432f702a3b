/*
 * Returns the single process-wide AdNetKit object, which is created and registered on first use.
 */
#include "AdNetKit.h"

const AdNetKit &AdNetKit::shared()
{
    return PLNKit::registeredKit<AdNetKit>();
}
