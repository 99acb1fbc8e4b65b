#include "taxdata/returnstore.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/fileops.h"
#include "host/ascii.h"
#include "host/bytes.h"

namespace taxdata {

namespace {

// name with its extension (the part after the last "." of the last path
// component) replaced, or "." + extension appended.
std::string ReplaceExtension(std::string_view name, std::string_view ext) {
  const size_t sep = name.find_last_of("\\/:");
  const size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  const size_t dot = name.find_last_of('.');
  std::string out(name);
  if (dot != std::string_view::npos && dot >= start) out.resize(dot);
  out += '.';
  out += ext;
  return out;
}

}  // namespace

ReturnStore::ReturnStore(console::Edition edition, BlockStore& store, Dictionary& dictionary,
                         Recalc& recalc, host::Dos& dos, host::Runtime& runtime,
                         TaxConsole& console)
    : edition_(edition),
      store_(store),
      dict_(dictionary),
      recalc_(recalc),
      dos_(dos),
      runtime_(runtime),
      console_(console) {}

bool ReturnStore::HasInfoSwitch(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return host::AsciiEqualNoCase(a, "/INFO"); });
}

std::string ReturnStore::WorkName(std::string_view name) { return ReplaceExtension(name, "WRK"); }
std::string ReturnStore::TempName(std::string_view name) { return ReplaceExtension(name, "TMP"); }

int ReturnStore::ModeOf(int form) const { return dict_.Form_IsSystem(form) ? kSystemFormsMode : kReturnMode; }

bool ReturnStore::ValidCopy(int form, int copy) const {
  const FormDesc* d = dict_.Form(form);
  return d != nullptr && copy >= 1 && copy <= d->copy_slots;
}

int32_t ReturnStore::CopyPosition(int form, int copy) const {
  if (!ValidCopy(form, copy)) return -1;
  const auto& t = copy_pos_;
  if (form > static_cast<int>(t.size()) || copy > static_cast<int>(t[form - 1].size())) return -1;
  return t[form - 1][copy - 1];
}

bool ReturnStore::TD_CopyExists(int form, int copy) const { return CopyPosition(form, copy) != -1; }

void ReturnStore::ResetMode(int mode) {
  copy_pos_.resize(static_cast<size_t>(dict_.FormCount()));
  for (int f = 1; f <= dict_.FormCount(); ++f) {
    const FormDesc* d = dict_.Form(f);
    if (ModeOf(f) == mode) copy_pos_[f - 1].assign(d->copy_slots, -1);
  }
  next_free_[mode] = kFirstRecord;
}

bool ReturnStore::FileExists(std::string_view name) {
  uint8_t attr = 0;
  return dos_.GetAttr(name, &attr) == 0 && (attr & host::dos_attr::kDirectory) == 0;
}

int ReturnStore::TD_ReadField(int form, int copy, int line, uint8_t* dest) {
  const ItemDesc* it = dict_.Item(form, line);
  if (it == nullptr) return 0;
  const int width = it->width;
  const int32_t rec = CopyPosition(form, copy);
  if (rec == -1) {
    std::memset(dest, 0, static_cast<size_t>(width));
    return width;
  }
  const int w = work_[ModeOf(form)];
  store_.BS_Seek(w, rec + (line - 1) * 4);
  if (!store_.BS_Read(w, dest, 4)) return 0;
  if (width > 4) {
    store_.BS_Seek(w, rec + static_cast<int32_t>(host::DecodeU32(dest)));
    if (!store_.BS_Read(w, dest, static_cast<uint16_t>(width))) return 0;
  }
  return width;
}

bool ReturnStore::TD_WriteField(int form, int copy, int line, const uint8_t* src) {
  if (!ValidCopy(form, copy)) return false;
  const ItemDesc* it = dict_.Item(form, line);
  if (it == nullptr) return false;
  if (!TD_CopyExists(form, copy) && !TD_NewCopy(form, copy, true)) return false;
  if (!TD_CopyExists(form, copy)) return false;
  const int32_t rec = CopyPosition(form, copy);
  const int w = work_[ModeOf(form)];
  store_.BS_Seek(w, rec + (line - 1) * 4);
  if (it->width > 4) {
    uint8_t slot[4];
    if (!store_.BS_Read(w, slot, 4)) return false;
    store_.BS_Seek(w, rec + static_cast<int32_t>(host::DecodeU32(slot)));
  }
  return store_.BS_Write(w, src, it->width);
}

