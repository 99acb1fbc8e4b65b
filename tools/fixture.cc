#include "tools/fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

#include "host/bytes.h"
#include "host/real6.h"

namespace tools {
namespace {

constexpr const char* kPublisher = "Vandremo Software";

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

constexpr const char* kScheduleALayout =
    "S78 S46 S11 6*L S20 4*L S8 S19 13*L S23 2*L S23 2*L S14 L S14 L S14 7*L S25 L S25 8*L "
    "S25 L S30 L S30 L S30 3*L B";

constexpr const char* kBasicLayout =
    "S78 4*S25 S3 2*S11 2*B 2*S25 2*S35 S2 S10 S14 B S25 S13 L S16 L 2*R S16 S13 5*L 2*S5 S2 "
    "13*B 30*L 2*B 2*S30 2*S37 S40 2*S41 7*L S4 L S13 3*B L";

struct LineKind {
  ValueKind kind;
  int capacity;  // text characters
};

void ParseTokens(std::string_view s, std::vector<LineKind>* out);

void ParseOne(std::string_view tok, std::vector<LineKind>* out) {
  if (tok.empty()) return;
  size_t star = tok.find('*');
  if (star != std::string_view::npos) {
    int n = std::stoi(std::string(tok.substr(0, star)));
    std::string_view rest = tok.substr(star + 1);
    for (int i = 0; i < n; ++i) {
      if (!rest.empty() && rest.front() == '[')
        ParseTokens(rest.substr(1, rest.size() - 2), out);
      else
        ParseOne(rest, out);
    }
    return;
  }
  switch (tok[0]) {
    case 'S': out->push_back({ValueKind::kText, std::stoi(std::string(tok.substr(1)))}); break;
    case 'B': out->push_back({ValueKind::kMark, 0}); break;
    case 'L': out->push_back({ValueKind::kAmount, 0}); break;
    case 'R': out->push_back({ValueKind::kReal, 0}); break;
    default: throw std::logic_error("bad layout token");
  }
}

void ParseTokens(std::string_view s, std::vector<LineKind>* out) {
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    int depth = 0;
    while (j < s.size() && (s[j] != ' ' || depth > 0)) {
      if (s[j] == '[') ++depth;
      if (s[j] == ']') --depth;
      ++j;
    }
    ParseOne(s.substr(i, j - i), out);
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
    case ValueKind::kText: return static_cast<uint8_t>(std::max(5, k.capacity + 1));
  }
  return 4;
}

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

template <size_t N>
std::string LabelOf(const Label (&labels)[N], int line) {
  for (const Label& l : labels)
    if (l.line == line) return l.text;
  return "Line " + std::to_string(line);
}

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
  ValueKind kind;
  uint8_t width;
  const char* label;
};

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

FixtureForm GenericZubForm(int number) {
  FixtureForm f;
  f.name = kZubFormNames[number - 1];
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
  FixtureItem& it = d->forms.at(form - 1).items.at(line - 1);
  it.group = base ? static_cast<uint16_t>(32768 + group) : group;
}

