/*
 * Brings up a private X server with a pattern on its root and openbox as window manager, then lets
 * tests start programs there, steer them and read pixels back. The Desktop constructor works in
 * that order and stops at the first failure, leaving the reason in problem_. Every child goes
 * through SpawnWith: Process keeps long-lived ones, while Run collects the output of short ones
 * such as xdotool. Searching for windows by name goes through xdotool; geometry, states and pixels
 * come straight over the Xlib connection. Because programs react in their own time, waiting is
 * done with PollUntil and a time limit.
 */
#include "qt/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "util/PlaceHash.h"

namespace vizo::e2e {

using namespace std::chrono_literals;

// Nothing is clipped here: w and h must not be negative, and each position goes to At as it is.
Image Crop(const Image& image, int x, int y, int w, int h) {
  Image out;
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) out.pixels[static_cast<size_t>(r) * w + c] = image.At(x + c, y + r);
  }
  return out;
}

// Rect{10, 20, 300, 200} becomes 10,20 300x200.
std::string ToString(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

// ---- processes

namespace {

// Starts from this process's environment and applies the changes in order, so the last entry for a
// name wins.
std::vector<std::string> MergedEnv(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& c : changes) {
    const size_t eq = c.find('=');
    const std::string name = c.substr(0, eq);
    // Comparing the name together with its = from the first character keeps longer names apart:
    // DISPLAY removes DISPLAY=:0 but leaves WAYLAND_DISPLAY alone. An entry without = is all name,
    // as substr then takes the whole string.
    std::erase_if(env, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
    if (eq != std::string::npos) env.push_back(c);
  }
  return env;
}

// The argument and environment arrays are built before fork, because a child forked from a program
// with several threads should not allocate memory. The pointers lead into args and vars, which
// must not change after this.
pid_t SpawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd) {
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = MergedEnv(env);
  std::vector<char*> a, v;
  for (auto& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : vars) v.push_back(s.data());
  v.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Whatever happens to the test, nothing it started outlives it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl, in which case no death signal would ever
    // come; a changed parent id reveals that.
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    // Serves as stdin, and as stdout and stderr too when no outFd is given. If exec fails, _exit
    // leaves without running the parent's exit handlers or flushing its copied buffers; 127 is
    // what shells report for a command that was not found.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(outFd >= 0 ? outFd : null, 1);
    ::dup2(outFd >= 0 ? outFd : null, 2);
    ::execvpe(a[0], a.data(), v.data());
    ::_exit(127);
  }
  return pid;
}

// Uses the shell's convention: exit code 3 stays 3, and death by SIGKILL (9) gives 137.
int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

Process Process::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& outPath) {
  int fd = -1;
  // The close-on-exec flag keeps this descriptor out of the started program, whose copies at 1 and
  // 2 do not inherit the flag. If the file cannot be opened, fd stays -1 and the output goes to
  // /dev/null.
  if (!outPath.empty()) fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Process p;
  p.pid_ = SpawnWith(argv, env, fd);
  if (fd >= 0) ::close(fd);
  return p;
}

// The source's pid_ of -1 marks it as having no child, so its destructor ends nothing.
Process::Process(Process&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far has to end first; once its pid is overwritten, nobody could stop or
    // reap it.
    Kill();
    pid_ = other.pid_;
    status_ = other.status_;
    other.pid_ = -1;
  }
  return *this;
}

Process::~Process() { Kill(); }

// Asking also reaps: waitpid delivers an exit status only once, so it is stored in status_. After
// that the pid may belong to another process, which is why a known status is checked first.
bool Process::Running() {
  if (pid_ <= 0 || status_) return false;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
    status_ = StatusOf(raw);
    return false;
  }
  return true;
}

// Returns at once if the child has already ended. After Kill there is no pid any more and the
// answer is nullopt, even if a status was stored.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  PollUntil([&] { return !Running(); }, timeout);
  return status_;
}

