#pragma once

#include "framework/base/VRTypes.h"

// After the user moved elements: a curved connector between a moved element and one that stayed
// leaves and meets each element on the side facing the other, at the spot of that side nearest
// the line between their centres, where an end on another side would loop round its own
// element. An end already on the facing side stays where it is. A curve of a moved element, or
// one a moved element now lies on, keeps clear of the other elements of its layer: where it or
// its label would lie on one, it goes round them by the shortest way; where nothing is in its
// way any more, it takes its own curve again. Undoable.
struct QntFacingEnds {
    static void turnCurvedEndsToFace(const VRObjectList &moved);
};
