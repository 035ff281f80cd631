// The window class of a test's own windows, registered on first use.
#pragma once

#include <windows.h>

namespace vizo::testing {

// Registers name with proc and cursor in this module and returns name; a
// second registration of the same name is refused and changes nothing.
inline const wchar_t* TestWindowClass(const wchar_t* name, WNDPROC proc = DefWindowProcW,
                                      HCURSOR cursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW))) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  RegisterClassW(&wc);
  return name;
}

}  // namespace vizo::testing
