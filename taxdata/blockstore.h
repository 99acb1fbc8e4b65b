// The paged block store: up to 15 open files addressed by small handles,
// cached in a pool of 1024-byte buffers with an age rule, written back
// lazily (when a buffer is chosen as victim or its file is closed). Every
// dictionary table, tax data file and recalculation list goes through it.
// Owns the file table, the buffer pool and the zero block. All file access
// goes through host::Dos; failures show the I/O error box of the checked
// file operations (TaxConsole) or, where the ZUB edition uses plain file
// operations, end the program with a run-time error (host::Runtime).
//
// A work file can live in memory instead (BS_CreateMemory, BS_OpenMemory):
// the same blocks and rules, no host file and no system calls; its bytes
// are handed out when it is closed with BS_TakeMemory.
//
// Keys are handle * 4096 + block number, so one file holds at most 4096
// blocks (4 MiB); reads and writes beyond that, or at a negative position,
// fail instead of reaching another file's blocks.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/edition.h"
#include "host/dos.h"
#include "host/runtime.h"
#include "taxdata/taxconsole.h"

namespace taxdata {

class BlockStore {
 public:
  static constexpr int kMaxFiles = 15;
  static constexpr int kBlockSize = 1024;
  static constexpr int kMaxBuffers = 399;
  static constexpr int kMaxBlocks = 4096;
  // The most one file can hold (4 MiB): reads and writes stop there.
  static constexpr int64_t kFileLimit = int64_t{kMaxBlocks} * kBlockSize;
  static constexpr uint16_t kEmptyKey = 65535;
  // The buffers every program sets up (BS_Init).
  static constexpr uint16_t kBlockBuffers = 20;

  BlockStore(console::Edition edition, host::Dos& dos, host::Runtime& runtime, TaxConsole& console);
  ~BlockStore();
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;

  // Sets up n buffers (1..399); false (nothing changed) otherwise.
  bool BS_Init(uint16_t n);
  // Handle of the file (the open one of that name in any letter case, else
  // the lowest free handle), or -1.
  int BS_Open(std::string_view name);
  int BS_Create(std::string_view name);
  // A file in memory only, known by `name`: empty, or holding `bytes` (at
  // most the 4 MiB a file can have). The open file of that name, if any,
  // is answered instead, as by BS_Open.
  int BS_CreateMemory(std::string_view name);
  int BS_OpenMemory(std::string_view name, std::vector<uint8_t> bytes);
  // Closes a memory file and hands out its bytes (its dirty buffers
  // included); false for a free handle or a host file.
  bool BS_TakeMemory(int h, std::vector<uint8_t>* bytes);
  // Writes the file's dirty buffers and closes it. A buffer that cannot be
  // written makes it return false and keeps the file open.
  bool BS_Close(int h);
  // Closes the file without writing its dirty buffers: for a work file
  // whose content has just been saved elsewhere and that is erased next,
  // so its blocks are not written only to be thrown away.
  bool BS_Discard(int h);
  int BS_Find(std::string_view name) const;
  void BS_Seek(int h, int32_t pos);
  int32_t BS_Pos(int h) const;  // -1 for a free handle
  bool BS_Read(int h, void* dest, uint16_t count);
  bool BS_Write(int h, const void* src, uint16_t count);
  bool BS_ReadWord(int h, uint16_t* value);
  bool BS_WriteWord(int h, uint16_t value);
  bool BS_WriteLong(int h, uint32_t value);
  bool BS_LoadTable(std::string_view name, int32_t pos, void* dest, uint16_t count);
  // From now on the file ends at its last written byte (or its present
  // size, if larger) instead of at the end of its last block. Saved tax
  // data files are written this way, so they hold exactly their content.
  void BS_SetExactSize(int h);

  // Inspection (tests, tools).
  bool IsOpen(int h) const;
  int BufferCount() const { return n_; }
  uint16_t SlotKey(int slot) const { return slots_[slot].key; }
  uint16_t SlotAge(int slot) const { return slots_[slot].age; }
  bool SlotDirty(int slot) const { return slots_[slot].dirty; }
  const std::string& FileName(int h) const { return files_[h].name; }
  console::Edition edition() const { return edition_; }

 private:
  struct File {
    std::string name;
    int dos_handle = -1;  // -1 = free or in memory
    bool memory = false;  // in memory: the bytes below are the file
    std::vector<uint8_t> bytes;
    int32_t pos = -1;
    bool exact = false;  // see BS_SetExactSize
    int64_t end = 0;     // exact files: size the file gets
  };
  struct Slot {
    uint16_t key = kEmptyKey;
    uint16_t age = 0;
    bool dirty = false;
    std::vector<uint8_t> data;
  };
  enum class Dir { kRead, kWrite };

  int OpenFile(std::string_view name, bool create);
  int FreeHandle() const;
  bool ReadAt(int h, uint8_t* data, int64_t offset);
  bool CloseFile(int h, bool write_back, std::vector<uint8_t>* bytes = nullptr);
  int GetBuffer(uint16_t key);
  bool Flush(int slot, Dir dir);
  bool FileSize(int h, int64_t* size);
  bool SeekForRead(int h, int64_t offset);
  bool SeekForWrite(int h, int64_t offset);
  bool WriteBlock(int h, const uint8_t* data, int64_t offset);
  bool Transfer(int h, uint8_t* buf, uint16_t count, bool write);
  static bool InUse(const File& f) { return f.dos_handle >= 0 || f.memory; }
  bool Valid(int h) const { return h >= 0 && h < kMaxFiles && InUse(files_[h]); }

  console::Edition edition_;
  host::Dos& dos_;
  host::Runtime& runtime_;
  TaxConsole& console_;
  int n_ = 0;
  std::array<File, kMaxFiles> files_;
  std::vector<Slot> slots_;
  std::vector<uint8_t> zero_block_;
};

}  // namespace taxdata
