#include "calc/form2calc.h"

#include <string>

#include "calc/calcunits.h"
#include "console/utility.h"
#include "host/pstring.h"
#include "taxdata/taxcalc.h"

namespace calc {

namespace {

constexpr int kForm = 2;

std::string Trim(std::string_view s) { return console::TrimSpaces(s); }

// Texts are system strings: concatenations end at 255 characters.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return host::CutTo(s, 255);
}

// trim(T3) + " " + trim(T1), with " " + trim(T5) when there is a suffix.
std::string TaxpayerName(FormLines& f) {
  // The blank is added even when a part is empty; the stored text loses it, so T3 = ELBA alone
  // gives ELBA.
  std::string s = Join({Trim(f.Text(3)), " ", Trim(f.Text(1))});
  const std::string suffix = Trim(f.Text(5));
  if (!suffix.empty()) s = Join({s, " ", suffix});
  return s;
}

// The spouse has a last name of their own.
bool OwnSpouseName(FormLines& f) {
  // Compares trimmed texts with case: " KOLT" matches "KOLT", "kolt" does not. An empty text means
  // the name is shared.
  const std::string spouse = Trim(f.Text(2));
  return !spouse.empty() && spouse != Trim(f.Text(1));
}

}  // namespace

bool TextToLong(std::string_view text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Blanks alone or a sign without digits are no number. On every failure *value is left
  // untouched.
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Lets 2147483648 through because a minus sign makes it the smallest 32-bit value; the check
    // after the loop rejects it when positive. Stopping here also keeps a long digit string from
    // overflowing v.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

void CalcForm2(taxdata::FieldAccess& fields, int mode, int copy, int line) {
  if (mode != 1) return;
  FormLines f(fields, kForm, copy);
  switch (line) {
    case 12:
      f.PutText(12, taxdata::Upper_Text(f.Text(12)));
      break;
    case 30: f.PutAmount(30, f.SumStep(22, 28, 2)); break;
    case 31: f.PutAmount(31, f.SumStep(23, 29, 2)); break;
    case 46:
      f.PutAmount(46, Wrap(int64_t{f.Amount(37)} + f.Sum(38, 43) - f.Amount(44) - f.Amount(45)));
      break;
    case 52:
      f.PutText(52, TaxpayerName(f));
      break;
    case 53:
      f.PutText(53, Join({Trim(f.Text(4)), " ", Trim(OwnSpouseName(f) ? f.Text(2) : f.Text(1))}));
      break;
    case 54: {
      const std::string city = Trim(f.Text(11));
      // Without a city the line is emptied, even when state and code are filled.
      f.PutText(54, city.empty() ? std::string()
                                 : Join({city, " ", f.Text(12), " ", taxdata::Format_Zip(f.Text(13))}));
      break;
    }
    case 55: {
      std::string s;
      if (Trim(f.Text(53)).empty()) {
        s = f.Text(52);
      } else if (OwnSpouseName(f)) {
        s = Join({f.Text(52), " & ", f.Text(53)});
      } else {
        // A shared last name is written once, after both first names, and the suffix closes the
        // line.
        s = Join({Trim(f.Text(3)), " & ", Trim(f.Text(4)), " ", Trim(f.Text(1))});
        const std::string suffix = Trim(f.Text(5));
        if (!suffix.empty()) s = Join({s, " ", suffix});
      }
      f.PutText(55, s);
      break;
    }
    case 56: {
      int32_t v = 0;
      if (!TextToLong(f.Text(17), &v)) v = 0;
      f.PutAmount(56, v);
      break;
    }
    case 57: {
      const std::string all = Join({f.Text(1), f.Text(2), f.Text(3), f.Text(4)});
      f.PutAmount(57, Trim(all).empty() ? 0 : 1);
      break;
    }
    default:
      break;
  }
}

}  // namespace calc
