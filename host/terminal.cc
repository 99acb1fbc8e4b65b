#include "host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include "host/codepage.h"
#include "host/runtime.h"
#include "host/screen.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace host {

namespace {

// What a signal handler needs to give the terminal back: set while the
// screen is up, read only by async-signal-safe code.
struct EmergencyRestore {
  volatile sig_atomic_t active = 0;
  int fd = -1;
  termios saved{};
  char leave[256] = {};
  size_t leave_len = 0;
};
EmergencyRestore g_restore;
volatile sig_atomic_t g_resized = 0;

std::string Cap(const char* name, const char* fallback, bool have_terminfo) {
  if (have_terminfo) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) return s;
    return "";
  }
  return fallback;
}

// The terminal on standard input, opened by its own name so that it can be
// compared with standard output (/dev/tty is a device of its own); -1 when
// there is none.
int OpenTerminalDevice() {
  int fd = -1;
  if (const char* name = ::ttyname(STDIN_FILENO)) fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return fd;
}

// What the terminal's description lets the program send.
struct TerminalCaps {
  int colours = 8;
  std::string smcup, rmcup, smkx, rmkx, ss;
};

// Reads the capabilities of the terminal TERM names, on fd; "" when the
// screen can be shown on it, otherwise why not.
std::string ReadCaps(int fd, TerminalCaps* caps) {
  const char* term = std::getenv("TERM");
  int err = 0;
  const bool have_terminfo = term != nullptr && term[0] != '\0' && setupterm(nullptr, fd, &err) == OK;
  const bool cursor_addressing = have_terminfo && !Cap("cup", "", true).empty();
  const std::string unfit = Terminal::UnfitReason(term, have_terminfo, cursor_addressing);
  if (!unfit.empty()) {
    if (have_terminfo) del_curterm(cur_term);
    return unfit;
  }
  if (have_terminfo) caps->colours = tigetnum(const_cast<char*>("colors"));
  caps->smcup = Cap("smcup", "\x1b[?1049h", have_terminfo);
  caps->rmcup = Cap("rmcup", "\x1b[?1049l", have_terminfo);
  caps->smkx = Cap("smkx", "\x1b[?1h\x1b=", have_terminfo);
  caps->rmkx = Cap("rmkx", "\x1b[?1l\x1b>", have_terminfo);
  caps->ss = Cap("Ss", "", have_terminfo);
  if (have_terminfo) del_curterm(cur_term);
  return "";
}

// What is sent on entering the screen and on leaving it, for a terminal of
// `rows` rows. Without an alternate screen the program draws over the
// shell's lines: they are scrolled up first (into the terminal's history),
// and the screen is cleared on leaving, so that the lines held for after
// the screen, and those of the phase before, are not drawn over.
void EnterAndLeave(const TerminalCaps& caps, int rows, std::string* enter, std::string* leave) {
  std::string push_up, clear_on_leave;
  if (caps.smcup.empty() || caps.rmcup.empty()) {
    push_up = "\x1b[" + std::to_string(std::max<int>(rows, Screen::kRows)) + ";1H" +
              std::string(std::max<int>(rows, Screen::kRows), '\n');
    clear_on_leave = "\x1b[H\x1b[2J";
  }
  *enter = push_up + caps.smcup + caps.smkx + "\x1b[?7l\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
  *leave = "\x1b[0m\x1b[?7h\x1b[?25h" + std::string(caps.ss.empty() ? "" : "\x1b[0 q") + caps.rmkx + caps.rmcup +
           clear_on_leave;
}

// The modes of the screen: bytes as they come, no echo, no line editing;
// Ctrl+C still ends the program, Ctrl+\ and Ctrl+Z are keys.
termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  return raw;
}

// BIOS colour number -> ANSI colour number: swap the red and blue bits.
int Ansi(int bios) { return (bios & 0x0A) | ((bios & 1) << 2) | ((bios & 4) >> 2); }