bool ReturnStore::TD_NewCopy(int form, int copy, bool for_write) {
  if (!ValidCopy(form, copy)) return false;
  const bool zub = !console::IsVep(edition_);
  if (TD_CopyExists(form, copy)) return zub;
  if (zub && info_switch_) {
    console_.Pause("About to create " + std::string(Dictionary::FormName(form)) + " page " +
                   std::to_string(copy));
  }
  const int mode = ModeOf(form);
  const int w = work_[mode];
  if (w < 0) return false;  // no file of this mode is open
  const FormDesc* d = dict_.Form(form);
  if (copy_pos_.size() < static_cast<size_t>(form) ||
      copy_pos_[form - 1].size() < static_cast<size_t>(copy))
    return false;
  const int32_t rec = next_free_[mode];
  copy_pos_[form - 1][copy - 1] = rec;
  next_free_[mode] += static_cast<int32_t>(dict_.RecordSize(form));

  // One slot per line: 0 for inline values, else the running offset of the
  // value in the value area behind the slot table.
  const size_t lines = d->items.size();
  std::vector<uint8_t> slots(lines * 4, 0);
  uint32_t offset = static_cast<uint32_t>(lines * 4);
  for (size_t l = 0; l < lines; ++l) {
    if (d->items[l].width > 4) {
      host::EncodeU32(&slots[l * 4], offset);
      offset += d->items[l].width;
    }
  }
  bool ok = true;
  store_.BS_Seek(w, rec);
  for (size_t done = 0; done < slots.size() && ok;) {
    const size_t chunk = std::min<size_t>(slots.size() - done, 32768);
    ok = store_.BS_Write(w, slots.data() + done, static_cast<uint16_t>(chunk));
    done += chunk;
  }
  if (zub && for_write) {
    if (dict_.Form_RecalcWhole(form)) {
      recalc_.RC_MarkForm(form);
    } else {
      for (size_t l = 0; l < lines; ++l) {
        if (d->items[l].flag != 0) recalc_.RC_MarkField(form, static_cast<int>(l) + 1);
      }
    }
  }
  return ok;
}

bool ReturnStore::TD_FieldEmpty(int form, int copy, int line) {
  const ItemDesc* it = dict_.Item(form, line);
  if (it == nullptr) return true;
  // A member's value lives in its base field. A member whose group has no
  // base field is read and written as an ordinary field (after the pause
  // line), so its value is in its own slot and is saved like any other.
  if (it->group >= 1 && it->group <= 32767 && HasBaseField(it->group)) return true;
  uint8_t buf[256];
  const int width = TD_ReadField(form, copy, line, buf);
  if (width == 0) return true;
  return std::all_of(buf, buf + width, [](uint8_t b) { return b == 0; });
}

bool ReturnStore::HasBaseField(uint16_t group) const {
  const std::vector<uint16_t>& numbers = dict_.GroupNumbers();
  return std::find(numbers.begin(), numbers.end(), static_cast<uint16_t>(group | 0x8000)) !=
         numbers.end();
}

bool ReturnStore::TD_CopyEmpty(int form, int copy) {
  if (!TD_CopyExists(form, copy)) return true;
  const FormDesc* d = dict_.Form(form);
  for (size_t l = 0; l < d->items.size(); ++l) {
    // ZUB: calculated items do not count as content.
    if (!console::IsVep(edition_) && d->items[l].flag != 0) continue;
    if (!TD_FieldEmpty(form, copy, static_cast<int>(l) + 1)) return false;
  }
  return true;
}

bool ReturnStore::TD_FormEmpty(int form) {
  const FormDesc* d = dict_.Form(form);
  if (d == nullptr) return true;
  for (int c = 1; c <= d->copy_slots; ++c) {
    if (!TD_CopyEmpty(form, c)) return false;
  }
  return true;
}