FixtureDictionary BuildZub() {
  using VK = ValueKind;
  FixtureDictionary d;
  d.edition = console::Edition::kZub;
  for (int n = 1; n <= 106; ++n) {
    FixtureForm f;
    switch (n) {
      case zub_form::k1040: f = LayoutForm("1040", 1002, 1, k1040Layout, k1040Labels); break;
      case zub_form::kScheduleA: f = LayoutForm("A", 1039, 3, kScheduleALayout, kScheduleALabels); break;
      case zub_form::kBasic: f = LayoutForm("BASIC", 1047, 1, kBasicLayout, kBasicLabels); break;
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
  d.group_numbers.assign(1742, 0);
  d.group_coords.assign(1742, FixtureCoord{});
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
  for (int l = 1; l <= 12; ++l) d.taxint[l - 1] = {static_cast<uint16_t>(l), zub_form::kM1040};
  return d;
}

// ---------------------------------------------------------------------------
// VEP dictionary.

struct VepLine {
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
    for (int l = 25; l <= 38; ++l) {
      FixtureItem& it = f.items[l - 1];
      it.kind = VK::kText;
      it.width = 8;
      it.label = "Control code (raw bytes)";
    }
    f.system = true;
    d.forms.push_back(std::move(f));
  }

  // Groups: form 6 reads four lines of form 1 through links, and form 1
  // carries the adjusted gross income of line 58 forward to line 59, where
  // the taxable income starts.
  struct G {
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
  d.group_numbers.assign(29, 0);
  d.group_coords.assign(29, FixtureCoord{});
  size_t k = 0;
  for (const G& g : groups) {
    Link(&d, g.base.form, g.base.line, g.group, true);
    d.group_numbers[k] = static_cast<uint16_t>(32768 + g.group);
    d.group_coords[k++] = g.base;
  }
  for (const G& g : groups) {
    Link(&d, g.member.form, g.member.line, g.group, false);
    d.group_numbers[k] = g.group;
    d.group_coords[k++] = g.member;
  }
  d.taxint = {{6, 1}, {77, 3}, {6, 4}, {3, 5}, {1, 7}, {17, 7}, {40, 8}};
  return d;
}

// The lines each form rule reads, as (form, line) pairs: the dependency
// index lists, for every field, the rule lines computed from it.
struct Rule {
  FixtureCoord out;
  std::vector<FixtureCoord> in;
};

std::vector<Rule> VepRules() {
  std::vector<Rule> r;
  auto own = [&](int form, int line, std::initializer_list<int> ins,
                 std::initializer_list<FixtureCoord> other = {}) {
    Rule x;
    x.out = {static_cast<uint16_t>(line), static_cast<uint16_t>(form)};
    for (int i : ins) x.in.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(form)});
    for (const FixtureCoord& c : other) x.in.push_back(c);
    r.push_back(x);
  };
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
  };
  auto own_v = [&](int form, int line, const std::vector<int>& ins) {
    Rule x;
    x.out = {static_cast<uint16_t>(line), static_cast<uint16_t>(form)};
    for (int i : ins) x.in.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(form)});
    r.push_back(x);
  };
  // Form 1.
  own(1, 7, {2, 3});
  own(1, 9, {8, 7, 6});
  own(1, 17, {16, 15});
  own(1, 20, {19, 18});
  own(1, 24, {23, 22, 21});
  own(1, 31, {}, {{66, 3}, {70, 3}});
  own(1, 36, {35, 34, 33, 32, 31});
  own(1, 37, {36});
  own(1, 40, {39, 38});
  own(1, 43, {41, 42});
  own(1, 48, {46, 45, 43, 40, 36, 30, 28, 26, 25, 24, 20, 17, 14, 13, 11, 10});
  own_v(1, 57, range(49, 56));
  own(1, 58, {48, 57});
  own(1, 64, {62, 60, 63, 61});
  own(1, 67, {66, 64, 117});
  own_v(1, 77, range(68, 76));
  own(1, 78, {77, 67});
  own(1, 79, {59, 78});
  own(1, 80, {9});
  own(1, 81, {79, 80});
  own(1, 82, {81, 117, 115});
  own(1, 84, {83, 82});
  own_v(1, 91, range(85, 90));
  own(1, 92, {84, 91});
  own(1, 94, {132, 133});
  own_v(1, 100, range(92, 99));
  own(1, 102, {}, {{32, 2}, {30, 2}});
  own_v(1, 109, range(101, 108));
  own(1, 110, {109, 100, 114});
  own(1, 111, {110, 112});
  own(1, 112, {110});
  own(1, 113, {100, 114, 109});
  own(1, 115, {9, 117, 7});
  own(1, 116, {117}, {{55, 2}, {52, 2}});
  own(1, 117, {1, 2, 3, 4, 5});
  own(1, 118, {}, {{52, 2}});
  own(1, 119, {}, {{54, 2}});
  own(1, 120, {}, {{72, 3}});
  own(1, 121, {67, 77, 120, 14, 81, 72, 69, 76, 68, 80}, {{63, 3}, {61, 3}, {58, 3}});
  own(1, 122, {}, {{62, 3}, {63, 3}});
  own(1, 123, {121, 122});
  own(1, 124, {1, 2, 3, 4, 5});
  own(1, 125, {1, 2, 3, 4, 5});
  own(1, 126, {123, 125});
  own(1, 127, {126});
  own(1, 128, {124, 127});
  own(1, 129, {123, 128});
  own(1, 130, {129});
  own(1, 132, {130, 131});
  own(1, 133, {82, 87});
  own(1, 134, {117});
  // Form 2.
  own(2, 30, {22, 24, 26, 28});
  own(2, 31, {23, 25, 27, 29});
  own(2, 46, {37, 38, 39, 40, 41, 42, 43, 44, 45});
  own(2, 52, {3, 1, 5});
  own(2, 53, {4, 2, 1});
  own(2, 54, {11, 12, 13});
  own(2, 55, {53, 52, 2, 1, 3, 4, 5});
  own(2, 56, {17});
  own(2, 57, {1, 2, 3, 4});
  // Form 3.
  for (auto [out, in] : std::vector<std::pair<int, int>>{
           {20, 19}, {27, 26}, {31, 30}, {33, 32}, {35, 34}, {40, 39}, {44, 43}, {46, 45}})
    own(3, out, {in});
  // Form 5.
  own(5, 3, {1});
  // Form 6 (lines 3, 4, 8 and 14 are links into form 1).
  own(6, 6, {}, {{78, 1}});
  own(6, 11, {}, {{111, 1}});
  own(6, 12, {}, {{113, 1}});
  own(6, 13, {8, 14});
  own(6, 15, {12, 11, 4, 3});
  // Form 7: lines 2 to 4 of copy 1 spread to every third line after them.
  for (int src = 2; src <= 4; ++src)
    for (int t = src + 3; t <= 16; t += 3) own(7, t, {src});
  // Form 8.
  own(8, 1, {5, 3, 6, 7, 8});
  own(8, 4, {2});
  own(8, 9, {39});
  for (int l : {10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) own(8, l, {39});
  const std::pair<int, int> bytes_from[] = {{25, 10}, {26, 11}, {27, 13}, {28, 16}, {29, 17},
                                            {30, 14}, {31, 15}, {32, 18}, {33, 19}, {34, 20},
                                            {35, 21}, {36, 22}, {37, 23}, {38, 24}};
  for (auto [out, in] : bytes_from) own(8, out, {in});
  own(8, 39, {1, 3, 6, 7, 5, 8});
  return r;
}

// ---------------------------------------------------------------------------
// Binary files.

void PutU16(std::vector<uint8_t>* v, uint16_t x) {
  uint8_t b[2];
  host::EncodeU16(b, x);
  v->insert(v->end(), b, b + 2);
}
void PutU32(std::vector<uint8_t>* v, uint32_t x) {
  uint8_t b[4];
  host::EncodeU32(b, x);
  v->insert(v->end(), b, b + 4);
}
void SetU16(std::vector<uint8_t>* v, size_t at, uint16_t x) { host::EncodeU16(v->data() + at, x); }
void SetU32(std::vector<uint8_t>* v, size_t at, uint32_t x) { host::EncodeU32(v->data() + at, x); }

void PutItem(std::vector<uint8_t>* v, const FixtureItem& it) {
  PutU16(v, it.line_id);
  v->push_back(it.width);
  PutU16(v, it.group);
  v->push_back(it.flag);
}

std::vector<uint8_t> TaxInfoFile(const FixtureDictionary& d) {
  const size_t rec = d.edition == console::Edition::kZub ? 61 : 57;
  std::vector<uint8_t> out(rec * d.forms.size(), 0);
  for (size_t i = 0; i < d.forms.size(); ++i) {
    const FixtureForm& f = d.forms[i];
    uint8_t* p = out.data() + i * rec;
    p[0] = f.kind;
    host::EncodeU16(p + 1, static_cast<uint16_t>(f.items.size()));
    host::EncodeU16(p + 3, f.copies);
    // A short title for people looking at the file (not read by the programs).
    std::string title = f.name.substr(0, 30);
    p[10] = static_cast<uint8_t>(title.size());
    std::memcpy(p + 11, title.data(), title.size());
    if (d.edition == console::Edition::kZub) p[50] = f.recalc_whole ? 1 : 0;
  }
  return out;
}

std::vector<uint8_t> DataIndexFile(const FixtureDictionary& d) {
  std::vector<uint8_t> out;
  PutU16(&out, static_cast<uint16_t>(d.forms.size()));  // skipped by the readers
  for (const FixtureForm& f : d.forms) {
    PutU16(&out, f.id);
    PutU16(&out, static_cast<uint16_t>(f.items.size()));
    PutU16(&out, f.copies);
    PutU16(&out, f.RecordSize());
    PutU32(&out, 0);
    PutU32(&out, 0);
  }
  for (const FixtureForm& f : d.forms)
    for (const FixtureItem& it : f.items) PutItem(&out, it);
  return out;
}

