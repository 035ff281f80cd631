// Where the system keeps no counts (Wine's GetGuiResources answers 0):
//
// GDI objects: the live entries of the target's GDI handle table, which the
// process environment block points at (PEB->GdiSharedHandleTable). Each entry
// is 24 bytes: kernel object (8), owner process id (2), lock count (2),
// generation (2), type (1), flags (1), user pointer (8); a freed entry has
// type 0. Wine keeps one table per process and leaves the owner 0, so entries
// count when their owner is 0 or the target's id (in 16 bits). Stock objects
// are entries too: the figure is for comparing moments, not an absolute.
//
// User objects: the windows the process owns: top-level ones (hidden ones
// too), all their descendants, and message-only windows. Menus and cursors
// are not counted: no system call tells another process's apart.
//
// Kernel handles: from the system's handle list, where it has one.
#include "gui_count.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>

#include <cstdint>
#include <set>
#include <vector>

namespace vizo::testing {
namespace {

#pragma pack(push, 1)
struct GdiEntry {
  uint64_t object;
  uint16_t owner;
  uint16_t lock;
  uint16_t generation;
  uint8_t type;
  uint8_t flags;
  uint64_t user;
};
#pragma pack(pop)
static_assert(sizeof(GdiEntry) == 24);

constexpr size_t kPebGdiTableOffset = 0xF8;  // x64 PEB
constexpr size_t kMaxGdiEntries = 65536;     // the table's size on every system
constexpr size_t kChunk = 1024;

struct WindowWalk {
  DWORD pid;
  std::set<HWND> seen;
};

void Note(HWND h, WindowWalk* walk) {
  DWORD owner = 0;
  GetWindowThreadProcessId(h, &owner);
  if (owner == walk->pid) walk->seen.insert(h);
}

BOOL CALLBACK OnChild(HWND h, LPARAM p) {
  Note(h, reinterpret_cast<WindowWalk*>(p));
  return TRUE;
}

BOOL CALLBACK OnTop(HWND h, LPARAM p) {
  Note(h, reinterpret_cast<WindowWalk*>(p));
  // Children of a foreign window may still be ours (a reparented control).
  EnumChildWindows(h, OnChild, p);
  return TRUE;
}

// NtQuerySystemInformation(SystemHandleInformation): one row per open handle.
struct HandleRow {
  ULONG pid;
  UCHAR type;
  UCHAR flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK access;
};
struct HandleList {
  ULONG count;
  HandleRow rows[1];
};
constexpr ULONG kSystemHandleInformation = 16;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

long CountKernelHandles(HANDLE process, DWORD pid) {
  DWORD count = 0;
  if (GetProcessHandleCount(process, &count) && count != 0) return static_cast<long>(count);
  std::vector<unsigned char> buffer(1 << 20);
  for (int tries = 0; tries < 6; ++tries) {
    ULONG needed = 0;
    const NTSTATUS s = NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(kSystemHandleInformation),
                                                buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (s == kInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
      continue;
    }
    if (s < 0) return -1;
    const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
    long n = 0;
    for (ULONG i = 0; i < list->count; ++i)
      if (list->rows[i].pid == pid) ++n;
    return n;
  }
  return -1;
}

}  // namespace

long CountGdiTable(HANDLE process, DWORD pid) {
  PROCESS_BASIC_INFORMATION info{};
  ULONG got = 0;
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &info, sizeof info, &got) < 0 ||
      !info.PebBaseAddress)
    return -1;
  uint64_t table = 0;
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, reinterpret_cast<const char*>(info.PebBaseAddress) + kPebGdiTableOffset, &table,
                         sizeof table, &read) ||
      read != sizeof table || table == 0)
    return -1;
  const auto owner = static_cast<uint16_t>(pid & 0xFFFF);
  std::vector<GdiEntry> chunk(kChunk);
  long live = 0;
  size_t readable = 0;
  for (size_t first = 0; first < kMaxGdiEntries; first += kChunk) {
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table + first * sizeof(GdiEntry)), chunk.data(),
                           kChunk * sizeof(GdiEntry), &read) ||
        read != kChunk * sizeof(GdiEntry))
      break;  // a smaller table ends here
    readable += kChunk;
    for (const GdiEntry& e : chunk)
      if (e.type != 0 && (e.owner == 0 || e.owner == owner)) ++live;
  }
  return readable ? live : -1;
}

long CountWindows(DWORD pid) {
  WindowWalk walk{pid, {}};
  EnumWindows(OnTop, reinterpret_cast<LPARAM>(&walk));
  for (HWND h = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); h;
       h = FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr)) {
    Note(h, &walk);
    EnumChildWindows(h, OnChild, reinterpret_cast<LPARAM>(&walk));
  }
  return static_cast<long>(walk.seen.size());
}

DWORD FindProcess(const std::wstring& exe, std::string* error) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) {
    *error = "cannot list the processes";
    return 0;
  }
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  DWORD found = 0;
  int matches = 0;
  for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
    if (lstrcmpiW(e.szExeFile, exe.c_str()) == 0) {
      found = e.th32ProcessID;
      ++matches;
    }
  }
  CloseHandle(snap);
  if (matches != 1) {
    *error = matches == 0 ? "no such process running" : "more than one such process running";
    return 0;
  }
  error->clear();
  return found;
}

GuiCounts CountGuiObjects(DWORD pid, std::string* error) {
  GuiCounts c;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) {
    *error = "cannot open process " + std::to_string(pid) + " (error " + std::to_string(GetLastError()) + ")";
    return c;
  }
  error->clear();
  if (const DWORD n = GetGuiResources(process, GR_GDIOBJECTS); n != 0) {
    c.gdi = static_cast<long>(n);
    c.gdi_from = "system";
  } else if ((c.gdi = CountGdiTable(process, pid)) >= 0) {
    c.gdi_from = "table";
  }
  if (const DWORD n = GetGuiResources(process, GR_USEROBJECTS); n != 0) {
    c.user = static_cast<long>(n);
    c.user_from = "system";
  } else {
    c.user = CountWindows(pid);
    c.user_from = "windows";
  }
  c.kernel = CountKernelHandles(process, pid);
  CloseHandle(process);
  return c;
}

}  // namespace vizo::testing
