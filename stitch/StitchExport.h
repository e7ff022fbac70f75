#pragma once
// Marks a function of the stitching library's C interface: exported by name from the program.
#define ORVEX_STITCH_API __attribute__((visibility("default")))