std::vector<uint8_t> WordsFile(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) PutU16(&out, w);
  return out;
}

std::vector<uint8_t> CoordsFile(const std::vector<FixtureCoord>& coords) {
  std::vector<uint8_t> out;
  for (const FixtureCoord& c : coords) {
    PutU16(&out, c.line);
    PutU16(&out, c.form);
  }
  return out;
}

// The group table proper: a leading word (the readers start at byte 2),
// then per group its number and member count, zero-padded to the size.
std::vector<uint8_t> GroupTableFile(const FixtureDictionary& d, size_t size) {
  std::vector<uint8_t> out;
  std::map<uint16_t, int> counts;
  for (uint16_t g : d.group_numbers)
    if (g != 0) counts[g & 0x7FFF]++;
  PutU16(&out, static_cast<uint16_t>(counts.size()));
  for (auto [g, n] : counts) {
    PutU16(&out, g);
    PutU16(&out, static_cast<uint16_t>(n));
  }
  out.resize(2 + size, 0);
  return out;
}

// Hexadecimal text to the control bytes a printer receives (at most 5).
std::string HexBytes(std::string_view hex) {
  std::string digits;
  for (char c : hex)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) digits += c;
  if (digits.size() > 10) digits.resize(10);
  if (digits.size() % 2) digits += '0';
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

// ---------------------------------------------------------------------------
// Deterministic random numbers (splitmix64; the same on every platform).

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool Chance(int percent) { return Range(1, 100) <= percent; }
  template <size_t N>
  const char* Pick(const char* const (&a)[N]) { return a[Next() % N]; }

 private:
  uint64_t s_;
};

const char* const kFirstNames[] = {"ELBA", "MIRA", "JOHN", "MARY", "ROBERT", "LINDA", "JAMES",
                                   "SUSAN", "DAVID", "KAREN", "PETER", "NANCY", "PAUL", "HELEN",
                                   "GEORGE", "RUTH", "FRANK", "JOAN", "WALTER", "EDNA"};
const char* const kInitials[] = {"", "A", "B", "C", "J", "M", "R", "T"};
const char* const kLastNames[] = {"KOLT", "VARN", "SMITH", "JOHNSON", "WILLIAMS", "BROWN",
                                  "MILLER", "DAVIS", "GARCIA", "WILSON", "ANDERSON", "THOMAS",
                                  "MARTINEZ", "ROBINSON", "OKONKWO-LINDQVIST", "NAKAMURA",
                                  "VANDERHOEVEN-OKONKWO-LINDQVIST"};
const char* const kSuffixes[] = {"JR", "SR", "III"};
const char* const kStreets[] = {"MAIN ST", "OAK AVE", "MAPLE DR", "ELM ST", "PARK BLVD",
                                "LAKE RD", "HILL ST", "RIVERSIDE TERRACE", "CEDAR LN"};
struct City {
  const char* city;
  const char* state;
  const char* zip;
};
const City kCities[] = {{"SPRINGFIELD", "IL", "62701"}, {"ALBANY", "NY", "12207"},
                        {"AUSTIN", "TX", "78701"},      {"DENVER", "CO", "80202"},
                        {"SALEM", "OR", "97301"},       {"MADISON", "WI", "53703"},
                        {"RALEIGH", "NC", "27601"},     {"BOISE", "ID", "83702"}};
const char* const kOccupations[] = {"TEACHER", "ENGINEER", "NURSE", "CLERK", "FARMER",
                                    "ELECTRICIAN", "ACCOUNTANT", "RETIRED", "HOMEMAKER",
                                    "SALES REPRESENTATIVE"};
const char* const kEmployers[] = {"ACME MANUFACTURING INC", "CITY SCHOOL DISTRICT",
                                  "GENERAL HOSPITAL", "STATE DEPT OF TRANSPORTATION",
                                  "MAIN STREET HARDWARE", "FIRST NATIONAL BANK"};
const char* const kRelations[] = {"SON", "DAUGHTER", "MOTHER", "FATHER", "NEPHEW"};
const char* const kBanks[] = {"FIRST NATIONAL BANK", "CITIZENS SAVINGS", "FARMERS CREDIT UNION"};