int ReturnStore::TD_CreateWork(std::string_view work_name, int mode) {
  if (mode != 0 && mode != 1) return -1;
  if (const int open = store_.BS_Find(work_name); open >= 0) {
    // Never share the work file of the other mode; a stale one of this
    // mode is closed so that the new work file starts empty.
    if (open == work_[1 - mode]) return -1;
    if (!store_.BS_Close(open)) return -1;
  }
  const int h = store_.BS_CreateMemory(work_name);
  if (h < 0) return -1;
  ResetMode(mode);
  return h;
}

bool ReturnStore::TD_Open(std::string_view name, int mode) { return OpenFrom(name, mode, nullptr); }

bool ReturnStore::TD_OpenCopy(std::string_view name, int mode, const std::vector<uint8_t>& bytes) {
  return OpenFrom(name, mode, &bytes);
}

bool ReturnStore::TD_OpenRead(std::string_view name, int mode, std::vector<uint8_t> bytes,
                              const host::FileIdentity& id) {
  return OpenFrom(name, mode, nullptr, &bytes, &id);
}

bool ReturnStore::OpenFrom(std::string_view name, int mode, const std::vector<uint8_t>* copy,
                           std::vector<uint8_t>* read, const host::FileIdentity* id) {
  if (mode != 0 && mode != 1) return false;
  const std::string work = WorkName(name);
  // A file that is itself named like its work file would be truncated.
  if (host::AsciiEqualNoCase(work, name)) return false;
  const int w = TD_CreateWork(work, mode);
  if (w < 0) return false;
  work_[mode] = w;
  opened_[mode] = std::string(name);
  read_file_[mode] = false;
  if (copy != nullptr || read != nullptr || FileExists(name)) {
    std::vector<uint8_t> bytes;
    int h = -1;
    if (copy != nullptr) {
      // Never read from or compared with the disk: a close saving it finds
      // `name` holding a file and refuses.
      h = store_.BS_OpenMemory(name, *copy);
    } else if (read != nullptr) {
      read_[mode] = *id;
      read_file_[mode] = true;
      h = store_.BS_OpenMemory(name, std::move(*read));
    } else if (int rc = dos_.ReadWhole(name, BlockStore::kMaxBlocks * size_t{BlockStore::kBlockSize},
                                       &bytes, &read_[mode]);
               rc != 0) {
      console_.ReportIoError("Reset", name, rc);
    } else {
      read_file_[mode] = true;
      h = store_.BS_OpenMemory(name, std::move(bytes));
    }
    const bool ok = h >= 0 && TD_Load(h, w);
    // The saved file is only read; it is closed also after a failed load,
    // so that skipped returns do not use up the block store's handles.
    if (h >= 0) store_.BS_Close(h);
    if (!ok) {
      store_.BS_Close(w);
      work_[mode] = -1;
      ResetMode(mode);
      return false;
    }
  }
  return true;
}

bool ReturnStore::TD_Drop(int mode) {
  if (mode != 0 && mode != 1) return false;
  const int w = work_[mode];
  if (w < 0) return false;
  const bool dropped = store_.BS_Discard(w);
  work_[mode] = -1;
  ResetMode(mode);
  return dropped;
}

bool ReturnStore::LoadCopyBlocks(int h, int form, int copies) {
  const FormDesc* d = dict_.Form(form);
  uint8_t buf[256];
  uint8_t desc[6];
  for (int i = 0; i < copies; ++i) {
    uint16_t copy = 0, items = 0;
    if (!store_.BS_ReadWord(h, &copy) || !store_.BS_ReadWord(h, &items)) return false;
    if (!console::IsVep(edition_)) TD_NewCopy(form, copy, false);
    // A copy number outside the form's slots: its items are read and skipped.
    const bool valid = ValidCopy(form, copy);
    for (int k = 0; k < items; ++k) {
      std::memset(buf, 0, sizeof buf);
      if (!store_.BS_Read(h, desc, 6)) return false;
      const ItemDesc saved = ItemDesc::Decode(desc);
      int line = 0;
      for (size_t l = 0; l < d->items.size(); ++l) {
        if (d->items[l].line_id == saved.line_id) {
          line = static_cast<int>(l) + 1;
          break;
        }
      }
      if (!store_.BS_Read(h, buf, saved.width)) return false;
      if (valid && line != 0 && !TD_WriteField(form, copy, line, buf)) return false;
    }
  }
  return true;
}