// Asks with SIGTERM first and allows 3 seconds for an orderly end. SIGKILL cannot be caught, so
// the blocking waitpid after it needs no time limit. Calling Kill again does nothing, because pid_
// is -1 by then.
void Process::Kill() {
  if (pid_ <= 0) return;
  if (Running()) {
    ::kill(pid_, SIGTERM);
    if (!Wait(3s)) {
      ::kill(pid_, SIGKILL);
      int raw = 0;
      ::waitpid(pid_, &raw, 0);
      status_ = StatusOf(raw);
    }
  }
  pid_ = -1;
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              std::chrono::milliseconds timeout) {
  int fds[2];
  RunResult result;
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  // Our copy of the write end is closed straight after the spawn; while it stayed open, read would
  // never report the end of the output.
  const pid_t pid = SpawnWith(argv, env, fds[1]);
  ::close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the deadline check at the top
    // decides.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    // Zero means that every holder of the write end has closed it, including processes the program
    // started itself.
    if (n <= 0) break;
    result.out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  // A timeout gives -1 instead of the 137 of our own SIGKILL; the output collected up to then is
  // returned as well.
  result.status = timedOut ? -1 : StatusOf(raw);
  return result;
}

// cond is tested before the clock, so it runs at least once even with a zero timeout, and once
// more after the last sleep.
bool PollUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

uint32_t PatternPixel(int x, int y) {
  // Clearing the top byte gives the same 0x00RRGGBB form that Grab returns, so the two compare
  // directly.
  return PlaceHash(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0x00FFFFFFu;
}

// ---- the desktop

namespace {

Atom AtomOf(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Reads at most 1024 items and gives nullopt when the property is missing or has another type or
// format.
std::optional<std::vector<long>> Property(Display* d, Window w, Atom prop, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, type, &actual, &format, &count, &after, &data) !=
          Success ||
      actual != type || format != 32) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands over format 32 items as longs, which take 8 bytes each on 64-bit Linux, so reading
  // them as 32-bit integers would give wrong values.
  std::vector<long> out(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  XFree(data);
  return out;
}

}  // namespace

// The size in this string has to agree with kWidth and kHeight, which the pattern and the cursor
// window are built from.
Desktop::Desktop() : xvfb_("1024x768x24") {
  if (!xvfb_.Display()) {
    problem_ = xvfb_.Error();
    return;
  }
  Display* d = X();
  // The pattern is the root's background, so nothing has to keep drawing it.
  const int screen = DefaultScreen(d);
  if (DefaultDepth(d, screen) != 24) {
    problem_ = "the virtual screen is not 24-bit";
    return;
  }
  pattern_ = XCreatePixmap(d, DefaultRootWindow(d), kWidth, kHeight, 24);
  XImage* img = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, nullptr, kWidth, kHeight, 32, 0);
  // XDestroyImage below releases this buffer with the image, so it has to come from malloc and
  // must not be freed again.
  img->data = static_cast<char*>(std::malloc(static_cast<size_t>(img->bytes_per_line) * kHeight));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) XPutPixel(img, x, y, PatternPixel(x, y));
  }
  GC gc = XCreateGC(d, pattern_, 0, nullptr);
  XPutImage(d, pattern_, gc, img, 0, 0, 0, 0, kWidth, kHeight);
  XFreeGC(d, gc);
  XDestroyImage(img);
  XSetWindowBackgroundPixmap(d, DefaultRootWindow(d), pattern_);
  // Setting a background does not repaint what is already shown; clearing the window does.
  XClearWindow(d, DefaultRootWindow(d));
  XSync(d, False);

  wm_ = Process::Start({"openbox", "--sm-disable"}, Env());
  const Atom check = AtomOf(d, "_NET_SUPPORTING_WM_CHECK");
  // A window manager following the EWMH standard sets this property on the root once it runs, so
  // its appearance means that windows can now be managed.
  if (!PollUntil([&] { return Property(d, DefaultRootWindow(d), check, XA_WINDOW).has_value(); }, 10s)) {
    problem_ = "openbox did not start";
  }
}

// Runs before the members are destroyed, so the connection still exists for these X calls. X() is
// null if the server did not start.
Desktop::~Desktop() {
  if (cursorWindow_ && X()) XDestroyWindow(X(), cursorWindow_);
  wm_.Kill();
  if (pattern_ && X()) XFreePixmap(X(), pattern_);
}