std::string Ssn(Rng& r) {
  char b[16];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", r.Range(100, 799), r.Range(10, 99), r.Range(1000, 9999));
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------

uint16_t FixtureForm::RecordSize() const {
  uint32_t size = 4 * static_cast<uint32_t>(items.size());
  for (const FixtureItem& it : items)
    if (it.width > 4) size += it.width;
  return static_cast<uint16_t>(size);
}

bool FixtureDictionary::BaseField(int form, int line, int* base_form, int* base_line) const {
  const FixtureItem& it = Item(form, line);
  if (it.group == 0) return false;
  uint16_t want = static_cast<uint16_t>(it.group | 0x8000);
  for (size_t k = 0; k < group_numbers.size(); ++k)
    if (group_numbers[k] == want) {
      *base_form = group_coords[k].form;
      *base_line = group_coords[k].line;
      return true;
    }
  return false;
}

const FixtureDictionary& ZubDictionary() {
  static const FixtureDictionary d = BuildZub();
  return d;
}

const FixtureDictionary& VepDictionary() {
  static const FixtureDictionary d = BuildVep();
  return d;
}

std::array<uint8_t, 256> ZubHeader() {
  std::array<uint8_t, 256> h{};
  const std::string text = std::string(kPublisher) + " ZUB 90/1";  // "90" at 23
  std::memcpy(h.data(), text.data(), text.size());
  return h;
}

std::array<uint8_t, 256> CurrentHeader() {
  std::array<uint8_t, 256> h{};
  const std::string pub = kPublisher;
  h[0] = static_cast<uint8_t>(pub.size());
  std::memcpy(h.data() + 1, pub.data(), pub.size());
  host::EncodeU16(h.data() + 128, 3);
  host::EncodeU16(h.data() + 130, 90);
  host::EncodeU16(h.data() + 132, 1);
  return h;
}

// ---------------------------------------------------------------------------

TaxFileBuilder::TaxFileBuilder(const FixtureDictionary& dict, int mode) : dict_(dict), mode_(mode) {}

bool TaxFileBuilder::Resolve(int* form, int* copy, int* line) const {
  if (*form < 1 || *form > static_cast<int>(dict_.forms.size())) return false;
  const FixtureForm& f = dict_.Form(*form);
  if (*line < 1 || *line > static_cast<int>(f.items.size())) return false;
  if (*copy < 1 || *copy > f.copies) return false;
  int bf, bl;
  if (dict_.BaseField(*form, *line, &bf, &bl)) {
    *copy = std::min<int>(*copy, dict_.Form(bf).copies);
    *form = bf;
    *line = bl;
    if (*copy < 1) return false;
  }
  return (dict_.Form(*form).system ? 1 : 0) == mode_;
}

bool TaxFileBuilder::SetBytes(int form, int copy, int line, const std::vector<uint8_t>& bytes) {
  if (!Resolve(&form, &copy, &line)) return false;
  if (bytes.size() != dict_.Item(form, line).width) return false;
  values_[{form, copy, line}] = bytes;
  return true;
}

bool TaxFileBuilder::SetText(int form, int copy, int line, std::string_view text) {
  int f = form, c = copy, l = line;
  if (!Resolve(&f, &c, &l)) return false;
  const size_t width = dict_.Item(f, l).width;
  std::vector<uint8_t> v(width, 0);
  const size_t n = std::min(text.size(), width - 1);
  v[0] = static_cast<uint8_t>(n);
  std::memcpy(v.data() + 1, text.data(), n);
  return SetBytes(form, copy, line, v);
}

bool TaxFileBuilder::SetMark(int form, int copy, int line, char mark) {
  int f = form, c = copy, l = line;
  if (!Resolve(&f, &c, &l)) return false;
  std::vector<uint8_t> v(dict_.Item(f, l).width, 0);
  v[0] = static_cast<uint8_t>(mark);
  return SetBytes(form, copy, line, v);
}

bool TaxFileBuilder::SetAmount(int form, int copy, int line, int32_t value) {
  int f = form, c = copy, l = line;
  if (!Resolve(&f, &c, &l)) return false;
  const size_t width = dict_.Item(f, l).width;
  uint8_t b[4];
  host::EncodeI32(b, value);
  std::vector<uint8_t> v(width, 0);
  std::memcpy(v.data(), b, std::min<size_t>(width, 4));
  return SetBytes(form, copy, line, v);
}

bool TaxFileBuilder::SetReal(int form, int copy, int line, double value) {
  int f = form, c = copy, l = line;
  if (!Resolve(&f, &c, &l)) return false;
  if (dict_.Item(f, l).width != 6) return false;
  std::vector<uint8_t> v(6, 0);
  host::Real6::FromDouble(value).ToBytes(v.data());
  return SetBytes(form, copy, line, v);
}

std::vector<uint8_t> TaxFileBuilder::Get(int form, int copy, int line) const {
  if (!Resolve(&form, &copy, &line)) return {};
  auto it = values_.find({form, copy, line});
  return it == values_.end() ? std::vector<uint8_t>{} : it->second;
}

std::vector<RawForm> TaxFileBuilder::Blocks() const {
  auto nonzero = [](const std::vector<uint8_t>& v) {
    return std::any_of(v.begin(), v.end(), [](uint8_t b) { return b != 0; });
  };
  // The map is ordered by form, copy and line: one pass builds the blocks.
  std::vector<RawForm> forms;
  int cur_form = 0, cur_copy = 0;
  for (const auto& [key, value] : values_) {
    if (!nonzero(value)) continue;
    const auto [form, copy, line] = key;
    if (form != cur_form) {
      forms.push_back({dict_.Form(form).id, {}});
      cur_form = form;
      cur_copy = 0;
    }
    if (copy != cur_copy) {
      forms.back().copies.push_back({static_cast<uint16_t>(copy), {}});
      cur_copy = copy;
    }
    const FixtureItem& it = dict_.Item(form, line);
    forms.back().copies.back().items.push_back({it.line_id, it.group, it.flag, value});
  }
  return forms;
}

std::vector<uint8_t> TaxFileBuilder::Save() const { return WriteSavedFile(header_, Blocks()); }

std::vector<uint8_t> WriteSavedFile(const std::array<uint8_t, 256>& header,
                                    const std::vector<RawForm>& forms) {
  std::vector<uint8_t> out(header.begin(), header.end());
  PutU16(&out, static_cast<uint16_t>(forms.size()));
  for (size_t f = 0; f < forms.size(); ++f) {
    const size_t block = out.size();
    PutU16(&out, forms[f].id);
    PutU16(&out, static_cast<uint16_t>(forms[f].copies.size()));
    PutU32(&out, 0);
    for (const RawCopy& c : forms[f].copies) {
      PutU16(&out, c.copy);
      PutU16(&out, static_cast<uint16_t>(c.items.size()));
      for (const RawItem& it : c.items) {
        PutU16(&out, it.line_id);
        out.push_back(static_cast<uint8_t>(it.bytes.size()));
        PutU16(&out, it.group);
        out.push_back(it.flag);
        out.insert(out.end(), it.bytes.begin(), it.bytes.end());
      }
    }
    // The last block keeps next = 0.
    if (f + 1 < forms.size()) SetU32(&out, block + 4, static_cast<uint32_t>(out.size()));
  }
  return out;
}

// ---------------------------------------------------------------------------

FileSet ZubProgramFiles() {
  const FixtureDictionary& d = ZubDictionary();
  FileSet files;
  files.push_back({"TAXINFO.us0", TaxInfoFile(d)});
  files.push_back({"TAXDIDX.us0", DataIndexFile(d)});
  files.push_back({"TaxIsGp.us0", WordsFile(d.group_numbers)});
  files.push_back({"TaxIsCd.us0", CoordsFile(d.group_coords)});
  files.push_back({"TAXINT.us0", CoordsFile(d.taxint)});
  files.push_back({"TaxGrp.us0", GroupTableFile(d, 2254)});

  // Recalculation files: one field-number base per form, every line of
  // every form as a linear key (base + line).
  std::vector<uint16_t> ofs;
  std::vector<uint16_t> keys;
  uint16_t base = 0;
  for (const FixtureForm& f : d.forms) {
    ofs.push_back(base);
    for (size_t l = 1; l <= f.items.size(); ++l) keys.push_back(static_cast<uint16_t>(base + l));
    base = static_cast<uint16_t>(base + f.items.size());
  }
  files.push_back({"TaxOfs.us0", WordsFile(ofs)});
  std::vector<uint16_t> crd = {static_cast<uint16_t>(keys.size())};
  crd.insert(crd.end(), keys.begin(), keys.end());
  files.push_back({"TaxCrd.us0", WordsFile(crd)});
  files.push_back({"TaxIndx.us0", std::vector<uint8_t>(3 * keys.size(), 0)});
  files.push_back({"TaxList.us0", std::vector<uint8_t>(2, 0)});

  TaxFileBuilder sys(d, 1);
  sys.SetHeader(ZubHeader());
  sys.SetText(zub_form::kSetup, 1, 1, "PAT QUILL");
  sys.SetText(zub_form::kSetup, 1, 2, "QUILL TAX SERVICE");
  sys.SetText(zub_form::kSetup, 1, 3, "36-1234567");
  sys.SetText(zub_form::kSetup, 1, 4, "(217) 555-0100");
  sys.SetMark(zub_form::kSetup, 1, 5, 'X');
  sys.SetMark(zub_form::kSetting, 1, 1, 'X');
  sys.SetMark(zub_form::kSetting, 1, 2, 'X');
  sys.SetAmount(zub_form::kSetting, 1, 3, 1);
  sys.SetAmount(zub_form::kSetting, 1, 4, 66);
  sys.SetText(zub_form::kSetting, 1, 5, "IL");
  files.push_back({"TaxSys.us0", sys.Save()});
  return files;
}

FileSet VepProgramFiles() {
  const FixtureDictionary& d = VepDictionary();
  FileSet files;
  files.push_back({"TAXINFO.pr0", TaxInfoFile(d)});
  files.push_back({"TAXDIDX.pr0", DataIndexFile(d)});
  files.push_back({"Is_GpNum.pr0", WordsFile(d.group_numbers)});
  files.push_back({"Is_Coord.pr0", CoordsFile(d.group_coords)});
  files.push_back({"TAXINT.pr0", CoordsFile(d.taxint)});
  files.push_back({"TaxGroup.pr0", GroupTableFile(d, 91)});

  // Dependency index: every line of every form has a field number (in form
  // and line order); the lists hold the rule lines computed from a field,
  // with links resolved to their base fields.
  std::vector<FixtureCoord> coords;
  for (size_t f = 0; f < d.forms.size(); ++f)
    for (size_t l = 1; l <= d.forms[f].items.size(); ++l)
      coords.push_back({static_cast<uint16_t>(l), static_cast<uint16_t>(f + 1)});
  auto field_no = [&](FixtureCoord c) {
    int bf, bl;
    if (d.BaseField(c.form, c.line, &bf, &bl)) c = {static_cast<uint16_t>(bl), static_cast<uint16_t>(bf)};
    for (size_t k = 0; k < coords.size(); ++k)
      if (coords[k] == c) return static_cast<int>(k) + 1;
    throw std::logic_error("rule field outside the coordinate table");
  };
  std::vector<std::set<int>> deps(365 + 1);
  for (const Rule& r : VepRules()) {
    const int out = field_no(r.out);
    for (const FixtureCoord& in : r.in) {
      const int f = field_no(in);
      if (f != out) deps[f].insert(out);
    }
  }
  std::vector<FixtureCoord> coord_table = coords;
  coord_table.resize(365, FixtureCoord{});
  files.push_back({"COORD.pr0", CoordsFile(coord_table)});
  std::vector<uint8_t> index(365 * 3, 0), list;
  for (int f = 1; f <= 365; ++f) {
    if (deps[f].empty()) continue;
    SetU16(&index, (f - 1) * 3, static_cast<uint16_t>(list.size() / 2));
    index[(f - 1) * 3 + 2] = static_cast<uint8_t>(deps[f].size());
    for (int dep : deps[f]) PutU16(&list, static_cast<uint16_t>(dep));
  }
  files.push_back({"INDEX.pr0", index});
  files.push_back({"LIST.pr0", list});

  // The system forms: the printer set-up with the first printer chosen and
  // its built-in codes, as the printer rules leave it.
  TaxFileBuilder sys(d, 1);
  sys.SetHeader(CurrentHeader());
  const int p = vep_form::kPrinter;
  sys.SetMark(p, 1, 1, 'X');
  sys.SetMark(p, 1, 4, 'X');
  const std::pair<int, const char*> codes[] = {{10, "1B45"}, {11, "1B266444"}, {13, "1B266440"},
                                               {14, "1B287331362E3648"}, {15, "1B45"}};
  for (auto [line, hex] : codes) sys.SetText(p, 1, line, hex);
  const std::pair<int, int> bytes_from[] = {{25, 10}, {26, 11}, {27, 13}, {30, 14}, {31, 15}};
  for (auto [out, in] : bytes_from)
    for (auto [line, hex] : codes)
      if (line == in) sys.SetText(p, 1, out, HexBytes(hex));
  sys.SetAmount(p, 1, 39, 1);
  sys.SetAmount(p, 1, 40, 1);
  files.push_back({"SysFrm.pr0", sys.Save()});
  return files;
}

// ---------------------------------------------------------------------------
// Returns.

TaxFileBuilder ZubReturnContent(uint64_t seed, int index, ReturnSummary* summary) {
  const FixtureDictionary& d = ZubDictionary();
  Rng r(seed * 0x100000001B3ULL + static_cast<uint64_t>(index) * 0x9E3779B1ULL + 0x5EED);
  TaxFileBuilder b(d, 0);
  b.SetHeader(ZubHeader());
  ReturnSummary s;
  const int F = zub_form::k1040, A = zub_form::kScheduleA, BA = zub_form::kBasic;

  // Filing status: the five statuses in turn, so every small set has them all.
  s.filing_status = 1 + (index + static_cast<int>(seed % 5)) % 5;
  const bool joint = s.filing_status == 2;
  const bool has_spouse = s.filing_status == 2 || s.filing_status == 3;

  s.first_name = std::string(r.Pick(kFirstNames));
  const std::string initial = r.Pick(kInitials);
  if (!initial.empty()) s.first_name += " " + initial;
  s.last_name = r.Pick(kLastNames);
  if (has_spouse) {
    s.spouse_first = r.Pick(kFirstNames);
    s.spouse_last = r.Chance(70) ? s.last_name : r.Pick(kLastNames);
  }
  const std::string suffix = r.Chance(10) ? r.Pick(kSuffixes) : "";
  const std::string ssn = Ssn(r), spouse_ssn = has_spouse ? Ssn(r) : "";
  const City& city = kCities[r.Next() % (sizeof kCities / sizeof kCities[0])];
  std::string street = std::to_string(r.Range(1, 9999)) + " " + r.Pick(kStreets);
  if (r.Chance(15)) street += " APARTMENT " + std::to_string(r.Range(100, 999)) + " REAR ENTRANCE";
  std::string zip = city.zip;
  if (r.Chance(30)) zip += std::to_string(r.Range(1000, 9999));

  std::string taxpayer_full = s.first_name + " " + s.last_name + (suffix.empty() ? "" : " " + suffix);
  // Some names are longer than the transfer keeps (the Asc field cuts them).
  if (r.Chance(12)) taxpayer_full = s.first_name + " MAXIMILIAN ALEXANDER " + s.last_name;
  std::string name_line = taxpayer_full;
  if (joint) {
    name_line = s.spouse_last == s.last_name
                    ? s.first_name + " & " + s.spouse_first + " " + s.last_name
                    : taxpayer_full + " & " + s.spouse_first + " " + s.spouse_last;
  }

  // BASIC: identification.
  b.SetText(BA, 1, 1, name_line);  // also 1040 line 1 and Schedule A line 1
  b.SetText(BA, 1, 2, s.first_name);
  b.SetText(BA, 1, 4, s.last_name);
  if (has_spouse) {
    b.SetText(BA, 1, 3, s.spouse_first);
    b.SetText(BA, 1, 5, s.spouse_last);
  }
  if (!suffix.empty()) b.SetText(BA, 1, 6, suffix);
  b.SetText(BA, 1, 11, r.Pick(kOccupations));
  if (has_spouse) b.SetText(BA, 1, 12, r.Pick(kOccupations));
  b.SetText(BA, 1, 13, street);
  b.SetText(BA, 1, 14, city.city);
  b.SetText(BA, 1, 16, zip);
  char phone[20];
  std::snprintf(phone, sizeof phone, "(%03d) 555-%04d", r.Range(201, 989), r.Range(0, 9999));
  b.SetText(BA, 1, 17, phone);
  b.SetAmount(BA, 1, 21, 10000 + index);
  if (r.Chance(40)) {
    b.SetReal(BA, 1, 24, r.Range(1, 250000) / 100.0);
    b.SetReal(BA, 1, 25, r.Range(1, 900000) / 100.0);
  }
  b.SetText(BA, 1, 33, std::to_string(r.Range(1920, 1970)));
  if (has_spouse) b.SetText(BA, 1, 34, std::to_string(r.Range(1920, 1970)));
  const int dependents = s.filing_status == 1 ? r.Range(0, 1) : r.Range(0, 4);
  b.SetText(BA, 1, 35, std::to_string(dependents));
  b.SetMark(BA, 1, 36, r.Chance(60) ? 'X' : ' ');
  if (joint) b.SetMark(BA, 1, 37, r.Chance(60) ? 'X' : ' ');
  if (r.Chance(8)) b.SetMark(BA, 1, 40, 'X');
  if (r.Chance(20)) b.SetMark(BA, 1, 41, 'X');
  if (joint && r.Chance(5)) b.SetMark(BA, 1, 42, 'X');
  if (joint && r.Chance(20)) b.SetMark(BA, 1, 43, 'X');
  if (r.Chance(5)) b.SetMark(BA, 1, 44, 'X');
  if (s.filing_status == 3 && r.Chance(50)) b.SetMark(BA, 1, 47, 'X');

  // W-2s: one per earner, a second job now and then.
  struct W2 {
    int32_t wages, withheld;
    bool spouse;
  };
  std::vector<W2> w2s;
  const int earners = joint ? r.Range(1, 2) : 1;
  for (int e = 0; e < earners; ++e) {
    const int jobs = r.Chance(25) ? 2 : 1;
    for (int j = 0; j < jobs; ++j) {
      int32_t wages = r.Range(8, 90) * 1000 + r.Range(0, 999);
      w2s.push_back({wages, wages / 100 * r.Range(8, 20), e == 1});
    }
  }
  if (r.Chance(10)) w2s.clear();  // retired or self-employed: no W-2
  s.w2_copies = static_cast<int>(w2s.size());
  for (size_t i = 0; i < w2s.size(); ++i) {
    const int c = static_cast<int>(i) + 1;
    const W2& w = w2s[i];
    b.SetText(zub_form::kW2, c, 1, r.Pick(kEmployers));
    b.SetText(zub_form::kW2, c, 2, std::to_string(r.Range(10, 99)) + "-" + std::to_string(r.Range(1000000, 9999999)));
    b.SetAmount(zub_form::kW2, c, 3, w.wages);
    b.SetAmount(zub_form::kW2, c, 4, w.withheld);
    b.SetAmount(zub_form::kW2, c, 5, std::min<int32_t>(w.wages, 51300));
    b.SetAmount(zub_form::kW2, c, 6, std::min<int32_t>(w.wages, 51300) * 765 / 10000);
    b.SetText(zub_form::kW2, c, 7, city.state);
    b.SetAmount(zub_form::kW2, c, 8, w.wages / 40);
    if (w.spouse) b.SetMark(zub_form::kW2, c, 9, 'X');
    if (i < 4) {
      b.SetAmount(BA, 1, 49 + 2 * static_cast<int>(i), w.withheld);
      b.SetAmount(BA, 1, 50 + 2 * static_cast<int>(i), w.wages);
    }
    s.wages += w.wages;
  }

  // Interest and dividends.
  const int32_t interest = r.Chance(70) ? r.Range(5, 4000) : 0;
  const int32_t dividends = r.Chance(35) ? r.Range(20, 6000) : 0;
  b.SetAmount(BA, 1, 60, interest);
  b.SetAmount(BA, 1, 61, dividends);
  if (interest > 0) {
    b.SetText(zub_form::kScheduleB, 1, 1, r.Pick(kBanks));
    b.SetAmount(zub_form::kScheduleB, 1, 2, interest);
    b.SetAmount(zub_form::kScheduleB, 1, 7, interest);
  }
  const int32_t pension = s.filing_status != 4 && r.Chance(15) ? r.Range(3000, 30000) : 0;
  b.SetAmount(BA, 1, 63, pension);
  const int32_t estimates = r.Chance(20) ? r.Range(1, 10) * 250 : 0;
  for (int q = 0; q < 4; ++q) b.SetAmount(BA, 1, 74 + q, estimates);

  // Form 1040.
  b.SetText(F, 1, 2, "1990");
  b.SetText(F, 1, 3, "12/31");
  b.SetAmount(F, 1, 4, index + 1);
  b.SetText(F, 1, 5, taxpayer_full);
  b.SetText(F, 1, 6, ssn);  // BASIC line 7 reads it
  if (has_spouse) {
    b.SetText(F, 1, 7, s.spouse_first + " " + s.spouse_last);
    b.SetText(F, 1, 8, spouse_ssn);  // BASIC line 8 reads it
  }
  b.SetText(F, 1, 9, street);
  b.SetText(F, 1, 10, city.city);
  b.SetText(F, 1, 11, city.state);  // BASIC line 15 reads it
  b.SetText(F, 1, 12, zip);
  b.SetMark(F, 1, r.Chance(60) ? 13 : 14, 'X');
  if (joint) b.SetMark(F, 1, r.Chance(60) ? 15 : 16, 'X');
  const int status_line[] = {0, 17, 18, 19, 22, 24};
  b.SetMark(F, 1, status_line[s.filing_status], 'X');
  if (s.filing_status == 3) b.SetText(F, 1, 20, s.spouse_first + " " + s.spouse_last);
  if (s.filing_status == 4) b.SetText(F, 1, 23, r.Pick(kFirstNames));
  if (s.filing_status == 5) b.SetText(F, 1, 25, std::to_string(r.Range(88, 89)));
  b.SetMark(F, 1, 26, 'X');
  if (joint) b.SetMark(F, 1, 27, 'X');
  b.SetAmount(F, 1, 28, joint ? 2 : 1);
  for (int k = 0; k < std::min(dependents, 7); ++k) {
    const int l = 29 + 9 * k;
    const std::string dep_first = r.Pick(kFirstNames);
    b.SetText(F, 1, l, dep_first);
    b.SetText(F, 1, l + 1, s.last_name);
    b.SetText(F, 1, l + 3, Ssn(r));
    b.SetText(F, 1, l + 4, r.Pick(kRelations));
    b.SetText(F, 1, l + 5, "12");
    b.SetText(zub_form::kDep, k + 1, 1, dep_first + " " + s.last_name);
    b.SetAmount(zub_form::kDep, k + 1, 4, 12);
  }
  const int living = dependents > 0 ? r.Range(0, dependents) : 0;
  b.SetAmount(F, 1, 93, living);
  b.SetAmount(F, 1, 94, dependents - living > 0 ? 1 : 0);
  b.SetAmount(F, 1, 95, std::max(0, dependents - living - 1));
  b.SetAmount(F, 1, 105, s.wages);
  b.SetAmount(F, 1, 106, interest);
  if (r.Chance(10)) b.SetAmount(F, 1, 107, r.Range(10, 900));
  b.SetAmount(F, 1, 108, dividends);
  if (r.Chance(30)) b.SetAmount(F, 1, 109, r.Range(10, 800));
  if (r.Chance(15)) b.SetAmount(F, 1, 111, r.Range(-5000, 40000));
  if (r.Chance(20)) b.SetAmount(F, 1, 114, r.Range(-3000, 12000));
  b.SetAmount(F, 1, 118, pension);
  if (r.Chance(10)) b.SetAmount(F, 1, 119, r.Range(-2000, 9000));
  if (r.Chance(5)) b.SetAmount(F, 1, 125, r.Range(500, 6000));
  const int32_t total_income = s.wages + interest + dividends + pension;
  // The IRA deduction is the one adjustment; the adjusted gross income
  // itself lives only in the computed totals (the VEP return computes its
  // own from the income and the adjustments).
  const int32_t ira = r.Chance(15) ? r.Range(1, 8) * 250 : 0;
  b.SetAmount(F, 1, 139, ira);
  // The W-2 withholding reaches the VEP return through BASIC (above).
  b.SetAmount(F, 1, 217, 4 * estimates);
  b.SetAmount(F, 1, 312, total_income);
  b.SetAmount(F, 1, 313, std::max(0, total_income - ira - 5000));

  // Schedule A for about half of the returns, a few with further copies.
  s.schedule_a = r.Chance(50);
  if (s.schedule_a) {
    s.schedule_a_copies = r.Chance(15) ? r.Range(2, 3) : 1;
    for (int c = 1; c <= s.schedule_a_copies; ++c) {
      const int32_t medical = r.Chance(40) ? r.Range(500, 9000) : 0;
      const int32_t state_tax = r.Range(200, 5000), estate_tax = r.Range(0, 4000);
      const int32_t mortgage = r.Chance(60) ? r.Range(1000, 15000) : 0;
      const int32_t gifts = r.Range(0, 3000);
      if (c > 1) b.SetText(A, c, 2, "ADDITIONAL STATEMENT " + std::to_string(c));
      b.SetText(A, c, 3, ssn);
      b.SetAmount(A, c, 4, medical);
      b.SetAmount(A, c, 5, total_income - ira);
      b.SetAmount(A, c, 6, (total_income - ira) / 40 * 3);
      b.SetAmount(A, c, 7, std::max(0, medical - (total_income - ira) / 40 * 3));
      b.SetAmount(A, c, 11, state_tax);
      b.SetAmount(A, c, 12, estate_tax);
      b.SetAmount(A, c, 13, state_tax + estate_tax);
      b.SetAmount(A, c, 14, mortgage);
      if (mortgage > 0) b.SetText(A, c, 16, r.Pick(kBanks));
      b.SetAmount(A, c, 18, r.Chance(10) ? r.Range(100, 2000) : 0);
      b.SetAmount(A, c, 20, r.Chance(10) ? r.Range(100, 2000) : 0);
      b.SetAmount(A, c, 21, gifts);
      b.SetAmount(A, c, 22, gifts);
      if (r.Chance(5)) b.SetAmount(A, c, 27, r.Range(100, 5000));
      if (r.Chance(10)) b.SetAmount(A, c, 29, r.Range(100, 3000));
      if (r.Chance(10)) b.SetAmount(A, c, 47, r.Range(50, 900));
      if (r.Chance(10)) b.SetAmount(A, c, 53, r.Range(50, 900));
    }
  }

  // The worksheet form that holds only calculated lines (dropped when the
  // return is rewritten) and a state note on a generic form.
  b.SetAmount(zub_form::kM1040, 1, 1, total_income);
  b.SetAmount(zub_form::kSum, 1, 1, total_income);
  b.SetAmount(zub_form::kSum, 1, 3, total_income - ira);
  if (summary) *summary = s;
  return b;
}

GeneratedReturn ZubReturn(uint64_t seed, int index) {
  GeneratedReturn g;
  TaxFileBuilder b = ZubReturnContent(seed, index, &g.summary);
  char name[16];
  const unsigned base = static_cast<unsigned>((seed * 7919u + 10000000u + static_cast<unsigned>(index)) % 100000000u);
  std::snprintf(name, sizeof name, "%08u.1US", base);
  g.name = name;
  g.bytes = b.Save();
  return g;
}

GeneratedReturn ZubReturnWithExtras(uint64_t seed, int index, int* dropped) {
  const FixtureDictionary& d = ZubDictionary();
  GeneratedReturn g = ZubReturn(seed, index);
  TaxFileBuilder b = ZubReturnContent(seed, index, nullptr);
  std::vector<RawForm> forms = b.Blocks();
  Rng r(seed * 1000003u + static_cast<uint64_t>(index) + 17u);
  int lost = 0;
  auto amount = [](int32_t v) {
    std::vector<uint8_t> bytes(4);
    host::EncodeI32(bytes.data(), v);
    return bytes;
  };
  auto find = [&](int form) -> RawForm* {
    for (RawForm& f : forms)
      if (f.id == d.Form(form).id) return &f;
    return nullptr;
  };
  auto copy1 = [&](int form) -> RawCopy& {
    RawForm* f = find(form);
    if (f == nullptr) {
      forms.push_back({d.Form(form).id, {}});
      f = &forms.back();
    }
    if (f->copies.empty() || f->copies.front().copy != 1) f->copies.insert(f->copies.begin(), {1, {}});
    return f->copies.front();
  };

  // An unknown line id in Form 1040, and a value under a calculated line.
  copy1(zub_form::k1040).items.push_back({9999, 0, 0, amount(r.Range(1, 90000))});
  ++lost;
  copy1(zub_form::k1040).items.push_back({d.Item(zub_form::k1040, 314).line_id, 0, 1, amount(4242)});
  // BASIC line 7 is a member of the group whose base is 1040 line 6: a
  // value saved under it is never read.
  {
    const FixtureItem& it = d.Item(zub_form::kBasic, 7);
    std::vector<uint8_t> v(it.width, 0);
    const std::string ssn = "999-00-" + std::to_string(1000 + index % 9000);
    v[0] = static_cast<uint8_t>(std::min<size_t>(ssn.size(), it.width - 1u));
    std::memcpy(v.data() + 1, ssn.data(), v[0]);
    copy1(zub_form::kBasic).items.push_back({it.line_id, it.group, it.flag, v});
    ++lost;
  }
  // BASIC line 2 (first name) saved ten bytes wider than its line.
  for (RawItem& it : copy1(zub_form::kBasic).items) {
    if (it.line_id != d.Item(zub_form::kBasic, 2).line_id) continue;
    for (int k = 0; k < 10; ++k) it.bytes.push_back(static_cast<uint8_t>('a' + k));
    ++lost;
  }
  // A W2 copy block numbered beyond the form's slots.
  if (RawForm* w2 = find(zub_form::kW2)) {
    w2->copies.push_back({static_cast<uint16_t>(d.Form(zub_form::kW2).copies + 1),
                          {{d.Item(zub_form::kW2, 3).line_id, 0, 0, amount(r.Range(1000, 50000))}}});
    ++lost;
  }
  // A form with one copy slot listing two copies: the second is skipped.
  {
    const int form = 3;  // a generic form of one copy
    const FixtureForm& f = d.Form(form);
    RawForm block{f.id, {{1, {}}, {2, {}}}};
    for (int line = 2; line <= static_cast<int>(f.items.size()); ++line) {
      const FixtureItem& it = f.items[line - 1];
      if (it.width != 4) continue;
      block.copies[1].items.push_back({it.line_id, 0, 0, amount(r.Range(1, 999))});
      ++lost;
    }
    block.copies[0].items.push_back({f.items[0].line_id, 0, 0, std::vector<uint8_t>(f.items[0].width, 0)});
    forms.insert(forms.begin(), block);
  }
  // A system-form block inside the return.
  {
    const FixtureForm& setup = d.Form(zub_form::kSetup);
    std::vector<uint8_t> mark(1, 'X');
    forms.push_back({setup.id, {{1, {{setup.items[4].line_id, 0, 0, mark}}}}});
    ++lost;
  }
  // A form block of an unknown id: in the middle of the chain, or last.
  {
    RawForm unknown{999, {{1, {{101, 0, 0, amount(r.Range(1, 5000))}, {102, 0, 0, amount(0)}}}}};
    ++lost;
    if (r.Chance(50))
      forms.insert(forms.begin() + static_cast<long>(forms.size() / 2), unknown);
    else
      forms.push_back(unknown);
  }
  g.bytes = WriteSavedFile(b.header(), forms);
  if (dropped) *dropped = lost;
  return g;
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string p(dir);
  if (!p.empty() && p.back() != '/' && p.back() != '\\' && p.back() != ':') p += '/';
  p += name;
  return p;
}

int WriteFiles(host::Dos& dos, std::string_view dir, const FileSet& files, std::string* error) {
  uint8_t attr = 0;
  if (!dir.empty()) {
    int rc = dos.GetAttr(dir, &attr);
    if (rc != 0 || !(attr & host::dos_attr::kDirectory)) {
      if (error) *error = "no such directory: " + std::string(dir);
      return rc != 0 ? rc : host::dos_error::kPathNotFound;
    }
  }
  for (const FixtureFile& f : files) {
    const std::string path = JoinPath(dir, f.name);
    int h = -1;
    int rc = dos.Open(path, host::OpenMode::kCreate, &h);
    size_t put = 0;
    if (rc == 0) {
      rc = dos.Write(h, f.bytes.data(), f.bytes.size(), &put);
      if (rc == 0 && put != f.bytes.size()) rc = host::dos_error::kDiskWrite;
      const int rc2 = dos.Close(h);
      if (rc == 0) rc = rc2;
    }
    if (rc != 0) {
      if (error) *error = "cannot write " + path + " (DOS error " + std::to_string(rc) + ")";
      return rc;
    }
  }
  return 0;
}

}  // namespace tools
