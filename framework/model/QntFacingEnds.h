#pragma once

#include "framework/base/VRTypes.h"

// After the user moved elements: a curved connector between a moved element and one that stayed
// leaves and meets each element on the side facing the other, at the spot of that side nearest
// the line between their centres, where an end on another side would loop round its own
// element. An end already on the facing side stays where it is. Undoable.
struct QntFacingEnds {
    static void turnCurvedEndsToFace(const VRObjectList &moved);
};
