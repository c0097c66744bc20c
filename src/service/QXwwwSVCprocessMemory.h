// The process-wide memory setting the service makes once at start.
#pragma once

// Lets the process keep up to 1 MiB of freed heap instead of returning it to
// the kernel. A page request allocates and frees a few hundred kilobytes;
// with the C library's default (128 KiB) that memory went back after each
// request and was faulted in again on the next, some 29 page faults per
// search page. Called once at start by the program (and its benchmarks).
void KeepPageMemory();