void AppendSgr(std::string* out, uint8_t a, bool colour) {
  char buf[32];
  if (colour) {
    int fg = a & 0x0F;
    int bg = (a >> 4) & 0x0F;  // bit 7: bright background (blinking is off)
    int f = (fg & 8 ? 90 : 30) + Ansi(fg & 7);
    int b = (bg & 8 ? 100 : 40) + Ansi(bg & 7);
    std::snprintf(buf, sizeof buf, "\x1b[0;%d;%dm", f, b);
    out->append(buf);
    return;
  }
  // Monochrome: bright = bold, 01h = underline, background without
  // foreground = reverse.
  out->append("\x1b[0");
  if (a & 0x08) out->append(";1");
  if ((a & 0x77) == 0x01) out->append(";4");
  if ((a & 0x70) != 0 && (a & 0x07) == 0) out->append(";7");
  out->append("m");
}

bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  if (!S_ISCHR(sa.st_mode) || !S_ISCHR(sb.st_mode)) return false;
  return sa.st_rdev == sb.st_rdev;
}

}  // namespace

void RestoreTerminalFromSignal() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  ssize_t r = ::write(g_restore.fd, g_restore.leave, g_restore.leave_len);
  (void)r;
  ::tcsetattr(g_restore.fd, TCSAFLUSH, &g_restore.saved);
}

void NoteTerminalResized() { g_resized = 1; }

bool HaveInteractiveTerminal() {
  if (!::isatty(STDIN_FILENO)) return false;
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string Terminal::UnfitReason(const char* term, bool have_terminfo, bool cursor_addressing) {
  static constexpr char kWayOut[] =
      "; use a terminal that can (e.g. TERM=xterm-256color), or run without one, "
      "with the keys on standard input (a pipe or a file).";
  if (term == nullptr || term[0] == '\0')
    return std::string("TERM is not set, so the screen cannot be shown") + kWayOut;
  if (std::strcmp(term, "dumb") == 0 || (have_terminfo && !cursor_addressing))
    return "The terminal (TERM=" + std::string(term) + ") cannot place the cursor, so the screen cannot be shown" +
           kWayOut;
  return "";
}

Terminal::Terminal(Screen& screen, Runtime& runtime, int fd)
    : screen_(screen), runtime_(runtime), fd_(fd) {}

std::unique_ptr<Terminal> Terminal::Open(Screen& screen, Runtime& runtime, std::string* error) {
  const int fd = OpenTerminalDevice();
  if (fd < 0) {
    *error = "No terminal to show the screen on.";
    return nullptr;
  }
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && (ws.ws_col < Screen::kCols || ws.ws_row < Screen::kRows) &&
      ws.ws_col != 0) {
    *error = "The terminal is " + std::to_string(ws.ws_col) + " x " + std::to_string(ws.ws_row) +
             "; this program needs at least " + std::to_string(Screen::kCols) + " x " +
             std::to_string(Screen::kRows) + ".";
    ::close(fd);
    return nullptr;
  }
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    *error = "The terminal cannot be set up: " + std::string(std::strerror(errno)) + ".";
    ::close(fd);
    return nullptr;
  }
  TerminalCaps caps;
  const std::string unfit = ReadCaps(fd, &caps);
  if (!unfit.empty()) {
    *error = unfit;
    ::close(fd);
    return nullptr;
  }
  const char* no_colour = std::getenv("NO_COLOR");
  screen.colour = caps.colours >= 8 && (no_colour == nullptr || no_colour[0] == '\0');

  std::unique_ptr<Terminal> t(new Terminal(screen, runtime, fd));
  t->cursor_shape_cap_ = caps.ss.empty() ? "" : "\x1b[%d q";
  EnterAndLeave(caps, ws.ws_row, &t->enter_, &t->leave_);
  const termios raw = RawModes(saved);

  // Arm the signal path before the modes change.
  g_restore.fd = fd;
  g_restore.saved = saved;
  g_restore.leave_len = std::min(t->leave_.size(), sizeof g_restore.leave);
  std::memcpy(g_restore.leave, t->leave_.data(), g_restore.leave_len);
  g_restore.active = 1;

  if (::tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    g_restore.active = 0;
    *error = "The terminal cannot be set up: " + std::string(std::strerror(errno)) + ".";
    return nullptr;  // the destructor closes fd
  }
  t->saved_ = saved;
  t->stdout_is_tty_ = SameTerminal(STDOUT_FILENO, fd);
  t->stderr_is_tty_ = SameTerminal(STDERR_FILENO, fd);
  t->up_ = true;
  t->WriteAll(t->enter_);
  runtime.SetHoldOutput(t->stdout_is_tty_, t->stderr_is_tty_);
  runtime.SetDisplay(t.get());
  t->last_flush_ = std::chrono::steady_clock::now();
  return t;
}

