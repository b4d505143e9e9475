#pragma once
// The process's memory as the system counts it.

// Bytes resident now (from /proc/self/statm); 0 when it cannot be read.
long ResidentBytes();

// The most bytes ever resident at once (the peak the kernel keeps).
long PeakResidentBytes();

// A value of /proc/self/status in kilobytes ("VmRSS", "VmHWM"), or -1.
long StatusKilobytes(const char* field);