bool ReturnStore::TD_Load(int h, int w) {
  if (h == -1) return true;
  const int mode = w == work_[0] ? 0 : (w == work_[1] ? 1 : -1);
  store_.BS_Seek(h, 0);
  if (!store_.BS_Read(h, header_.data(), kHeaderSize)) return false;
  bool current = true;
  if (console::IsVep(edition_)) {
    bool err = false;
    current = Check_Header(header_, &err);
    if (err) return false;
  }
  uint16_t n = 0;
  if (!store_.BS_ReadWord(h, &n)) return false;
  for (int i = 0; i < n; ++i) {
    const int32_t block_pos = store_.BS_Pos(h);
    uint8_t hdr[8];
    if (!store_.BS_Read(h, hdr, 8)) return false;
    const uint16_t id = host::DecodeU16(hdr);
    const uint16_t copies = host::DecodeU16(hdr + 2);
    const int32_t next = host::DecodeI32(hdr + 4);
    // Only forms of the file's own kind are taken from it.
    int form = 0;
    for (int f = 1; f <= dict_.FormCount(); ++f) {
      if (dict_.Form(f)->id == id && (mode < 0 || ModeOf(f) == mode)) {
        form = f;
        break;
      }
    }
    // Blocks are only followed forwards, so a damaged chain cannot loop.
    const bool can_follow = next > block_pos;
    if (form == 0) {
      if (!can_follow) break;
      store_.BS_Seek(h, next);
      continue;
    }
    const int slots = dict_.Form(form)->copy_slots;
    if (!LoadCopyBlocks(h, form, std::min<int>(copies, slots))) return false;
    if (copies > slots) {
      // The copy blocks beyond the form's slots are skipped as a whole.
      if (!can_follow) break;
      store_.BS_Seek(h, next);
    }
  }
  if (!current && w == work_[0]) recalc_.RC_MarkAll();
  return true;
}

bool ReturnStore::TD_Save(int /*w: not used*/, int o, int mode) {
  if (mode != 0 && mode != 1) return false;
  store_.BS_Seek(o, 0);
  if (!store_.BS_Write(o, header_.data(), kHeaderSize) || !store_.BS_WriteWord(o, 0)) return false;
  int32_t end = kHeaderSize + 2;
  uint16_t forms = 0;
  int32_t last_block = -1;
  uint16_t last_id = 0, last_copies = 0;
  uint8_t buf[256];
  uint8_t desc[6];
  for (int f = 1; f <= dict_.FormCount(); ++f) {
    if (ModeOf(f) != mode || TD_FormEmpty(f)) continue;
    const FormDesc* d = dict_.Form(f);
    ++forms;
    const int32_t block = end;
    store_.BS_Seek(o, block);
    if (!store_.BS_WriteWord(o, d->id) || !store_.BS_WriteWord(o, 0) || !store_.BS_WriteLong(o, 0))
      return false;
    end += 8;
    uint16_t copies = 0;
    for (int c = 1; c <= d->copy_slots; ++c) {
      if (TD_CopyEmpty(f, c)) continue;
      ++copies;
      const int32_t q = end;
      if (!store_.BS_WriteWord(o, static_cast<uint16_t>(c)) || !store_.BS_WriteWord(o, 0)) return false;
      end += 4;
      uint16_t items = 0;
      for (size_t l = 0; l < d->items.size(); ++l) {
        const int line = static_cast<int>(l) + 1;
        if (TD_FieldEmpty(f, c, line)) continue;
        ++items;
        const int width = TD_ReadField(f, c, line, buf);
        if (width == 0) return false;
        d->items[l].Encode(desc);
        store_.BS_Seek(o, end);
        if (!store_.BS_Write(o, desc, 6) || !store_.BS_Write(o, buf, static_cast<uint16_t>(width)))
          return false;
        end += 6 + width;
      }
      store_.BS_Seek(o, q);
      if (!store_.BS_WriteWord(o, static_cast<uint16_t>(c)) || !store_.BS_WriteWord(o, items))
        return false;
      store_.BS_Seek(o, end);
    }
    store_.BS_Seek(o, block);
    if (!store_.BS_WriteWord(o, d->id) || !store_.BS_WriteWord(o, copies) ||
        !store_.BS_WriteLong(o, static_cast<uint32_t>(end)))
      return false;
    store_.BS_Seek(o, end);
    last_block = block;
    last_id = d->id;
    last_copies = copies;
  }
  if (last_block >= 0) {
    store_.BS_Seek(o, last_block);
    if (!store_.BS_WriteWord(o, last_id) || !store_.BS_WriteWord(o, last_copies) ||
        !store_.BS_WriteLong(o, 0))
      return false;
  }
  store_.BS_Seek(o, kHeaderSize);
  return store_.BS_WriteWord(o, forms);
}

