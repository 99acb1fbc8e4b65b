/*
 * Holds the help texts of the three phases and the objects that hand them out together with the
 * program names. A macro appends the same closing part, on running without a terminal and on exit
 * codes, by joining adjacent string literals at compile time. A change there reaches all three
 * programs, and the macro is undefined once the texts are built. The options are spelled out in
 * the texts and given again in the objects, so the two places have to be changed together.
 */
#include "handover/phaseusage.h"

namespace handover {
namespace {

// The end of every phase's usage: how a run without a terminal goes and
// what the exit codes mean.
#define ZV_PHASE_COMMON                                                          \
  "\n"                                                                           \
  "Without a terminal (a pipe, cron, CI) the screen stays in memory and the\n"   \
  "keys are read from standard input as a terminal sends them (\\r is Enter).\n" \
  "When they run out while a key is awaited, the program says \"no keyboard\n"   \
  "input left\" and which question was waiting, and ends with exit code 1.\n"    \
  "TERM must name a terminal with cursor addressing of at least 80 x 25;\n"      \
  "NO_COLOR set to a non-empty value gives the monochrome screen.\n"             \
  "\n"                                                                           \
  "Exit codes:\n"                                                                \
  "  0      nothing needs attention: every return was transferred or\n"          \
  "         declined (or the run was left with Esc at a prompt)\n"               \
  "  1      something needs attention (Transfer.txt lists it first: a return\n"  \
  "         not transferred or a file named like a return that could not be\n"  \
  "         listed), a phase or the VEP dictionary is missing, another\n"        \
  "         transfer is using a directory, a bad transfer parameter, a\n"        \
  "         terminal that cannot show the screen, no keyboard input left, or\n"  \
  "         the report or the summary line could not be written\n"               \
  "  N      \"Runtime error N\": a file error stopped the run (e.g. 2, 101)\n"   \
  "  64     an unknown option (nothing is drawn or written)\n"                  \
  "  128+N  ended by signal N\n"

// One string made of many literals, so each line needs its own \n; a literal without it would run
// into the next line. Lines are broken by hand to stay within 80 columns. In the scripted example
// the doubled backslashes leave \r in the printed text, which the shell's printf then turns into
// the Enter key. The answers follow the order of the questions: three Enters for the three
// directories, then A, then x.
constexpr const char kTransferUsage[] =
    "usage: transfer [--skip-existing | --replace-existing]\n"
    "                [/Ce | /cc | EGA | CGA | /cm | Mono]\n"
    "       transfer --help | --version\n"
    "\n"
    "Phase 1 of the ZUB to VEP transfer; start it from the VEP program\n"
    "directory. It asks for the ZUB program directory, the directory of the\n"
    "ZUB returns (*.?US) and the target directory of the VEP returns, asks\n"
    "before an existing VEP return is overwritten (Y this one, N keep it,\n"
    "A all), lists the returns in Transfer.ssn and starts Zub2Asc (phase 2),\n"
    "which starts Asc2Vep (phase 3). Each is looked for in this program's own\n"
    "directory first, then on PATH.\n"
    "\n"
    "  --skip-existing     keep every VEP return already in the target\n"
    "                      directory: N to each overwrite question, none shown\n"
    "                      (a re-run after fixing the returns that did not move)\n"
    "  --replace-existing  overwrite them all: A to the first question\n"
    "  /Ce /cc EGA CGA     colour screen      /cm Mono   monochrome screen\n"
    "\n"
    "In a prompt (53 characters) typing appends to the path shown; Ctrl-Del\n"
    "clears it, Ctrl-U restores it, Ctrl-T deletes a word; Enter confirms,\n"
    "Esc ends the run: nothing is changed but the display options file\n"
    "(TaxOpt.us0).\n"
    "\n"
    "Files: reads the ZUB returns *.?US; writes Transfer.ssn and TaxOpt.us0 in\n"
    "the current directory. The later phases write *.?AS (Asc files) and\n"
    "*.?PR (VEP returns) into the target directory, rewrite each ZUB return\n"
    "in compact form (back it up first), and write Transfer.OK, TaxOpt.pr0,\n"
    "SysFrm.pr0 and the report Transfer.csv and Transfer.txt in the current\n"
    "directory.\n"
    "\n"
    "Scripted, e.g.: printf '\\r\\r\\rAx' | transfer   (three prompts, A to the\n"
    "overwrite question when asked, x to close the last box)\n"
    ZV_PHASE_COMMON
    "\nThe manual page says more: man transfer\n";

// The sample parameter prints with single backslashes, and its single quotes keep the shell from
// removing them. Figures such as the size of the Asc file are plain text here and do not follow
// the code by themselves. Of the exit codes in the common part, 128+N is what RunStop::StopBefore
// sets, 143 for signal 15, and N is what a caught run-time error passes to RunStop::StopAt, such
// as 101.
constexpr const char kZub2AscUsage[] =
    "usage: Zub2Asc [PROGRAMDIR,SOURCEDIR,TARGETDIR]\n"
    "       Zub2Asc --help | --version\n"
    "\n"
    "Phase 2 of the ZUB to VEP transfer, started by transfer; by hand, run it\n"
    "from the VEP program directory that holds Transfer.ssn. The transfer\n"
    "parameter is the ZUB program directory, the directory of the ZUB returns\n"
    "and the target directory joined by commas (DOS or host paths; an empty\n"
    "part is the current directory), e.g.\n"
    "  Zub2Asc 'C:\\srv\\zub\\,C:\\srv\\zub\\data\\,C:\\srv\\vep\\'\n"
    "Without it (or with an empty one) all three are the current directory:\n"
    "a whole phase 2 and 3 runs over the Transfer.ssn found there, reading\n"
    "the ZUB dictionary and returns and writing the Asc files and VEP returns\n"
    "in the current directory.\n"
    "\n"
    "For each return listed in Transfer.ssn it reads the ZUB return through\n"
    "the ZUB dictionary of PROGRAMDIR, writes its Asc file (*.?AS, 4,158\n"
    "bytes) into TARGETDIR and rewrites the ZUB return in compact form;\n"
    "then it starts Asc2Vep (phase 3) with the same parameter, looked for in\n"
    "this program's own directory first, then on PATH. It writes TaxOpt.us0\n"
    "in the current directory.\n"
    ZV_PHASE_COMMON
    "\nThe manual page says more: man Zub2Asc\n";

// That phase 2's record must be of the Transfer.ssn in place rests on the stamp in the record's
// first line: RecordReader::Open turns down a record whose hash or size differs. The text promises
// exit code 1 for that case, the same code RefuseRun uses by default.
constexpr const char kAsc2VepUsage[] =
    "usage: Asc2Vep [--without-record] [PROGRAMDIR,SOURCEDIR,TARGETDIR]\n"
    "       Asc2Vep --help | --version\n"
    "\n"
    "Phase 3 of the ZUB to VEP transfer, started by Zub2Asc; by hand, run it\n"
    "from the VEP program directory that holds Transfer.ssn, with the same\n"
    "transfer parameter as Zub2Asc; without it the Asc files are read and\n"
    "the VEP returns written in the current directory.\n"
    "\n"
    "For each return listed in Transfer.ssn that phase 2 converted it reads\n"
    "the Asc file (*.?AS) in TARGETDIR and builds the VEP return (*.?PR)\n"
    "there through the VEP dictionary of the current directory and its form\n"
    "calculations. It writes Transfer.OK, TaxOpt.pr0, SysFrm.pr0 and the\n"
    "report Transfer.csv and Transfer.txt in the current directory, and ends\n"
    "with the box \"Transfer Finished !!\".\n"
    "\n"
    "By hand it needs phase 2's record (Transfer.ph2) of the Transfer.ssn in\n"
    "place, else it says \"Phase 2 must run first\" and ends with exit code 1.\n"
    "  --without-record   build every listed return from its Asc file,\n"
    "                     unchecked against phase 2's record\n"
    ZV_PHASE_COMMON
    "\nThe manual page says more: man Asc2Vep\n";

#undef ZV_PHASE_COMMON

}  // namespace

// The third value lists the options and the fourth groups the two that the usage line shows as
// alternatives. The constants are string views, which do not turn into std::string by themselves,
// hence the explicit conversions. A const object at namespace scope would normally be private to
// this file; the extern declaration in the header included above is what lets each main link to
// it.
const host::ProgramInfo kTransferInfo{"transfer",
                                      kTransferUsage,
                                      {std::string(kSkipExisting), std::string(kReplaceExisting)},
                                      {{std::string(kSkipExisting), std::string(kReplaceExisting)}}};
// Only the name and the text are given, as the usage shows no option besides --help and --version;
// the other members keep their defaults.
const host::ProgramInfo kZub2AscInfo{"Zub2Asc", kZub2AscUsage};
// A single option, so there is no group of alternatives to give. The literal has to match the
// spelling in kAsc2VepUsage.
const host::ProgramInfo kAsc2VepInfo{"Asc2Vep", kAsc2VepUsage, {"--without-record"}};

}  // namespace handover
