/*
 * Builds the ZUB and VEP dictionaries in memory, one form after the other, so that a form's number
 * is its position plus one. The larger ZUB forms come from compact layout strings that are parsed
 * into line kinds and then widths, the smaller ones from short lists, and the rest from a rule
 * based on the form number. VEP forms start as plain amounts, and listed lines are then
 * overridden. Once the forms exist, the links are written twice, as a group word in the item and
 * as an entry in the group tables, and the two must agree. Each dictionary is built on first use
 * and shared afterwards as a constant.
 */
#include "tools/fixturedict.h"

#include <algorithm>
#include <stdexcept>

namespace tools {
namespace {

// ---------------------------------------------------------------------------
// Line layouts of the three ZUB forms the transfer reads. Each token is one
// line kind: Sn a text of up to n characters, B a one-byte mark, L a 32-bit
// amount, R a 6-byte real; "k*X" repeats a token, "k*[...]" a group. The
// line numbers rise by one per token.

constexpr const char* k1040Layout =
    "S78 2*S5 L S29 S11 S29 S11 S35 S37 S2 S10 7*B S19 2*B S19 B S2 2*B L "
    "7*[S9 S10 B S11 S11 S2 B B B] "
    "S2 3*L B 3*L 2*B S2 S5 S3 22*L S9 2*L B L S29 L S29 10*L S11 L S26 5*L 4*B L 2*B L B L "
    "S3 4*L 3*B 2*L B L B 2*L S3 4*L B L S4 B 3*L S25 3*L S5 2*B 2*L B L B 5*L S25 5*L B S2 "
    "S11 5*L S4 6*L 2*S20 S35 B S35 S11 S35 S10 S20 S2 S8 S10 L S35 2*S28 3*S1 B S35 L S61 "
    "2*B S39 S49 S4 S46 6*S19 2*L "
    "6*[S25 B S9 S11 S2] "
    "S25 L B S5 B 8*L 2*S11 B S35 4*L B";

// Yields 69 lines. A literal that is continued has to end in a space: without it "8*L" and "S25"
// would join to "8*LS25", which parses without an error as eight amounts, loses the text line and
// moves the later lines down by one number.
constexpr const char* kScheduleALayout =
    "S78 S46 S11 6*L S20 4*L S8 S19 13*L S23 2*L S23 2*L S14 L S14 L S14 7*L S25 L S25 8*L "
    "S25 L S30 L S30 L S30 3*L B";

constexpr const char* kBasicLayout =
    "S78 4*S25 S3 2*S11 2*B 2*S25 2*S35 S2 S10 S14 B S25 S13 L S16 L 2*R S16 S13 5*L 2*S5 S2 "
    "13*B 30*L 2*B 2*S30 2*S37 S40 2*S41 7*L S4 L S13 3*B L";

// Parsed form of one token, before a file width is chosen. Keeping the capacity apart from the
// width lets short texts be padded later.
struct LineKind {
  ValueKind kind;
  int capacity;  // text characters
};

// Declared ahead because the two parsers call each other: a token list is split into tokens, and a
// repeated group is again a token list.
void ParseTokens(std::string_view s, std::vector<LineKind>* out);

// Handles one token and appends one line kind, or several for a repetition. Output is appended in
// reading order, which is what gives the lines their numbers.
void ParseOne(std::string_view tok, std::vector<LineKind>* out) {
  // Blanks at the end of a list leave an empty last token, which stands for no line.
  if (tok.empty()) return;
  // The first star belongs to the outermost repetition, because its count comes before the
  // bracket. Stars inside a group stay in `rest` and are handled when the group is parsed.
  size_t star = tok.find('*');
  if (star != std::string_view::npos) {
    int n = std::stoi(std::string(tok.substr(0, star)));
    std::string_view rest = tok.substr(star + 1);
    for (int i = 0; i < n; ++i) {
      // Brackets are understood only after a count. They are cut off here and the inside is parsed
      // anew for each round, so "2*[S9 B]" appends text, mark, text, mark.
      if (!rest.empty() && rest.front() == '[')
        ParseTokens(rest.substr(1, rest.size() - 2), out);
      else
        ParseOne(rest, out);
    }
    return;
  }
  switch (tok[0]) {
    // The digits after S are the capacity in characters: "S29" gives 29. A missing number makes
    // std::stoi throw.
    case 'S': out->push_back({ValueKind::kText, std::stoi(std::string(tok.substr(1)))}); break;
    case 'B': out->push_back({ValueKind::kMark, 0}); break;
    case 'L': out->push_back({ValueKind::kAmount, 0}); break;
    case 'R': out->push_back({ValueKind::kReal, 0}); break;
    // Reached by an unknown letter or by a bracket without a count. The exception leaves the
    // dictionary unbuilt, so a mistyped layout stops its first user instead of giving a form with
    // shifted lines.
    default: throw std::logic_error("bad layout token");
  }
}

// Splits at blanks outside brackets. In "S2 7*[S9 B] L" the tokens are "S2", "7*[S9 B]" and "L".
void ParseTokens(std::string_view s, std::vector<LineKind>* out) {
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    int depth = 0;
    // While `depth` is above zero a blank belongs to the token, which keeps a group in one piece.
    // Brackets must balance, or the token would run on to the end of the string.
    while (j < s.size() && (s[j] != ' ' || depth > 0)) {
      if (s[j] == '[') ++depth;
      if (s[j] == ']') --depth;
      ++j;
    }
    ParseOne(s.substr(i, j - i), out);
    // Continues at the blank that ended the token, or at the end of the string. As leading blanks
    // were skipped, a token that is not at the end has at least one character, so the loop moves
    // forward.
    i = j;
  }
}

std::vector<LineKind> Layout(const char* text) {
  std::vector<LineKind> out;
  ParseTokens(text, &out);
  return out;
}

// Width on file of a line of a given kind. Texts get one byte more than
// their capacity, but never 2..4 (those widths read as amounts in the
// inspector), so the shortest text lines are 5 wide and hold 4 characters.
uint8_t WidthOf(const LineKind& k) {
  switch (k.kind) {
    case ValueKind::kMark: return 1;
    case ValueKind::kAmount: return 4;
    case ValueKind::kReal: return 6;
    // S2 gives max(5, 3) = 5, S4 gives 5 and S29 gives 30. The result must fit a byte, so a
    // capacity may be at most 254; the largest in the layouts is 78.
    case ValueKind::kText: return static_cast<uint8_t>(std::max(5, k.capacity + 1));
  }
  return 4;
}

// Indexed by form number - 1, so the order is the numbering: "1040" is second (form 2) and "A" is
// 39th. The bound is written out, and a list that is one short would still compile and leave a
// null pointer at the end, which must not be made into a std::string.
const char* const kZubFormNames[106] = {
    "1", "1040", "1040A", "1040EZ", "1040P", "2", "201", "201ATT", "2106", "2119", "2441",
    "2441ST1", "2441WS", "3", "3903", "4136", "4137", "4562", "4562G13", "4562H13", "4562S21",
    "4562S25", "4562S26", "4562ST6", "4797", "4835", "4952", "4972", "5329", "6251", "6252",
    "8283", "8453", "8453P", "8606", "8615", "8814", "8815", "A", "A11DT", "A14ADT", "A18DT",
    "A20CST", "A21AST", "A25AST", "B", "BASIC", "BS", "BST2", "BST3", "C", "D", "D1LTST",
    "D1STST", "D2LTST", "D2STST", "DEP", "DEPRWS", "E1", "E2", "E2DT1", "EI", "EIC", "EICA",
    "F", "FEDDT56", "FEDDT7", "FEDST22", "INFO", "INFOIDX", "INT", "INTA", "IRA", "IRAA", "K1",
    "K1F", "M1040", "M1040A", "M1040EZ", "M4562", "MJMS", "MODSET", "MSTATE", "OTHTXDT", "PREP",
    "R", "RWS", "SE1", "SE2", "SETTING", "SETUP", "SSINC", "SSTAX", "STBASIC", "SUM", "TP1040",
    "TPDT", "USRPREP", "W2", "W2P", "W2S", "WSINDX", "YRTOYR", "ZAMORTZ", "ZCOPIES", "ZMATRIX"};

// Labels of the lines the generated returns fill (others are "Line n").
struct Label {
  // Counts from 1, as the layout tokens do. The tables need no particular order, since they are
  // searched from the start; of two entries for one line the first would win.
  int line;
  const char* text;
};

const Label k1040Labels[] = {
    {1, "Name(s) as shown on the return (kept in BASIC line 1)"},
    {2, "Tax year"},
    {3, "Fiscal year ending"},
    {4, "Return sequence number"},
    {5, "Taxpayer full name"},
    {6, "Taxpayer SSN (base of BASIC line 7)"},
    {7, "Spouse full name"},
    {8, "Spouse SSN (base of BASIC line 8)"},
    {9, "Street address"},
    {10, "City"},
    {11, "State (base of BASIC line 15)"},
    {12, "ZIP code"},
    {13, "Campaign fund: taxpayer yes"},
    {14, "Campaign fund: taxpayer no"},
    {15, "Campaign fund: spouse yes"},
    {16, "Campaign fund: spouse no"},
    {17, "Filing status 1: single"},
    {18, "Filing status 2: married filing jointly"},
    {19, "Filing status 3: married filing separately"},
    {20, "Spouse name (status 3)"},
    {21, "Spouse files no return"},
    {22, "Filing status 4: head of household"},
    {23, "Qualifying person (status 4)"},
    {24, "Filing status 5: qualifying widow(er)"},
    {25, "Year spouse died (status 5)"},
    {26, "Exemption: yourself"},
    {27, "Exemption: spouse"},
    {28, "Boxes checked on 6a and 6b"},
    {93, "Dependent children who lived with you"},
    {94, "Dependent children who did not live with you"},
    {95, "Other dependents"},
    {105, "Wages, salaries, tips"},
    {106, "Taxable interest income"},
    {107, "Tax-exempt interest"},
    {108, "Dividend income"},
    {109, "Taxable refunds of state income taxes"},
    {110, "Alimony received"},
    {111, "Business income"},
    {114, "Capital gain or loss"},
    {115, "Capital gain distributions"},
    {116, "Other gains or losses"},
    {117, "Taxable IRA distributions"},
    {118, "Taxable pensions and annuities"},
    {119, "Rents, royalties, partnerships"},
    {120, "Farm income"},
    {125, "Unemployment compensation"},
    {126, "Taxable social security benefits"},
    {129, "Other income"},
    // From here on each line is named for the role the transfer gives it
    // in the VEP return: 131 and 137 count in its total income, 139 to 148
    // are its adjustments, 180 to 191 its credits, 197 to 208 its other
    // taxes, 210 to 220 its payments and 227 an amount added to the tax.
    {131, "Other income, statement 1"},
    {137, "Other income, statement 2"},
    {139, "IRA deduction, taxpayer"},
    {140, "IRA deduction, spouse"},
    {141, "Self-employment tax deduction"},
    {142, "Self-employed health insurance"},
    {143, "Keogh retirement plan"},
    {144, "Penalty on early withdrawal"},
    {146, "Alimony paid"},
    {148, "Other adjustments"},
    {177, "Other taxes"},
    {180, "Credit for child care"},
    {181, "Credit for the elderly"},
    {182, "Foreign tax credit"},
    {188, "General business credit"},
    {189, "Credit for prior-year minimum tax"},
    {191, "Other credits"},
    {197, "Self-employment tax"},
    {203, "Alternative minimum tax"},
    {204, "Recapture taxes"},
    {205, "Social security tax on tips"},
    {206, "Tax on an IRA"},
    {208, "Advance earned income credit payments"},
    {210, "Credit for federal tax on fuels"},
    {212, "Regulated investment company credit"},
    {216, "Other payments"},
    {217, "Estimated tax payments"},
    {218, "Earned income credit"},
    {219, "Amount paid with extension"},
    {220, "Excess social security withheld"},
    {227, "Estimated tax penalty"},
    {312, "Computed total income (calculated)"},
    {313, "Computed taxable income (calculated)"},
    {314, "Computed tax (calculated)"},
    {315, "Computed balance (calculated)"},
};

const Label kScheduleALabels[] = {
    {1, "Name(s) as shown on the return (kept in BASIC line 1)"},
    {2, "Medical expense description"},
    {3, "Taxpayer SSN"},
    {4, "Medical and dental expenses"},
    {5, "Adjusted gross income"},
    {6, "7.5% of adjusted gross income"},
    {7, "Deductible medical expenses"},
    {11, "State and local income taxes"},
    {12, "Real estate taxes"},
    {13, "Total taxes"},
    {14, "Home mortgage interest to financial institutions"},
    {16, "Mortgage lender"},
    {18, "Deductible points"},
    {19, "Mortgage interest not on Form 1098"},
    {20, "Investment interest"},
    {21, "Gifts by cash or check"},
    {22, "Total gifts to charity"},
    {27, "Casualty and theft losses"},
    {28, "Moving expenses"},
    {29, "Unreimbursed employee expenses"},
    {47, "Other miscellaneous deductions"},
    {53, "Miscellaneous deductions not subject to the 2% limit"},
    {69, "Itemizing although below the standard deduction"},
};

const Label kBasicLabels[] = {
    {1, "Name(s) as shown on the return (base of 1040/A line 1)"},
    {2, "Taxpayer first name and initial"},
    {3, "Spouse first name and initial"},
    {4, "Taxpayer last name"},
    {5, "Spouse last name"},
    {6, "Name suffix"},
    {7, "Taxpayer SSN (linked to 1040 line 6)"},
    {8, "Spouse SSN (linked to 1040 line 8)"},
    {11, "Taxpayer occupation"},
    {12, "Spouse occupation"},
    {13, "Street address"},
    {14, "City"},
    {15, "State (linked to 1040 line 11)"},
    {16, "ZIP code"},
    {17, "Daytime telephone"},
    {19, "Preparer name (linked to SETUP line 1)"},
    {21, "Client number"},
    {24, "Prior-year refund (real)"},
    {25, "Prior-year tax (real)"},
    {33, "Taxpayer birth year"},
    {34, "Spouse birth year"},
    {35, "Number of dependents (text)"},
    {36, "Campaign fund: taxpayer"},
    {37, "Campaign fund: spouse"},
    {40, "Taxpayer blind"},
    {41, "Taxpayer 65 or older"},
    {42, "Spouse blind"},
    {43, "Spouse 65 or older"},
    {44, "Taxpayer can be claimed as a dependent"},
    {46, "Taxpayer deceased"},
    {47, "Spouse itemizes separately (no standard deduction)"},
    {48, "Spouse deceased"},
    // The withholding of each W-2 comes first: the VEP return totals these
    // lines (its form 2 lines 22, 24, 26, 28) as a payment.
    {49, "W-2 #1 federal tax withheld"},
    {50, "W-2 #1 wages"},
    {51, "W-2 #2 federal tax withheld"},
    {52, "W-2 #2 wages"},
    {53, "W-2 #3 federal tax withheld"},
    {54, "W-2 #3 wages"},
    {55, "W-2 #4 federal tax withheld"},
    {56, "W-2 #4 wages"},
    {59, "Backup withholding on interest and dividends"},
    {60, "Interest income"},
    {61, "Dividend income, taxpayer"},
    {62, "Dividend income, spouse"},
    {63, "Pension income"},
    {64, "Other income 1"},
    {65, "Other income 2"},
    {66, "Other income 3"},
    {67, "Other income 4"},
    {68, "Other income 5"},
    {69, "Other income 6"},
    {70, "Other income 7"},
    {71, "Adjustment 1"},
    {72, "Adjustment 2"},
    {74, "Estimated payment 1"},
    {75, "Estimated payment 2"},
    {76, "Estimated payment 3"},
    {77, "Estimated payment 4"},
    {78, "Prior-year overpayment applied"},
};

// Taking the array by reference lets the compiler deduce its length, so the tables need no end
// marker and may differ in size.
template <size_t N>
std::string LabelOf(const Label (&labels)[N], int line) {
  for (const Label& l : labels)
    if (l.line == line) return l.text;
  return "Line " + std::to_string(line);
}

// Leaves `group` and `flag` at 0, that is unlinked and not calculated. Links and calculated lines
// are set afterwards on the finished form.
FixtureItem MakeItem(uint16_t line_id, uint8_t width, ValueKind kind, std::string label) {
  FixtureItem it;
  it.line_id = line_id;
  it.width = width;
  it.kind = kind;
  it.label = std::move(label);
  return it;
}

template <size_t N>
FixtureForm LayoutForm(const char* name, uint16_t id, uint16_t copies, const char* layout,
                       const Label (&labels)[N]) {
  FixtureForm f;
  f.name = name;
  f.id = id;
  f.copies = copies;
  std::vector<LineKind> kinds = Layout(layout);
  for (size_t i = 0; i < kinds.size(); ++i) {
    int line = static_cast<int>(i) + 1;
    f.items.push_back(MakeItem(static_cast<uint16_t>(100 + line), WidthOf(kinds[i]),
                               kinds[i].kind, LabelOf(labels, line)));
  }
  return f;
}

// Small forms described as (kind, width, label) lists.
struct SmallLine {
  // `width` is the final width on file, not a capacity: a text of width 31 has room for a length
  // byte and 30 characters. The rule that texts are at least 5 wide is not applied here and has to
  // be observed in the lists.
  ValueKind kind;
  uint8_t width;
  const char* label;
};

// Numbers the line ids upward from `first_line_id` in list order. With the default of 101 this is
// the same 100 + line as in the parsed forms.
FixtureForm SmallForm(const char* name, uint16_t id, uint16_t copies,
                      std::initializer_list<SmallLine> lines, uint16_t first_line_id = 101) {
  FixtureForm f;
  f.name = name;
  f.id = id;
  f.copies = copies;
  uint16_t lid = first_line_id;
  for (const SmallLine& l : lines) f.items.push_back(MakeItem(lid++, l.width, l.kind, l.label));
  return f;
}

// Derives a filler form from its number alone, so repeated builds agree. Form 40, for example,
// gets two copies because 40 is a multiple of 5, and 4 + 280 % 9 = 5 lines: text, amount, mark,
// amount, amount. The line count lies between 4 and 12, so the three kinds occur in each filler
// form.
FixtureForm GenericZubForm(int number) {
  FixtureForm f;
  f.name = kZubFormNames[number - 1];
  // The ids of the forms written out in BuildZub follow the same 1000 + number, which keeps them
  // from colliding with these.
  f.id = static_cast<uint16_t>(1000 + number);
  f.copies = number % 5 == 0 ? 2 : 1;
  int lines = 4 + (number * 7) % 9;
  for (int l = 1; l <= lines; ++l) {
    if (l == 1)
      f.items.push_back(MakeItem(static_cast<uint16_t>(100 + l), 31, ValueKind::kText, "Description"));
    else if (l % 3 == 0)
      f.items.push_back(MakeItem(static_cast<uint16_t>(100 + l), 1, ValueKind::kMark, "Line " + std::to_string(l)));
    else
      f.items.push_back(MakeItem(static_cast<uint16_t>(100 + l), 4, ValueKind::kAmount, "Line " + std::to_string(l)));
  }
  return f;
}

// Links one item to a group (member) or makes it the group's base.
void Link(FixtureDictionary* d, int form, int line, uint16_t group, bool base) {
  // Numbers count from 1, and `at` throws for a form or line that does not exist. An item has room
  // for one group word, so linking it a second time would replace the first link. The group tables
  // are not touched here; the caller fills them in the same step.
  FixtureItem& it = d->forms.at(form - 1).items.at(line - 1);
  it.group = base ? static_cast<uint16_t>(32768 + group) : group;
}

FixtureDictionary BuildZub() {
  using VK = ValueKind;
  FixtureDictionary d;
  d.edition = console::Edition::kZub;
  // The forms are appended in number order without gaps, because position n - 1 is how form n is
  // found later. A number without a case of its own still gets a filler form.
  for (int n = 1; n <= 106; ++n) {
    FixtureForm f;
    switch (n) {
      case zub_form::k1040: f = LayoutForm("1040", 1002, 1, k1040Layout, k1040Labels); break;
      case zub_form::kScheduleA: f = LayoutForm("A", 1039, 3, kScheduleALayout, kScheduleALabels); break;
      case zub_form::kBasic: f = LayoutForm("BASIC", 1047, 1, kBasicLayout, kBasicLabels); break;
      // Eight copies allow several W-2s in one return. Its nine lines include three texts, of
      // widths 31, 12 and 5; the last is the shortest text width in use.
      case zub_form::kW2:
        f = SmallForm("W2", 1099, 8,
                      {{VK::kText, 31, "Employer name"},
                       {VK::kText, 12, "Employer identification number"},
                       {VK::kAmount, 4, "Wages, tips, other compensation"},
                       {VK::kAmount, 4, "Federal income tax withheld"},
                       {VK::kAmount, 4, "Social security wages"},
                       {VK::kAmount, 4, "Social security tax withheld"},
                       {VK::kText, 5, "State"},
                       {VK::kAmount, 4, "State income tax withheld"},
                       {VK::kMark, 1, "Spouse's W-2"}});
        break;
      case zub_form::kScheduleB:
        f = SmallForm("B", 1046, 3,
                      {{VK::kText, 31, "Payer 1"}, {VK::kAmount, 4, "Interest from payer 1"},
                       {VK::kText, 31, "Payer 2"}, {VK::kAmount, 4, "Interest from payer 2"},
                       {VK::kText, 31, "Payer 3"}, {VK::kAmount, 4, "Interest from payer 3"},
                       {VK::kAmount, 4, "Total interest"}, {VK::kMark, 1, "Foreign account"}});
        break;
      case zub_form::kDep:
        f = SmallForm("DEP", 1057, 10,
                      {{VK::kText, 26, "Dependent name"}, {VK::kText, 12, "Dependent SSN"},
                       {VK::kText, 12, "Relationship"}, {VK::kAmount, 4, "Months lived in home"},
                       {VK::kMark, 1, "Under age 1"}});
        break;
      // Built by hand because SmallForm cannot set the calculated flag, which the twelve amounts
      // here carry. They are also the lines entered in `taxint` at the end.
      case zub_form::kM1040: {
        f.name = "M1040";
        f.id = 1077;
        for (int l = 1; l <= 12; ++l) {
          FixtureItem it = MakeItem(static_cast<uint16_t>(100 + l), 4, VK::kAmount,
                                    "Computed amount " + std::to_string(l));
          it.flag = 1;
          f.items.push_back(it);
        }
        break;
      }
      case zub_form::kSetup:
        f = SmallForm("SETUP", 1091, 1,
                      {{VK::kText, 26, "Preparer name (base of BASIC line 19)"},
                       {VK::kText, 36, "Firm name"},
                       {VK::kText, 12, "Firm identification number"},
                       {VK::kText, 15, "Firm telephone"},
                       {VK::kMark, 1, "Self-employed preparer"}});
        f.kind = 3;
        f.system = true;
        break;
      case zub_form::kSetting:
        f = SmallForm("SETTING", 1090, 1,
                      {{VK::kMark, 1, "Print worksheets"}, {VK::kMark, 1, "Round to dollars"},
                       {VK::kAmount, 4, "Printer port"}, {VK::kAmount, 4, "Lines per page"},
                       {VK::kText, 21, "Default state"}, {VK::kMark, 1, "Beep on errors"}});
        f.kind = 3;
        f.system = true;
        break;
      case zub_form::kSum:
        f = SmallForm("SUM", 1095, 1,
                      {{VK::kAmount, 4, "Total income"}, {VK::kAmount, 4, "Total adjustments"},
                       {VK::kAmount, 4, "Adjusted gross income"}, {VK::kAmount, 4, "Deductions"},
                       {VK::kAmount, 4, "Taxable income"}, {VK::kAmount, 4, "Tax"},
                       {VK::kAmount, 4, "Payments"}, {VK::kAmount, 4, "Balance"}});
        // Marks the form to be recalculated as a whole; in this dictionary no other form has the
        // mark.
        f.recalc_whole = true;
        break;
      default: f = GenericZubForm(n); break;
    }
    if (f.name.empty()) f.name = kZubFormNames[n - 1];
    d.forms.push_back(std::move(f));
  }
  // Text lines kept wider than the transfer's Asc fields (the transfer
  // cuts them): full names, street addresses, a description.
  const std::tuple<int, int, uint8_t> wider[] = {
      {zub_form::k1040, 5, 41},  {zub_form::k1040, 7, 41},  {zub_form::k1040, 9, 46},
      {zub_form::kScheduleA, 2, 61}, {zub_form::kBasic, 4, 31}, {zub_form::kBasic, 13, 41}};
  for (auto [form, line, width] : wider) d.forms[form - 1].items[line - 1].width = width;
  // Calculated lines of Form 1040.
  for (int l = 312; l <= 315; ++l) d.forms[zub_form::k1040 - 1].items[l - 1].flag = 1;

  // Groups: base entries first, then the member entries.
  struct G {
    // Plain group number, 1 or more; the base marker of 32768 is added when the entries are
    // written.
    uint16_t group;
    int base_form, base_line;
    std::vector<std::pair<int, int>> members;
  };
  const std::vector<G> groups = {
      {1, zub_form::kBasic, 1, {{zub_form::k1040, 1}, {zub_form::kScheduleA, 1}}},
      {2, zub_form::k1040, 6, {{zub_form::kBasic, 7}}},
      {3, zub_form::k1040, 8, {{zub_form::kBasic, 8}}},
      {4, zub_form::k1040, 11, {{zub_form::kBasic, 15}}},
      {5, zub_form::kSetup, 1, {{zub_form::kBasic, 19}}},
  };
  // The tables have their full length from the start. Entries that are not filled below keep group
  // number 0 and coordinate 0/0, which is no link.
  d.group_numbers.assign(1742, 0);
  d.group_coords.assign(1742, FixtureCoord{});
  // Shared by both loops, so that the members continue where the bases stop: bases take entries 0
  // to 4, the six members entries 5 to 10.
  size_t k = 0;
  for (const G& g : groups) {
    Link(&d, g.base_form, g.base_line, g.group, true);
    d.group_numbers[k] = static_cast<uint16_t>(32768 + g.group);
    d.group_coords[k++] = {static_cast<uint16_t>(g.base_line), static_cast<uint16_t>(g.base_form)};
  }
  for (const G& g : groups)
    for (auto [mf, ml] : g.members) {
      Link(&d, mf, ml, g.group, false);
      d.group_numbers[k] = g.group;
      d.group_coords[k++] = {static_cast<uint16_t>(ml), static_cast<uint16_t>(mf)};
    }
  // Initial calculations: the computed lines of M1040 (loaded, not used).
  d.taxint.assign(404, FixtureCoord{});
  // Fills the first 12 of the 404 entries; the remaining ones stay 0/0. The line needs a cast
  // because braces forbid narrowing a variable, while the form number is a constant that is known
  // to fit.
  for (int l = 1; l <= 12; ++l) d.taxint[l - 1] = {static_cast<uint16_t>(l), zub_form::kM1040};
  return d;
}

// ---------------------------------------------------------------------------
// VEP dictionary.

struct VepLine {
  // Names the line it changes, so a list may leave gaps, in contrast to SmallLine, where the
  // position is the line number.
  int line;
  ValueKind kind;
  uint8_t width;
  const char* label;
};

FixtureForm VepForm(const char* name, uint16_t id, uint16_t copies, int lines,
                    std::initializer_list<VepLine> special) {
  FixtureForm f;
  f.name = name;
  f.id = id;
  f.copies = copies;
  for (int l = 1; l <= lines; ++l)
    f.items.push_back(MakeItem(static_cast<uint16_t>(10 * l), 4, ValueKind::kAmount,
                               "Line " + std::to_string(l)));
  for (const VepLine& s : special) {
    // `at` throws if a listed line lies beyond `lines`. Kind, width and label are replaced, while
    // the line id from the first pass stays. An entry that says amount and 4 changes nothing but
    // the label.
    FixtureItem& it = f.items.at(s.line - 1);
    it.kind = s.kind;
    it.width = s.width;
    it.label = s.label;
  }
  return f;
}

FixtureDictionary BuildVep() {
  using VK = ValueKind;
  FixtureDictionary d;
  d.edition = console::Edition::kVep;
  d.forms.push_back(VepForm(
      "1040", 101, 1, 134,
      {{1, VK::kMark, 1, "Filing status 1: single"},
       {2, VK::kMark, 1, "Filing status 2: married filing jointly"},
       {3, VK::kMark, 1, "Filing status 3: married filing separately"},
       {4, VK::kMark, 1, "Filing status 4: head of household"},
       {5, VK::kMark, 1, "Filing status 5: qualifying widow(er)"},
       {6, VK::kAmount, 4, "Exemption: yourself"},
       {7, VK::kAmount, 4, "Exemption: spouse"},
       {8, VK::kAmount, 4, "Dependents"},
       {9, VK::kAmount, 4, "Total exemptions"},
       {10, VK::kAmount, 4, "Wages"},
       {11, VK::kAmount, 4, "Taxable interest"},
       {12, VK::kAmount, 4, "Tax-exempt interest"},
       {13, VK::kAmount, 4, "Dividends"},
       {14, VK::kAmount, 4, "State refunds"},
       {24, VK::kAmount, 4, "Capital gain or loss (base of form 6 line 3)"},
       {48, VK::kAmount, 4, "Total income"},
       {57, VK::kAmount, 4, "Total adjustments"},
       {58, VK::kAmount, 4, "Adjusted gross income (base of line 59)"},
       {59, VK::kAmount, 4, "Adjusted gross income carried forward (linked to line 58)"},
       {60, VK::kMark, 1, "Taxpayer 65 or older"},
       {61, VK::kMark, 1, "Taxpayer blind"},
       {62, VK::kMark, 1, "Spouse 65 or older"},
       {63, VK::kMark, 1, "Spouse blind"},
       {64, VK::kAmount, 4, "Boxes checked for age and blindness"},
       {65, VK::kMark, 1, "Can be claimed as a dependent"},
       {66, VK::kMark, 1, "Spouse itemizes (no standard deduction)"},
       {67, VK::kAmount, 4, "Standard deduction"},
       {77, VK::kAmount, 4, "Itemized deductions"},
       {78, VK::kAmount, 4, "Deduction taken"},
       {80, VK::kAmount, 4, "Exemption amount"},
       {81, VK::kAmount, 4, "Taxable income (base of form 6 line 8)"},
       {82, VK::kAmount, 4, "Tax (base of form 6 line 4)"},
       {102, VK::kAmount, 4, "Withholding from form 2"},
       {109, VK::kAmount, 4, "Total payments"},
       {111, VK::kAmount, 4, "Refund"},
       {113, VK::kAmount, 4, "Amount you owe"},
       {115, VK::kAmount, 4, "Exemptions for the tax computation"},
       {116, VK::kText, 121, "Name line for the return"},
       {117, VK::kAmount, 4, "Filing status number (base of form 6 line 14)"},
       {118, VK::kText, 61, "Taxpayer name"},
       {119, VK::kText, 61, "City, state and ZIP"},
       {130, VK::kAmount, 4, "Tentative minimum tax"},
       {134, VK::kAmount, 4, "Filing status copy"}}));
  d.forms.push_back(VepForm(
      "Taxpayer", 102, 1, 57,
      {{1, VK::kText, 26, "Taxpayer last name"},
       {2, VK::kText, 26, "Spouse last name"},
       {3, VK::kText, 26, "Taxpayer first name"},
       {4, VK::kText, 26, "Spouse first name"},
       {5, VK::kText, 5, "Name suffix"},
       {6, VK::kText, 12, "Taxpayer SSN"},
       {7, VK::kText, 12, "Spouse SSN"},
       {8, VK::kText, 26, "Taxpayer occupation"},
       {9, VK::kText, 26, "Spouse occupation"},
       {10, VK::kText, 36, "Street address"},
       {11, VK::kText, 36, "City"},
       {12, VK::kText, 5, "State"},
       {13, VK::kText, 11, "ZIP code"},
       {14, VK::kText, 15, "Daytime telephone"},
       {15, VK::kText, 6, "Taxpayer birth year"},
       {16, VK::kText, 6, "Spouse birth year"},
       {17, VK::kText, 5, "Number of dependents (text)"},
       {18, VK::kMark, 1, "Campaign fund: taxpayer"},
       {19, VK::kMark, 1, "Campaign fund: spouse"},
       {20, VK::kMark, 1, "Taxpayer deceased"},
       {21, VK::kMark, 1, "Spouse deceased"},
       {30, VK::kAmount, 4, "Total W-2 withholding (a payment on form 1 line 102)"},
       {31, VK::kAmount, 4, "Total W-2 wages"},
       {46, VK::kAmount, 4, "Net other income"},
       {52, VK::kText, 61, "Taxpayer name composed"},
       {53, VK::kText, 61, "Spouse name composed"},
       {54, VK::kText, 61, "City, state and ZIP composed"},
       {55, VK::kText, 121, "Name line composed"},
       {56, VK::kAmount, 4, "Number of dependents"},
       {57, VK::kAmount, 4, "Names present"}}));
  d.forms.push_back(VepForm("Deductions", 103, 1, 77,
                            {{19, VK::kMark, 1, "Mark 19"}, {26, VK::kMark, 1, "Mark 26"},
                             {30, VK::kMark, 1, "Mark 30"}, {32, VK::kMark, 1, "Mark 32"},
                             {34, VK::kMark, 1, "Mark 34"}, {35, VK::kMark, 1, "Mark 35"},
                             {39, VK::kMark, 1, "Mark 39"}, {40, VK::kMark, 1, "Mark 40"},
                             {43, VK::kMark, 1, "Mark 43"}, {44, VK::kMark, 1, "Mark 44"},
                             {45, VK::kMark, 1, "Mark 45"}, {46, VK::kMark, 1, "Mark 46"},
                             {77, VK::kAmount, 4, "Worksheet present"}}));
  d.forms.push_back(VepForm("Credits", 104, 2, 8, {{6, VK::kAmount, 4, "Worksheet present"}}));
  d.forms.push_back(VepForm("Notes", 105, 3, 4,
                            {{1, VK::kText, 31, "Note title"},
                             {2, VK::kText, 61, "Note text"},
                             {3, VK::kAmount, 4, "Note present"}}));
  d.forms.push_back(VepForm("Summary", 106, 1, 15,
                            {{3, VK::kAmount, 4, "Capital gain or loss (linked to form 1 line 24)"},
                             {4, VK::kAmount, 4, "Tax (linked to form 1 line 82)"},
                             {6, VK::kAmount, 4, "Deduction taken"},
                             {8, VK::kAmount, 4, "Taxable income (linked to form 1 line 81)"},
                             {11, VK::kAmount, 4, "Refund"},
                             {12, VK::kAmount, 4, "Amount you owe"},
                             {13, VK::kReal, 6, "Marginal tax rate (real)"},
                             {14, VK::kAmount, 4, "Filing status (linked to form 1 line 117)"},
                             {15, VK::kAmount, 4, "Summary total"}}));
  d.forms.push_back(VepForm("Estimates", 107, 4, 17,
                            {{1, VK::kAmount, 4, "Estimate method (1..3)"},
                             {17, VK::kAmount, 4, "Worksheet present"}}));
  {
    // The id lies above 65000, unlike the 101 to 107 of the other forms; the tests expect that
    // this and the system mark go together.
    FixtureForm f = VepForm("Printer", 65008, 1, 40,
                            {{1, VK::kMark, 1, "Printer choice 1"},
                             {2, VK::kMark, 1, "Option for line 4"},
                             {3, VK::kMark, 1, "Printer choice 2"},
                             {4, VK::kMark, 1, "Derived from line 2"},
                             {5, VK::kMark, 1, "Printer choice 5"},
                             {6, VK::kMark, 1, "Printer choice 3"},
                             {7, VK::kMark, 1, "Printer choice 4"},
                             {8, VK::kMark, 1, "Custom printer"},
                             {9, VK::kMark, 1, "Derived from the printer type"},
                             {12, VK::kAmount, 4, "Setting (-2..2)"},
                             {39, VK::kAmount, 4, "Printer type"},
                             {40, VK::kAmount, 4, "Always 1"}});
    for (int l : {10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) {
      FixtureItem& it = f.items[l - 1];
      it.kind = VK::kText;
      it.width = 21;
      it.label = "Control code (hex text)";
    }
    // Together with the first loop and the list above this covers the 40 lines, so none keeps the
    // default label. The width of 8 differs from the 21 of the hex texts.
    for (int l = 25; l <= 38; ++l) {
      FixtureItem& it = f.items[l - 1];
      it.kind = VK::kText;
      it.width = 8;
      it.label = "Control code (raw bytes)";
    }
    // VepForm has no parameter for this, so it is set before the form is moved into the list.
    // Without it a builder for returns would accept the printer form.
    f.system = true;
    d.forms.push_back(std::move(f));
  }

  // Groups: form 6 reads four lines of form 1 through links, and form 1
  // carries the adjusted gross income of line 58 forward to line 59, where
  // the taxable income starts.
  struct G {
    // Holds one member per group, where the ZUB groups may have several. A second member would
    // need a list here and a change to the loop that writes the member entries.
    uint16_t group;
    FixtureCoord base, member;
  };
  const G groups[] = {
      {1, {117, 1}, {14, 6}},
      {2, {81, 1}, {8, 6}},
      {3, {24, 1}, {3, 6}},
      {4, {82, 1}, {4, 6}},
      {5, {58, 1}, {59, 1}},
  };
  // Ten of the 29 entries are used, five bases and then five members. The other 19 keep number 0
  // and coordinate 0/0.
  d.group_numbers.assign(29, 0);
  d.group_coords.assign(29, FixtureCoord{});
  size_t k = 0;
  for (const G& g : groups) {
    Link(&d, g.base.form, g.base.line, g.group, true);
    // The bases become 32769 to 32773 in entries 0 to 4, in the order of `groups`.
    d.group_numbers[k] = static_cast<uint16_t>(32768 + g.group);
    d.group_coords[k++] = g.base;
  }
  for (const G& g : groups) {
    // Runs after the base loop, so `k` starts at 5 and the member entries end at index 9.
    Link(&d, g.member.form, g.member.line, g.group, false);
    d.group_numbers[k] = g.group;
    d.group_coords[k++] = g.member;
  }
  d.taxint = {{6, 1}, {77, 3}, {6, 4}, {3, 5}, {1, 7}, {17, 7}, {40, 8}};
  return d;
}

}  // namespace

const FixtureDictionary& ZubDictionary() {
  // Built at the first call and kept until the program ends, so references into it stay valid and
  // a TaxFileBuilder may hold one. The language makes this first call thread-safe. If building
  // throws, nothing is kept and the next call tries again.
  static const FixtureDictionary d = BuildZub();
  return d;
}

const FixtureDictionary& VepDictionary() {
  // Independent of the ZUB dictionary: using one does not build the other, and neither needs to be
  // asked for first.
  static const FixtureDictionary d = BuildVep();
  return d;
}

}  // namespace tools
