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

std::string ReturnStore::WorkName(std::string_view name) { return ReplaceExtension(name, "WRK"); }
std::string ReturnStore::TempName(std::string_view name) { return ReplaceExtension(name, "TMP"); }

TaxFileMode ReturnStore::ModeOf(int form) const { return dict_.Form_IsSystem(form) ? kSystemFormsMode : kReturnMode; }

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

void ReturnStore::ResetMode(TaxFileMode mode) {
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
  const TaxFileMode mode = ModeOf(form);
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
  if (dict_.Member(form, line)) return true;
  uint8_t buf[256];
  const int width = TD_ReadField(form, copy, line, buf);
  if (width == 0) return true;
  return std::all_of(buf, buf + width, [](uint8_t b) { return b == 0; });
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

int ReturnStore::TD_CreateWork(std::string_view work_name, TaxFileMode mode) {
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

bool ReturnStore::TD_Open(std::string_view name, TaxFileMode mode) { return OpenFrom(name, mode, nullptr); }

bool ReturnStore::TD_OpenCopy(std::string_view name, TaxFileMode mode, const std::vector<uint8_t>& bytes) {
  return OpenFrom(name, mode, &bytes);
}

bool ReturnStore::TD_OpenRead(std::string_view name, TaxFileMode mode, std::vector<uint8_t> bytes,
                              const host::FileIdentity& id) {
  return OpenFrom(name, mode, nullptr, &bytes, &id);
}

bool ReturnStore::OpenFrom(std::string_view name, TaxFileMode mode, const std::vector<uint8_t>* copy,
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
    std::span<const uint8_t> saved;
    bool have = true;
    if (copy != nullptr) {
      // Never read from or compared with the disk: a close saving it finds
      // `name` holding a file and refuses.
      saved = *copy;
    } else if (read != nullptr) {
      read_[mode] = *id;
      read_file_[mode] = true;
      saved = *read;
    } else if (int rc = dos_.ReadWhole(name, static_cast<size_t>(kMaxSavedFileSize), &bytes, &read_[mode]);
               rc != 0) {
      console_.ReportIoError("Reset", name, rc);
      have = false;
    } else {
      read_file_[mode] = true;
      saved = bytes;
    }
    if (!have || !TD_Load(saved, w)) {
      store_.BS_Close(w);
      work_[mode] = -1;
      ResetMode(mode);
      return false;
    }
  } else {
    // A new file starts with the header that the last load read (as
    // checked): the system forms' own when it is the first.
    Header(mode) = last_read_;
  }
  return true;
}

bool ReturnStore::TD_Drop(TaxFileMode mode) {
  if (mode != 0 && mode != 1) return false;
  const int w = work_[mode];
  if (w < 0) return false;
  const bool dropped = store_.BS_Discard(w);
  work_[mode] = -1;
  ResetMode(mode);
  return dropped;
}

bool ReturnStore::TD_Load(std::span<const uint8_t> saved, int w) {
  const int mode = w == work_[0] ? 0 : (w == work_[1] ? 1 : -1);
  // The block store holds no more of a file than it can address.
  if (saved.size() > static_cast<size_t>(kMaxSavedFileSize)) saved = saved.first(static_cast<size_t>(kMaxSavedFileSize));
  DecodeSavedFile(saved, &dict_, mode, PastEnd::kZeros, &decoded_);
  ReturnHeader& header = Header(mode == kSystemFormsMode ? kSystemFormsMode : kReturnMode);
  header = decoded_.header;
  bool current = true;
  bool err = false;
  if (console::IsVep(edition_)) {
    current = Check_Header(header, &err);
  }
  last_read_ = header;
  if (err) return false;
  uint8_t buf[256];
  for (const DecodedCopy& c : decoded_.copies) {
    if (!c.loaded) continue;
    if (!console::IsVep(edition_)) TD_NewCopy(c.form, c.copy, false);
    if (!ValidCopy(c.form, c.copy)) continue;
    for (uint32_t i = c.first_item; i < c.first_item + c.item_count; ++i) {
      const DecodedItem& it = decoded_.items[i];
      if (it.line == 0 || !WrittenByLoad(it.fate)) continue;
      // The value cut or zero-extended to the line's width; bytes past the
      // end of the file read as zeros.
      std::memset(buf, 0, sizeof buf);
      const size_t have = it.value < saved.size() ? std::min<size_t>(it.saved.width, saved.size() - it.value) : 0;
      if (have > 0) std::memcpy(buf, saved.data() + it.value, have);
      if (!TD_WriteField(c.form, c.copy, it.line, buf)) return false;
    }
  }
  if (!decoded_.complete) return false;
  if (!current && w == work_[0]) recalc_.RC_MarkAll();
  return true;
}

bool ReturnStore::TD_Save(int /*w: not used*/, int o, TaxFileMode mode) {
  if (mode != 0 && mode != 1) return false;
  std::vector<SavedForm> forms;
  uint8_t buf[256];
  for (int f = 1; f <= dict_.FormCount(); ++f) {
    if (ModeOf(f) != mode || TD_FormEmpty(f)) continue;
    const FormDesc* d = dict_.Form(f);
    SavedForm& form = forms.emplace_back();
    form.id = d->id;
    for (int c = 1; c <= d->copy_slots; ++c) {
      if (TD_CopyEmpty(f, c)) continue;
      SavedCopy& copy = form.copies.emplace_back();
      copy.copy = static_cast<uint16_t>(c);
      for (size_t l = 0; l < d->items.size(); ++l) {
        const int line = static_cast<int>(l) + 1;
        if (TD_FieldEmpty(f, c, line)) continue;
        const int width = TD_ReadField(f, c, line, buf);
        if (width == 0) return false;
        const ItemDesc& desc = d->items[l];
        copy.items.push_back({desc.line_id, desc.group, desc.flag, std::vector<uint8_t>(buf, buf + width)});
      }
    }
  }
  const std::vector<uint8_t> bytes = EncodeSavedFile(Header(mode), forms);
  store_.BS_Seek(o, 0);
  for (size_t done = 0; done < bytes.size();) {
    const size_t chunk = std::min<size_t>(bytes.size() - done, 32768);
    if (!store_.BS_Write(o, bytes.data() + done, static_cast<uint16_t>(chunk))) return false;
    done += chunk;
  }
  return true;
}

bool ReturnStore::TD_Close(std::string_view name, TaxFileMode mode) {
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
  if (header.OldFormat()) {
    console_.ErrorBox(kMustTransferText);
    *err = true;
    return false;
  }
  if (header.Current()) return true;
  if (header.OfPublisher()) {
    Stamp_Header(header, true);
    return false;
  }
  console_.ErrorBox(kNotCompatibleText);
  *err = true;
  return false;
}

void ReturnStore::Stamp_Header(ReturnHeader& header, bool keep) { header.Stamp(keep); }

}  // namespace taxdata