std::vector<std::string> Desktop::Env() const {
  // The two bare names remove variables: without WAYLAND_DISPLAY programs do not turn to the
  // Wayland session the tests may run in, and XAUTHORITY would point to another display's
  // credentials.
  return {"DISPLAY=" + Name(), "WAYLAND_DISPLAY", "XAUTHORITY"};
}

bool Desktop::Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, Env()).status == 0;
}

std::string Desktop::XdoOut(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, Env()).out;
}

void Desktop::MovePointer(int x, int y) {
  XWarpPointer(X(), None, DefaultRootWindow(X()), 0, 0, 0, 0, x, y);
  // Waits until the server has handled the move, so a program with its own connection already sees
  // the new position.
  XSync(X(), False);
}

// xdotool and std::regex both interpret the expression, so it should keep to syntax the two share.
// The first window whose name matches is returned.
Window Desktop::FindWindow(const std::string& nameRegex) {
  std::istringstream ids(XdoOut({"search", "--onlyvisible", "--name", nameRegex}));
  const std::regex re(nameRegex);
  unsigned long id = 0;
  while (ids >> id) {
    // search also matches Qt's hidden helper windows by class; the name decides.
    if (std::regex_search(WindowName(id), re)) return id;
  }
  return 0;
}

std::string Desktop::WindowName(Window w) {
  // The output ends with a line break, which has to go before a name is compared or matched up to
  // its end.
  std::string name = XdoOut({"getwindowname", std::to_string(w)});
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

std::optional<Rect> Desktop::ClientRect(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(X(), w, &a)) return std::nullopt;
  int x = 0, y = 0;
  Window child;
  // The position in the attributes is relative to the parent, which is the window manager's frame
  // once the window is decorated; translating the corner (0, 0) gives root coordinates.
  if (!XTranslateCoordinates(X(), w, DefaultRootWindow(X()), 0, 0, &x, &y, &child)) return std::nullopt;
  return Rect{x, y, a.width, a.height};
}

std::optional<Rect> Desktop::OuterRect(Window w) {
  auto client = ClientRect(w);
  if (!client) return std::nullopt;
  const auto ext = Property(X(), w, AtomOf(X(), "_NET_FRAME_EXTENTS"), XA_CARDINAL);
  if (!ext || ext->size() != 4) return client;
  // The property lists left, right, top, bottom. A client at 100,80 sized 400x300 with extents 1,
  // 1, 20, 5 gives 99,60 402x325.
  const long l = (*ext)[0], r = (*ext)[1], t = (*ext)[2], b = (*ext)[3];
  return Rect{client->x - static_cast<int>(l), client->y - static_cast<int>(t),
              client->w + static_cast<int>(l + r), client->h + static_cast<int>(t + b)};
}

bool Desktop::HasState(Window w, const char* state) {
  const auto states = Property(X(), w, AtomOf(X(), "_NET_WM_STATE"), XA_ATOM);
  if (!states) return false;
  const Atom wanted = AtomOf(X(), state);
  for (long s : *states) {
    if (static_cast<Atom>(s) == wanted) return true;
  }
  return false;
}

