#include "bitmap/Resampler.h"