bool ReturnStore::TD_Close(std::string_view name, int mode) {
  close_error_ = host::dos_error::kBadHandle;
  if (mode != 0 && mode != 1) return false;
  const int w = work_[mode];
  // Without an open file of this mode there is nothing to save; writing an
  // empty file over `name` would lose it.
  if (w < 0) return false;
  const int t = store_.BS_CreateMemory(TempName(name));
  if (t < 0) return false;
  store_.BS_SetExactSize(t);
  const bool saved = TD_Save(w, t, mode);
  // Once saved, the work file is only dropped: its unwritten blocks are
  // not written. After a failed save it is written out.
  const bool work_closed = saved ? store_.BS_Discard(w) : store_.BS_Close(w);
  std::vector<uint8_t> bytes;
  const bool temp_closed = store_.BS_TakeMemory(t, &bytes);
  if (work_closed) {
    work_[mode] = -1;
    ResetMode(mode);
  }
  if (!work_closed || !temp_closed || !saved) return false;
  // One atomic step: a crash leaves the old or the new file, never neither;
  // and only over the file that was read.
  int h = -1;
  int rc = 0;
  if (before_replace_ && read_file_[mode] && host::AsciiEqualNoCase(opened_[mode], name))
    rc = before_replace_(name, bytes);
  if (rc == 0) rc = dos_.Open(name, host::OpenMode::kReplace, &h);
  if (rc == 0) {
    if (host::AsciiEqualNoCase(opened_[mode], name)) dos_.Expect(h, read_file_[mode] ? &read_[mode] : nullptr);
    size_t put = 0;
    rc = dos_.Write(h, bytes.data(), bytes.size(), &put);
    rc = rc == 0 ? dos_.Close(h) : (dos_.Discard(h), rc);
  }
  close_error_ = rc;
  if (rc == 0) {
    last_saved_ = std::move(bytes);
    return true;
  }
  // The VEP edition shows what went wrong, as its file operations do; a
  // changed file is no I/O error, and the ZUB edition's caller reports it.
  if (console::IsVep(edition_) && rc != host::dos_error::kFileChanged) console_.ReportIoError("Close", name, rc);
  return false;
}

std::string ReturnStore::CloseErrorReason(int code) {
  if (code == host::dos_error::kFileChanged) return std::string(kChangedReason);
  return "I/O Error #" + std::to_string(code) + " " + std::string(console::FileOps::IoErrorText(code));
}

bool ReturnStore::Check_Header(ReturnHeader& header, bool* err) {
  *err = false;
  const std::string_view text(reinterpret_cast<const char*>(header.data()), 26);
  if (text.find("90") == 22 && text.substr(0, kPublisher.size()) == kPublisher) {
    console_.ErrorBox(kMustTransferText);
    *err = true;
    return false;
  }
  if (host::DecodeU16(&header[128]) == 3 && host::DecodeU16(&header[130]) == 90 &&
      host::DecodeU16(&header[132]) == 1 && header[135] == 0) {
    return true;
  }
  if (header[0] == kPublisher.size() &&
      std::string_view(reinterpret_cast<const char*>(header.data()) + 1, kPublisher.size()) ==
          kPublisher) {
    Stamp_Header(header, true);
    return false;
  }
  console_.ErrorBox(kNotCompatibleText);
  *err = true;
  return false;
}

void ReturnStore::Stamp_Header(ReturnHeader& header, bool keep) {
  if (!keep) header.fill(0);
  header[0] = static_cast<uint8_t>(kPublisher.size());
  std::memcpy(&header[1], kPublisher.data(), kPublisher.size());
  host::EncodeU16(&header[128], 3);
  host::EncodeU16(&header[130], 90);
  host::EncodeU16(&header[132], 1);
  header[220] = 0;
  header[221] = 0;
}

}  // namespace taxdata
