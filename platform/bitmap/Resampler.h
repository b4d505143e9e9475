#pragma once
// Resizing working bitmaps with a kernel resampler.
