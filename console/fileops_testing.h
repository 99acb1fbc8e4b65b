// Test helpers for the file units: a temporary working directory, a key
// source that answers every box and keeps what the screen showed, the
// console units a box needs, and a Dos that fails chosen operations.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/attributes.h"
#include "console/keyboard.h"
#include "console/msgbox.h"
#include "console/video.h"
#include "host/dos.h"
#include "host/keys.h"
#include "host/runtime.h"
#include "host/screen.h"
#include "testsupport/tempdir.h"

namespace console::testing {

namespace fs = std::filesystem;

// A fresh temporary directory that is the working directory while it lives.
class TempCwd : public testsupport::TempDir {
 public:
  TempCwd() : TempDir("zv_files", Cwd::kEnter), dir_(TempDir::path()) {
    if (!ok()) ADD_FAILURE() << "mkdtemp";
  }
  const fs::path& path() const { return dir_; }

  static void Write(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteScript(const fs::path& p, const std::string& body) {
    Write(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all);
  }

 private:
  fs::path dir_;
};

// Answers every wait with Enter and keeps the screen rows (trimmed of
// blanks and frame characters) as they stood at each wait: one entry per
// box shown.
class BoxKeys : public host::KeySource {
 public:
  explicit BoxKeys(const host::Screen& screen) : screen_(screen) {}
  bool KeyPressed() override { return true; }
  host::Key ReadKey() override {
    std::vector<std::string> rows;
    for (int y = 0; y < host::Screen::kRows; ++y) rows.push_back(Trim(screen_.RowText(y)));
    shown_.push_back(std::move(rows));
    return {0x1C0D, 0};
  }
  host::Key PeekKey() override { return {0x1C0D, 0}; }
  void DiscardPending() override {}

  const std::vector<std::vector<std::string>>& shown() const { return shown_; }
  // The non-empty rows of box i, top to bottom.
  std::vector<std::string> BoxLines(size_t i) const {
    std::vector<std::string> out;
    for (const std::string& r : shown_.at(i))
      if (!r.empty()) out.push_back(r);
    return out;
  }

 private:
  static std::string Trim(std::string s) {
    auto frame = [](char c) {
      unsigned char u = static_cast<unsigned char>(c);
      return u == ' ' || u == 0 || u == 0xB3 || u == 0xCD || u == 0xD5 || u == 0xB8 ||
             u == 0xD4 || u == 0xBE;
    };
    size_t a = 0, b = s.size();
    while (a < b && frame(s[a])) ++a;
    while (b > a && frame(s[b - 1])) --b;
    return s.substr(a, b - a);
  }
  const host::Screen& screen_;
  std::vector<std::vector<std::string>> shown_;
};

// The console units an I/O error box needs, over an in-memory screen.
struct BoxRig {
  explicit BoxRig(Edition edition = Edition::kZub)
      : keys(screen),
        video(screen, runtime),
        keyboard(keys),
        attributes(edition, true),
        boxes(video, keyboard, attributes, edition) {
    runtime.CaptureOutput(true);
  }
  host::Screen screen;
  BoxKeys keys;
  host::Runtime runtime;
  Video video;
  Keyboard keyboard;
  Attributes attributes;
  MessageBoxes boxes;
};

// A Dos that fails chosen operations with a chosen code and counts calls.
class FaultDos : public host::Dos {
 public:
  // Open of this exact DOS name in any mode (or only the given mode).
  void FailOpen(std::string name, int code) { open_faults_[std::move(name)] = code; }
  void FailCreate(std::string name, int code) { create_faults_[std::move(name)] = code; }
  void SetOwnProgramPath(std::string p) { own_ = std::move(p); }
  void SetEnv(std::string name, std::string value) { env_[std::move(name)] = std::move(value); }

  int Open(std::string_view path, host::OpenMode mode, int* handle) override {
    std::string p(path);
    const bool creates = mode == host::OpenMode::kCreate || mode == host::OpenMode::kReplace;
    if (creates && create_faults_.count(p)) {
      *handle = -1;
      return create_faults_[p];
    }
    if (!creates && open_faults_.count(p)) {
      *handle = -1;
      return open_faults_[p];
    }
    return Dos::Open(path, mode, handle);
  }
  int GetAttr(std::string_view path, uint8_t* attr) override {
    ++getattr_calls;
    return Dos::GetAttr(path, attr);
  }
  bool IsExecutable(std::string_view path) override {
    probed.emplace_back(path);
    return Dos::IsExecutable(path);
  }
  std::string GetEnv(std::string_view name) override {
    ++env_calls;
    auto it = env_.find(std::string(name));
    return it == env_.end() ? Dos::GetEnv(name) : it->second;
  }
  std::string OwnProgramPath() override {
    ++own_calls;
    return own_.empty() ? Dos::OwnProgramPath() : own_;
  }

  int getattr_calls = 0;
  int env_calls = 0;
  int own_calls = 0;
  std::vector<std::string> probed;

 private:
  std::map<std::string, int> open_faults_, create_faults_;
  std::map<std::string, std::string> env_;
  std::string own_;
};

}  // namespace console::testing
