// The object counter against a subject process that makes and frees known
// numbers of GDI objects and windows: the figures must follow exactly.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "gui_count.h"

namespace vizo::testing {
namespace {

std::filesystem::path Beside(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / name;
}

// The programs that run now, for a failure message: what else was there.
std::string RunningPrograms() {
  std::string list;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return " (cannot list them)";
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
    list += " " + std::filesystem::path(e.szExeFile).string() + "(" + std::to_string(e.th32ProcessID) + ")";
  }
  CloseHandle(snap);
  return list;
}

// A program run with its standard input and output on pipes.
class Child {
 public:
  explicit Child(const std::wstring& command_line) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE in_read, out_write;
    if (!CreatePipe(&in_read, &in_, &sa, 0) || !CreatePipe(&out_, &out_write, &sa, 0))
      throw std::runtime_error("no pipes");
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring cmd = command_line;
    const BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!started) {
      const DWORD error = GetLastError();
      throw std::runtime_error("cannot start the child (error " + std::to_string(error) + "); running now:" +
                               RunningPrograms());
    }
  }
  ~Child() {
    CloseHandle(in_);
    if (WaitForSingleObject(pi_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
    CloseHandle(out_);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  DWORD Pid() const { return pi_.dwProcessId; }
  void Send(const std::string& line) {
    DWORD put = 0;
    WriteFile(in_, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
  }
  std::string ReadLine() {
    std::string s;
    char c;
    DWORD got = 0;
    while (ReadFile(out_, &c, 1, &got, nullptr) && got == 1 && c != '\n')
      if (c != '\r') s += c;
    return s;
  }
  std::string ReadAll() {
    std::string s;
    char buf[256];
    DWORD got = 0;
    while (ReadFile(out_, buf, sizeof buf, &got, nullptr) && got > 0) s.append(buf, got);
    return s;
  }
  DWORD Wait() {
    WaitForSingleObject(pi_.hProcess, 30000);
    DWORD rc = 0;
    GetExitCodeProcess(pi_.hProcess, &rc);
    return rc;
  }

 private:
  HANDLE in_ = nullptr, out_ = nullptr;
  PROCESS_INFORMATION pi_{};
};

class Subject : public Child {
 public:
  Subject() : Child(L"\"" + Beside(L"vizo_gui_count_child.exe").wstring() + L"\"") {
    // Its first answer: it runs and has its GDI set up.
    Do("brush 0");
  }
  void Do(const std::string& command) {
    Send(command + "\n");
    ASSERT_EQ(ReadLine(), "ok") << command;
  }
  GuiCounts Counts() {
    std::string error;
    GuiCounts c = CountGuiObjects(Pid(), &error);
    EXPECT_EQ(error, "");
    return c;
  }
};

struct GdiCase {
  const char* kind;
  int n;
};

class GdiCount : public ::testing::TestWithParam<GdiCase> {};

TEST_P(GdiCount, FollowsWhatTheProcessMakesAndFrees) {
  const GdiCase& c = GetParam();
  Subject s;
  const std::string make = std::string(c.kind) + " " + std::to_string(c.n);
  // The first of a kind may set up caches (the display driver, font lists) that stay.
  s.Do(make);
  s.Do("free");
  const GuiCounts before = s.Counts();
  ASSERT_GE(before.gdi, 0);
  s.Do(make);
  EXPECT_EQ(s.Counts().gdi, before.gdi + c.n) << make;
  s.Do("free");
  EXPECT_EQ(s.Counts().gdi, before.gdi) << make << ", then freed";
  // Making a kind moves no window count.
  EXPECT_EQ(s.Counts().user, before.user);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GdiCount,
                         ::testing::Values(GdiCase{"brush", 50}, GdiCase{"pen", 17}, GdiCase{"dc", 23},
                                           GdiCase{"bitmap", 31}, GdiCase{"font", 12}, GdiCase{"region", 40},
                                           GdiCase{"brush", 1}),
                         [](const auto& info) { return std::string(info.param.kind) + std::to_string(info.param.n); });

TEST(GuiCount, PrefersTheSystemsCountWhereItKeepsOne) {
  Subject s;
  const bool system = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS) != 0;
  EXPECT_STREQ(s.Counts().gdi_from, system ? "system" : "table");
}

TEST(GuiCount, UserObjectsFollowTheWindows) {
  Subject s;
  const GuiCounts before = s.Counts();
  ASSERT_GE(before.user, 1);  // its main window at least
  s.Do("windows 4");  // 4 top-level windows, 8 children, 1 message-only window
  EXPECT_EQ(s.Counts().user, before.user + 13);
  s.Do("free");
  EXPECT_EQ(s.Counts().user, before.user);
}

TEST(GuiCount, KernelHandlesFollowTheProcesssHandles) {
  Subject s;
  const GuiCounts before = s.Counts();
  ASSERT_GT(before.kernel, 0);
  s.Do("event 21");
  EXPECT_EQ(s.Counts().kernel, before.kernel + 21);
  EXPECT_EQ(s.Counts().gdi, before.gdi);
  s.Do("free");
  EXPECT_EQ(s.Counts().kernel, before.kernel);
}

TEST(GuiCount, SeesNoOtherProcesssObjects) {
  Subject a, b;
  const GuiCounts before = a.Counts();
  b.Do("brush 30");
  b.Do("windows 2");
  b.Do("event 5");
  EXPECT_EQ(a.Counts().gdi, before.gdi);
  EXPECT_EQ(a.Counts().kernel, before.kernel);
  EXPECT_EQ(a.Counts().user, before.user);
}

// The command-line tool prints the same figures, and fails clearly on bad use.
TEST(GuiCountTool, PrintsOneLineOfCounts) {
  Subject s;
  s.Do("brush 5");
  s.Do("windows 1");
  const GuiCounts c = s.Counts();
  const std::wstring tool = L"\"" + Beside(L"vizo_gui_count.exe").wstring() + L"\"";
  Child run(tool + L" " + std::to_wstring(s.Pid()));
  const std::string line = run.ReadAll();
  EXPECT_EQ(run.Wait(), 0u);
  char want[200];
  std::snprintf(want, sizeof want, "pid %lu gdi %ld user %ld kernel ", static_cast<unsigned long>(s.Pid()), c.gdi,
                c.user);
  EXPECT_EQ(line.rfind(want, 0), 0u) << line;
  EXPECT_NE(line.find(" from table windows", 0), std::string::npos) << line;
}

TEST(GuiCountTool, FindsAProcessByItsProgramName) {
  Subject s;
  Child run(L"\"" + Beside(L"vizo_gui_count.exe").wstring() + L"\" --exe VIZO_GUI_COUNT_CHILD.EXE");
  const std::string line = run.ReadAll();
  EXPECT_EQ(run.Wait(), 0u);
  EXPECT_EQ(line.rfind("pid " + std::to_string(s.Pid()) + " gdi ", 0), 0u) << line;
}

TEST(GuiCountTool, BadUseAndMissingProcesses) {
  struct Case {
    const wchar_t* args;
    DWORD status;
  };
  for (const Case& c : {Case{L"", 2}, Case{L" 12x", 2}, Case{L" 0", 2}, Case{L" 1 2", 2}, Case{L" --exe", 2},
                        Case{L" 4000000", 1}, Case{L" --exe no-such-program.exe", 1}}) {
    Child run(L"\"" + Beside(L"vizo_gui_count.exe").wstring() + L"\"" + c.args);
    run.ReadAll();
    EXPECT_EQ(run.Wait(), c.status) << "arguments:" << std::filesystem::path(c.args).string();
  }
}

// Wine here has no preloader: with the kernel's randomization the heap of a
// new Wine process lies over the place of its shared user data about once in
// two thousand starts, and the process ends at once: CreateProcess fails
// (ERROR_INTERNAL_ERROR). The runs start Wine without randomization; the
// Linux side of this run (which opens the files for its processes) shows it.
TEST(WineRun, StartsWineWithoutAddressRandomization) {
  std::ifstream f("Z:\\proc\\self\\personality");
  std::string persona;
  ASSERT_TRUE(f >> persona) << "cannot read the Linux process's personality";
  constexpr unsigned long kAddrNoRandomize = 0x0040000;
  EXPECT_NE(std::stoul(persona, nullptr, 16) & kAddrNoRandomize, 0u) << "personality " << persona;
}

}  // namespace
}  // namespace vizo::testing
