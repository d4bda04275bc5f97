// Pictures of what windows show, for tests that read a window's pixels.
#pragma once

#include <windows.h>

#include <vector>

// The pixels of an area of a device context from (0, 0), row by row, as RGB().
std::vector<COLORREF> CapturePixels(HDC source, int width, int height);
