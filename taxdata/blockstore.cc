#include "taxdata/blockstore.h"

#include <algorithm>
#include <cstring>

#include "host/ascii.h"
#include "host/bytes.h"

namespace taxdata {

namespace {

// Names compare without regard to ASCII letter case, over up to 255
// characters.
bool SameName(std::string_view a, std::string_view b) {
  return host::AsciiEqualNoCase(a.substr(0, 255), b.substr(0, 255));
}

}  // namespace

BlockStore::BlockStore(console::Edition edition, host::Dos& dos, host::Runtime& runtime,
                       TaxConsole& console)
    : edition_(edition), dos_(dos), runtime_(runtime), console_(console), zero_block_(kBlockSize, 0) {}

BlockStore::~BlockStore() {
  // Files the program never closes are only read; release the host handles.
  for (auto& f : files_) {
    if (f.dos_handle >= 0) dos_.Close(f.dos_handle);
    f.dos_handle = -1;
  }
}

bool BlockStore::BS_Init(uint16_t n) {
  if (n < 1 || n > kMaxBuffers) return false;
  std::vector<Slot> slots;
  try {
    slots.resize(n);
    for (int i = 0; i < n; ++i) {
      slots[i].age = static_cast<uint16_t>(i + 1);
      slots[i].data.assign(kBlockSize, 0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (auto& f : files_) {
    if (f.dos_handle >= 0) dos_.Close(f.dos_handle);
    f = File{};
  }
  slots_ = std::move(slots);
  n_ = n;
  return true;
}

int BlockStore::BS_Find(std::string_view name) const {
  for (int h = 0; h < kMaxFiles; ++h) {
    if (InUse(files_[h]) && SameName(files_[h].name, name)) return h;
  }
  return -1;
}

int BlockStore::FreeHandle() const {
  int h = 0;
  while (h < kMaxFiles && InUse(files_[h])) ++h;
  return h == kMaxFiles ? -1 : h;
}

int BlockStore::BS_CreateMemory(std::string_view name) { return BS_OpenMemory(name, {}); }

int BlockStore::BS_OpenMemory(std::string_view name, std::vector<uint8_t> bytes) {
  if (int h = BS_Find(name); h >= 0) return h;
  const int h = FreeHandle();
  if (h < 0) return -1;
  if (bytes.size() > static_cast<size_t>(kFileLimit)) bytes.resize(static_cast<size_t>(kFileLimit));
  files_[h] = File{};
  files_[h].name = std::string(name);
  files_[h].memory = true;
  files_[h].bytes = std::move(bytes);
  files_[h].pos = 0;
  return h;
}

bool BlockStore::BS_TakeMemory(int h, std::vector<uint8_t>* bytes) {
  if (!Valid(h) || !files_[h].memory) return false;
  std::vector<uint8_t> out;
  if (!CloseFile(h, /*write_back=*/true, &out)) return false;
  *bytes = std::move(out);
  return true;
}

int BlockStore::OpenFile(std::string_view name, bool create) {
  if (int h = BS_Find(name); h >= 0) return h;
  const int h = FreeHandle();
  if (h < 0) return -1;
  int dh = -1;
  int rc;
  if (create) {
    rc = dos_.Open(name, host::OpenMode::kCreate, &dh);
  } else {
    rc = dos_.Open(name, host::OpenMode::kReadWrite, &dh);
    // Dictionary files are often read-only; they are only read.
    if (rc == host::dos_error::kAccessDenied || rc == host::dos_error::kWriteProtected) {
      rc = dos_.Open(name, host::OpenMode::kRead, &dh);
    }
  }
  if (rc != 0) {
    console_.ReportIoError(create ? "Rewrite" : "Reset", name, rc);
    return -1;
  }
  files_[h].name = std::string(name);
  files_[h].dos_handle = dh;
  files_[h].pos = 0;
  return h;
}

int BlockStore::BS_Open(std::string_view name) { return OpenFile(name, false); }
int BlockStore::BS_Create(std::string_view name) { return OpenFile(name, true); }

bool BlockStore::IsOpen(int h) const { return Valid(h); }

void BlockStore::BS_Seek(int h, int32_t pos) {
  if (Valid(h)) files_[h].pos = pos;
}

int32_t BlockStore::BS_Pos(int h) const { return Valid(h) ? files_[h].pos : -1; }

bool BlockStore::FileSize(int h, int64_t* size) {
  if (files_[h].memory) {
    *size = static_cast<int64_t>(files_[h].bytes.size());
    return true;
  }
  int rc = dos_.Size(files_[h].dos_handle, size);
  if (rc == 0) return true;
  if (edition_ == console::Edition::kZub) runtime_.RunError(rc, files_[h].name);
  console_.ReportIoError("FileSize", files_[h].name, rc);
  return false;
}

bool BlockStore::SeekForRead(int h, int64_t offset) {
  int rc = dos_.Seek(files_[h].dos_handle, offset);
  if (rc == 0) return true;
  console_.ReportIoError("Seek", files_[h].name, rc);
  return false;
}

bool BlockStore::SeekForWrite(int h, int64_t offset) {
  if (files_[h].memory) return true;  // WriteBlock takes the offset
  int rc = dos_.Seek(files_[h].dos_handle, offset);
  if (rc != 0) runtime_.RunError(rc, files_[h].name);
  return true;
}

// Writes the block that starts at `offset` (the file is positioned there):
// the whole block, or for an exact-size file the part before its end.
bool BlockStore::WriteBlock(int h, const uint8_t* data, int64_t offset) {
  size_t len = kBlockSize;
  if (files_[h].exact) {
    len = static_cast<size_t>(std::clamp<int64_t>(files_[h].end - offset, 0, kBlockSize));
    if (len == 0) return true;
  }
  if (files_[h].memory) {
    std::vector<uint8_t>& bytes = files_[h].bytes;
    const size_t at = static_cast<size_t>(offset);
    if (bytes.size() < at + len) bytes.resize(at + len, 0);
    std::memcpy(bytes.data() + at, data, len);
    return true;
  }
  size_t put = 0;
  int rc = dos_.Write(files_[h].dos_handle, data, len, &put);
  if (rc == 0 && put < len) rc = host::dos_error::kDiskWrite;
  if (rc == 0) return true;
  if (edition_ == console::Edition::kZub) runtime_.RunError(rc, files_[h].name);
  console_.ReportIoError("BlockWrite", files_[h].name, rc);
  return false;
}

// Reads the block that starts at `offset`; the bytes past the end of the
// file read as zeros.
bool BlockStore::ReadAt(int h, uint8_t* data, int64_t offset) {
  size_t got = 0;
  if (files_[h].memory) {
    const std::vector<uint8_t>& bytes = files_[h].bytes;
    const size_t at = static_cast<size_t>(offset);
    got = at < bytes.size() ? std::min<size_t>(kBlockSize, bytes.size() - at) : 0;
    if (got > 0) std::memcpy(data, bytes.data() + at, got);
  } else {
    if (!SeekForRead(h, offset)) return false;
    int rc = dos_.Read(files_[h].dos_handle, data, kBlockSize, &got);
    if (rc != 0) {
      if (edition_ == console::Edition::kZub) runtime_.RunError(rc, files_[h].name);
      console_.ReportIoError("BlockReadSize", files_[h].name, rc);
      return false;
    }
  }
  std::fill(data + got, data + kBlockSize, 0);
  return true;
}

bool BlockStore::Flush(int slot, Dir dir) {
  Slot& s = slots_[slot];
  const int h = s.key / kMaxBlocks;
  const int block = s.key % kMaxBlocks;
  const int64_t offset = int64_t{block} * kBlockSize;
  if (!Valid(h)) return false;
  int64_t size = 0;
  if (!FileSize(h, &size)) return false;

  if (dir == Dir::kRead) {
    if (offset >= size) {
      std::fill(s.data.begin(), s.data.end(), 0);
      return true;
    }
    if (!ReadAt(h, s.data.data(), offset)) return false;
    s.dirty = false;
    return true;
  }

  if (offset <= size) {
    SeekForWrite(h, offset);
    if (!WriteBlock(h, s.data.data(), offset)) return false;
    s.dirty = false;
    return true;
  }

  // The block lies beyond the end of the file: fill the gap with whole
  // blocks, each the pooled copy of that block if there is one. The gap
  // starts at the block holding the end of the file, so that a file whose
  // size is not a multiple of 1024 stays aligned; its partial last block is
  // kept.
  const int first = static_cast<int>(size / kBlockSize);
  SeekForWrite(h, int64_t{first} * kBlockSize);
  std::vector<uint8_t> partial;
  for (int r = first; r <= block; ++r) {
    const uint16_t k = static_cast<uint16_t>(h * kMaxBlocks + r);
    int pooled = -1;
    for (int i = 0; i < n_; ++i) {
      if (slots_[i].key == k) {
        pooled = i;
        break;
      }
    }
    const uint8_t* data = zero_block_.data();
    if (pooled >= 0) {
      data = slots_[pooled].data.data();
    } else if (r == first && size % kBlockSize != 0) {
      partial.assign(kBlockSize, 0);
      if (!ReadAt(h, partial.data(), int64_t{first} * kBlockSize)) return false;
      SeekForWrite(h, int64_t{first} * kBlockSize);
      data = partial.data();
    }
    if (!WriteBlock(h, data, int64_t{r} * kBlockSize)) return false;
    if (pooled >= 0) slots_[pooled].dirty = false;
  }
  s.dirty = false;
  return true;
}

int BlockStore::GetBuffer(uint16_t key) {
  for (int i = 0; i < n_; ++i) {
    if (slots_[i].key == key) {
      const uint16_t a = slots_[i].age;
      for (int j = 0; j < n_; ++j) {
        if (slots_[j].age < a) ++slots_[j].age;
      }
      slots_[i].age = 1;
      return i;
    }
  }
  int victim = -1;
  for (int i = 0; i < n_; ++i) {
    if (slots_[i].age == n_) {
      victim = i;
      break;
    }
  }
  if (victim < 0) return -1;
  Slot& v = slots_[victim];
  if (v.dirty && !Flush(victim, Dir::kWrite)) return -1;
  v.key = key;
  if (!Flush(victim, Dir::kRead)) {
    // The victim was clean: nothing is lost by emptying it, and no later
    // request may take its half-read data for the block.
    v.key = kEmptyKey;
    v.dirty = false;
    return -1;
  }
  return victim;
}

bool BlockStore::Transfer(int h, uint8_t* buf, uint16_t count, bool write) {
  if (!Valid(h) || n_ == 0) return false;
  int64_t pos = files_[h].pos;
  if (pos < 0 || pos >= kFileLimit || pos + count > kFileLimit) return false;
  // An exact-size file reaches past these bytes before the first of them
  // is placed: a block of this write evicted by the next one (both new to
  // the pool, so the same oldest buffer) must be written whole.
  if (write && files_[h].exact) files_[h].end = std::max<int64_t>(files_[h].end, pos + count);
  int remaining = count;
  do {
    const int offset = static_cast<int>(pos % kBlockSize);
    const int chunk = std::min(kBlockSize - offset, remaining);
    const uint16_t key = static_cast<uint16_t>(h * kMaxBlocks + pos / kBlockSize);
    const int slot = GetBuffer(key);
    if (slot < 0) return false;
    if (chunk > 0) {
      if (write) {
        std::memcpy(slots_[slot].data.data() + offset, buf, static_cast<size_t>(chunk));
        slots_[slot].dirty = true;
      } else {
        std::memcpy(buf, slots_[slot].data.data() + offset, static_cast<size_t>(chunk));
      }
    }
    buf += chunk;
    pos += chunk;
    remaining -= chunk;
  } while (remaining > 0);
  files_[h].pos += count;
  return true;
}

void BlockStore::BS_SetExactSize(int h) {
  if (!Valid(h) || files_[h].exact) return;
  int64_t size = 0;
  if (files_[h].memory) {
    size = static_cast<int64_t>(files_[h].bytes.size());
  } else if (dos_.Size(files_[h].dos_handle, &size) != 0) {
    size = 0;
  }
  // Blocks already in the pool may reach further than the file does.
  for (int i = 0; i < n_; ++i) {
    const Slot& s = slots_[i];
    if (s.key != kEmptyKey && s.key / kMaxBlocks == h && s.dirty) {
      size = std::max<int64_t>(size, int64_t{s.key % kMaxBlocks + 1} * kBlockSize);
    }
  }
  files_[h].exact = true;
  files_[h].end = size;
}

bool BlockStore::BS_Read(int h, void* dest, uint16_t count) {
  return Transfer(h, static_cast<uint8_t*>(dest), count, false);
}

bool BlockStore::BS_Write(int h, const void* src, uint16_t count) {
  // Transfer only reads from the buffer when writing.
  return Transfer(h, const_cast<uint8_t*>(static_cast<const uint8_t*>(src)), count, true);
}

bool BlockStore::BS_ReadWord(int h, uint16_t* value) {
  uint8_t b[2];
  if (!BS_Read(h, b, 2)) return false;
  *value = host::DecodeU16(b);
  return true;
}

bool BlockStore::BS_WriteWord(int h, uint16_t value) {
  uint8_t b[2];
  host::EncodeU16(b, value);
  return BS_Write(h, b, 2);
}

bool BlockStore::BS_WriteLong(int h, uint32_t value) {
  uint8_t b[4];
  host::EncodeU32(b, value);
  return BS_Write(h, b, 4);
}

bool BlockStore::BS_Close(int h) { return CloseFile(h, /*write_back=*/true); }

bool BlockStore::BS_Discard(int h) { return CloseFile(h, /*write_back=*/false); }

bool BlockStore::CloseFile(int h, bool write_back, std::vector<uint8_t>* bytes) {
  if (!Valid(h)) return false;
  const int32_t saved_pos = files_[h].pos;
  files_[h].pos = -1;
  for (int i = 0; i < n_; ++i) {
    Slot& s = slots_[i];
    if (s.key == kEmptyKey || s.key / kMaxBlocks != h) continue;
    if (write_back && s.dirty && !Flush(i, Dir::kWrite)) {
      // The file stays open with its unwritten buffers; nothing is lost.
      files_[h].pos = saved_pos;
      return false;
    }
    s.key = kEmptyKey;
    s.dirty = false;
  }
  if (files_[h].memory) {
    if (bytes != nullptr) {
      *bytes = std::move(files_[h].bytes);
      // An exact-size file ends at its last written byte.
      if (files_[h].exact && static_cast<int64_t>(bytes->size()) < files_[h].end)
        bytes->resize(static_cast<size_t>(files_[h].end), 0);
    }
    files_[h] = File{};
    return true;
  }
  int rc = dos_.Close(files_[h].dos_handle);
  const std::string name = files_[h].name;
  files_[h] = File{};
  if (rc != 0) {
    console_.ReportIoError("Close", name, rc);
    return false;
  }
  return true;
}

bool BlockStore::BS_LoadTable(std::string_view name, int32_t pos, void* dest, uint16_t count) {
  const bool was_open = BS_Find(name) >= 0;
  const int h = BS_Open(name);
  if (h < 0) return false;
  BS_Seek(h, pos);
  if (!BS_Read(h, dest, count)) return false;
  if (!was_open && !BS_Close(h)) return false;
  return true;
}

}  // namespace taxdata