Terminal::~Terminal() {
  Shutdown();
  if (fd_ >= 0) ::close(fd_);
}

void Terminal::WriteAll(const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::string Terminal::Render(const Screen& screen, std::vector<uint8_t>* sent, bool colour,
                             bool full, int cols, int rows) {
  std::string out;
  if (sent->size() != static_cast<size_t>(2 * Screen::kCells)) {
    sent->assign(2 * Screen::kCells, 0);
    full = true;
  }
  const uint8_t* cells = screen.data();
  int attr = -1;  // SGR state unknown at the start of a flush
  for (int y = 0; y < Screen::kRows; ++y) {
    int next_x = -1;  // where the terminal's cursor stands after the last glyph
    for (int x = 0; x < Screen::kCols; ++x) {
      size_t i = static_cast<size_t>(2 * (y * Screen::kCols + x));
      uint8_t ch = cells[i], a = cells[i + 1];
      if (!full && (*sent)[i] == ch && (*sent)[i + 1] == a) continue;
      if (x >= cols || y >= rows) continue;  // off a shrunken terminal
      (*sent)[i] = ch;
      (*sent)[i + 1] = a;
      if (next_x != x) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", y + 1, x + 1);
        out.append(buf);
      }
      if (attr != a) {
        AppendSgr(&out, a, colour);
        attr = a;
      }
      char32_t u = Cp437ToUnicode(ch);
      if (!colour && (a & 0x77) == 0) u = ' ';  // black on black stays blank
      AppendUtf8(&out, u);
      // Glyphs outside ASCII may be drawn at another width by some fonts:
      // place the next one explicitly.
      next_x = u < 0x80 ? x + 1 : -1;
    }
  }
  if (!out.empty()) out.append("\x1b[0m");
  return out;
}

void Terminal::Flush() {
  if (!up_) return;
  bool full = !sent_valid_;
  std::string out;
  if (g_resized) {
    g_resized = 0;
    winsize ws{};
    if (::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col != 0 && ws.ws_row != 0) {
      cols_ = ws.ws_col;
      rows_ = ws.ws_row;
    }
    full = true;
    out.append("\x1b[0m\x1b[H\x1b[2J");
  }
  out.append(Render(screen_, &sent_, screen_.colour, full, cols_, rows_));
  sent_valid_ = true;
  bool moved = !out.empty() || screen_.cursor_x != sent_cursor_x_ || screen_.cursor_y != sent_cursor_y_ ||
               screen_.cursor_shape != sent_cursor_shape_;
  if (moved) {
    bool hidden = (screen_.cursor_shape >> 8) & 0x20;
    if (hidden || !Screen::Inside(screen_.cursor_x, screen_.cursor_y) ||
        screen_.cursor_x >= cols_ || screen_.cursor_y >= rows_) {
      out.append("\x1b[?25l");
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", screen_.cursor_y + 1, screen_.cursor_x + 1);
      out.append(buf);
      if (!cursor_shape_cap_.empty() && screen_.cursor_shape != sent_cursor_shape_) {
        int start = (screen_.cursor_shape >> 8) & 0x1F;
        int end = screen_.cursor_shape & 0x1F;
        // Block when the shape covers most of the cell, else underline.
        std::snprintf(buf, sizeof buf, cursor_shape_cap_.c_str(), end - start >= 2 ? 2 : 4);
        out.append(buf);
      }
      out.append("\x1b[?25h");
    }
    sent_cursor_x_ = screen_.cursor_x;
    sent_cursor_y_ = screen_.cursor_y;
    sent_cursor_shape_ = screen_.cursor_shape;
  }
  if (!out.empty()) WriteAll(out);
  last_flush_ = std::chrono::steady_clock::now();
}

void Terminal::MaybeFlush() {
  if (!up_) return;
  if (std::chrono::steady_clock::now() - last_flush_ >= std::chrono::milliseconds(50)) Flush();
}

void Terminal::Shutdown() {
  if (!up_) return;
  up_ = false;
  g_restore.active = 0;
  ::tcflush(fd_, TCIFLUSH);  // typed-ahead keys must not reach the shell
  WriteAll(leave_);
  ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  runtime_.SetDisplay(nullptr);
  runtime_.SetHoldOutput(false);
  runtime_.FlushHeldLines();
}

}  // namespace host
