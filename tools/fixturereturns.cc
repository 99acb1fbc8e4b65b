/*
 * Draws ZUB tax returns from a seed and an index and turns them into file bytes for tests.
 * ZubReturnContent runs one generator through the section functions, which hand facts on through a
 * summary, a person and a money record and store fields in a TaxFileBuilder. ZubReturn saves that
 * content under a derived name, ZubReturnWithExtras adds blocks and items to be dropped on
 * loading, and DamagedZubReturn spoils the saved bytes. Each draw moves the shared generator on,
 * so adding, removing or reordering one changes the values drawn after it.
 */
#include "tools/fixturereturns.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/bytes.h"
#include "taxdata/returnstore.h"
#include "tools/fixturedict.h"

namespace tools {
namespace {

// ---------------------------------------------------------------------------
// Deterministic random numbers (splitmix64; the same on every platform).

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    // The state only ever grows by the fixed step; the mixing works on a copy. Both depend on
    // unsigned 64-bit wraparound.
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Both ends are included: Range(8, 90) adds a remainder of 0 to 82 to 8. lo must not exceed hi,
  // and equal ends still use up a draw.
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool Chance(int percent) { return Range(1, 100) <= percent; }
  // N comes from the array, so a table may grow freely, but a new length changes which entry a
  // given draw selects.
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
// City, state and zip code are drawn as one entry so that they agree with each other.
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

// The ranges leave no leading zeros, so the text always has 11 characters, for which 16 bytes are
// enough.
std::string Ssn(Rng& r) {
  char b[16];
  std::snprintf(b, sizeof b, "%03d-%02d-%04d", r.Range(100, 799), r.Range(10, 99), r.Range(1000, 9999));
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// Returns.

namespace {

// Who a return is for and where they live, as the first draws give them.
struct Person {
  // joint holds for filing status 2 only, has_spouse for 2 and 3: both name a spouse, but only a
  // joint return gets the shared name line and the spouse's own marks.
  bool joint = false, has_spouse = false;
  std::string suffix, ssn, spouse_ssn;
  // Points into kCities and owns nothing. It is null until DrawPerson sets it, and the functions
  // after it dereference it without a check.
  const City* city = nullptr;
  std::string street, zip, taxpayer_full, name_line;
};

// The money of a return, as the later sections draw it.
struct Money {
  // Filled in stages: SetBasic sets dependents, SetInterest the interest, dividends, pension and
  // estimates, Set1040 the total income and ira. A section that reads a value too early sees 0.
  int dependents = 0;
  int32_t interest = 0, dividends = 0, pension = 0, estimates = 0, total_income = 0, ira = 0;
};

// Makes the first draws and stores no field yet. The status rotates with the index, shifted by the
// seed: seed 7 and index 3 give 1 + (3 + 2) % 5 = 1. The index must not be negative, or the
// remainder could put the status below 1.
void DrawPerson(Rng& r, int index, uint64_t seed, ReturnSummary& s, Person& p) {
  // Filing status: the five statuses in turn, so every small set has them all.
  s.filing_status = 1 + (index + static_cast<int>(seed % 5)) % 5;
  p.joint = s.filing_status == 2;
  const bool joint = p.joint;
  p.has_spouse = s.filing_status == 2 || s.filing_status == 3;
  const bool has_spouse = p.has_spouse;

  s.first_name = std::string(r.Pick(kFirstNames));
  const std::string initial = r.Pick(kInitials);
  if (!initial.empty()) s.first_name += " " + initial;
  s.last_name = r.Pick(kLastNames);
  if (has_spouse) {
    s.spouse_first = r.Pick(kFirstNames);
    // The second pick may land on the same last name again, so later code compares the names and
    // not the outcome of this chance.
    s.spouse_last = r.Chance(70) ? s.last_name : r.Pick(kLastNames);
  }
  p.suffix = r.Chance(10) ? r.Pick(kSuffixes) : "";
  const std::string& suffix = p.suffix;
  p.ssn = Ssn(r);
  p.spouse_ssn = has_spouse ? Ssn(r) : "";
  p.city = &kCities[r.Next() % (sizeof kCities / sizeof kCities[0])];
  const City& city = *p.city;
  std::string& street = p.street;
  street = std::to_string(r.Range(1, 9999)) + " " + r.Pick(kStreets);
  // Brings a street up to 50 characters; SetText cuts what the line cannot hold.
  if (r.Chance(15)) street += " APARTMENT " + std::to_string(r.Range(100, 999)) + " REAR ENTRANCE";
  std::string& zip = p.zip;
  zip = city.zip;
  // The four extra digits follow without a dash, so 62701 and 1234 become 627011234.
  if (r.Chance(30)) zip += std::to_string(r.Range(1000, 9999));

  std::string& taxpayer_full = p.taxpayer_full;
  taxpayer_full = s.first_name + " " + s.last_name + (suffix.empty() ? "" : " " + suffix);
  // Some names are longer than the transfer keeps (the Asc field cuts them).
  if (r.Chance(12)) taxpayer_full = s.first_name + " MAXIMILIAN ALEXANDER " + s.last_name;
  std::string& name_line = p.name_line;
  name_line = taxpayer_full;
  if (joint) {
    // A shared last name is written once, as in "MARY & PAUL SMITH", without suffix or middle
    // names. Different ones give "MARY SMITH & PAUL BROWN", built on the full taxpayer name.
    name_line = s.spouse_last == s.last_name
                    ? s.first_name + " & " + s.spouse_first + " " + s.last_name
                    : taxpayer_full + " & " + s.spouse_first + " " + s.spouse_last;
  }

}

void SetBasic(Rng& r, TaxFileBuilder& b, int index, ReturnSummary& s, const Person& p, Money& m) {
  const int BA = zub_form::kBasic;
  const bool joint = p.joint, has_spouse = p.has_spouse;
  const std::string &suffix = p.suffix, &street = p.street, &zip = p.zip, &name_line = p.name_line;
  const City& city = *p.city;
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
  // Gives returns of different index different numbers: index 3 stores 10003.
  b.SetAmount(BA, 1, 21, 10000 + index);
  if (r.Chance(40)) {
    // Drawn in whole cents and divided, so 12345 becomes 123.45.
    b.SetReal(BA, 1, 24, r.Range(1, 250000) / 100.0);
    b.SetReal(BA, 1, 25, r.Range(1, 900000) / 100.0);
  }
  b.SetText(BA, 1, 33, std::to_string(r.Range(1920, 1970)));
  if (has_spouse) b.SetText(BA, 1, 34, std::to_string(r.Range(1920, 1970)));
  // Kept in m because Set1040 writes the dependents' rows and counts from the same number.
  const int dependents = m.dependents = s.filing_status == 1 ? r.Range(0, 1) : r.Range(0, 4);
  b.SetText(BA, 1, 35, std::to_string(dependents));
  // A blank is a byte other than zero, so this field counts as set in either case, unlike the
  // marks below, which are left unset when their chance fails.
  b.SetMark(BA, 1, 36, r.Chance(60) ? 'X' : ' ');
  if (joint) b.SetMark(BA, 1, 37, r.Chance(60) ? 'X' : ' ');
  if (r.Chance(8)) b.SetMark(BA, 1, 40, 'X');
  if (r.Chance(20)) b.SetMark(BA, 1, 41, 'X');
  // joint is tested first, so other returns use no draw here. Swapping the operands would shift
  // all their later values.
  if (joint && r.Chance(5)) b.SetMark(BA, 1, 42, 'X');
  if (joint && r.Chance(20)) b.SetMark(BA, 1, 43, 'X');
  if (r.Chance(5)) b.SetMark(BA, 1, 44, 'X');
  if (s.filing_status == 3 && r.Chance(50)) b.SetMark(BA, 1, 47, 'X');

}

// Draws every job first, then writes one W2 copy per job and adds the wages up in s.wages. Set1040
// reads that sum, so it has to run later.
void SetW2s(Rng& r, TaxFileBuilder& b, ReturnSummary& s, const Person& p) {
  const int BA = zub_form::kBasic;
  const bool joint = p.joint;
  const City& city = *p.city;
  // W-2s: one per earner, a second job now and then.
  struct W2 {
    int32_t wages, withheld;
    bool spouse;
  };
  std::vector<W2> w2s;
  // Only a joint return can have a second earner, whose jobs are marked as the spouse's. Two
  // earners with two jobs each make at most four W-2s.
  const int earners = joint ? r.Range(1, 2) : 1;
  for (int e = 0; e < earners; ++e) {
    const int jobs = r.Chance(25) ? 2 : 1;
    for (int j = 0; j < jobs; ++j) {
      int32_t wages = r.Range(8, 90) * 1000 + r.Range(0, 999);
      // Divides before multiplying: wages of 45678 at 12 percent give 456 * 12 = 5472.
      w2s.push_back({wages, wages / 100 * r.Range(8, 20), e == 1});
    }
  }
  // Clearing after the draws leaves the copy count and s.wages at 0, and no W2 form is written.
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
    // Multiplies before dividing to keep the precision. The largest product, 51300 * 765 =
    // 39244500, still fits 32 bits and gives 3924.
    b.SetText(zub_form::kW2, c, 7, city.state);
    b.SetAmount(zub_form::kW2, c, 8, w.wages / 40);
    if (w.spouse) b.SetMark(zub_form::kW2, c, 9, 'X');
    if (i < 4) {
      b.SetAmount(BA, 1, 49 + 2 * static_cast<int>(i), w.withheld);
      b.SetAmount(BA, 1, 50 + 2 * static_cast<int>(i), w.wages);
    }
    // Sums all copies, including those the BASIC pairs would not take.
    s.wages += w.wages;
  }

}

void SetInterest(Rng& r, TaxFileBuilder& b, ReturnSummary& s, Money& m) {
  const int BA = zub_form::kBasic;
  // Interest and dividends.
  const int32_t interest = m.interest = r.Chance(70) ? r.Range(5, 4000) : 0;
  const int32_t dividends = m.dividends = r.Chance(35) ? r.Range(20, 6000) : 0;
  b.SetAmount(BA, 1, 60, interest);
  b.SetAmount(BA, 1, 61, dividends);
  // Schedule B is filled only when there is interest; dividends alone do not create it.
  if (interest > 0) {
    b.SetText(zub_form::kScheduleB, 1, 1, r.Pick(kBanks));
    b.SetAmount(zub_form::kScheduleB, 1, 2, interest);
    b.SetAmount(zub_form::kScheduleB, 1, 7, interest);
  }
  // The whole condition before the question mark decides, so status 4 makes no draw and gets no
  // pension.
  const int32_t pension = m.pension = s.filing_status != 4 && r.Chance(15) ? r.Range(3000, 30000) : 0;
  b.SetAmount(BA, 1, 63, pension);
  const int32_t estimates = m.estimates = r.Chance(20) ? r.Range(1, 10) * 250 : 0;
  // The same amount goes into all four lines, 74 to 77; Set1040 then stores four times the amount,
  // so 750 here becomes 3000 there.
  for (int q = 0; q < 4; ++q) b.SetAmount(BA, 1, 74 + q, estimates);

}

void Set1040(Rng& r, TaxFileBuilder& b, int index, ReturnSummary& s, const Person& p, Money& m) {
  const int F = zub_form::k1040;
  const bool joint = p.joint, has_spouse = p.has_spouse;
  const std::string &ssn = p.ssn, &spouse_ssn = p.spouse_ssn;
  const std::string &street = p.street, &zip = p.zip, &taxpayer_full = p.taxpayer_full;
  const City& city = *p.city;
  const int dependents = m.dependents;
  const int32_t interest = m.interest, dividends = m.dividends, pension = m.pension, estimates = m.estimates;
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
  // One draw chooses the line, so exactly one of the two is marked.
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
  // Adds only these four amounts; the optional lines set above are not part of it. Schedule A and
  // the computed totals start from this figure.
  const int32_t total_income = m.total_income = s.wages + interest + dividends + pension;
  // The IRA deduction is the one adjustment; the adjusted gross income
  // itself lives only in the computed totals (the VEP return computes its
  // own from the income and the adjustments).
  const int32_t ira = m.ira = r.Chance(15) ? r.Range(1, 8) * 250 : 0;
  b.SetAmount(F, 1, 139, ira);
  // The W-2 withholding reaches the VEP return through BASIC (above).
  b.SetAmount(F, 1, 217, 4 * estimates);
  b.SetAmount(F, 1, 312, total_income);
  // Held at 0 for small incomes: 4200 without an ira would otherwise give -800.
  b.SetAmount(F, 1, 313, std::max(0, total_income - ira - 5000));

}

// Has to follow Set1040, whose total_income and ira it reads. Each copy draws its own amounts,
// while the income figures are the same in all of them.
void SetScheduleA(Rng& r, TaxFileBuilder& b, ReturnSummary& s, const Person& p, const Money& m) {
  const int A = zub_form::kScheduleA;
  const std::string& ssn = p.ssn;
  const int32_t total_income = m.total_income, ira = m.ira;
  // Schedule A for about half of the returns, a few with further copies.
  s.schedule_a = r.Chance(50);
  if (s.schedule_a) {
    s.schedule_a_copies = r.Chance(15) ? r.Range(2, 3) : 1;
    for (int c = 1; c <= s.schedule_a_copies; ++c) {
      const int32_t medical = r.Chance(40) ? r.Range(500, 9000) : 0;
      const int32_t state_tax = r.Range(200, 5000), estate_tax = r.Range(0, 4000);
      const int32_t mortgage = r.Chance(60) ? r.Range(1000, 15000) : 0;
      const int32_t gifts = r.Range(0, 3000);
      // Only the further copies carry this text, which tells them apart from copy 1.
      if (c > 1) b.SetText(A, c, 2, "ADDITIONAL STATEMENT " + std::to_string(c));
      b.SetText(A, c, 3, ssn);
      b.SetAmount(A, c, 4, medical);
      b.SetAmount(A, c, 5, total_income - ira);
      // Three fortieths in whole numbers, dividing first: 30050 gives 751 * 3 = 2253. The next
      // line repeats the expression and must stay equal to it, so that medical costs below this
      // amount give 0.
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

}

}  // namespace

TaxFileBuilder ZubReturnContent(uint64_t seed, int index, ReturnSummary* summary) {
  const FixtureDictionary& d = ZubDictionary();
  // Mixes seed and index into one start value, with unsigned wraparound, so that each return has
  // its own sequence and can be drawn without the ones before it.
  Rng r(seed * 0x100000001B3ULL + static_cast<uint64_t>(index) * 0x9E3779B1ULL + 0x5EED);
  TaxFileBuilder b(d, 0);
  b.SetHeader(ZubHeader());
  ReturnSummary s;
  Person p;
  Money m;
  // The order is fixed: each section reads what earlier ones left in s, p and m, and all share r.
  DrawPerson(r, index, seed, s, p);
  SetBasic(r, b, index, s, p, m);
  SetW2s(r, b, s, p);
  SetInterest(r, b, s, m);
  Set1040(r, b, index, s, p, m);
  SetScheduleA(r, b, s, p, m);
  const int32_t total_income = m.total_income, ira = m.ira;
  // The worksheet form that holds only calculated lines (dropped when the
  // return is rewritten) and a state note on a generic form.
  b.SetAmount(zub_form::kM1040, 1, 1, total_income);
  b.SetAmount(zub_form::kSum, 1, 1, total_income);
  b.SetAmount(zub_form::kSum, 1, 3, total_income - ira);
  // Callers that need only the fields pass null.
  if (summary) *summary = s;
  return b;
}

GeneratedReturn ZubReturn(uint64_t seed, int index) {
  GeneratedReturn g;
  TaxFileBuilder b = ZubReturnContent(seed, index, &g.summary);
  char name[16];
  // Always eight digits: seed 1 and index 3 give 7919 + 10000000 + 3, so "10007922.1US". Names
  // within one seed differ, but index 7919 has the name of index 0 of the next seed.
  const unsigned base = static_cast<unsigned>((seed * 7919u + 10000000u + static_cast<unsigned>(index)) % 100000000u);
  std::snprintf(name, sizeof name, "%08u.1US", base);
  g.name = name;
  g.bytes = b.Save();
  return g;
}

namespace {

std::vector<uint8_t> AmountBytes(int32_t v) {
  std::vector<uint8_t> bytes(4);
  host::EncodeI32(bytes.data(), v);
  return bytes;
}

// Returns the first block with that id, or null. The pointer goes stale as soon as a block is
// added to the vector.
RawForm* FindForm(std::vector<RawForm>& forms, uint16_t id) {
  for (RawForm& f : forms)
    if (f.id == id) return &f;
  return nullptr;
}

// Copy 1 of the form's block, made (at the front) when there is none.
RawCopy& FirstCopy(std::vector<RawForm>& forms, uint16_t id) {
  RawForm* f = FindForm(forms, id);
  if (f == nullptr) {
    // A new form block goes to the end of the list, and the pointer is taken after the insertion
    // because growing may move the blocks.
    forms.push_back({id, {}});
    f = &forms.back();
  }
  if (f->copies.empty() || f->copies.front().copy != 1) f->copies.insert(f->copies.begin(), {1, {}});
  // The reference holds only until forms or this copy list changes, so callers use it at once and
  // ask again next time.
  return f->copies.front();
}

}  // namespace

// Draws the content twice from the same seed and index: ZubReturn supplies name and summary, the
// second pass the blocks to extend. The additions are made on raw blocks because TaxFileBuilder
// refuses unknown fields and wrong widths. dropped, which may be null, receives the number of
// additions counted as lost.
GeneratedReturn ZubReturnWithExtras(uint64_t seed, int index, int* dropped) {
  const FixtureDictionary& d = ZubDictionary();
  GeneratedReturn g = ZubReturn(seed, index);
  TaxFileBuilder b = ZubReturnContent(seed, index, nullptr);
  std::vector<RawForm> forms = b.Blocks();
  // A separate generator, so the extras leave the drawn return itself unchanged.
  Rng r(seed * 1000003u + static_cast<uint64_t>(index) + 17u);
  int lost = 0;
  auto amount = AmountBytes;
  auto find = [&](int form) { return FindForm(forms, d.Form(form).id); };
  auto copy1 = [&](int form) -> RawCopy& { return FirstCopy(forms, d.Form(form).id); };

  // An unknown line id in Form 1040, and a value under a calculated line.
  copy1(zub_form::k1040).items.push_back({9999, 0, 0, amount(r.Range(1, 90000))});
  ++lost;
  // Stored with flag 1 and not added to lost, unlike the unknown line before it.
  copy1(zub_form::k1040).items.push_back({d.Item(zub_form::k1040, 314).line_id, 0, 1, amount(4242)});
  // BASIC line 7 is a member of the group whose base is 1040 line 6: a
  // value saved under it is never read.
  {
    const FixtureItem& it = d.Item(zub_form::kBasic, 7);
    std::vector<uint8_t> v(it.width, 0);
    // The remainder keeps the last part at four digits: index 3 gives "999-00-1003".
    const std::string ssn = "999-00-" + std::to_string(1000 + index % 9000);
    // Byte 0 holds the text length, limited to the width less one so that the copy stays inside
    // the field.
    v[0] = static_cast<uint8_t>(std::min<size_t>(ssn.size(), it.width - 1u));
    std::memcpy(v.data() + 1, ssn.data(), v[0]);
    copy1(zub_form::kBasic).items.push_back({it.line_id, it.group, it.flag, v});
    ++lost;
  }
  // BASIC line 2 (first name) saved ten bytes wider than its line.
  for (RawItem& it : copy1(zub_form::kBasic).items) {
    if (it.line_id != d.Item(zub_form::kBasic, 2).line_id) continue;
    // Appends the letters a to j after the stored bytes, which stay as they are.
    for (int k = 0; k < 10; ++k) it.bytes.push_back(static_cast<uint8_t>('a' + k));
    ++lost;
  }
  // A W2 copy block numbered beyond the form's slots.
  if (RawForm* w2 = find(zub_form::kW2)) {
    // Numbered one above the highest slot. A return without W-2s has no W2 block to extend, so its
    // count is one lower.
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
      // Only lines four bytes wide can take an amount. The draws start at 1, so each item in the
      // second copy has a value to lose and is counted.
      if (it.width != 4) continue;
      block.copies[1].items.push_back({it.line_id, 0, 0, amount(r.Range(1, 999))});
      ++lost;
    }
    // Copy 1 gets a single all-zero item, so the values of this block all lie in copy 2.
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
    // Counted once although the block has two items; the second amount is zero.
    ++lost;
    if (r.Chance(50))
      forms.insert(forms.begin() + static_cast<long>(forms.size() / 2), unknown);
    else
      forms.push_back(unknown);
  }
  // Replaces the bytes from ZubReturn; name and summary stay those of the return without extras.
  g.bytes = WriteSavedFile(b.header(), forms);
  if (dropped) *dropped = lost;
  return g;
}

const char* DamageKindName(DamageKind kind) {
  switch (kind) {
    case DamageKind::kCut: return "cut";
    case DamageKind::kEmpty: return "empty";
    case DamageKind::kCountZero: return "count0";
    case DamageKind::kGarbage: return "garbage";
  }
  return "?";
}

// The remainder lets a running number go through the kinds in turn and start over.
DamageKind NthDamageKind(uint64_t n) { return static_cast<DamageKind>(n % kDamageKinds); }

GeneratedReturn DamagedZubReturn(uint64_t seed, int index, DamageKind kind) {
  GeneratedReturn g = ZubReturn(seed, index);
  // Cleared so that no test expects the drawn values from a spoiled file; the name is kept.
  g.summary = ReturnSummary{};
  std::vector<uint8_t>& b = g.bytes;
  switch (kind) {
    // Keeps the first half, rounded down: 4001 bytes become 2000.
    case DamageKind::kCut: b.resize(b.size() / 2); break;
    case DamageKind::kEmpty: b.clear(); break;
    // The form count directly follows the header. Only these two bytes change, so the form blocks
    // still lie behind a count of 0.
    case DamageKind::kCountZero: host::EncodeU16(b.data() + taxdata::kHeaderSize, 0); break;
    case DamageKind::kGarbage: {
      // Has its own start value, apart from the one used for the content. The file keeps its
      // length while every byte, header included, is replaced.
      Rng r(seed * 0x2545F4914F6CDD1DULL + static_cast<uint64_t>(index) + 0xBAD);
      for (uint8_t& byte : b) byte = static_cast<uint8_t>(r.Next());
      break;
    }
  }
  return g;
}

}  // namespace tools
