/*
 * Defines contrast, brightness and gamma, each taking a bitmap and one real parameter.
 */
#include "im_Basic.h"

void contrast(plat::TBitmap32&, double) {}
void brightness(plat::TBitmap32&, double) {}
void gamma(plat::TBitmap32&, double) {}
