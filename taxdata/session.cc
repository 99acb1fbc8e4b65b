/*
 * Builds the tax data units of one edition and opens them step by step, so that a converter learns
 * which step failed first. The constructor turns the edition, a directory and a length limit into
 * the file names and hands each unit the ones it depends on. Open then runs a range of start-up
 * steps, and StartupFailureOf turns a failed step into a message line and an exit code.
 */
#include "taxdata/session.h"

#include "host/pstring.h"

namespace taxdata {
namespace {

// Both tables are indexed by the DictionaryFile value, so their order must match that enum.
constexpr std::array<std::string_view, kDictionaryFileCount> kZubNames = {
    "TAXINFO.us0", "TaxIsGp.us0", "TaxIsCd.us0", "TAXINT.us0", "TaxGrp.us0", "TAXDIDX.us0", "TaxSys.us0"};
constexpr std::array<std::string_view, kDictionaryFileCount> kVepNames = {
    "TAXINFO.pr0", "Is_GpNum.pr0", "Is_Coord.pr0", "TAXINT.pr0", "TaxGroup.pr0", "TAXDIDX.pr0", "SysFrm.pr0"};

// Failed step x phase: the line both converters write, and each phase's
// exit code. Every failed step ends the run with exit code 1.
struct FailureRow {
  StartupStep step;
  std::string_view line;
  int exit_code[2];  // phase 2, phase 3
};
constexpr FailureRow kFailures[] = {
    {StartupStep::kBlockStore, "Can not Initinitalize", {1, 1}},
    {StartupStep::kRecalc, "Init_RC Failed)", {1, 1}},
    {StartupStep::kTaxInfo, "Opening Form Files (TAXFINFO)", {1, 1}},
    {StartupStep::kGroupInfo, "Opening (Group, IS and DO Info)", {1, 1}},
    {StartupStep::kDataIndex, "Open_DIO Failed", {1, 1}},
    {StartupStep::kSystemForms, "Open_TD Failed", {1, 1}},
};

}  // namespace

std::string_view DictionaryFileName(console::Edition edition, DictionaryFile file) {
  return (edition == console::Edition::kVep ? kVepNames : kZubNames)[file];
}

// The directory is joined to the name without a separator, so it has to end in one itself.
DictionaryPaths DictionaryPathsIn(console::Edition edition, std::string_view dir, std::size_t max_length) {
  DictionaryPaths paths;
  for (int i = 0; i < kDictionaryFileCount; ++i)
    paths[i] = host::CutTo(std::string(dir) + std::string(DictionaryFileName(edition, static_cast<DictionaryFile>(i))),
                           max_length);
  return paths;
}

RecalcFiles RecalcFilesIn(console::Edition edition, std::string_view dir, std::size_t max_length) {
  RecalcFiles rc = RecalcFiles::Default(edition, dir);
  // The pointers lead into rc, so the names are cut in place.
  for (std::string* f : {&rc.offsets, &rc.coord, &rc.index, &rc.list})
    if (!f->empty()) *f = host::CutTo(*f, max_length);
  return rc;
}

// A step without a row, such as kNone, gives a value-initialised result.
StartupFailure StartupFailureOf(StartupPhase phase, StartupStep step) {
  for (const FailureRow& r : kFailures)
    if (r.step == step) return {r.line, r.exit_code[phase == StartupPhase::kPhase2 ? 0 : 1]};
  return {};
}

// Each unit is handed units named before it. Members are initialised in the order the class
// declares them, whatever this list says, so blocks must be declared first and fields last.
TaxDataUnits::TaxDataUnits(console::Edition edition, host::Dos& dos, host::Runtime& runtime, TaxConsole& console,
                           std::string_view dir, std::size_t max_length)
    : edition_(edition),
      paths_(DictionaryPathsIn(edition, dir, max_length)),
      blocks(edition, dos, runtime, console),
      dictionary(edition, blocks, console),
      recalc(edition, blocks, dictionary, dos, runtime, console, RecalcFilesIn(edition, dir, max_length)),
      returns(edition, blocks, dictionary, recalc, dos, runtime, console),
      fields(edition, dictionary, returns, recalc, dos) {}

bool TaxDataUnits::RunStep(StartupStep step) {
  const DictionaryPaths& p = paths_;
  switch (step) {
    case StartupStep::kNone: return true;
    case StartupStep::kBlockStore: return blocks.BS_Init(BlockStore::kBlockBuffers);
    case StartupStep::kRecalc: return recalc.Init_RC(0);
    case StartupStep::kTaxInfo: return dictionary.Open_TaxInfo(p[kTaxInfo], 0);
    case StartupStep::kGroupInfo:
      return dictionary.Open_GroupInfo(p[kGroupNumbers], p[kGroupCoords], p[kInterview], p[kGroupTable], 0, 0, 0,
                                       0);
    case StartupStep::kDataIndex: return dictionary.Open_DIO(p[kDataIndex], 0);
    case StartupStep::kSystemForms: return fields.Open_TD(p[kSystemForms], kSystemFormsMode);
  }
  return false;
}

// Runs the steps from first to last, both included, in the order of their enum values, and returns
// the first that fails; later steps are then not tried and earlier ones stay open. kNone means
// success, also when first lies behind last and nothing runs.
StartupStep TaxDataUnits::Open(StartupStep first, StartupStep last) {
  for (int s = static_cast<int>(first); s <= static_cast<int>(last); ++s) {
    const auto step = static_cast<StartupStep>(s);
    if (!RunStep(step)) return step;
  }
  return StartupStep::kNone;
}

}  // namespace taxdata
