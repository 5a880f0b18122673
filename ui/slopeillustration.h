#pragma once

class QImage;

// The 128 x 64 picture beside the slope option: light cyan sky over a green
// hillside whose grey edge falls from the upper left to the lower right.
QImage slopeIllustration();
