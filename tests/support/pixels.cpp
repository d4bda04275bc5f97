#include "pixels.h"

std::vector<COLORREF> CapturePixels(HDC source, int width, int height) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(source);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, width, height, source, 0, 0, SRCCOPY);
  GdiFlush();
  std::vector<COLORREF> out(static_cast<size_t>(width) * height);
  const DWORD *p = static_cast<const DWORD *>(bits);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  return out;
}
