/*
 * Defines Effect_ToBinary, which takes a bitmap and an integer level.
 */
#include "Threshold.h"

void Effect_ToBinary(plat::TBitmap32&, int) {}