namespace {
// A window listed a moment ago may be gone by the time it is asked about.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

// Xlib's default error handler ends the program, so errors are ignored during the search. The
// first XSync lets earlier errors reach the handler they belong to; the second collects those of
// the search before that handler returns.
Window Desktop::FindPopup() {
  XSync(X(), False);
  auto* const before = XSetErrorHandler(IgnoreXError);
  const Window found = FindPopupUntrapped();
  XSync(X(), False);
  XSetErrorHandler(before);
  return found;
}

Window Desktop::FindPopupUntrapped() {
  Window root = 0, parent = 0;
  Window* kids = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(X(), DefaultRootWindow(X()), &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  // XQueryTree lists children from bottom to top, so the loop runs backwards. Popups bypass the
  // window manager and get no frame, which is why looking at the root's direct children is enough.
  for (unsigned int i = n; i-- > 0 && !found;) {  // topmost first
    XWindowAttributes a;
    if (XGetWindowAttributes(X(), kids[i], &a) && a.override_redirect && a.map_state == IsViewable &&
        a.width > 50 && a.height > 50) {
      found = kids[i];
    }
  }
  if (kids) XFree(kids);
  return found;
}

void Desktop::UseTestCursor() {
  constexpr int kSide = 16;
  // An outlined wedge: black edge, white inside, clear around it.
  unsigned char shape[kSide * kSide / 8] = {};
  unsigned char mask[kSide * kSide / 8] = {};
  for (int y = 0; y < kSide; ++y) {
    // Row y is filled from 0 to y but at most to 10: row 3 has 4 pixels, rows 10 to 15 have 11.
    for (int x = 0; x <= y && x < 11; ++x) {
      // X bitmaps put the leftmost pixel in the lowest bit. Pixel (3, 5) is bit 5 * 16 + 3 = 83,
      // that is bit 3 of byte 10.
      const int bit = y * kSide + x;
      mask[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
      const bool edge = x == 0 || x == y || x == 10 || y == kSide - 1;
      if (!edge) shape[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    }
  }
  Display* d = X();
  const Window root = DefaultRootWindow(d);
  Pixmap src = XCreateBitmapFromData(d, root, reinterpret_cast<char*>(shape), kSide, kSide);
  Pixmap msk = XCreateBitmapFromData(d, root, reinterpret_cast<char*>(mask), kSide, kSide);
  XColor white{}, black{};
  white.red = white.green = white.blue = 0xFFFF;
  // Set bits of src take the first colour, clear ones the second, and pixels outside msk stay
  // transparent.
  const Cursor c = XCreatePixmapCursor(d, src, msk, &white, &black, 3, 5);
  XFreePixmap(d, src);
  XFreePixmap(d, msk);
  // Openbox keeps the root's cursor its own, so an invisible window over the
  // pattern's lower right quarter carries ours.
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.cursor = c;
  // An InputOnly window shows a cursor but draws nothing, so the pattern below stays visible to
  // Grab. Its depth and border must be 0.
  cursorWindow_ = XCreateWindow(d, root, kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2, 0, 0, InputOnly,
                                CopyFromParent, CWOverrideRedirect | CWCursor, &attrs);
  XMapRaised(d, cursorWindow_);
  // The server keeps the cursor alive for as long as the window uses it.
  XFreeCursor(d, c);
  XSync(d, False);
}

void Desktop::RequestClose(Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = AtomOf(X(), "WM_PROTOCOLS");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(AtomOf(X(), "WM_DELETE_WINDOW"));
  ev.xclient.data.l[1] = CurrentTime;
  // An empty event mask sends the message to the client that created the window, which may still
  // refuse or ask first.
  XSendEvent(X(), w, False, NoEventMask, &ev);
  XSync(X(), False);
}

// Reads the root together with the windows shown on it, but not the pointer. r has to lie on the
// screen, or the server answers with an error; if no image comes back, the result is an empty
// Image.
Image Desktop::Grab(const Rect& r) {
  Image out;
  XImage* img = XGetImage(X(), DefaultRootWindow(X()), r.x, r.y, static_cast<unsigned>(r.w),
                          static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
  if (!img) return out;
  out.width = r.w;
  out.height = r.h;
  out.pixels.resize(static_cast<size_t>(r.w) * r.h);
  for (int y = 0; y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      out.pixels[static_cast<size_t>(y) * r.w + x] = static_cast<uint32_t>(XGetPixel(img, x, y)) & 0x00FFFFFFu;
    }
  }
  XDestroyImage(img);
  return out;
}

bool Desktop::WritePpm(const std::filesystem::path& path, const Image& image) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (uint32_t p : image.pixels) {
    // The casts keep the low byte of each shift: 0x00112233 is written as 11 22 33.
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    f.write(rgb, 3);
  }
  return static_cast<bool>(f);
}

std::optional<Image> Desktop::ReadPpm(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  if (!(f >> magic >> w >> h >> max) || magic != "P6" || max != 255 || w <= 0 || h <= 0) return std::nullopt;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that happen to equal a space or a line break.
  f.get();
  Image out;
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * h);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    // A file that ends early gives nullopt, not a picture with missing rows.
    if (!f.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()))) return std::nullopt;
    for (int x = 0; x < w; ++x) {
      out.pixels[static_cast<size_t>(y) * w + x] =
          uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
    }
  }
  return out;
}

}  // namespace vizo::e2e
